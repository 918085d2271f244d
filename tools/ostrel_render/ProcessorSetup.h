#pragma once

#include "RenderOptions.h"

#include "OstrelMkIIProcessor.h"

namespace OstrelRender
{
// Each returns an empty text on success, or one line saying what is wrong.
juce::String applyProgram(OstrelMkIIProcessor& processor, const juce::String& nameOrIndex);
juce::String applySetting(OstrelMkIIProcessor& processor, const ParameterSetting& setting);
juce::String loadState(OstrelMkIIProcessor& processor, const juce::File& stateFile);
// A user preset given as a file, or by its name (any letter case) in `folder`.
juce::String applyUserPreset(OstrelMkIIProcessor& processor, const juce::String& nameOrFile,
                             const juce::File& folder);

// Applies, in this order, a saved state, a program, a user preset (from the user preset folder) and
// the single settings of the options.
juce::String applySettings(OstrelMkIIProcessor& processor, const Options& options);

// Sets the main bus to `mainChannels` and the side-chain bus to `keyChannels` (0: disabled).
bool setUpBuses(OstrelMkIIProcessor& processor, int mainChannels, int keyChannels);

// A block of silence hands the settings to the engine; preparing again while the transport is
// stopped then puts the engine at rest with those settings, so what follows starts in the chosen
// state instead of gliding there from the defaults.
void settleAtRest(OstrelMkIIProcessor& processor, double sampleRate, int blockSize);

// What a render runs with, in a line: the state file, the program, the single settings as given,
// the key file and the precision; a render without a program names the one a fresh processor has.
juce::String describeSettings(OstrelMkIIProcessor& processor, const Options& options);

// The programs and the parameters with their ranges and defaults, as --list prints them.
juce::String describeProgramsAndParameters(OstrelMkIIProcessor& processor);

// The user presets of `folder` by name, damaged ones marked, as --list prints them.
juce::String describeUserPresets(OstrelMkIIProcessor& processor, const juce::File& folder);
} // namespace OstrelRender
