#pragma once

// A second process saving the settings file: the GUI test programs run themselves with
// `settingsWriterFlag` to get one, so that saves of two processes meet on one file.
#include "qva_gui/SettingsFile.h"

#include <iostream>
#include <optional>

inline constexpr const char* settingsWriterFlag = "--settings-writer";

// The arguments after the flag: the settings file, the key this process saves, how many saves,
// and the values to save in turn, separated by commas. Every other key keeps its default here. No
// other process changes this key, so after each save the file holds this save's value until the
// next one, whatever the others save meanwhile; each save that finds otherwise, or leaves no JSON
// object, is counted. Returns 0 when there were none.
inline int runSettingsWriter(const juce::StringArray& arguments)
{
    if (arguments.size() != 4)
        return 2;
    const juce::File file(arguments[0]);
    const juce::Identifier key(arguments[1]);
    const auto saves = arguments[2].getIntValue();
    const auto values = juce::StringArray::fromTokens(arguments[3], ",", "");

    juce::DynamicObject settings;
    settings.setProperty(QVA::SettingsFile::knobModeKey, "linear");
    settings.setProperty(QVA::SettingsFile::knobSensitivityKey, "normal");
    settings.setProperty(QVA::SettingsFile::guiSizeKey, "m");
    int failures = 0;
    for (int i = 0; i < saves; ++i)
    {
        const auto value = values[i % values.size()];
        settings.setProperty(key, value);
        const auto saved = QVA::SettingsFile::save(file, settings, key);
        const auto content = QVA::SettingsFile::read(file);
        if (!saved || content.getDynamicObject() == nullptr || content[key].toString() != value)
            ++failures;
    }
    std::cout << failures << " of " << saves << " saves lost" << std::endl;
    return failures == 0 ? 0 : 1;
}

// Runs the writer when the program was started as one; nothing otherwise.
inline std::optional<int> runAsSettingsWriter(int argc, char** argv)
{
    if (argc < 2 || juce::String(argv[1]) != settingsWriterFlag)
        return std::nullopt;
    juce::StringArray arguments;
    for (int i = 2; i < argc; ++i)
        arguments.add(argv[i]);
    return runSettingsWriter(arguments);
}
