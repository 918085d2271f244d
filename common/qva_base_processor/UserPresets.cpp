/*
 * Keeps presets as small XML files in one folder and reads them back under the state's text
 * checks. save captures the current setting, writes it with SettingXml and replaces the file
 * through a hidden temporary. read goes from readSmallFile through StateBlob::parseText to
 * SettingXml::read, with the current values as its base, so a parameter the file leaves out or
 * presets do not recall keeps its value. list reads every regular file for its name and usability.
 */
#include "UserPresets.h"

#include "Maker.h"
#include "ParameterAccess.h"
#include "SettingXml.h"
#include "SmallFile.h"
#include "StateBlob.h"

#include <cstring>

namespace QVA::UserPresets
{
namespace
{
const juce::String nameAttribute{"name"};
constexpr int maxNameLength = 256;
constexpr int maxFileNameLength = 100;

// A preset sets the parameters that make the sound, and a value no one could have meant (an
// infinity written by hand) is damage rather than a turn to the end stop.
SettingXml::ReadRules presetReadRules(const ParameterAccess& parameters)
{
    SettingXml::ReadRules rules;
    rules.infinityIsDamage = true;
    // Parameters the loop does not reach keep the mask's default bit, which is set.
    for (int i = 0; i < std::min(parameters.getNumInputParameters(), Setting::capacity); ++i)
        rules.parametersRead.set(static_cast<size_t>(i), parameters.isRecalledByUserPresets(i));
    return rules;
}
} // namespace

juce::File defaultFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile(makerFolderName)
        .getChildFile("Presets")
        .getChildFile(JucePlugin_Name);
}

juce::File fileFor(const juce::File& folder, const juce::String& name)
{
    // Leading dots and spaces are stripped so that no hidden file results: ' ..Take 1' becomes
    // 'Take 1'.
    auto legal = juce::File::createLegalFileName(name.trim()).trimCharactersAtStart(". ").trim();
    // The name is trimmed again because the cut at 100 characters can leave a trailing space.
    legal = legal.substring(0, maxFileNameLength).trim();
    if (legal.isEmpty())
        return {};
    return folder.getChildFile(legal + fileSuffix);
}

std::optional<Preset> read(const juce::File& file, const ParameterAccess& parameters)
{
    const auto bytes = readSmallFile(file, maxBytes);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    // A zero byte ends a C string early; such a file is not text.
    const auto* text = static_cast<const char*>(bytes->getData());
    if (std::memchr(text, 0, bytes->getSize()) != nullptr)
        return std::nullopt;

    const auto xml = StateBlob::parseText(text, bytes->getSize());
    if (xml == nullptr || !xml->hasTagName(rootTag))
        return std::nullopt;

    const auto values =
        SettingXml::read(*xml, parameters, parameters.captureSetting(), presetReadRules(parameters));
    // A file whose values were all refused, or that names no recalled parameter, is not a preset.
    if (values.numRead == 0)
        return std::nullopt;

    auto name = xml->getStringAttribute(nameAttribute).trim();
    // A missing, blank or overlong name falls back to the file's name.
    if (name.isEmpty() || name.length() > maxNameLength)
        name = file.getFileNameWithoutExtension();
    return Preset{name, values.setting};
}

std::optional<Setting> load(const juce::File& file, const ParameterAccess& parameters)
{
    if (auto preset = read(file, parameters))
        return preset->setting;
    return std::nullopt;
}

std::vector<Entry> list(const juce::File& folder, const ParameterAccess& parameters)
{
    std::vector<Entry> entries;
    if (!folder.isDirectory())
        return entries;
    for (const auto& file :
         folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + fileSuffix))
    {
        if (!isRegularFile(file))
            continue;
        const auto preset = read(file, parameters);
        entries.push_back(
            {preset ? preset->name : file.getFileNameWithoutExtension(), file, preset.has_value()});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b)
              {
                  // Case is ignored and digits compare as numbers, so 'take 2' sorts before 'Take
                  // 10'. Equal names fall back to the file name, so the order does not depend on
                  // the folder listing.
                  const auto order = a.name.compareNatural(b.name, false);
                  return order != 0 ? order < 0 : a.file.getFileName() < b.file.getFileName();
              });
    return entries;
}

bool save(const juce::File& folder, const juce::String& name, const ParameterAccess& parameters)
{
    const auto trimmed = name.trim();
    const auto file = fileFor(folder, trimmed);
    // The length is checked on the trimmed name, not on the shortened file name: a 300-character
    // name is refused even though its file name would fit.
    if (file == juce::File() || trimmed.length() > maxNameLength)
        return false;
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return false;
    // A folder standing at the file's path cannot be replaced by the rename.
    if (file.isDirectory())
        return false;

    juce::XmlElement preset(rootTag);
    preset.setAttribute(nameAttribute, trimmed);
    SettingXml::write(preset, parameters, parameters.captureSetting());

    juce::TemporaryFile replacement(file, juce::TemporaryFile::useHiddenFile);
    // The text is written as UTF-8 without byte-order mark bytes and with newline line ends.
    if (!replacement.getFile().replaceWithText(preset.toString(), false, false, "\n"))
        return false;
    return replacement.overwriteTargetFileWithTemporary();
}
} // namespace QVA::UserPresets
