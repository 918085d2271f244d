#include "SettingsFile.h"

#include "Resources.h"
#include "qva_base_processor/SmallFile.h"

#include <sys/stat.h>

namespace QVA
{
namespace SettingsFile
{
const juce::Identifier knobModeKey{"knob_mode"};
const juce::Identifier knobSensitivityKey{"knob_sensitivity"};
const juce::Identifier guiSizeKey{"gui_size"};

namespace
{
constexpr int writeBufferSize = 32768;
// A save waits this long for another process's save; a process stuck while holding the lock costs
// this one save, not the editor.
constexpr int lockTimeoutMilliseconds = 2000;
// Links pointing at links are followed this far; a longer chain is taken for a loop.
constexpr int maxLinkHops = 16;

struct ChoiceText
{
    MenuChoice choice;
    const char* text;
};

constexpr ChoiceText choiceTexts[] = {
    {MenuItems::linear, "linear"}, {MenuItems::circular, "circular"}, {MenuItems::normal, "normal"},
    {MenuItems::medium, "medium"}, {MenuItems::low, "low"},           {MenuItems::sizeXS, "xs"},
    {MenuItems::sizeS, "s"},       {MenuItems::sizeM, "m"},           {MenuItems::sizeL, "l"},
    {MenuItems::sizeXL, "xl"},     {MenuItems::sizeXXL, "xxl"},
};

MenuChoice choiceOf(const juce::String& text, MenuChoice first, MenuChoice last, MenuChoice fallback)
{
    for (const auto& entry : choiceTexts)
        if (entry.choice >= first && entry.choice <= last && text == entry.text)
            return entry.choice;
    return fallback;
}

// Whether the user lets this file be changed. A superuser passes every access() check, so the
// file's write bits, which say what its owner meant, are asked as well.
bool isWritable(const juce::File& file)
{
    if (!file.hasWriteAccess())
        return false;
    struct stat info
    {
    };
    if (stat(file.getFullPathName().toRawUTF8(), &info) == 0)
        return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return true;
}

// The file's object with `key` set to the value of `settings`: the three preferences first, in
// their fixed order (taken from `settings` where the file has none), then any other member the
// file holds.
juce::DynamicObject::Ptr merge(const juce::var& saved, const juce::DynamicObject& settings,
                               const juce::Identifier& key)
{
    auto* existing = saved.getDynamicObject();
    juce::DynamicObject::Ptr result(new juce::DynamicObject());
    for (const auto& preference : {knobModeKey, knobSensitivityKey, guiSizeKey})
    {
        if (preference != key && existing != nullptr && existing->hasProperty(preference))
            result->setProperty(preference, existing->getProperty(preference));
        else if (settings.hasProperty(preference))
            result->setProperty(preference, settings.getProperty(preference));
    }
    if (existing != nullptr)
        for (const auto& member : existing->getProperties())
            if (!result->hasProperty(member.name))
                result->setProperty(member.name, member.value);
    return result;
}
} // namespace

const char* textOf(MenuChoice choice)
{
    for (const auto& entry : choiceTexts)
        if (entry.choice == choice)
            return entry.text;
    return "";
}

MenuChoice knobModeOf(const juce::String& text)
{
    return choiceOf(text, MenuItems::linear, MenuItems::circular, MenuItems::linear);
}

MenuChoice knobSensitivityOf(const juce::String& text)
{
    return choiceOf(text, MenuItems::normal, MenuItems::low, MenuItems::normal);
}

MenuChoice uiSizeOf(const juce::String& text)
{
    return choiceOf(text, MenuItems::sizeXS, MenuItems::sizeXXL, MenuItems::sizeM);
}

bool isNestedAtMost(const juce::String& text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
    {
        const auto character = *c;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (character == '\\')
                escaped = true;
            else if (character == '"')
                inString = false;
        }
        else if (character == '"')
            inString = true;
        else if (character == '[' || character == '{')
        {
            if (++depth > limit)
                return false;
        }
        else if ((character == ']' || character == '}') && depth > 0)
            --depth;
    }
    return true;
}

juce::var read(const juce::File& file)
{
    const auto bytes = readSmallFile(file, maxBytes);
    if (!bytes.has_value())
        return {};
    const auto text = juce::MemoryInputStream(*bytes, false).readEntireStreamAsString();
    if (!isNestedAtMost(text, maxNesting))
        return {};
    return juce::JSON::parse(text);
}

bool write(const juce::File& file, juce::DynamicObject& settings)
{
    // Renaming over a link would replace the link by a plain file: the link's target is replaced
    // instead, beside itself, so that the rename stays within one folder.
    auto target = file;
    for (int hops = 0; target.isSymbolicLink(); ++hops)
    {
        if (hops == maxLinkHops)
            return false;
        target = target.getLinkedTarget();
    }
    if (target.isDirectory() || (target.exists() && !isWritable(target)))
        return false;
    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return false;

    juce::TemporaryFile replacement(target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream(replacement.getFile(), writeBufferSize);
        if (!stream.openedOk())
            return false;
        settings.writeAsJSON(stream, 0, false, 15);
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return replacement.overwriteTargetFileWithTemporary();
}

juce::String lockNameFor(const juce::File& file)
{
    return juce::String(makerFolderName) + "-settings-" +
           juce::String::toHexString(static_cast<juce::int64>(file.getFullPathName().hashCode64())) + ".lock";
}

bool save(const juce::File& file, const juce::DynamicObject& settings, const juce::Identifier& key)
{
    // An advisory lock on a file of the system's temporary folder, released when this returns or
    // the process ends. Within one process saves never overlap: they all run on the message thread.
    juce::InterProcessLock lock(lockNameFor(file));
    if (!lock.enter(lockTimeoutMilliseconds))
        return false;
    const auto merged = merge(read(file), settings, key);
    const auto written = write(file, *merged);
    lock.exit();
    return written;
}

Preferences readPreferences(const juce::File& file)
{
    const auto parsed = read(file);
    const auto text = [&parsed](const juce::Identifier& key)
    {
        if (auto* object = parsed.getDynamicObject(); object != nullptr && object->hasProperty(key))
            return object->getProperty(key).toString();
        return juce::String();
    };
    return {knobModeOf(text(knobModeKey)), knobSensitivityOf(text(knobSensitivityKey)),
            uiSizeOf(text(guiSizeKey))};
}
} // namespace SettingsFile

juce::String defaultSettingsPath()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getFullPathName() + "/" +
           makerFolderName + "/settings.json";
}
} // namespace QVA
