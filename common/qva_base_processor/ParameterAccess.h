#pragma once

#include "Setting.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace QVA
{
// A product's input parameters as the edit session, the setting files and the format layers see
// them: by index, as normalised values (0..1), the indices the programs use. An implementer gives
// the parameter objects; reading, limiting and applying whole settings are the same for everyone.
class ParameterAccess
{
public:
    virtual ~ParameterAccess() = default;

    virtual int getNumInputParameters() const noexcept = 0;
    // The input parameter at this index, or nullptr outside the registry.
    virtual juce::RangedAudioParameter* parameter(int index) const noexcept = 0;
    // Links that would move one parameter when another is set hold still while held, so that a
    // whole setting sets each linked parameter to its own value.
    virtual void holdParameterLinks(bool) {}
    // Whether a user preset sets this parameter when applied; a product leaves out what is not
    // part of the sound (a preset still stores it).
    virtual bool isRecalledByUserPresets(int) const noexcept { return true; }

    // The index of the input parameter with this id, or -1.
    int indexOfParameter(const juce::String& id) const;

    // The current values, and the defaults, of every input parameter.
    Setting captureSetting() const;
    Setting defaultSetting() const;

    // The normalised value a parameter will hold when given `value`: limited to 0..1, a choice at
    // its nearest index. NaN, which has no nearest value, stays NaN.
    float limitValue(int index, float value) const;

    // Moves one parameter to its limited value inside a change gesture of its own, so that hosts
    // record it; a parameter that already holds it, or a NaN, is left without a gesture. This
    // calls the host and its listeners: never call it while holding a lock.
    void applyValue(int index, float value);

    // applyValue for every value of the setting, with the links held.
    void applySetting(const Setting& setting);
};
} // namespace QVA
