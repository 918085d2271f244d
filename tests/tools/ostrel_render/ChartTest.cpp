/*
 * Draws charts with drawChart into an image of PlotStyle's size and counts pixels close to two
 * test colours to check where series land. The tests cover staying inside the panel and off the
 * title strip, breaking at a missing point, dashing, legend-only series, and two panels sharing
 * the width. Each case builds its panels with panelWith and shares nothing with the others.
 */
#include "Chart.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace OstrelRender;

namespace
{
// A series drawn in this green is expected to show up somewhere in the image.
const juce::Colour probeColour{0xff00ff00};
// A series drawn in this magenta is placed so that none of it should appear on the plot.
const juce::Colour outsideColour{0xffff00ff};

// Pixels close to `colour`: lines are antialiased, so few are exactly it. The test colours are far
// from every colour the chart itself uses.
int pixelsOf(const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
{
    // A channel counts as near when it is off by less than 100. For example, an antialiased edge
    // pixel (40, 200, 40) still counts as the green (0, 255, 0).
    auto near = [](juce::uint8 a, juce::uint8 b)
    { return std::abs(static_cast<int>(a) - static_cast<int>(b)) < 100; };
    int count = 0;
    // The area is half-open: getRight and getBottom are the first column and row outside it.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (near(p.getRed(), colour.getRed()) && near(p.getGreen(), colour.getGreen()) &&
                near(p.getBlue(), colour.getBlue()))
                ++count;
        }
    return count;
}

// Every panel gets the same axes, x from 0 to 100 and y from 0 to 10, so the cases only vary the
// series.
ChartPanel panelWith(std::vector<ChartSeries> series, bool logarithmicX = false)
{
    ChartPanel panel;
    panel.title = "panel";
    // A logarithmic x axis starts at 1, because 0 has no logarithm.
    panel.x = {"x (units)", logarithmicX ? 1.0 : 0.0, 100.0, logarithmicX};
    panel.y = {"y (units)", 0.0, 10.0};
    panel.series = std::move(series);
    return panel;
}
} // namespace

TEST(Chart, DrawsSeriesInsideTheirPanelOnlyAndListsLabelledOnesInTheLegend)
{
    // A NaN y value stands for a missing point in the series.
    const auto nan = std::nan("");
    const struct
    {
        const char* what;
        ChartSeries series;
        bool logarithmicX;
        // Whether any pixel of the series' colour should appear anywhere in the image.
        bool colourExpected;
    } cases[] = {
        {"a line with a gap", {{}, {0, 20, 40, 60, 100}, {1, 2, nan, 8, 9}, probeColour}, false, true},
        {"just above the axis", {{}, {0, 100}, {10.6, 10.6}, outsideColour}, false, false},
        {"just left of the axis", {{}, {-8, -3}, {5, 5}, outsideColour}, false, false},
        {"non-positive x on a log axis", {{}, {-1, 0, 10, 100}, {5, 5, 6, 7}, probeColour}, true, true},
        {"legend entry without points", {"only in the legend", {}, {}, probeColour}, false, true},
        {"dashed", {{}, {0, 100}, {5, 5}, probeColour, true}, false, true},
    };
    for (const auto& c : cases)
    {
        // A chart with one panel holding the one series of the case.
        const auto image = drawChart({"title", {panelWith({c.series}, c.logarithmicX)}});
        ASSERT_EQ(image.getWidth(), PlotStyle::width) << c.what;
        ASSERT_EQ(image.getHeight(), PlotStyle::height) << c.what;
        const auto colour = c.series.colour;
        // Compares whether the colour appears at all, so the case only has to say "drawn" or "not
        // drawn".
        EXPECT_EQ(pixelsOf(image, colour, image.getBounds()) > 0, c.colourExpected) << c.what;
        // Nothing of a series lands on the title strip above the panels.
        EXPECT_EQ(pixelsOf(image, colour, {0, 0, PlotStyle::width, 40}), 0) << c.what;
    }
}

TEST(Chart, PanelsShareTheWidthSideBySide)
{
    ChartSeries left{{}, {0, 100}, {5, 5}, probeColour};
    ChartSeries right{{}, {0, 100}, {5, 5}, outsideColour};
    const auto image = drawChart({"two", {panelWith({left}), panelWith({right})}});
    // With two panels, the left one holds `left` and the right one `right`, each of them entirely
    // inside its half.
    const auto half = PlotStyle::width / 2;
    EXPECT_GT(pixelsOf(image, probeColour, {0, 0, half, PlotStyle::height}), 100);
    EXPECT_EQ(pixelsOf(image, probeColour, {half, 0, half, PlotStyle::height}), 0);
    EXPECT_GT(pixelsOf(image, outsideColour, {half, 0, half, PlotStyle::height}), 100);
    EXPECT_EQ(pixelsOf(image, outsideColour, {0, 0, half, PlotStyle::height}), 0);
}

TEST(Chart, BreaksTheLineAtAMissingPointAndDashesWhenAsked)
{
    // One panel, x from 0 to 100 across the plot area: x = 20 lies near pixel 286, x = 60 near 734.
    const auto nan = std::nan("");
    // The NaN point at x = 40 should split the line into a 0–20 segment and a 60–100 segment.
    const ChartSeries gap{{}, {0, 20, 40, 60, 100}, {1, 2, nan, 8, 9}, probeColour};
    const auto gapImage = drawChart({"gap", {panelWith({gap})}});
    // Covers columns 330 to 689, inside the gap between x = 20 (about 286) and x = 60 (about 734),
    // with room left for line caps.
    const juce::Rectangle<int> between{330, 0, 360, PlotStyle::height};
    EXPECT_EQ(pixelsOf(gapImage, probeColour, between), 0) << "the line runs across the missing point";
    EXPECT_GT(pixelsOf(gapImage, probeColour, gapImage.getBounds()), 100);

    ChartSeries solid{{}, {0, 100}, {5, 5}, probeColour};
    auto dashed = solid;
    dashed.dashed = true;
    const auto solidPixels = pixelsOf(drawChart({"solid", {panelWith({solid})}}), probeColour,
                                      {0, 0, PlotStyle::width, PlotStyle::height});
    const auto dashedPixels = pixelsOf(drawChart({"dashed", {panelWith({dashed})}}), probeColour,
                                       {0, 0, PlotStyle::width, PlotStyle::height});
    // A dashed line must light between a quarter and three quarters of the pixels a solid one
    // does.
    EXPECT_LT(dashedPixels, solidPixels * 3 / 4);
    EXPECT_GT(dashedPixels, solidPixels / 4);
}
