/*
 * Renders a Chart description into a PNG image of the fixed size and colours given by PlotStyle.
 * drawChart fills the background, draws the title and splits the remaining width equally among the
 * panels. Each panel draws its title, places a plotting area inside fixed margins and builds one
 * Scale per axis to map data to pixels. It then draws the grid and tick labels, the series and
 * marks clipped to the area, and the legend last, on top. writeChart passes the finished image to
 * PlotStyle::writePng.
 */
#include "Chart.h"

#include <cmath>

namespace OstrelRender
{
namespace
{
// The margins are in pixels. The left one leaves room for y tick labels placed 56 px left of the
// area and for the rotated y label centred 50 px left. The bottom one holds x tick labels 6 px
// below the area and the x label 26 px below.
constexpr float titleHeight = 44.0f;
constexpr float panelTitleHeight = 22.0f;
constexpr float leftMargin = 62.0f;
constexpr float rightMargin = 18.0f;
constexpr float bottomMargin = 50.0f;

// Maps values of one axis onto pixels between `from` and `to` (to < from for a vertical axis).
struct Scale
{
    ChartAxis axis;
    float from;
    float to;

    // Gives the position along the axis as a fraction, with min at 0 and max at 1; values outside
    // the range fall below 0 or above 1. On a log axis from 20 to 20000, v = 632 gives
    // log(31.6)/log(1000) ≈ 0.5, and a non-positive v gives a non-finite result.
    double unit(double v) const
    {
        if (axis.logarithmic)
            return std::log(v / axis.min) / std::log(axis.max / axis.min);
        return (v - axis.min) / (axis.max - axis.min);
    }
    // For a vertical axis, the bottom pixel is passed as from, so larger values map higher up the
    // image.
    float operator()(double v) const { return from + (to - from) * static_cast<float>(unit(v)); }
    // The 1e-9 tolerance keeps points lying exactly on the axis ends. NaN and infinite fractions
    // are rejected.
    bool contains(double v) const
    {
        const auto u = unit(v);
        return std::isfinite(u) && u >= -1.0e-9 && u <= 1.0 + 1.0e-9;
    }
};

// Rounds span/maxTicks up to 1, 2, 2.5, 5 or 10 times a power of ten. For example, span 46 with 10
// ticks gives a rough step of 4.6 in decade 1, and the first multiple that is large enough is 5.
double niceLinearStep(double span, double maxTicks)
{
    const auto rough = span / maxTicks;
    const auto decade = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * decade >= rough)
            return m * decade;
    return 10.0 * decade;
}

struct Tick
{
    double value;
    juce::String text;
};

// Near-zero values, which can arise from summing float steps, print as a plain "0".
juce::String numberText(double v, int decimals)
{
    if (std::abs(v) < 1.0e-12)
        return "0";
    return juce::String(v, decimals);
}

std::vector<Tick> ticksFor(const ChartAxis& axis, double maxTicks)
{
    std::vector<Tick> ticks;
    if (axis.logarithmic)
    {
        // 1, 2, 5 in every decade; thousands written with "k" (frequencies). Where that is too
        // crowded only the decades carry numbers.
        const bool decadesOnly = std::log10(axis.max / axis.min) * 3.0 > maxTicks;
        for (auto decade = std::pow(10.0, std::floor(std::log10(axis.min))); decade <= axis.max;
             decade *= 10.0)
            for (const double m : {1.0, 2.0, 5.0})
            {
                const auto v = m * decade;
                // The 0.1 % tolerance keeps a tick at either axis end despite rounding in pow and
                // in the repeated multiplication.
                if (v < axis.min * 0.999 || v > axis.max * 1.001)
                    continue;
                // For example, 2000 gives "2k". Values below 1 get just enough decimals for their
                // first digit, so 0.2 gives "0.2" and 0.05 gives "0.05".
                const auto text =
                    v >= 1000.0
                        ? numberText(v / 1000.0, 0) + "k"
                        : numberText(v, v < 1.0 ? static_cast<int>(std::ceil(-std::log10(v) - 1.0e-9)) : 0);
                ticks.push_back({v, decadesOnly && m != 1.0 ? juce::String() : text});
            }
        return ticks;
    }
    const auto step = niceLinearStep(axis.max - axis.min, maxTicks);
    // Decimals follow the step. A step of 0.5 gives ceil(0.301) = 1 decimal. A step of 0.25 gives
    // 1 decimal, plus 1 because 2.5 has a fraction, so 2 in all.
    const auto decimals = step >= 1.0 ? 0
                                      : static_cast<int>(std::ceil(-std::log10(step) - 1.0e-9)) +
                                            (std::fmod(step * 10.0, 1.0) > 1.0e-9 ? 1 : 0);
    // The first tick is the smallest multiple of the step at or above min; with min -40 and step 5
    // it is -40. Ticks are accumulated by addition, which is why numberText clamps tiny values to
    // "0".
    for (auto v = std::ceil(axis.min / step - 1.0e-9) * step; v <= axis.max + step * 1.0e-9; v += step)
        ticks.push_back({v, numberText(v, decimals)});
    return ticks;
}

void drawAxes(juce::Graphics& g, const juce::Rectangle<float>& area, const Scale& xs, const Scale& ys,
              const ChartPanel& panel)
{
    g.setFont(PlotStyle::labelFontHeight);
    // The tick budget is one per 45 px of height here and, below, one per 70 px of width.
    for (const auto& tick : ticksFor(panel.y, area.getHeight() / 45.0))
    {
        const auto y = ys(tick.value);
        g.setColour(PlotStyle::grid);
        g.drawHorizontalLine(juce::roundToInt(y), area.getX(), area.getRight());
        g.setColour(PlotStyle::text);
        g.drawText(tick.text, juce::Rectangle<float>(area.getX() - 56, y - 8, 50, 16),
                   juce::Justification::centredRight);
    }
    for (const auto& tick : ticksFor(panel.x, area.getWidth() / 70.0))
    {
        const auto x = xs(tick.value);
        g.setColour(PlotStyle::grid);
        g.drawVerticalLine(juce::roundToInt(x), area.getY(), area.getBottom());
        g.setColour(PlotStyle::text);
        g.drawText(tick.text, juce::Rectangle<float>(x - 30, area.getBottom() + 6, 60, 16),
                   juce::Justification::centred);
    }
    g.setColour(PlotStyle::grid.brighter(0.3f));
    g.drawRect(area, 1.0f);
    g.setColour(PlotStyle::text);
    g.drawText(panel.x.label, juce::Rectangle<float>(area.getX(), area.getBottom() + 26, area.getWidth(), 16),
               juce::Justification::centred);
    // The y label reads upwards along the axis.
    juce::Graphics::ScopedSaveState saved(g);
    // The rotation of -π/2 about this centre makes the label read bottom to top. The
    // ScopedSaveState above undoes the transform when the function returns, so later drawing stays
    // upright.
    const auto centre = juce::Point<float>(area.getX() - 50, area.getCentreY());
    g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.drawText(panel.y.label, juce::Rectangle<float>(centre.x - 200, centre.y - 8, 400, 16),
               juce::Justification::centred);
}

// A point with a non-finite coordinate, or with x ≤ 0 on a log x axis, ends the current subpath,
// leaving a gap; the next valid point starts a new subpath. Only as many points as the shorter of
// x and y are drawn. Each dot's circle is added to the same path, and a new subpath then starts at
// its centre, so the line continues from the centre rather than from the circle's edge.
void drawSeries(juce::Graphics& g, const Scale& xs, const Scale& ys, const ChartSeries& series)
{
    juce::Path path;
    bool drawing = false;
    for (size_t i = 0; i < std::min(series.x.size(), series.y.size()); ++i)
    {
        const auto x = series.x[i];
        const auto y = series.y[i];
        if (!std::isfinite(x) || !std::isfinite(y) || (xs.axis.logarithmic && x <= 0.0))
        {
            drawing = false;
            continue;
        }
        const juce::Point<float> point(xs(x), ys(y));
        drawing ? path.lineTo(point) : path.startNewSubPath(point);
        drawing = true;
        if (series.dots)
            path.addEllipse(point.x - 2.5f, point.y - 2.5f, 5.0f, 5.0f), path.startNewSubPath(point);
    }
    g.setColour(series.colour);
    const juce::PathStrokeType stroke(1.8f);
    // A dashed series has its stroke turned into a dashed outline, with 7 px drawn and 5 px gaps,
    // which is then filled. Any dots on that series are dashed too.
    if (series.dashed)
    {
        const float dashes[] = {7.0f, 5.0f};
        juce::Path dashed;
        stroke.createDashedStroke(dashed, path, dashes, 2);
        g.fillPath(dashed);
    }
    else
        g.strokePath(path, stroke);
}

void drawMarks(juce::Graphics& g, const Scale& xs, const Scale& ys, const std::vector<ChartMark>& marks)
{
    g.setFont(PlotStyle::labelFontHeight - 1.0f);
    for (const auto& mark : marks)
    {
        // A mark outside either axis range is skipped whole, label included, not merely clipped.
        if (!xs.contains(mark.x) || !ys.contains(mark.y))
            continue;
        const juce::Point<float> point(xs(mark.x), ys(mark.y));
        g.setColour(mark.colour);
        g.drawEllipse(point.x - 4.0f, point.y - 4.0f, 8.0f, 8.0f, 1.6f);
        if (mark.label.isNotEmpty())
            g.drawText(
                mark.label,
                juce::Rectangle<float>(point.x + 8, mark.labelBelow ? point.y + 2 : point.y - 16, 160, 14),
                juce::Justification::centredLeft);
    }
}

// Only series with a label appear in the legend. The box is 24 px of line sample, an 8 px gap, the
// widest label and 12 px of padding wide, and 20 px per row plus 8 tall. It sits 10 px inside the
// chosen corner of the area. Its background is 85 % opaque, so curves behind it stay faintly
// visible.
void drawLegend(juce::Graphics& g, const juce::Rectangle<float>& area, const ChartPanel& panel)
{
    std::vector<const ChartSeries*> entries;
    for (const auto& series : panel.series)
        if (series.label.isNotEmpty())
            entries.push_back(&series);
    if (entries.empty())
        return;
    const juce::Font font(PlotStyle::labelFontHeight);
    float textWidth = 0.0f;
    for (const auto* entry : entries)
        textWidth = std::max(textWidth, font.getStringWidthFloat(entry->label));
    const auto width = 24.0f + 8.0f + textWidth + 12.0f;
    const auto height = 20.0f * static_cast<float>(entries.size()) + 8.0f;
    const bool left = panel.legend == LegendCorner::topLeft || panel.legend == LegendCorner::bottomLeft;
    const bool top = panel.legend == LegendCorner::topLeft || panel.legend == LegendCorner::topRight;
    auto box = juce::Rectangle<float>(left ? area.getX() + 10 : area.getRight() - 10 - width,
                                      top ? area.getY() + 10 : area.getBottom() - 10 - height, width, height);
    g.setColour(PlotStyle::background.withAlpha(0.85f));
    g.fillRect(box);
    g.setFont(font);
    auto row = box.reduced(6, 4).withHeight(20);
    for (const auto* entry : entries)
    {
        auto line = row;
        const auto sample = line.removeFromLeft(24).withSizeKeepingCentre(24, 3);
        g.setColour(entry->colour);
        if (entry->dashed)
        {
            // A dashed entry is drawn as two segments of 9 px and 10 px with a 5 px gap between
            // them.
            g.fillRect(sample.withWidth(9));
            g.fillRect(sample.withTrimmedLeft(14).withWidth(10));
        }
        else
            g.fillRect(sample);
        g.setColour(PlotStyle::text);
        g.drawText(entry->label, line.withTrimmedLeft(8), juce::Justification::centredLeft);
        row.translate(0, 20);
    }
}

// The order matters. The axes come first so that the grid lies under the curves. The series and
// marks are clipped to the area inside their own save-state block, which drops the clip before the
// legend is drawn on top.
void drawPanel(juce::Graphics& g, juce::Rectangle<float> bounds, const ChartPanel& panel)
{
    g.setColour(PlotStyle::text);
    g.setFont(PlotStyle::labelFontHeight + 1.0f);
    g.drawText(panel.title, bounds.removeFromTop(panelTitleHeight).withTrimmedLeft(leftMargin),
               juce::Justification::centredLeft);
    const auto area =
        bounds.withTrimmedLeft(leftMargin).withTrimmedRight(rightMargin).withTrimmedBottom(bottomMargin);
    const Scale xs{panel.x, area.getX(), area.getRight()};
    const Scale ys{panel.y, area.getBottom(), area.getY()};
    drawAxes(g, area, xs, ys, panel);
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(area.toNearestInt());
        for (const auto& series : panel.series)
            drawSeries(g, xs, ys, series);
        drawMarks(g, xs, ys, panel.marks);
    }
    drawLegend(g, area, panel);
}
} // namespace

