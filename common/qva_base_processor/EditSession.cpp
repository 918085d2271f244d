/*
 * Carries the user's edits between the panel and the parameters, reached through a ParameterAccess
 * and a ProgramAccess. Each change runs as a step: the outermost beginStep snapshots the
 * comparison, parameters, program and preset, and endStep snapshots again and records the pair
 * unless nothing changed, merging with the previous step when the join rules allow. Parameter
 * values are written by applyWithoutLock outside the session's lock; it publishes the setting
 * being written, so a state saved meanwhile shows the outcome, and it stops when a state restore
 * begins. A restore runs beginStateRestore, then the parameters' own restore with the children
 * takeStateChildren removed, then finishStateRestore, which rebuilds the comparison from the
 * restored values and clears the history.
 */
#include "EditSession.h"

#include "SettingXml.h"
#include "UserPresets.h"

#include <cmath>

namespace QVA
{
namespace
{
// valueAttribute is the attribute overlaySettingBeingApplied rewrites on parameter children; the
// others name the comparison and program children of the state.
const juce::String comparisonTag{"ALT"}, activeAttribute{"active"};
const juce::String programTag{"PROGRAM"}, indexAttribute{"index"}, presetAttribute{"preset"};
const juce::String idAttribute{"id"}, valueAttribute{"value"};
// A preset name longer than this in a state is not one we wrote.
constexpr int maxPresetNameLength = 256;

// Our own children of the state's root carry no id: a child with an id is a parameter's to a
// plain reader, whatever its tag, and is left to the parameter rules.
bool isOwnChild(const juce::XmlElement& child, const juce::String& tag)
{
    return child.hasTagName(tag) && !child.hasAttribute(idAttribute);
}

// Takes the first of our children with this tag out of the root (copied) and drops the others.
std::unique_ptr<juce::XmlElement> takeOwnChild(juce::XmlElement& root, const juce::String& tag)
{
    std::unique_ptr<juce::XmlElement> taken;
    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (isOwnChild(*child, tag))
        {
            if (taken == nullptr)
                taken = std::make_unique<juce::XmlElement>(*child);
            root.removeChildElement(child, true);
        }
        child = next;
    }
    return taken;
}
} // namespace

EditSession::EditSession(ParameterAccess& parametersToEdit, ProgramAccess& programsToChoose)
    : parameters(parametersToEdit), programs(programsToChoose)
{
}

// --- Steps, undo and redo. ---

void EditSession::beginStep(const juce::String& name, const juce::String& joinedName,
                            double joinWithinMilliseconds)
{
    const Lock locked(lock);
    // Only the outermost beginStep stores the name, the join rule and the before snapshot; nested
    // calls only raise the count.
    if (openSteps++ > 0)
        return;
    openStepName = name;
    openStepJoinedName = joinedName;
    openStepJoinWithin = joinWithinMilliseconds;
    openStepBefore = takeSnapshotLocked();
}

void EditSession::endStep()
{
    const Lock locked(lock);
    // Recorded only when the count returns to zero; an unmatched endStep is ignored.
    if (openSteps == 0 || --openSteps > 0)
        return;
    const auto after = takeSnapshotLocked();
    // With nothing changed, nothing is recorded and lastStepEnd is not moved.
    if (after == openStepBefore)
        return;
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // A step may join only if it ends within the window after the last recorded step ended: a
    // window of 0 never joins, because now - lastStepEnd is at least 0, and an infinite window
    // always may.
    const auto joinsInTime = now - lastStepEnd < openStepJoinWithin;
    lastStepEnd = now;
    history.record(openStepName, openStepBefore, after, openStepJoinedName, joinsInTime);
    bumpHistoryVersion();
}

void EditSession::performStep(const juce::String& name, const std::function<void()>& change)
{
    // No lock is held here; the change takes the lock itself where it touches the session's
    // fields.
    beginStep(name);
    if (change)
        change();
    endStep();
}

bool EditSession::canUndo() const
{
    const Lock locked(lock);
    return history.canUndo();
}

bool EditSession::canRedo() const
{
    const Lock locked(lock);
    return history.canRedo();
}

juce::String EditSession::getUndoStepName() const
{
    const Lock locked(lock);
    return history.getUndoName();
}

juce::String EditSession::getRedoStepName() const
{
    const Lock locked(lock);
    return history.getRedoName();
}

void EditSession::undo()
{
    moveThroughHistory(true);
}

