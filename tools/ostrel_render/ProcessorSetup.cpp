/*
 * Sets up the processor from command-line options and describes it back as text. applySettings
 * applies, in a fixed order, the saved state, a built-in program, a user preset, each --set value
 * and the key switch, so later sources override earlier ones. Each step returns the first error
 * text, and an empty text means success. Parameters are found by id in any letter case and set in
 * normalised form inside change gestures. Other helpers set the bus layout, settle the engine with
 * silence, and list programs, parameters and user presets.
 */
#include "ProcessorSetup.h"

#include "OstrelMkIIParameters.h"
#include "qva_base_processor/StateBlob.h"
#include "qva_base_processor/UserPresets.h"

namespace OstrelRender
{
namespace
{
juce::RangedAudioParameter* findInputParameter(OstrelMkIIProcessor& processor, const juce::String& name)
{
    // Searches input parameters only, ignoring letter case, and returns nullptr when none matches.
    for (int i = 0; i < processor.getNumInputParameters(); ++i)
        if (processor.parameterId(i).equalsIgnoreCase(name))
            return processor.parameter(i);
    return nullptr;
}

juce::StringArray programNames(OstrelMkIIProcessor& processor)
{
    juce::StringArray names;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        names.add(processor.getProgramName(i));
    return names;
}

juce::StringArray parameterNames(OstrelMkIIProcessor& processor)
{
    juce::StringArray names;
    for (int i = 0; i < processor.getNumInputParameters(); ++i)
        names.add(processor.parameterId(i));
    return names;
}

bool startsWithNumber(const juce::String& text)
{
    // Passes an optional sign, then an optional point, then a digit: "-3", "+.5" and ".5" pass,
    // while "-" and "abc" fail. Only the start is checked; getValueForText reads the rest.
    auto t = text.trimStart();
    if (t.startsWithChar('-') || t.startsWithChar('+'))
        t = t.substring(1);
    if (t.startsWithChar('.'))
        t = t.substring(1);
    return t.isNotEmpty() && juce::CharacterFunctions::isDigit(t[0]);
}

// A choice parameter accepts one of its choice names (in any letter case) or its index.
std::optional<float> choiceValue(const juce::AudioParameterChoice& choice, const juce::String& text)
{
    for (int i = 0; i < choice.choices.size(); ++i)
        if (choice.choices[i].equalsIgnoreCase(text) ||
            (text.containsOnly("0123456789") && text.getIntValue() == i))
            return choice.convertTo0to1(static_cast<float>(i));
    return std::nullopt;
}

void setNormalised(juce::RangedAudioParameter& parameter, float value)
{
    // The gesture brackets the change the way a host's edit would.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(value);
    parameter.endChangeGesture();
}

// The index of a program given by name (any letter case) or number; -1 for none.
int programIndex(OstrelMkIIProcessor& processor, const juce::String& nameOrIndex)
{
    const auto names = programNames(processor);
    auto index = names.indexOf(nameOrIndex, true);
    // A number is tried only when no name matches. An index at or past the count gives -1, for
    // example "7" with 5 programs.
    if (index < 0 && nameOrIndex.containsOnly("0123456789") && nameOrIndex.isNotEmpty())
        index = nameOrIndex.getIntValue() < names.size() ? nameOrIndex.getIntValue() : -1;
    return index;
}
} // namespace

juce::String applyProgram(OstrelMkIIProcessor& processor, const juce::String& nameOrIndex)
{
    const auto names = programNames(processor);
    const auto index = programIndex(processor, nameOrIndex);
    if (index < 0)
        return "no program '" + nameOrIndex + "'; the programs are: " + names.joinIntoString(", ");

    // Programs are applied as a host's program change would, value by value.
    const auto& program = processor.getProgram(index);
    for (int i = 0; i < program.numValues; ++i)
        if (auto* parameter = processor.parameter(i))
            parameter->setValueNotifyingHost(program.values[static_cast<size_t>(i)]);
    return {};
}

juce::String applySetting(OstrelMkIIProcessor& processor, const ParameterSetting& setting)
{
    auto* parameter = findInputParameter(processor, setting.name);
    if (parameter == nullptr)
        return "no parameter '" + setting.name +
               "'; the parameters are: " + parameterNames(processor).joinIntoString(", ");

    // Choice parameters take a name or an index. Every other parameter must start with a number
    // and is parsed by getValueForText.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter))
    {
        const auto value = choiceValue(*choice, setting.value);
        if (!value)
            return "'" + setting.value + "' is not a choice of " + parameter->getName(64) + " (" +
                   choice->choices.joinIntoString(", ") + ")";
        setNormalised(*parameter, *value);
        return {};
    }

    if (!startsWithNumber(setting.value))
        return "'" + setting.value + "' is not a number for " + parameter->getName(64);
    setNormalised(*parameter, parameter->getValueForText(setting.value));
    return {};
}

juce::String loadState(OstrelMkIIProcessor& processor, const juce::File& stateFile)
{
    juce::MemoryBlock blob;
    // A missing file and a failed read give the same message.
    if (!stateFile.existsAsFile() || !stateFile.loadFileAsData(blob))
        return "cannot read the state file '" + stateFile.getFullPathName() + "'";
    const auto xml = QVA::StateBlob::parse(blob.getData(), static_cast<int>(blob.getSize()));
    // The blob is parsed only to check it; a root tag other than OK (any case) is rejected before
    // the processor sees the data.
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase("OK"))
        return "'" + stateFile.getFullPathName() + "' is not a saved Ostrel Mark II state";
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    return {};
}

