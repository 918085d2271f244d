/*
 * Draws a render's trace as a PNG image with two lanes that share one time axis. The upper lane
 * shows peak input and output level on a fixed dB scale. The lower lane shows gain reduction on a
 * scale sized to the deepest reduction in the trace. writeLevelPlot builds one Axes per lane from
 * plotLanes and reductionScaleDb, then draws the title, grids, time labels, curves and legend in
 * that order, so curves lie over the grid and the legend lies over the curves. Each Axes maps
 * seconds to x and dB to y inside its own rectangle.
 */
#include "LevelPlot.h"

#include "PlotStyle.h"

namespace OstrelRender
{
namespace
{
const juce::Colour inputColour = PlotStyle::blue;
const juce::Colour outputColour = PlotStyle::yellow;
const juce::Colour reductionColour = PlotStyle::red;

// One lane: a dB range drawn top to bottom over the render's time.
struct Axes
{
    juce::Rectangle<float> area;
    double seconds;
    float topDb;
    float bottomDb;

    // Maps time linearly across the lane: t = 0 is the left edge and t = seconds the right edge.
    // seconds must be above zero, and writeLevelPlot keeps it at 1 ms or more.
    float x(double t) const { return area.getX() + area.getWidth() * static_cast<float>(t / seconds); }
    float y(float dB) const
    {
        // Values outside the range are pinned to the lane's edge instead of being drawn outside
        // it. With topDb 6 and bottomDb -60, both -80 dB and -60 dB land on the bottom edge.
        const auto clamped = juce::jlimit(bottomDb, topDb, dB);
        // Example: topDb 6, bottomDb -60 and height 320 put -27 dB at 320 * 33 / 66 = 160 px below
        // the top, the middle of the lane.
        return area.getY() + area.getHeight() * (topDb - clamped) / (topDb - bottomDb);
    }
};

// Returns the smallest listed step that leaves at most 12 intervals across span. For 20 s, 1 s
// gives 20 intervals and 2 s gives 10, so the step is 2 s. Spans over 3600 s fall through to 600
// s.
double niceStep(double span)
{
    for (double step : {0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 30.0, 60.0, 120.0, 300.0})
        if (span / step <= 12.0)
            return step;
    return 600.0;
}

void drawLaneGrid(juce::Graphics& g, const Axes& axes, float dBStep, const juce::String& unitLabel)
{
    g.setFont(PlotStyle::labelFontHeight);
    // Walks down from the top in dBStep steps. The small tolerance keeps the bottom line when
    // float steps end just below bottomDb. Each label sits right-aligned in the margin to the left
    // of the lane.
    for (float dB = axes.topDb; dB >= axes.bottomDb - 1.0e-3f; dB -= dBStep)
    {
        g.setColour(PlotStyle::grid);
        g.drawHorizontalLine(juce::roundToInt(axes.y(dB)), axes.area.getX(), axes.area.getRight());
        g.setColour(PlotStyle::text);
        g.drawText(juce::String(juce::roundToInt(dB)),
                   juce::Rectangle<float>(0, axes.y(dB) - 8, axes.area.getX() - 8, 16),
                   juce::Justification::centredRight);
    }
    g.setColour(PlotStyle::grid);
    // Draws one line per time step from t = 0, including the right edge when the span is a whole
    // number of steps.
    for (double t = 0.0, step = niceStep(axes.seconds); t <= axes.seconds + 1.0e-9; t += step)
        g.drawVerticalLine(juce::roundToInt(axes.x(t)), axes.area.getY(), axes.area.getBottom());
    // The frame is drawn after the grid so it stays visible on top of it.
    g.drawRect(axes.area);
    g.setColour(PlotStyle::text);
    g.drawText(unitLabel, juce::Rectangle<float>(8, axes.area.getY() - 20, 200, 16),
               juce::Justification::centredLeft);
}

void drawTimeAxis(juce::Graphics& g, const Axes& axes)
{
    g.setFont(PlotStyle::labelFontHeight);
    g.setColour(PlotStyle::text);
    const auto step = niceStep(axes.seconds);
    for (double t = 0.0; t <= axes.seconds + 1.0e-9; t += step)
        g.drawText(juce::String(t, step < 1.0 ? 2 : 0),
                   juce::Rectangle<float>(axes.x(t) - 30, axes.area.getBottom() + 4, 60, 16),
                   juce::Justification::centred);
    // Callers pass the lowest lane here, so the labels sit under the plot.
    g.drawText("time (s)",
               juce::Rectangle<float>(axes.area.getCentreX() - 60, axes.area.getBottom() + 22, 120, 16),
               juce::Justification::centred);
}

void drawCurve(juce::Graphics& g, const Axes& axes, const std::vector<float>& values, double secondsPerPoint,
               float sign, juce::Colour colour)
{
    juce::Path path;
    // Point i sits at i * secondsPerPoint. With sign -1, positive reductions are drawn downwards
    // from 0 dB. An empty vector gives an empty path, so nothing is drawn.
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto point =
            juce::Point<float>(axes.x(static_cast<double>(i) * secondsPerPoint), axes.y(sign * values[i]));
        i == 0 ? path.startNewSubPath(point) : path.lineTo(point);
    }
    // Curves stay inside their lane, so that no colour strays into the other one.
    g.saveState();
    g.reduceClipRegion(axes.area.toNearestInt());
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(1.5f));
    // Restoring drops the lane clip, so the next curve and the legend are not cut to this lane.
    g.restoreState();
}