// The image is cleared, then inset by 8 px at the sides. The title strip is taken off the top, and
// each panel receives an equal share of the width, taken from the left in list order. A chart with
// no panels gets only its title.
juce::Image drawChart(const Chart& chart)
{
    juce::Image image(juce::Image::RGB, PlotStyle::width, PlotStyle::height, true);
    juce::Graphics g(image);
    g.fillAll(PlotStyle::background);
    auto bounds = juce::Rectangle<float>(0, 0, PlotStyle::width, PlotStyle::height).reduced(8, 0);
    g.setColour(PlotStyle::text);
    g.setFont(PlotStyle::titleFontHeight);
    g.drawText(chart.title, bounds.removeFromTop(titleHeight).withTrimmedLeft(leftMargin),
               juce::Justification::centredLeft);
    if (chart.panels.empty())
        return image;
    const auto panelWidth = bounds.getWidth() / static_cast<float>(chart.panels.size());
    for (const auto& panel : chart.panels)
        drawPanel(g, bounds.removeFromLeft(panelWidth), panel);
    return image;
}

// Returns whatever text writePng returns, which is empty on success.
juce::String writeChart(const juce::File& file, const Chart& chart)
{
    return PlotStyle::writePng(file, drawChart(chart));
}
} // namespace OstrelRender