namespace
{
using PresetEntries = std::vector<QVA::UserPresets::Entry>;

// The presets a name means: those whose file is called so, else those that carry the name (a
// copy made in the file manager keeps the name of its original). Letter case counts only to
// choose among several.
std::vector<const QVA::UserPresets::Entry*> presetsNamed(const PresetEntries& entries,
                                                         const juce::String& name)
{
    std::vector<const QVA::UserPresets::Entry*> byFile, byName;
    for (const auto& entry : entries)
    {
        // A file-name match takes precedence, and an entry matched by its file is not also counted
        // by its name.
        if (entry.file.getFileNameWithoutExtension().equalsIgnoreCase(name))
            byFile.push_back(&entry);
        else if (entry.name.equalsIgnoreCase(name))
            byName.push_back(&entry);
    }
    // Name matches are used only when no file matches.
    auto found = byFile.empty() ? byName : byFile;
    if (found.size() > 1)
    {
        std::vector<const QVA::UserPresets::Entry*> exact;
        for (const auto* entry : found)
            if (entry->file.getFileNameWithoutExtension() == name || entry->name == name)
                exact.push_back(entry);
        if (exact.size() == 1)
            return exact;
    }
    return found;
}

juce::String noPresetNamed(const PresetEntries& entries, const juce::String& name, const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : entries)
        names.add(entry.name);
    return "no user preset '" + name + "' in '" + folder.getFullPathName() + "'" +
           (names.isEmpty() ? juce::String(" (it holds none)")
                            : "; the user presets are: " + names.joinIntoString(", "));
}

juce::String severalPresetsNamed(const std::vector<const QVA::UserPresets::Entry*>& found,
                                 const juce::String& name)
{
    juce::StringArray files;
    for (const auto* entry : found)
        files.add(entry->file.getFileName());
    return "the name '" + name + "' fits several user presets: " + files.joinIntoString(", ") +
           "; give the one you mean as a file";
}
} // namespace

juce::String applyUserPreset(OstrelMkIIProcessor& processor, const juce::String& nameOrFile,
                             const juce::File& folder)
{
    // The text is first tried as a path relative to the working directory. Only when no such file
    // exists is it looked up among the folder's presets; an empty text always goes to the lookup.
    auto file = juce::File::getCurrentWorkingDirectory().getChildFile(nameOrFile);
    if (nameOrFile.isEmpty() || !file.existsAsFile())
    {
        const auto entries = QVA::UserPresets::list(folder, processor);
        const auto found = presetsNamed(entries, nameOrFile);
        if (found.empty())
            return noPresetNamed(entries, nameOrFile, folder);
        if (found.size() > 1)
            return severalPresetsNamed(found, nameOrFile);
        file = found.front()->file;
    }
    // An empty result means the file could not be used as a preset.
    const auto setting = QVA::UserPresets::load(file, processor);
    if (!setting)
        return "'" + file.getFullPathName() + "' is not a usable Ostrel Mark II preset";
    processor.applySetting(*setting);
    return {};
}

