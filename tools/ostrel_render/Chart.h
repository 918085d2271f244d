#pragma once

#include "PlotStyle.h"

#include <vector>

namespace OstrelRender
{
// One measured curve. Points whose y is not finite break the line.
struct ChartSeries
{
    juce::String label; // empty: not listed in the legend
    std::vector<double> x;
    std::vector<double> y;
    juce::Colour colour = PlotStyle::blue;
    bool dashed = false;
    bool dots = false; // a dot on every point as well as the line
};

// A labelled dot, e.g. the moment a response reaches a fraction of its change.
struct ChartMark
{
    double x = 0.0;
    double y = 0.0;
    juce::String label;
    juce::Colour colour = PlotStyle::text;
    bool labelBelow = false; // beside a rising curve the label reads better under the dot
};

struct ChartAxis
{
    juce::String label; // with its unit, e.g. "input level (dBFS)"
    double min = 0.0;
    double max = 1.0;
    bool logarithmic = false;
};

enum class LegendCorner
{
    topLeft,
    topRight,
    bottomLeft,
    bottomRight
};

struct ChartPanel
{
    juce::String title;
    ChartAxis x;
    ChartAxis y;
    std::vector<ChartSeries> series = {};
    std::vector<ChartMark> marks = {};
    LegendCorner legend = LegendCorner::topRight;
};

// Panels side by side under one title, in the look of the level plot.
struct Chart
{
    juce::String title;
    std::vector<ChartPanel> panels;
};

juce::Image drawChart(const Chart& chart);

// Draws the chart and writes it as PNG; returns an empty text or what went wrong.
juce::String writeChart(const juce::File& file, const Chart& chart);
} // namespace OstrelRender
