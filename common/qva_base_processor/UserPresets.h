#pragma once

#include "Setting.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace QVA
{
class ParameterAccess;

// The user's presets: one small XML file per preset in one folder per product, shared by every
// format of the plug-in and by the command-line renderer. A file holds the preset's name and one
// `PARAM` child per input parameter with its raw value, as the state writes them:
//
//   <PRESET name="Vocal take 3"><PARAM id="Peak Rec" value="0.62"/> ... </PRESET>
//
// A file is read under the state's rules for its text (UTF-8, no declarations, nesting limited)
// and the settings file's rule for its size. A preset applies only the parameters the product
// recalls with presets (the sound); the others are written but left as they are when applied.
// Values are limited to their parameter's range; NaN, an infinity, a value that is not a number
// and a missing value leave that parameter as it is. A file that is too large, does not parse, has
// another root or holds no usable value is refused.
namespace UserPresets
{
// A preset is a dozen short lines; like the settings file, anything far larger is not one.
inline constexpr juce::int64 maxBytes = 16 * 1024;
inline constexpr const char* rootTag = "PRESET";
inline constexpr const char* fileSuffix = ".xml";

struct Entry
{
    juce::String name;
    juce::File file;
    bool usable = false;
};

struct Preset
{
    juce::String name;
    Setting setting;
};

// <user application data>/Quorvane/Presets/<product name>: beside the settings file, the same
// for every format (on Linux ~/.config/Quorvane/Presets/Ostrel Mark II).
juce::File defaultFolder();

// The preset files of the folder, sorted by name; refused files are listed as not usable, under
// their file name. Whatever is not a regular file (a pipe, a device) is passed over unopened.
std::vector<Entry> list(const juce::File& folder, const ParameterAccess& parameters);

// Writes the parameters' current values as the preset `name` (replacing a preset of that file
// name): to a hidden file beside it that is then renamed over it. False for a name that makes no
// file name or a folder that cannot be written.
bool save(const juce::File& folder, const juce::String& name, const ParameterAccess& parameters);

// The preset of a file, its values over the parameters' current ones; none when refused.
std::optional<Preset> read(const juce::File& file, const ParameterAccess& parameters);
std::optional<Setting> load(const juce::File& file, const ParameterAccess& parameters);

// The file of a preset name: the name made a legal file name (no separators, no leading dot),
// with the suffix. An invalid file when nothing of the name is left.
juce::File fileFor(const juce::File& folder, const juce::String& name);
} // namespace UserPresets
} // namespace QVA