juce::String describeSettings(OstrelMkIIProcessor& processor, const Options& options)
{
    juce::StringArray parts;
    // Parts are listed in the same order applySettings applies them.
    if (options.stateFile)
        parts.add("state " + options.stateFile->getFileName());
    if (options.program)
    {
        // Shows the resolved program name, or the raw text when it does not resolve.
        const auto index = programIndex(processor, *options.program);
        parts.add("program \"" + (index >= 0 ? processor.getProgramName(index) : *options.program) + "\"");
    }
    else if (!options.stateFile && !options.userPreset)
        parts.add("program \"" + processor.getProgramName(processor.getCurrentProgram()) + "\"");
    if (options.userPreset)
        parts.add("preset \"" + *options.userPreset + "\"");
    for (const auto& setting : options.settings)
        parts.add(setting.name + "=" + setting.value);
    if (options.sidechainFile)
        parts.add("key " + options.sidechainFile->getFileName());
    if (options.doublePrecision)
        parts.add("double precision");
    return parts.joinIntoString(", ");
}

juce::String applySettings(OstrelMkIIProcessor& processor, const Options& options)
{
    if (options.stateFile)
        if (auto error = loadState(processor, *options.stateFile); error.isNotEmpty())
            return error;
    if (options.program)
        if (auto error = applyProgram(processor, *options.program); error.isNotEmpty())
            return error;
    if (options.userPreset)
        if (auto error = applyUserPreset(processor, *options.userPreset, QVA::UserPresets::defaultFolder());
            error.isNotEmpty())
            return error;
    for (const auto& setting : options.settings)
        if (auto error = applySetting(processor, setting); error.isNotEmpty())
            return error;
    // The key switch is applied last, so it overrides any --set of the same parameter.
    if (options.sidechainFile)
        return applySetting(processor, {"Ext Sidechain", "On"});
    return {};
}

bool setUpBuses(OstrelMkIIProcessor& processor, int mainChannels, int keyChannels)
{
    // Bus 0 gets the same channel set for input and output. Input bus 1 is the key, disabled when
    // keyChannels is 0. Returns whether the processor accepted the layout.
    auto layout = processor.getBusesLayout();
    const auto mainSet = juce::AudioChannelSet::canonicalChannelSet(mainChannels);
    layout.inputBuses.getReference(0) = mainSet;
    layout.outputBuses.getReference(0) = mainSet;
    layout.inputBuses.getReference(1) = keyChannels > 0
                                            ? juce::AudioChannelSet::canonicalChannelSet(keyChannels)
                                            : juce::AudioChannelSet::disabled();
    return processor.setBusesLayout(layout);
}

void settleAtRest(OstrelMkIIProcessor& processor, double sampleRate, int blockSize)
{
    // A single buffer carries both inputs and outputs through processBlock, so it takes the wider
    // channel count.
    juce::AudioBuffer<float> silence(
        std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    processor.processBlock(silence, midi);
    processor.prepareToPlay(sampleRate, blockSize);
}

juce::String describeProgramsAndParameters(OstrelMkIIProcessor& processor)
{
    juce::String text = "Programs:\n";
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        text << juce::String(i).paddedLeft(' ', 4) << "  " << processor.getProgramName(i) << "\n";

    text << "\nParameters (--set \"NAME=VALUE\"):\n";
    for (int i = 0; i < processor.getNumInputParameters(); ++i)
    {
        auto* parameter = processor.parameter(i);
        const auto defaultText = parameter->getText(parameter->getDefaultValue(), 64);
        juce::String range;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter))
            range = choice->choices.joinIntoString(" | ");
        else
            range = parameter->getText(0.0f, 64) + " .. " + parameter->getText(1.0f, 64) +
                    OstrelMkIIParameters::unitSuffix(i);
        // Names are padded to 14 columns and ranges to 32, so the defaults line up.
        text << "  " << parameter->getName(64).paddedRight(' ', 14) << range.paddedRight(' ', 32)
             << "default " << defaultText << "\n";
    }
    return text;
}

juce::String describeUserPresets(OstrelMkIIProcessor& processor, const juce::File& folder)
{
    juce::String text = "\nUser presets (--preset NAME) in " + folder.getFullPathName() + ":\n";
    const auto entries = QVA::UserPresets::list(folder, processor);
    if (entries.empty())
        text << "  none\n";
    for (const auto& entry : entries)
        text << "  " << entry.name << (entry.usable ? "" : "  (damaged, not usable)") << "\n";
    return text;
}
} // namespace OstrelRender
