// The user's edits on the processor: a history of whole snapshots for undo and redo, the A/B
// comparison, programs and user presets chosen on the panel, and how the comparison and the
// current program travel in the state beside the parameters. Message thread (and a host's thread
// for the state); the audio thread never comes here.
#include "BaseProcessor.h"

#include "SettingXml.h"
#include "UserPresets.h"

#include <cmath>

namespace QVA
{
namespace
{
// The tags and attributes of the comparison and program children that appendComparisonAndProgram
// writes and takeComparisonAndProgram reads back; both directions use these same strings.
const juce::String comparisonTag{"ALT"}, activeAttribute{"active"};
const juce::String programTag{"PROGRAM"}, indexAttribute{"index"}, presetAttribute{"preset"};
const juce::String idAttribute{"id"};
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
        // The next sibling is read before removal, because removeChildElement with true deletes
        // the current child.
        auto* next = child->getNextElement();
        if (isOwnChild(*child, tag))
        {
            // Only the first match is copied out; later duplicates are removed and discarded, so a
            // state with two such children restores from the first.
            if (taken == nullptr)
                taken = std::make_unique<juce::XmlElement>(*child);
            root.removeChildElement(child, true);
        }
        child = next;
    }
    return taken;
}
} // namespace

int BaseProcessor::indexOfParameter(const juce::String& id) const
{
    // Linear search over the parameter names; -1 when no parameter has this id.
    for (int i = 0; i < numParameters; ++i)
        if (parameterNames[static_cast<size_t>(i)] == id)
            return i;
    return -1;
}

Setting BaseProcessor::captureSetting() const
{
    Setting setting;
    setting.numValues = numParameters;
    // A slot whose parameter lookup returns null keeps whatever value a fresh Setting starts with.
    for (int i = 0; i < numParameters; ++i)
        if (auto* parameter = this->parameter(i))
            setting.values[static_cast<size_t>(i)] = parameter->getValue();
    return setting;
}

Setting BaseProcessor::defaultSetting() const
{
    Setting setting;
    setting.numValues = numParameters;
    for (int i = 0; i < numParameters; ++i)
        if (auto* parameter = this->parameter(i))
            setting.values[static_cast<size_t>(i)] = parameter->getDefaultValue();
    return setting;
}

Setting BaseProcessor::getProgramSetting(int programIndex) const
{
    auto setting = captureSetting();
    // An index outside the programs gives the current values unchanged. Otherwise the program's
    // values overwrite the captured ones, and parameters beyond a shorter program keep their
    // current values: a 10-value program on 12 parameters leaves the last 2 as they are.
    if (programIndex < 0 || programIndex >= numPrograms)
        return setting;
    const auto& program = programs[static_cast<size_t>(programIndex)];
    for (int i = 0; i < std::min(program.numValues, setting.numValues); ++i)
        setting.values[static_cast<size_t>(i)] = program.values[static_cast<size_t>(i)];
    return setting;
}

void BaseProcessor::applySetting(const Setting& setting)
{
    // Links are held while every value is written and released only after the last one.
    holdParameterLinks(true);
    for (int i = 0; i < std::min(setting.numValues, numParameters); ++i)
    {
        const auto value = setting.values[static_cast<size_t>(i)];
        auto* parameter = this->parameter(i);
        // A NaN value leaves its parameter untouched, as does a missing parameter.
        if (parameter == nullptr || std::isnan(value))
            continue;
        // The value the parameter will hold (a choice snaps to its nearest index), so that an
        // unchanged parameter is left without a gesture.
        const auto target =
            parameter->convertTo0to1(parameter->convertFrom0to1(juce::jlimit(0.0f, 1.0f, value)));
        // Example: on a three-choice parameter, 0.4 converts to index 1 and back to 0.5; if the
        // parameter already holds 0.5, no gesture and no host notification is sent.
        if (parameter->getValue() == target)
            continue;
        // Each single set is wrapped in its own begin and end gesture, so the host sees a complete
        // gesture around it.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(target);
        parameter->endChangeGesture();
    }
    holdParameterLinks(false);
}

