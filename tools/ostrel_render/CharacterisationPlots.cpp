/*
 * Turns a measured Characterisation into the report's charts and writes each one as an image file.
 * characterisationPlotList gives file names and titles in a fixed order, and
 * writeCharacterisationPlots builds the charts in that same order and pairs the two lists by
 * index, so they must change together. Each chart builder filters the measurement vectors by cell
 * or level, gives series palette colours by position, and sizes its axes from the data through
 * niceCeiling. The timing and release charts read the first long burst to bound their release
 * axes.
 */
#include "CharacterisationPlots.h"

#include "Chart.h"

#include <cmath>

namespace OstrelRender
{
namespace
{
juce::String cellSlug(int cell)
{
    // Cell 0 becomes "cell-a", 1 "cell-b", 2 "cell-c".
    return juce::String("cell-") + juce::String::charToString(static_cast<juce::juce_wchar>('a' + cell));
}

// The next multiple at or above `v` of a 1-2-5 step about a fifth of `v`, for axis ranges that fit
// measured data.
double niceCeiling(double v)
{
    // Zero, negative or empty data still gets a usable axis of 0 to 1.
    if (v <= 0.0)
        return 1.0;
    // Worked example: v = 12 gives decade 1; 1·5 and 2·5 fall short of 12, 5·5 does not, so the
    // step is 5 and the result is 15. For v = 3.3 no multiple passes, the step stays 10·0.1 = 1
    // and the result is 4.
    const auto decade = std::pow(10.0, std::floor(std::log10(v / 5.0)));
    double step = 10.0 * decade;
    for (const double m : {1.0, 2.0, 5.0})
        if (m * decade * 5.0 >= v)
        {
            step = m * decade;
            break;
        }
    // The 1e-9 keeps a v that is already a multiple, such as 15 with step 5, from rounding up to
    // the next step.
    return std::ceil(v / step - 1.0e-9) * step;
}

// A legend-only entry: no points, just a label in the legend.
ChartSeries legendEntry(const juce::String& label, juce::Colour colour, bool dashed)
{
    ChartSeries entry;
    entry.label = label;
    entry.colour = colour;
    entry.dashed = dashed;
    return entry;
}

juce::Colour colourAt(std::size_t index)
{
    // Wraps around the palette, so colours repeat once there are more series than palette entries.
    return PlotStyle::palette[index % std::size(PlotStyle::palette)];
}

Chart staticChart(const Characterisation& m, int cell)
{
    ChartPanel output{"Output level of a settled 1 kHz tone",
                      {"input level (dBFS)", -40.0, 6.0},
                      {"output level (dBFS)", -60.0, 0.0}};
    ChartPanel reduction{
        "Gain reduction (host meter)", {"input level (dBFS)", -40.0, 6.0}, {"gain reduction (dB)", 0.0, 1.0}};
    output.legend = LegendCorner::topLeft;
    reduction.legend = LegendCorner::topLeft;
    // lowest starts at 0, so the output axis always reaches at least −6 dBFS below zero, whatever
    // the curves do.
    double lowest = 0.0, highest = -200.0, most = 0.0;
    std::vector<double> peakRecs;
    for (const auto& set : m.staticCurves)
    {
        if (set.cell != cell)
            continue;
        // Each Peak Rec gets an index in the order it is first seen, so the Compress and Limit
        // curves at the same Peak Rec share a colour.
        auto index = static_cast<std::size_t>(std::find(peakRecs.begin(), peakRecs.end(), set.peakRec) -
                                              peakRecs.begin());
        if (index == peakRecs.size())
            peakRecs.push_back(set.peakRec);
        const bool limit = set.mode == "Limit";
        // Limit curves carry no label, so the legend lists each Peak Rec once; the grey Compress
        // and Limit entries added after the loop stand for the two line styles.
        const auto label = limit ? juce::String() : "Peak Rec " + juce::String(juce::roundToInt(set.peakRec));
        ChartSeries out{label, set.curve.inputDb, set.curve.outputDb, colourAt(index), limit, !limit};
        ChartSeries red{label, set.curve.inputDb, set.curve.reductionDb, colourAt(index), limit, !limit};
        output.series.push_back(out);
        reduction.series.push_back(red);
        for (const auto v : set.curve.outputDb)
            lowest = std::min(lowest, v), highest = std::max(highest, v);
        for (const auto v : set.curve.reductionDb)
            most = std::max(most, v);
    }
    for (auto* panel : {&output, &reduction})
    {
        panel->series.push_back(legendEntry("Compress", PlotStyle::grey, false));
        panel->series.push_back(legendEntry("Limit", PlotStyle::grey, true));
    }
    // Rounded outward to 6 dB with one extra 6 dB margin: lowest −37 gives −48, highest −2 gives
    // +6.
    output.y.min = std::floor(lowest / 6.0) * 6.0 - 6.0;
    output.y.max = std::ceil(highest / 6.0) * 6.0 + 6.0;
    // 10 % headroom over the largest reduction before rounding to a nice value.
    reduction.y.max = niceCeiling(most * 1.1);
    return {juce::String("Static curves, ") + Characterisation::cellNames[cell] +
                ": output level and gain reduction against input level (1 kHz)",
            {output, reduction}};
}

ChartMark timeMark(double xValue, double reduction, const juce::String& label, juce::Colour colour,
                   bool below = false)
{
    return {xValue, reduction, label, colour, below};
}

Chart timingChart(const Characterisation& m, int cell)
{
    ChartPanel attack{"Attack: tone burst starts at 0",
                      {"time from the burst's start (ms)", -1.0, 10.0},
                      {"gain reduction (dB)", 0.0, 1.0}};
    ChartPanel release{"Release: burst ends at 0",
                       {"time from the burst's end (s)", -0.1, 1.0},
                       {"gain reduction (dB)", 0.0, 1.0}};
    attack.legend = LegendCorner::bottomRight;
    release.legend = LegendCorner::topRight;
    double attackSpan = 1.0, releaseSpan = 0.1, most = 0.0;
    std::size_t index = 0;
    for (const auto& burst : m.longBursts)
    {
        if (burst.cell != cell)
            continue;
        const auto& r = burst.response;
        const auto colour = colourAt(index++);
        // Both series share the reduction values; only their x axes differ, milliseconds from the
        // burst start for attack and seconds from the burst end for release.
        ChartSeries a{levelText(burst.levelDb), {}, r.reductionDb, colour};
        ChartSeries b{levelText(burst.levelDb), {}, r.reductionDb, colour};
        for (const auto t : r.seconds)
        {
            a.x.push_back(1000.0 * t);
            b.x.push_back(t - r.burstSeconds);
        }
        attack.series.push_back(a);
        release.series.push_back(b);
        // Marks sit at 63 % and 90 % of the way from rest to held on the attack, and from held
        // back down towards rest on the release.
        const auto span = r.heldDb - r.restDb;
        attack.marks.push_back(timeMark(r.attack.to63Ms, r.restDb + 0.63 * span,
                                        "63 %: " + millisecondsText(r.attack.to63Ms), colour, true));
        attack.marks.push_back(timeMark(r.attack.to90Ms, r.restDb + 0.9 * span,
                                        "90 %: " + millisecondsText(r.attack.to90Ms), colour, true));
        release.marks.push_back(timeMark(r.release.to63Ms / 1000.0, r.heldDb - 0.63 * span,
                                         "63 %: " + millisecondsText(r.release.to63Ms), colour));
        release.marks.push_back(timeMark(r.release.to90Ms / 1000.0, r.heldDb - 0.9 * span,
                                         "90 %: " + millisecondsText(r.release.to90Ms), colour));
        // Only finite times widen the axes; a response that never got there keeps the default
        // span.
        if (std::isfinite(r.attack.to90Ms))
            attackSpan = std::max(attackSpan, r.attack.to90Ms);
        if (std::isfinite(r.release.to90Ms))
            releaseSpan = std::max(releaseSpan, r.release.to90Ms / 1000.0);
        most = std::max(most, *std::max_element(r.reductionDb.begin(), r.reductionDb.end()));
    }
    // Three times the slowest 90 % attack, at least niceCeiling(3) = 3 ms, with a 5 % lead-in
    // before zero.
    attack.x.max = niceCeiling(attackSpan * 3.0);
    attack.x.min = -attack.x.max / 20.0;
    // Capped at what the first long burst recorded after its end, so the axis never runs past the
    // data.
    release.x.max = std::min(niceCeiling(releaseSpan * 2.0), m.longBursts.front().response.seconds.back() -
                                                                 m.longBursts.front().response.burstSeconds);
    release.x.min = -release.x.max / 20.0;
    attack.y.max = release.y.max = niceCeiling(most * 1.1);
    return {juce::String("Time response, ") + Characterisation::cellNames[cell] + " (Peak Rec " +
                juce::String(juce::roundToInt(m.timingPeakRec)) + ", 1 kHz bursts of " +
                juce::String(m.longBursts.front().response.burstSeconds, 1) + " s)",
            {attack, release}};
}

Chart programmeReleaseChart(const Characterisation& m)
{
    Chart chart{"Release after a short and a long burst (1 kHz, " + levelText(m.timingLevelsDb.front()) +
                    ", Peak Rec " + juce::String(juce::roundToInt(m.timingPeakRec)) + ")",
                {}};
    double span = 0.1, most = 0.0;
    for (int cell = 0; cell < 3; ++cell)
    {
        // Log time: the first milliseconds and the last seconds of the release both stay readable.
        ChartPanel panel{Characterisation::cellNames[cell],
                         {"time from the burst's end (s)", 0.001, 2.0, true},
                         {"gain reduction (dB)", 0.0, 1.0}};
        std::size_t index = 0;
        for (const auto* bursts : {&m.shortBursts, &m.longBursts})
            for (const auto& burst : *bursts)
            {
                // Only the first timing level is used, the one level measured with both burst
                // lengths.
                if (burst.cell != cell || burst.levelDb != m.timingLevelsDb.front())
                    continue;
                const auto& r = burst.response;
                const auto colour = colourAt(index++);
                // A short burst reads "0.02 s burst" and a long one "2 s burst".
                ChartSeries s{juce::String(r.burstSeconds, r.burstSeconds < 1.0 ? 2 : 0) + " s burst",
                              {},
                              r.reductionDb,
                              colour};
                for (const auto t : r.seconds)
                    s.x.push_back(t - r.burstSeconds);
                panel.series.push_back(s);
                // The short burst's mark gets the below flag and the long burst's does not, which
                // sets the two labels apart in each panel.
                panel.marks.push_back({r.release.to63Ms / 1000.0, r.heldDb - 0.63 * (r.heldDb - r.restDb),
                                       "63 %: " + millisecondsText(r.release.to63Ms), colour,
                                       bursts == &m.shortBursts});
                most = std::max(most, *std::max_element(r.reductionDb.begin(), r.reductionDb.end()));
                if (std::isfinite(r.release.to90Ms))
                    span = std::max(span, r.release.to90Ms / 1000.0);
            }
        chart.panels.push_back(panel);
    }
    // One scale for the three cells, so that their releases compare at a glance.
    for (auto& panel : chart.panels)
    {
        // Applied after all three cells are collected, so most and span cover every cell.
        panel.y.max = niceCeiling(most * 1.1);
        panel.x.max = std::min(niceCeiling(span * 1.2), m.longBursts.front().response.seconds.back() -
                                                            m.longBursts.front().response.burstSeconds);
        panel.legend = LegendCorner::bottomLeft;
    }
    return chart;
}

Chart emphasisChart(const Characterisation& m)
{
    ChartPanel panel{"Gain reduction of equal-level tones",
                     {"frequency (Hz)", 20.0, 20000.0, true},
                     {"gain reduction (dB)", 0.0, 1.0}};
    panel.legend = LegendCorner::topLeft;
    double most = 0.0;
    std::size_t index = 0;
    for (const auto& curve : m.emphasisCurves)
    {
        // One series per emphasis setting, all plotted against the shared emphasisFrequencies
        // grid.
        panel.series.push_back({"Emphasis " + juce::String(curve.emphasis, 2), m.emphasisFrequencies,
                                curve.reductionDb, colourAt(index++), false, true});
        most = std::max(most, *std::max_element(curve.reductionDb.begin(), curve.reductionDb.end()));
    }
    panel.y.max = niceCeiling(most * 1.1);
    return {"Side-chain emphasis: reduction against frequency (tones at " + levelText(m.emphasisLevelDb) +
                ", Peak Rec " + juce::String(juce::roundToInt(m.emphasisPeakRec)) + ")",
            {panel}};
}

Chart harmonicsChart(const Characterisation& m)
{
    ChartPanel spectrum{"Output spectrum", {"frequency (Hz)", 0.0, 10500.0}, {"level (dBFS)", -160.0, 10.0}};
    ChartPanel harmonics{"Harmonics relative to the fundamental",
                         {"harmonic number", 1.5, 10.5},
                         {"level (dBc)", -140.0, 0.0}};
    // Loudest first, so that the quieter spectra are drawn over it and stay visible.
    for (auto index = m.spectra.size(); index-- > 0;)
    {
        const auto& s = m.spectra[index];
        // The colour comes from the original index, so each input level keeps the same colour in
        // both panels whatever order it is drawn in.
        const auto colour = colourAt(index);
        const auto label = "input " + levelText(s.levelDb);
        spectrum.series.push_back(
            {label, s.spectrum.frequencies, s.spectrum.levelsDb, colour.withAlpha(0.8f)});
        ChartSeries h{label, {}, {}, colour, false, true};
        // harmonicsDb[0] is taken as the fundamental; entry k is drawn at harmonic number k+1
        // relative to it, e.g. −20 and −80 dB give the point (2, −60 dBc).
        for (std::size_t k = 1; k < s.spectrum.harmonicsDb.size(); ++k)
        {
            h.x.push_back(static_cast<double>(k + 1));
            h.y.push_back(s.spectrum.harmonicsDb[k] - s.spectrum.harmonicsDb[0]);
        }
        harmonics.series.push_back(h);
    }
    return {"Tube path: spectrum of a 1 kHz tone, Peak Rec 0 (no compression)", {spectrum, harmonics}};
}

Chart thdChart(const Characterisation& m)
{
    ChartPanel panel{
        "THD+N of a 1 kHz tone", {"input level (dBFS)", -40.0, 6.0}, {"THD+N (%)", 0.01, 100.0, true}};
    std::vector<double> percent;
    double lowest = 100.0, highest = 0.0;
    for (const auto v : m.thdPlusNoise)
    {
        percent.push_back(100.0 * v);
        lowest = std::min(lowest, 100.0 * v);
        highest = std::max(highest, 100.0 * v);
    }
    // The axis is rounded out to whole decades: 0.03 % to 4 % gives 0.01 % to 10 %. The floors
    // keep log10 away from zero.
    panel.y.min = std::pow(10.0, std::floor(std::log10(std::max(lowest, 1.0e-5))));
    panel.y.max = std::pow(10.0, std::ceil(std::log10(std::max(highest, 1.0e-4))));
    panel.legend = LegendCorner::topLeft;
    panel.series.push_back({"THD+N, Peak Rec 0", m.thdLevelsDb, percent, PlotStyle::yellow, false, true});
    return {"Tube path: THD+N against input level (residual after the fitted 1 kHz sine, full band)",
            {panel}};
}

Chart responseChart(const Characterisation& m)
{
    ChartPanel full{
        "Frequency response", {"frequency (Hz)", 10.0, 50000.0, true}, {"gain (dB re 1 kHz)", -12.0, 3.0}};
    ChartPanel zoom{"Detail", {"frequency (Hz)", 10.0, 50000.0, true}, {"gain (dB re 1 kHz)", -1.0, 1.0}};
    full.legend = zoom.legend = LegendCorner::bottomLeft;
    std::size_t index = 0;
    for (const auto& r : m.responses)
    {
        // The same series goes into both panels; the detail panel differs only in its ±1 dB range.
        const ChartSeries s{juce::String(r.sampleRate / 1000.0, 1) + " kHz", r.frequencies, r.gainDb,
                            colourAt(index++)};
        full.series.push_back(s);
        zoom.series.push_back(s);
    }
    return {"Tube path at a low level (" + levelText(m.responseLevelDb) +
                ", Peak Rec 0) at three sample rates",
            {full, zoom}};
}
} // namespace

std::vector<CharacterisationPlot> characterisationPlotList()
{
    std::vector<CharacterisationPlot> plots;
    for (int cell = 0; cell < 3; ++cell)
        plots.push_back({"static-" + cellSlug(cell) + ".png",
                         juce::String("Static curves, ") + Characterisation::cellNames[cell]});
    for (int cell = 0; cell < 3; ++cell)
        plots.push_back({"time-" + cellSlug(cell) + ".png",
                         juce::String("Time response, ") + Characterisation::cellNames[cell]});
    plots.push_back({"release-short-long.png", "Release after short and long bursts"});
    plots.push_back({"emphasis.png", "Side-chain emphasis"});
    plots.push_back({"tube-harmonics.png", "Tube path harmonics"});
    plots.push_back({"tube-thdn.png", "Tube path THD+N"});
    plots.push_back({"frequency-response.png", "Frequency response"});
    return plots;
}

juce::String writeCharacterisationPlots(const Characterisation& measured, const juce::File& folder)
{
    std::vector<Chart> charts;
    for (int cell = 0; cell < 3; ++cell)
        charts.push_back(staticChart(measured, cell));
    for (int cell = 0; cell < 3; ++cell)
        charts.push_back(timingChart(measured, cell));
    charts.push_back(programmeReleaseChart(measured));
    charts.push_back(emphasisChart(measured));
    charts.push_back(harmonicsChart(measured));
    charts.push_back(thdChart(measured));
    charts.push_back(responseChart(measured));

    const auto plots = characterisationPlotList();
    // The two lists are paired by index below; this check runs only in debug builds.
    jassert(plots.size() == charts.size());
    // The first chart that fails to write stops the run, and the charts after it are not written.
    for (std::size_t i = 0; i < charts.size(); ++i)
        if (auto error = writeChart(folder.getChildFile(plots[i].fileName), charts[i]); error.isNotEmpty())
            return error;
    return {};
}
} // namespace OstrelRender