void EditSession::redo()
{
    moveThroughHistory(false);
}

void EditSession::moveThroughHistory(bool towardsUndo)
{
    EditSnapshot target;
    ParameterMask changedByStep;
    bool programChanged = false;
    {
        const Lock locked(lock);
        // Moving through the history is refused while a step is open.
        if (openSteps > 0)
            return;
        const auto* step = towardsUndo ? history.undo() : history.redo();
        if (step == nullptr)
            return;
        // Undo lands on the step's before snapshot and redo on its after snapshot; the copy stays
        // valid after the lock is released.
        target = towardsUndo ? step->before : step->after;
        // Only parameters whose active values differ between the step's two snapshots are written
        // back, so a parameter the step did not touch keeps what it holds now.
        changedByStep = differingValues(step->before.active, step->after.active);
        // Compared before takeSnapshotFieldsLocked changes the current program.
        programChanged = target.currentProgram != programs.getCurrentProgramIndex();
        takeSnapshotFieldsLocked(target);
    }
    bumpComparisonVersion();
    // The parameters are written after the lock is released, since applyWithoutLock takes the lock
    // itself around its bookkeeping.
    applyWithoutLock(target.active, changedByStep);
    bumpHistoryVersion();
    if (programChanged)
        programs.tellHostProgramChanged();
}

void EditSession::clearHistory()
{
    const Lock locked(lock);
    history.clear();
    // Open steps are dropped too, so an unmatched endStep afterwards is ignored.
    openSteps = 0;
    bumpHistoryVersion();
}

// --- The A/B comparison. ---

int EditSession::getActiveSlot() const
{
    const Lock locked(lock);
    return activeSlot;
}

Setting EditSession::getInactiveSetting() const
{
    const Lock locked(lock);
    return currentInactiveLocked();
}

void EditSession::switchSlot()
{
    // Read only to name the step; the flip inside the change reads activeSlot again under the
    // lock.
    const auto arrivingSlot = 1 - getActiveSlot();
    performStep("Switch to " + slotName(arrivingSlot),
                [this]
                {
                    Setting arriving;
                    {
                        const Lock locked(lock);
                        // Only when the switch is the outermost step does it take the shared
                        // joined name and an unlimited window, so back-to-back switches with
                        // nothing between them merge: A to B to A to B undoes in one step to the
                        // first A. Inside a larger step, the switch is just part of it.
                        if (openSteps == 1)
                        {
                            openStepJoinedName = switchesStepName;
                            openStepJoinWithin = std::numeric_limits<double>::infinity();
                        }
                        // The arriving set is read before the current values are stored as the
                        // inactive set, which would overwrite it.
                        arriving = currentInactiveLocked();
                        inactiveSetting = parameters.captureSetting();
                        inactiveSettingKnown = true;
                        activeSlot = 1 - activeSlot;
                    }
                    bumpComparisonVersion();
                    applyWithoutLock(arriving);
                });
}

void EditSession::copySlot(int from, int to)
{
    if (from == to || from < 0 || from > 1 || to < 0 || to > 1)
        return;
    performStep("Copy " + slotName(from) + " to " + slotName(to),
                [this, from]
                {
                    // Chosen under the lock and applied after it is released; copying the active
                    // slot writes no parameters.
                    std::optional<Setting> toApply;
                    {
                        const Lock locked(lock);
                        if (from == activeSlot)
                        {
                            inactiveSetting = parameters.captureSetting();
                            inactiveSettingKnown = true;
                        }
                        else
                            toApply = currentInactiveLocked();
                    }
                    bumpComparisonVersion();
                    if (toApply)
                        applyWithoutLock(*toApply);
                });
}

void EditSession::restoreComparison(int slot, const Setting& inactive)
{
    // Whatever the format layer read is limited like a restored parameter; a value it could not
    // give keeps the active set's value.
    auto limited = parameters.captureSetting();
    for (int i = 0; i < std::min(inactive.numValues, limited.numValues); ++i)
        if (const auto value = parameters.limitValue(i, inactive.values[static_cast<size_t>(i)]);
            !std::isnan(value))
            limited.values[static_cast<size_t>(i)] = value;
    {
        const Lock locked(lock);
        // Any slot other than 1 is read as 0.
        activeSlot = slot == 1 ? 1 : 0;
        inactiveSetting = limited;
        inactiveSettingKnown = true;
    }
    bumpComparisonVersion();
}

// --- Programs and user presets. ---

