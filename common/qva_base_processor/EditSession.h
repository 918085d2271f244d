#pragma once

#include "EditHistory.h"
#include "ParameterAccess.h"
#include "ProgramAccess.h"
#include "Setting.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace QVA
{
// The user's edits on a set of parameters: a history of named steps for undo and redo, the A/B
// comparison, the factory program or user preset chosen last, and how the comparison and the
// current program travel in the state beside the parameters.
//
// Threads: the steps run on the message thread (in the LV2 panel on the host's UI thread); the
// state is saved and restored on whatever thread the host likes; the audio thread never comes
// here. One lock guards the session's own data, and it is never held while anything outside the
// session is called: parameters are moved, and the host is told of a program change, with the
// lock released, so that a host that holds a lock of its own while it asks for the state cannot
// deadlock against a step.
class EditSession
{
public:
    EditSession(ParameterAccess& parametersToEdit, ProgramAccess& programsToChoose);

    // A user's change as one step of the history. Steps nest; the outermost end records one step,
    // named after the outermost begin, if anything changed in between. performStep wraps a change.
    // A step with a `joinedName` becomes part of the step before when that one has the same
    // `joinedName`, nothing changed in between and it ended less than `joinWithinMilliseconds`
    // ago; the joined step is named `joinedName`.
    void beginStep(const juce::String& name, const juce::String& joinedName = {},
                   double joinWithinMilliseconds = std::numeric_limits<double>::infinity());
    void endStep();
    void performStep(const juce::String& name, const std::function<void()>& change);

    bool canUndo() const;
    bool canRedo() const;
    juce::String getUndoStepName() const;
    juce::String getRedoStepName() const;
    // Take back (do again) the last step: the parameters the step changed go back to their values
    // before (after) it, each in a gesture of its own, and every other parameter stays where the
    // host has put it since; the comparison, program and preset come back whole. Nothing while a
    // step is open.
    void undo();
    void redo();
    void clearHistory();
    // Bumps on every change of the history, so that a panel can poll it.
    int getHistoryVersion() const noexcept { return historyVersion.load(); }

    // A/B: two complete settings, the active one being the parameters themselves.
    int getActiveSlot() const;
    Setting getInactiveSetting() const;
    // One step each: switch applies the other set and keeps the current one as the inactive set;
    // copy makes slot `to` a copy of slot `from` (0 = A, 1 = B).
    void switchSlot();
    // The name of a run of switches with nothing changed in between, which is one step.
    static constexpr const char* switchesStepName = "A/B";
    void copySlot(int from, int to);
    // For format layers that keep the inactive set themselves: sets the slot and the inactive set
    // (limited like a restored parameter; NaN keeps the active value) without a step and without
    // touching the parameters.
    void restoreComparison(int activeSlot, const Setting& inactive);
    // Bumps whenever the active slot or the inactive set changes.
    int getComparisonVersion() const noexcept { return comparisonVersion.load(); }
    static juce::String slotName(int slot) { return slot == 0 ? "A" : "B"; }

    // A factory program chosen on the panel: one step.
    void chooseProgramAsStep(int index);
    // The user preset just applied, with the values it set; its name is reported while every
    // value a preset recalls still equals them, and travels with the state.
    void noteUserPreset(const juce::String& name);
    juce::String getUserPresetName() const;
    // Applies a user preset file as one step named after the preset; false when the file is refused.
    bool applyUserPresetAsStep(const juce::File& presetFile);

    // --- The state. ---
    // The session's children of a state's root: the inactive A/B set and the current program
    // with the user preset's name.
    struct StateChildren
    {
        std::unique_ptr<juce::XmlElement> comparison;
        std::unique_ptr<juce::XmlElement> program;
    };

    // A state's XML: the parameters' tree, copied by `copyParameterTree` under the session's lock
    // so that no step lands between the values and the comparison, with the session's children
    // appended. A state saved while a step is still moving the parameters holds the step's outcome.
    std::unique_ptr<juce::XmlElement>
    createStateXml(const std::function<juce::ValueTree()>& copyParameterTree) const;
    // Takes the session's children out of a restored root (which then holds the parameters only).
    static StateChildren takeStateChildren(juce::XmlElement& root);
    // Around a restore of the parameters: the begin stops a step still moving parameters (the
    // restored values stand); the finish takes the comparison and the program from the children
    // (over the restored values) and clears the history.
    void beginStateRestore();
    void finishStateRestore(const StateChildren& children);

private:
    using Lock = std::lock_guard<std::mutex>;

    // Everything below with "Locked" in its name expects the lock held.
    Setting currentInactiveLocked() const;
    EditSnapshot takeSnapshotLocked() const;
    juce::String userPresetNameLocked() const;
    void takeSnapshotFieldsLocked(const EditSnapshot& snapshot);
    // Moves the parameters to a setting with the lock released; stops early when a state restore
    // comes in meanwhile.
    // Only the parameters in `only` move.
    void applyWithoutLock(const Setting& setting, const ParameterMask& only = ParameterMask().set());
    void moveThroughHistory(bool towardsUndo);
    void overlaySettingBeingApplied(juce::XmlElement& root) const;
    void bumpHistoryVersion() noexcept { historyVersion.fetch_add(1); }
    void bumpComparisonVersion() noexcept { comparisonVersion.fetch_add(1); }

    ParameterAccess& parameters;
    ProgramAccess& programs;

    mutable std::mutex lock;
    EditHistory history;
    int openSteps = 0;
    juce::String openStepName;
    juce::String openStepJoinedName;
    double openStepJoinWithin = 0.0;
    double lastStepEnd = 0.0; // in milliseconds of juce::Time::getMillisecondCounterHiRes()
    EditSnapshot openStepBefore;
    int activeSlot = 0;
    Setting inactiveSetting;
    bool inactiveSettingKnown = false;
    juce::String userPresetName;
    Setting userPresetValues;
    // A setting being applied by a step, and the restores seen so far: a restore ends the step's
    // moves, and a state saved meanwhile holds the setting the step is moving to.
    std::optional<Setting> settingBeingApplied;
    ParameterMask parametersBeingApplied;
    int restoreCount = 0;

    std::atomic<int> historyVersion{0};
    std::atomic<int> comparisonVersion{0};
};
} // namespace QVA