void drawLegend(juce::Graphics& g, const Axes& axes)
{
    const std::pair<const char*, juce::Colour> entries[] = {{"Input level (peak)", inputColour},
                                                            {"Output level (peak)", outputColour}};
    auto row = juce::Rectangle<float>(axes.area.getRight() - 210, axes.area.getY() + 10, 200, 20);
    g.setColour(PlotStyle::background.withAlpha(0.85f));
    // The backdrop covers both 20 px rows (the second starts 22 px lower) with a margin, and it is
    // slightly translucent over the curves.
    g.fillRect(row.withHeight(44).expanded(6, 4));
    for (const auto& [label, colour] : entries)
    {
        g.setColour(colour);
        g.fillRect(row.removeFromLeft(24).withSizeKeepingCentre(24, 3));
        g.setColour(PlotStyle::text);
        g.drawText(label, row.withTrimmedLeft(8), juce::Justification::centredLeft);
        // removeFromLeft narrowed row, so its x and width are restored before it moves down one
        // row.
        row = row.withX(axes.area.getRight() - 210).withWidth(200).translated(0, 22);
    }
}
} // namespace

PlotLanes plotLanes()
{
    // Levels span y 56 to 376. Reduction spans y 406 to 550, which leaves 50 px of the 600 px
    // image for the time labels.
    return {{70, 56, PlotStyle::width - 100, 320}, {70, 406, PlotStyle::width - 100, 144}};
}

float reductionScaleDb(const std::vector<float>& gainReductionDb)
{
    // Skips non-finite readings.
    float largest = 0.0f;
    for (const auto reduction : gainReductionDb)
        if (std::isfinite(reduction))
            largest = std::max(largest, reduction);
    // Rounds the largest reduction up to a multiple of 6 dB and clamps it. An empty trace or no
    // reduction gives 6, 13.2 gives 18, and 80 gives 60.
    return juce::jlimit(6.0f, 60.0f, 6.0f * std::ceil(largest / 6.0f));
}

juce::String writeLevelPlot(const juce::File& file, const RenderTrace& trace, const juce::String& title)
{
    juce::Image image(juce::Image::RGB, PlotStyle::width, PlotStyle::height, true);
    {
        juce::Graphics g(image);
        g.fillAll(PlotStyle::background);
        const auto seconds =
            std::max(trace.secondsPerPoint * static_cast<double>(trace.inputPeakDb.size()), 1.0e-3);
        const auto lanes = plotLanes();
        const Axes levels{lanes.levels.toFloat(), seconds, levelTopDb, levelBottomDb};
        const auto depth = reductionScaleDb(trace.gainReductionDb);
        const Axes reduction{lanes.reduction.toFloat(), seconds, 0.0f, -depth};

        g.setColour(PlotStyle::text);
        g.setFont(PlotStyle::titleFontHeight);
        g.drawFittedText(title, juce::Rectangle<int>(70, 6, PlotStyle::width - 100, 24),
                         juce::Justification::centredLeft, 1, 0.8f);
        drawLaneGrid(g, levels, 6.0f, "Level (dBFS)");
        // Uses 3 dB grid steps on shallow scales (6 or 12 dB) and 6 dB steps on deeper ones.
        drawLaneGrid(g, reduction, depth <= 12.0f ? 3.0f : 6.0f, "Gain reduction (dB)");
        drawTimeAxis(g, reduction);
        drawCurve(g, levels, trace.inputPeakDb, trace.secondsPerPoint, 1.0f, inputColour);
        drawCurve(g, levels, trace.outputPeakDb, trace.secondsPerPoint, 1.0f, outputColour);
        drawCurve(g, reduction, trace.gainReductionDb, trace.secondsPerPoint, -1.0f, reductionColour);
        drawLegend(g, levels);
    }
    // The Graphics has gone out of scope by this point, so all drawing is finished before the
    // image is written.
    return PlotStyle::writePng(file, image);
}
} // namespace OstrelRender