Setting BaseProcessor::currentInactiveSetting() const
{
    // Until an inactive set has been stored once, the other slot reads as the parameters'
    // defaults.
    return inactiveSettingKnown ? inactiveSetting : defaultSetting();
}

EditSnapshot BaseProcessor::takeSnapshot() const
{
    // The parameters' current values are the active set, beside everything else a step can change,
    // so two equal snapshots mean a step changed nothing.
    return {activeSlot,     captureSetting(), currentInactiveSetting(),
            currentProgram, userPresetName,   userPresetValues};
}

bool BaseProcessor::applySnapshot(const EditSnapshot& snapshot)
{
    // Compared before currentProgram is overwritten; the result lets the caller notify the host
    // after releasing the lock.
    const auto programChanged = snapshot.currentProgram != currentProgram;
    activeSlot = snapshot.activeSlot;
    inactiveSetting = snapshot.inactive;
    inactiveSettingKnown = true;
    currentProgram = snapshot.currentProgram;
    userPresetName = snapshot.userPresetName;
    userPresetValues = snapshot.userPresetValues;
    applySetting(snapshot.active);
    bumpComparisonVersion();
    return programChanged;
}

// Hosts hear of a program change outside the lock: a host may ask the processor for its state
// from inside the notification.
void BaseProcessor::tellHostProgramChanged()
{
    updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

void BaseProcessor::beginStep(const juce::String& name)
{
    const juce::ScopedLock lock(editLock);
    // Steps nest: only the outermost beginStep stores the name and the before snapshot, and inner
    // calls only raise the count.
    if (openSteps++ > 0)
        return;
    openStepName = name;
    openStepBefore = takeSnapshot();
}

void BaseProcessor::endStep()
{
    const juce::ScopedLock lock(editLock);
    // An endStep with no open step is ignored; only the call that brings the count back to zero
    // records.
    if (openSteps == 0 || --openSteps > 0)
        return;
    const auto after = takeSnapshot();
    // A step that left everything as it was is not recorded and leaves the redo side intact.
    if (after == openStepBefore)
        return;
    // Recorded without a joined name, so steps recorded here never merge with the one before.
    history.record(openStepName, openStepBefore, after);
    bumpHistoryVersion();
}

void BaseProcessor::performStep(const juce::String& name, const std::function<void()>& change)
{
    // The lock is held across the whole change, so no other thread can take a snapshot or record
    // between the before and after snapshots; beginStep and endStep take the same re-entrant
    // juce::CriticalSection again inside it.
    const juce::ScopedLock lock(editLock);
    beginStep(name);
    if (change)
        change();
    endStep();
}

bool BaseProcessor::canUndo() const
{
    const juce::ScopedLock lock(editLock);
    return history.canUndo();
}

bool BaseProcessor::canRedo() const
{
    const juce::ScopedLock lock(editLock);
    return history.canRedo();
}

juce::String BaseProcessor::getUndoStepName() const
{
    const juce::ScopedLock lock(editLock);
    return history.getUndoName();
}

juce::String BaseProcessor::getRedoStepName() const
{
    const juce::ScopedLock lock(editLock);
    return history.getRedoName();
}

void BaseProcessor::undo()
{
    bool programChanged = false;
    {
        const juce::ScopedLock lock(editLock);
        // Undo and redo are refused while a step is open, since that step's before snapshot would
        // no longer describe the state.
        if (openSteps > 0)
            return;
        if (const auto* snapshot = history.undo())
        {
            // Copied before applying, since the history hands back a pointer into its own storage.
            const auto before = *snapshot;
            programChanged = applySnapshot(before);
            bumpHistoryVersion();
        }
    }
    if (programChanged)
        tellHostProgramChanged();
}

void BaseProcessor::redo()
{
    bool programChanged = false;
    {
        const juce::ScopedLock lock(editLock);
        if (openSteps > 0)
            return;
        if (const auto* snapshot = history.redo())
        {
            const auto after = *snapshot;
            programChanged = applySnapshot(after);
            bumpHistoryVersion();
        }
    }
    if (programChanged)
        tellHostProgramChanged();
}

void BaseProcessor::clearHistory()
{
    const juce::ScopedLock lock(editLock);
    history.clear();
    // Open steps are dropped too, so a later endStep without a matching beginStep is ignored
    // rather than recorded against a stale before snapshot.
    openSteps = 0;
    bumpHistoryVersion();
}

int BaseProcessor::getActiveSlot() const
{
    const juce::ScopedLock lock(editLock);
    return activeSlot;
}

Setting BaseProcessor::getInactiveSetting() const
{
    const juce::ScopedLock lock(editLock);
    return currentInactiveSetting();
}

void BaseProcessor::switchSlot()
{
    const juce::ScopedLock lock(editLock);
    // The step's name is built from the slot being switched to, before the change flips
    // activeSlot.
    performStep("Switch to " + slotName(1 - activeSlot),
                [this]
                {
                    // Both sets are read before anything changes; then the current values become
                    // the inactive set and the stored inactive set is written to the parameters.
                    const auto leaving = captureSetting();
                    const auto arriving = currentInactiveSetting();
                    inactiveSetting = leaving;
                    inactiveSettingKnown = true;
                    activeSlot = 1 - activeSlot;
                    applySetting(arriving);
                    bumpComparisonVersion();
                });
}

void BaseProcessor::copySlot(int from, int to)
{
    // Only slots 0 and 1 exist; a self-copy or an out-of-range slot returns before any step is
    // opened.
    if (from == to || from < 0 || from > 1 || to < 0 || to > 1)
        return;
    const juce::ScopedLock lock(editLock);
    performStep("Copy " + slotName(from) + " to " + slotName(to),
                [this, from]
                {
                    // Copying the active slot stores the current parameter values as the inactive
                    // set; copying the inactive slot writes its values onto the parameters, which
                    // are the active set.
                    if (from == activeSlot)
                    {
                        inactiveSetting = captureSetting();
                        inactiveSettingKnown = true;
                    }
                    else
                        applySetting(currentInactiveSetting());
                    bumpComparisonVersion();
                });
}

void BaseProcessor::restoreComparison(int slot, const Setting& inactive)
{
    const juce::ScopedLock lock(editLock);
    // Any slot other than 1 is read as 0.
    activeSlot = slot == 1 ? 1 : 0;
    // Whatever the format layer read is limited like a restored parameter; a value it could not
    // give keeps the active set's value.
    auto limited = captureSetting();
    // Entries past the given set keep the current value; each given value is clamped to 0..1 and
    // snapped the same way applySetting does it.
    for (int i = 0; i < std::min(inactive.numValues, limited.numValues); ++i)
    {
        const auto value = inactive.values[static_cast<size_t>(i)];
        auto* parameter = this->parameter(i);
        if (parameter != nullptr && !std::isnan(value))
            limited.values[static_cast<size_t>(i)] =
                parameter->convertTo0to1(parameter->convertFrom0to1(juce::jlimit(0.0f, 1.0f, value)));
    }
    inactiveSetting = limited;
    inactiveSettingKnown = true;
    bumpComparisonVersion();
}

void BaseProcessor::chooseProgramAsStep(int index)
{
    if (numPrograms <= 0)
        return;
    // The index is clamped, e.g. 9 with four programs chooses program 3, and that program's name
    // becomes the step's name.
    const auto k = juce::jlimit(0, numPrograms - 1, index);
    const auto programChanged = k != currentProgram;
    performStep(programs[static_cast<size_t>(k)].name,
                [this, k]
                {
                    currentProgram = k;
                    // The user preset name is cleared inside the same step, so undoing the program
                    // choice brings it back.
                    userPresetName = {};
                    applySetting(getProgramSetting(k));
                });
    if (programChanged)
        tellHostProgramChanged();
}

void BaseProcessor::noteUserPreset(const juce::String& name)
{
    const juce::ScopedLock lock(editLock);
    userPresetName = name;
    userPresetValues = captureSetting();
}

juce::String BaseProcessor::getUserPresetName() const
{
    const juce::ScopedLock lock(editLock);
    // The name is reported only while every parameter value still equals what was captured when
    // the preset was noted; any change makes it empty.
    if (userPresetName.isEmpty() || captureSetting() != userPresetValues)
        return {};
    return userPresetName;
}

bool BaseProcessor::applyUserPresetAsStep(const juce::File& presetFile)
{
    // A preset that cannot be read returns false and records no step.
    const auto preset = UserPresets::read(presetFile, *this);
    if (!preset)
        return false;
    performStep(preset->name,
                [this, &preset]
                {
                    applySetting(preset->setting);
                    // Noted after the values are applied, so the stored values are the ones the
                    // parameters now hold; inside the step, undo also restores the previous preset
                    // name.
                    noteUserPreset(preset->name);
                });
    return true;
}

void BaseProcessor::appendComparisonAndProgram(juce::XmlElement& root) const
{
    const juce::ScopedLock lock(editLock);
    // The comparison child holds the active slot's name and the inactive set as written by
    // SettingXml; the program child holds the index as an integer attribute.
    auto* comparison = root.createNewChildElement(comparisonTag);
    comparison->setAttribute(activeAttribute, slotName(activeSlot));
    SettingXml::write(*comparison, *this, currentInactiveSetting());

    auto* program = root.createNewChildElement(programTag);
    program->setAttribute(indexAttribute, currentProgram.load());
    // The preset attribute is written only while the preset still stands.
    if (const auto presetName = getUserPresetName(); presetName.isNotEmpty())
        program->setAttribute(presetAttribute, presetName);
}

BaseProcessor::ComparisonAndProgram BaseProcessor::takeComparisonAndProgram(juce::XmlElement& root)
{
    // Both kinds of child are removed from the root, so whatever reads the parameters from it
    // afterwards never sees them.
    return {takeOwnChild(root, comparisonTag), takeOwnChild(root, programTag)};
}

void BaseProcessor::restoreComparisonAndProgram(const ComparisonAndProgram& taken)
{
    // The parameters' current values become the active set, and also the inactive set when the
    // state has no comparison child, so this is meant to follow the parameters' own restore.
    const auto active = captureSetting();
    activeSlot = 0;
    inactiveSetting = active;
    if (taken.comparison != nullptr)
    {
        // Only slot 1's exact name selects it; any other or missing value means slot 0.
        activeSlot = taken.comparison->getStringAttribute(activeAttribute) == slotName(1) ? 1 : 0;
        inactiveSetting = SettingXml::read(*taken.comparison, *this, active).setting;
    }
    inactiveSettingKnown = true;
    bumpComparisonVersion();

    // Cleared first, so a state without a program child ends with no preset name.
    userPresetName = {};
    if (taken.program == nullptr)
        return;
    const auto indexText = taken.program->getStringAttribute(indexAttribute).trim();
    // Only plain digits shorter than six characters are taken, then clamped: "7" with three
    // programs gives 2, while "-1" or "123456" leave currentProgram as it was.
    if (numPrograms > 0 && indexText.isNotEmpty() && indexText.containsOnly("0123456789") &&
        indexText.length() < 6)
        currentProgram = juce::jlimit(0, numPrograms - 1, indexText.getIntValue());
    const auto presetName = taken.program->getStringAttribute(presetAttribute);
    // An accepted name is tied to the restored active values, so getUserPresetName reports it
    // until a parameter changes.
    if (presetName.length() <= maxPresetNameLength)
    {
        userPresetName = presetName;
        userPresetValues = active;
    }
}
} // namespace QVA
