#pragma once

#include "PlotStyle.h"
#include "Render.h"

#include <juce_graphics/juce_graphics.h>

namespace OstrelRender
{

// Where the two lanes of the plot sit, over one time axis: input and output level on top
// (levelTopDb down to levelBottomDb), gain reduction below on its own scale from 0 dB down.
struct PlotLanes
{
    juce::Rectangle<int> levels;
    juce::Rectangle<int> reduction;
};
PlotLanes plotLanes();
inline constexpr float levelTopDb = 6.0f;
inline constexpr float levelBottomDb = -60.0f;

// The depth of the gain-reduction scale for a render: whole steps of 6 dB that hold the largest
// reduction, at least 6 and at most 60 dB.
float reductionScaleDb(const std::vector<float>& gainReductionDb);

// Draws the levels and the gain reduction over time in their lanes, under `title`, and writes the
// picture as PNG. Returns an empty text or what went wrong.
juce::String writeLevelPlot(const juce::File& file, const RenderTrace& trace, const juce::String& title);
} // namespace OstrelRender