void EditSession::chooseProgramAsStep(int index)
{
    const auto numPrograms = programs.getNumFactoryPrograms();
    if (numPrograms <= 0)
        return;
    // Clamped, e.g. 9 with four programs gives 3; programChanged is taken before the step so the
    // host can be told after it.
    const auto k = juce::jlimit(0, numPrograms - 1, index);
    const auto programChanged = k != programs.getCurrentProgramIndex();
    performStep(programs.getFactoryProgramName(k),
                [this, k]
                {
                    {
                        const Lock locked(lock);
                        programs.setCurrentProgramIndex(k);
                        // The program index and the cleared preset name change together under the
                        // lock, and the program's values are written after it.
                        userPresetName = {};
                    }
                    applyWithoutLock(programs.getProgramSetting(k));
                });
    if (programChanged)
        programs.tellHostProgramChanged();
}

void EditSession::noteUserPreset(const juce::String& name)
{
    const Lock locked(lock);
    userPresetName = name;
    userPresetValues = parameters.captureSetting();
}

juce::String EditSession::getUserPresetName() const
{
    const Lock locked(lock);
    return userPresetNameLocked();
}

bool EditSession::applyUserPresetAsStep(const juce::File& presetFile)
{
    const auto preset = UserPresets::read(presetFile, parameters);
    if (!preset)
        return false;
    performStep(preset->name,
                [this, &preset]
                {
                    applyWithoutLock(preset->setting);
                    // Noted after the values are written, so the stored values are those the
                    // parameters hold; inside the step, undo restores the previous preset.
                    noteUserPreset(preset->name);
                });
    return true;
}

// --- The state. ---

std::unique_ptr<juce::XmlElement>
EditSession::createStateXml(const std::function<juce::ValueTree()>& copyParameterTree) const
{
    // The lock is held while the parameter tree is copied and the children are appended, so no
    // step can change the comparison or program in between.
    const Lock locked(lock);
    auto root = copyParameterTree().createXml();
    if (root == nullptr)
        return nullptr;
    // Done before the comparison and program children are added.
    overlaySettingBeingApplied(*root);

    auto* comparison = root->createNewChildElement(comparisonTag);
    comparison->setAttribute(activeAttribute, slotName(activeSlot));
    SettingXml::write(*comparison, parameters, currentInactiveLocked());

    auto* program = root->createNewChildElement(programTag);
    program->setAttribute(indexAttribute, programs.getCurrentProgramIndex());
    // The preset attribute is written only while the preset still stands.
    if (const auto presetName = userPresetNameLocked(); presetName.isNotEmpty())
        program->setAttribute(presetAttribute, presetName);
    return root;
}

// The step has already recorded its comparison; its values are written as the parameters will
// hold them, so the saved state is the step's outcome rather than a mixture.
void EditSession::overlaySettingBeingApplied(juce::XmlElement& root) const
{
    // A setting is present only while applyWithoutLock is between publishing it and clearing it.
    if (!settingBeingApplied)
        return;
    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        const auto index = parameters.indexOfParameter(child->getStringAttribute(idAttribute));
        // A child whose id names no parameter, lies past the setting, or falls outside the applied
        // mask keeps its copied value.
        if (index < 0 || index >= settingBeingApplied->numValues ||
            !parametersBeingApplied.test(static_cast<size_t>(index)))
            continue;
        const auto value =
            parameters.limitValue(index, settingBeingApplied->values[static_cast<size_t>(index)]);
        if (!std::isnan(value))
            child->setAttribute(valueAttribute,
                                static_cast<double>(parameters.parameter(index)->convertFrom0to1(value)));
    }
}

EditSession::StateChildren EditSession::takeStateChildren(juce::XmlElement& root)
{
    return {takeOwnChild(root, comparisonTag), takeOwnChild(root, programTag)};
}

void EditSession::beginStateRestore()
{
    const Lock locked(lock);
    // Raising the count makes a running applyWithoutLock stop before its next parameter; clearing
    // the published setting keeps a state saved during the restore from showing the interrupted
    // values.
    ++restoreCount;
    settingBeingApplied.reset();
}

