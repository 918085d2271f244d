#pragma once

#include "Setting.h"

#include <juce_core/juce_core.h>

#include <deque>

namespace QVA
{
// Everything a user's step can change: the A/B comparison (which set is active, both sets), the
// current program and the user preset that was applied last, with the values it had then.
struct EditSnapshot
{
    int activeSlot = 0;
    Setting active;
    Setting inactive;
    int currentProgram = 0;
    juce::String userPresetName;
    Setting userPresetValues;

    bool operator==(const EditSnapshot& other) const
    {
        return activeSlot == other.activeSlot && active == other.active && inactive == other.inactive &&
               currentProgram == other.currentProgram && userPresetName == other.userPresetName &&
               userPresetValues == other.userPresetValues;
    }
    bool operator!=(const EditSnapshot& other) const { return !(*this == other); }
};

// A named step: the whole snapshot before and after it.
struct EditStep
{
    juce::String name;
    EditSnapshot before;
    EditSnapshot after;
    // Non-empty for a step that joins the same kind of step right before it: the joined step's name.
    juce::String joinedName;
};

// The undo and redo sides of a history of named steps. Plain data: whoever owns it guards it and
// applies what it hands back.
class EditHistory
{
public:
    // Steps kept on the undo side; beyond it the oldest step is dropped.
    static constexpr int capacity = 128;

    // Records a step and clears the redo side. A step with a `joinedName` that follows one of the
    // same `joinedName` with nothing changed in between becomes part of it, under that name (ten
    // A/B flips while listening are one step to undo), unless `mayJoin` is false.
    void record(const juce::String& name, const EditSnapshot& before, const EditSnapshot& after,
                const juce::String& joinedName = {}, bool mayJoin = true);

    bool canUndo() const noexcept { return !undoSteps.empty(); }
    bool canRedo() const noexcept { return !redoSteps.empty(); }
    juce::String getUndoName() const { return canUndo() ? undoSteps.back().name : juce::String(); }
    juce::String getRedoName() const { return canRedo() ? redoSteps.back().name : juce::String(); }
    int getNumUndoSteps() const noexcept { return static_cast<int>(undoSteps.size()); }
    int getNumRedoSteps() const noexcept { return static_cast<int>(redoSteps.size()); }

    // Moves the last step to the other side and returns it; null when that side is empty.
    const EditStep* undo();
    const EditStep* redo();

    void clear();

private:
    std::deque<EditStep> undoSteps;
    std::deque<EditStep> redoSteps;
};
} // namespace QVA
