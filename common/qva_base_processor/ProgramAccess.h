#pragma once

#include "Setting.h"

#include <juce_core/juce_core.h>

namespace QVA
{
// A product's factory programs and the current program, as the edit session sees them. The host
// sees the same current program through its program interface.
class ProgramAccess
{
public:
    virtual ~ProgramAccess() = default;

    virtual int getNumFactoryPrograms() const noexcept = 0;
    virtual juce::String getFactoryProgramName(int index) const = 0;
    // The program's values over the current ones (a program may set fewer values than there are
    // parameters); the current values for an index outside the table.
    virtual Setting getProgramSetting(int index) const = 0;

    virtual int getCurrentProgramIndex() const noexcept = 0;
    virtual void setCurrentProgramIndex(int index) noexcept = 0;
    // Tells the host that the current program changed. A host may ask for the state from inside
    // the notification: never call it while holding a lock.
    virtual void tellHostProgramChanged() = 0;
};
} // namespace QVA