void EditSession::finishStateRestore(const StateChildren& children)
{
    // Captured before the lock, once the parameters are restored: these values are the active set
    // and, without a comparison child, the inactive set too.
    const auto active = parameters.captureSetting();
    {
        const Lock locked(lock);
        activeSlot = 0;
        inactiveSetting = active;
        if (children.comparison != nullptr)
        {
            // Only slot 1's exact name selects it.
            activeSlot = children.comparison->getStringAttribute(activeAttribute) == slotName(1) ? 1 : 0;
            inactiveSetting = SettingXml::read(*children.comparison, parameters, active).setting;
        }
        inactiveSettingKnown = true;

        userPresetName = {};
        if (children.program != nullptr)
        {
            const auto numPrograms = programs.getNumFactoryPrograms();
            const auto indexText = children.program->getStringAttribute(indexAttribute).trim();
            // Only plain digits shorter than six characters are taken, then clamped: "7" with
            // three programs gives 2, while "-1" or "123456" leave the current program.
            if (numPrograms > 0 && indexText.isNotEmpty() && indexText.containsOnly("0123456789") &&
                indexText.length() < 6)
                programs.setCurrentProgramIndex(juce::jlimit(0, numPrograms - 1, indexText.getIntValue()));
            const auto presetName = children.program->getStringAttribute(presetAttribute);
            // An accepted name is tied to the restored values, so it stands until a recalled
            // parameter changes.
            if (presetName.length() <= maxPresetNameLength)
            {
                userPresetName = presetName;
                userPresetValues = active;
            }
        }
        // The history and open steps are dropped, since their snapshots describe the state before
        // the restore.
        history.clear();
        openSteps = 0;
    }
    bumpComparisonVersion();
    bumpHistoryVersion();
}

// --- Helpers. ---

Setting EditSession::currentInactiveLocked() const
{
    // Until an inactive set has been stored, the other slot reads as the parameters' defaults.
    return inactiveSettingKnown ? inactiveSetting : parameters.defaultSetting();
}

EditSnapshot EditSession::takeSnapshotLocked() const
{
    return {activeSlot,
            parameters.captureSetting(),
            currentInactiveLocked(),
            programs.getCurrentProgramIndex(),
            userPresetName,
            userPresetValues};
}

// The preset still stands while every parameter it recalls holds the value it set; what a preset
// leaves alone (the power switch, the meter's choice) may change meanwhile.
juce::String EditSession::userPresetNameLocked() const
{
    if (userPresetName.isEmpty())
        return {};
    const auto current = parameters.captureSetting();
    // A different parameter count means the preset no longer stands.
    if (current.numValues != userPresetValues.numValues)
        return {};
    for (int i = 0; i < current.numValues; ++i)
        if (parameters.isRecalledByUserPresets(i) &&
            current.values[static_cast<size_t>(i)] != userPresetValues.values[static_cast<size_t>(i)])
            return {};
    return userPresetName;
}

void EditSession::takeSnapshotFieldsLocked(const EditSnapshot& snapshot)
{
    activeSlot = snapshot.activeSlot;
    inactiveSetting = snapshot.inactive;
    inactiveSettingKnown = true;
    // The program index goes through ProgramAccess; writing the active values is left to the
    // caller.
    programs.setCurrentProgramIndex(snapshot.currentProgram);
    userPresetName = snapshot.userPresetName;
    userPresetValues = snapshot.userPresetValues;
}

void EditSession::applyWithoutLock(const Setting& setting, const ParameterMask& only)
{
    int restoresBefore = 0;
    {
        const Lock locked(lock);
        // The restore count and the published setting are taken together under the lock, so
        // createStateXml can overlay the setting while values are written.
        restoresBefore = restoreCount;
        settingBeingApplied = setting;
        parametersBeingApplied = only;
    }
    const auto restoreCameIn = [this, restoresBefore]
    {
        const Lock locked(lock);
        return restoreCount != restoresBefore;
    };

    parameters.holdParameterLinks(true);
    // At most as many values as there are input parameters are written; the mask bit decides which
    // ones.
    for (int i = 0; i < std::min(setting.numValues, parameters.getNumInputParameters()); ++i)
    {
        // Checked before each parameter, so a restore that starts mid-loop stops further writes;
        // the values already written stay.
        if (restoreCameIn())
            break;
        if (only.test(static_cast<size_t>(i)))
            parameters.applyValue(i, setting.values[static_cast<size_t>(i)]);
    }
    parameters.holdParameterLinks(false);

    const Lock locked(lock);
    // If a restore came in, beginStateRestore already cleared the published setting, and whatever
    // was published since is left alone.
    if (restoreCount == restoresBefore)
        settingBeingApplied.reset();
}
} // namespace QVA
