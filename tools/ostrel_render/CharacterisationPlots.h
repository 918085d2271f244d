#pragma once

#include "Characterisation.h"

namespace OstrelRender
{
struct CharacterisationPlot
{
    juce::String fileName; // inside the report's folder
    juce::String title;
};

// The plots of the report, in the order it shows them.
std::vector<CharacterisationPlot> characterisationPlotList();

// Draws every plot of characterisationPlotList() into `folder`; returns an empty text or what went wrong.
juce::String writeCharacterisationPlots(const Characterisation& measured, const juce::File& folder);
} // namespace OstrelRender
