#pragma once

#include "PlotStyle.h"
#include "Render.h"

namespace OstrelRender
{
inline constexpr int plotWidth = PlotStyle::width;
inline constexpr int plotHeight = PlotStyle::height;

// Draws input level, output level and gain reduction over time (seconds against dB, with a
// legend) and writes the picture as PNG. Returns an empty text or what went wrong.
juce::String writeLevelPlot(const juce::File& file, const RenderTrace& trace, const juce::String& title);
} // namespace OstrelRender
