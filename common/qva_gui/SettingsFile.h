#pragma once

#include "Preferences.h"

#include <juce_core/juce_core.h>

namespace QVA
{
// The per-user settings file shared by every plug-in of the maker: knob mode, knob sensitivity and
// GUI size as one small JSON object. Nothing here reports a failure; a file that cannot be read
// gives the defaults and a file that cannot be written is left as it is.
namespace SettingsFile
{
// A settings file holds three short texts; anything far larger, or nested deeper than a handful
// of levels, is not one. JUCE's JSON parser recurses once per level without a limit, so a file of
// a few thousand brackets would overflow the stack of whichever host opens an editor.
constexpr juce::int64 maxBytes = 16 * 1024;
constexpr int maxNesting = 32;

// The members of the file's object, in the order an editor first sets them.
extern const juce::Identifier knobModeKey;
extern const juce::Identifier knobSensitivityKey;
extern const juce::Identifier guiSizeKey;

// The text stored for a preference choice (ids 1 to 11), and the choice of a key's stored text:
// exact and case-sensitive, with the key's default for anything else.
const char* textOf(MenuChoice choice);
MenuChoice knobModeOf(const juce::String& text);
MenuChoice knobSensitivityOf(const juce::String& text);
MenuChoice uiSizeOf(const juce::String& text);

// The file's parsed content, or a void value when it is missing, not a regular file, larger than
// maxBytes, nested deeper than maxNesting or not JSON.
juce::var read(const juce::File& file);
// The preferences the file holds, each key's default where it holds none or an unknown value.
Preferences readPreferences(const juce::File& file);

// True when no array or object of the JSON text (outside its strings) lies more than `limit`
// levels deep.
bool isNestedAtMost(const juce::String& text, int limit);

// Saves the value `settings` holds for `key` (one of the three members) into `file`, leaving every
// other member as the file holds it: what another editor, of this process or another, saved in the
// meantime stays. Members the file lacks, or all of them when it is missing or holds no JSON
// object, are taken from `settings`. Reading, changing and writing happen under a lock shared by
// every process that saves to the same path, so that two saves at the same time keep both
// changes. False when the lock cannot be had within a short wait or the file cannot be written.
bool save(const juce::File& file, const juce::DynamicObject& settings, const juce::Identifier& key);

// The name of the lock `save` holds for a settings file: one per path, the same in every process.
juce::String lockNameFor(const juce::File& file);

// Writes the object to `file` as multi-line JSON: to a hidden file beside it that is then renamed
// over it, so a reader (or a crash mid-write) never sees half a file. A symbolic link is written
// through to its target and stays a link; a file the user made read-only is left alone. Returns
// whether the file now holds the object.
bool write(const juce::File& file, juce::DynamicObject& settings);
} // namespace SettingsFile

// The settings file of the maker's plug-ins for the current user.
juce::String defaultSettingsPath();
} // namespace QVA
