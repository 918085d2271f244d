#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace QVA
{
// The whole content of a small file the user may have edited, replaced or put something else in
// place of (a preset, the settings file). Nothing when the path names no regular file (a folder, a
// pipe or a device, which could block the caller or never end), when it cannot be opened, or when
// it holds more than `maxBytes` bytes. The type is asked of the opened file itself, so whatever
// stands at the path after the check is not what is read.
std::optional<juce::MemoryBlock> readSmallFile(const juce::File& file, juce::int64 maxBytes);

// Whether the path names a regular file (through links), asked without opening it: a listing
// passes over pipes, devices and folders that merely carry a file's name.
bool isRegularFile(const juce::File& file);
} // namespace QVA
