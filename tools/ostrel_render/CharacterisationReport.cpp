/*
 * Builds the Markdown text of the characterisation report from a set of measurements and writes it
 * as a file into a folder. characterisationMarkdown writes a heading with the base settings and
 * the measuring time, then five section writers append in a fixed order: static curves, time
 * response, side-chain emphasis, tube path and frequency response. Every section embeds its plots
 * by index into characterisationPlotList(), so that list must keep this order: 0–2 static curves
 * per cell, 3–5 time response per cell, 6 short against long bursts, 7 emphasis, 8 spectrum, 9
 * THD+N and 10 frequency response. Small helpers turn numbers into dB, Hz or kHz, and percent
 * text.
 */
#include "CharacterisationReport.h"

#include "CharacterisationPlots.h"

#include <cmath>

namespace OstrelRender
{
namespace
{
// The value is printed with a fixed count of decimals, padded with zeros, so dB(-3.456) gives
// "-3.5 dB" and dB(-3.456, 2) gives "-3.46 dB".
juce::String dB(double value, int decimals = 1)
{
    return juce::String(value, decimals) + " dB";
}

// From 1 kHz up, the value is shown in kHz, with two decimals below 10 kHz and one above. For
// example, 2500 gives "2.50 kHz", 12000 gives "12.0 kHz" and 440.4 gives "440 Hz".
juce::String hertz(double value)
{
    return value >= 1000.0 ? juce::String(value / 1000.0, value >= 10000.0 ? 1 : 2) + " kHz"
                           : juce::String(juce::roundToInt(value)) + " Hz";
}

// Smaller percentages get more decimals so that low distortion figures keep their digits. For
// example, 0.0005 gives "0.0500 %", 0.005 gives "0.500 %" and 0.02 gives "2.00 %".
juce::String percent(double fraction)
{
    const auto p = 100.0 * fraction;
    return juce::String(p, p < 0.1 ? 4 : (p < 1.0 ? 3 : 2)) + " %";
}

// The title becomes the alt text and the file name a link relative to the report, which works
// because the plots are written into the report's own folder. The blank line that follows
// separates the image from the next block.
juce::String image(const CharacterisationPlot& plot)
{
    return "![" + plot.title + "](" + plot.fileName + ")\n\n";
}

// The value of a measured curve at `x`, which must be one of its points.
double at(const std::vector<double>& xs, const std::vector<double>& ys, double x)
{
    // This is a linear search that returns the first x within 1e-6 of the one asked for. When no
    // point matches, the result is NaN, so a table cell prints that text instead of failing;
    // writeTube relies on this by testing the result with isfinite.
    for (std::size_t i = 0; i < xs.size(); ++i)
        if (std::abs(xs[i] - x) < 1.0e-6)
            return ys[i];
    return std::nan("");
}

// The measured point nearest to `x` on a log scale.
std::size_t nearest(const std::vector<double>& xs, double x)
{
    // Distance is measured as the ratio |log(xs[i]/x)|, so every xs[i] must be positive. For x =
    // 20, the points 10 and 40 are equally far; the strict < keeps the earlier one. An empty list
    // yields 0.
    std::size_t best = 0;
    for (std::size_t i = 0; i < xs.size(); ++i)
        if (std::abs(std::log(xs[i] / x)) < std::abs(std::log(xs[best] / x)))
            best = i;
    return best;
}

// Each setting becomes its name in double quotes followed by its value, and the settings are
// joined by commas. For example, a setting Mode with value Fast gives "Mode" Fast.
juce::String settingsText(const Measurements::Settings& settings)
{
    juce::StringArray parts;
    for (const auto& s : settings)
        parts.add("\"" + s.name + "\" " + s.value);
    return parts.joinIntoString(", ");
}

// Writes one subsection per cell, with plot index equal to the cell number. Each static set of
// that cell adds a table row. The reductions are read at exactly -20, -10, 0 and +6 dBFS, all of
// which lie on the -40 to +6 dB sequence in 2 dB steps. The output column takes the last output
// point, which is the +6 dBFS step.
void writeStatic(juce::String& md, const Characterisation& m, const std::vector<CharacterisationPlot>& plots)
{
    md << "## Static curves\n\n"
       << "A 1 kHz tone steps up from -40 to +6 dBFS in 2 dB steps, each level held for "
       << juce::String(m.staticHoldSeconds, 1)
       << " s; the output level (RMS + 3 dB, so that it compares with the input's peak level) and the "
          "host meter's gain reduction are averaged over the last 0.1 s of each step. Solid lines with "
          "dots: \"Compress\"; dashed: \"Limit\".\n\n";
    for (int cell = 0; cell < 3; ++cell)
    {
        md << "### " << Characterisation::cellNames[cell] << "\n\n"
           << image(plots[static_cast<size_t>(cell)]);
        md << "| Peak Rec | Mode | reduction at -20 dBFS | at -10 dBFS | at 0 dBFS | at +6 dBFS | output at "
              "+6 dBFS |\n"
           << "|---|---|---|---|---|---|---|\n";
        // The loop leaves in each pointer the last set of that mode met for this cell. The text
        // calls these the strongest, which holds when staticCurves lists each cell's sets in
        // rising Peak Rec.
        const Characterisation::StaticSet* strongestCompress = nullptr;
        const Characterisation::StaticSet* strongestLimit = nullptr;
        for (const auto& set : m.staticCurves)
        {
            if (set.cell != cell)
                continue;
            // In the ternary below, any mode other than "Limit" is treated as "Compress".
            const auto& c = set.curve;
            md << "| " << juce::roundToInt(set.peakRec) << " | " << set.mode << " | "
               << dB(at(c.inputDb, c.reductionDb, -20.0)) << " | " << dB(at(c.inputDb, c.reductionDb, -10.0))
               << " | " << dB(at(c.inputDb, c.reductionDb, 0.0)) << " | "
               << dB(at(c.inputDb, c.reductionDb, 6.0)) << " | " << levelText(c.outputDb.back()) << " |\n";
            (set.mode == "Limit" ? strongestLimit : strongestCompress) = &set;
        }
        // The comparison is written only when the cell has sets in both modes. The input span is
        // the last input level minus the first; for steps from -40 to +6 dBFS that is 46 dB. Only
        // the Compress set's Peak Rec is named in the text.
        if (strongestCompress != nullptr && strongestLimit != nullptr)
        {
            const auto& a = strongestCompress->curve;
            const auto& b = strongestLimit->curve;
            md << "\nAt Peak Rec " << juce::roundToInt(strongestCompress->peakRec) << " an input rising by "
               << juce::String(a.inputDb.back() - a.inputDb.front(), 0) << " dB changes the output by "
               << dB(a.outputDb.back() - a.outputDb.front()) << " in \"Compress\" and by "
               << dB(b.outputDb.back() - b.outputDb.front()) << " in \"Limit\".\n";
        }
        md << "\n";
    }
}

// The burst length in the intro is taken from longBursts.front(), so longBursts must not be empty.
// The table then holds one row per long burst, in the order they were measured. Plots 3 to 5
// follow, one per cell, and plot 6 comes after them.
void writeTiming(juce::String& md, const Characterisation& m, const std::vector<CharacterisationPlot>& plots)
{
    md << "## Time response\n\n"
       << "1 kHz bursts of " << juce::String(m.longBursts.front().response.burstSeconds, 1)
       << " s from silence at Peak Rec " << juce::roundToInt(m.timingPeakRec)
       << ", \"Compress\", then silence. The host meter is read after every block; around each edge the "
          "blocks are one sample long, so the times have a resolution of one sample (20.8 us). Times run "
          "from the burst's first (or the silence's first) input sample; the attack times therefore include "
          "the 16 samples (0.33 ms) the oversampling filter takes to pass the key to the cell. 63 % and 90 % "
          "are fractions of the change in dB between the resting reading and the reading at the end of the "
          "burst, marked with circles on the curves.\n\n"
       << "| Cell | Burst level | reduction held | attack to 63 % | to 90 % | release to 63 % | to 90 % |\n"
       << "|---|---|---|---|---|---|---|\n";
    for (const auto& burst : m.longBursts)
    {
        const auto& r = burst.response;
        md << "| " << Characterisation::cellNames[burst.cell] << " | " << levelText(burst.levelDb) << " | "
           << dB(r.heldDb - r.restDb) << " | " << millisecondsText(r.attack.to63Ms) << " | "
           << millisecondsText(r.attack.to90Ms) << " | " << millisecondsText(r.release.to63Ms) << " | "
           << millisecondsText(r.release.to90Ms) << " |\n";
    }
    md << "\n";
    for (int cell = 0; cell < 3; ++cell)
        md << image(plots[static_cast<size_t>(3 + cell)]);

    md << "### Release after short and long bursts\n\n"
       << "The same tone at " << levelText(m.timingLevelsDb.front()) << " for "
       << juce::String(m.shortBursts.front().response.burstSeconds, 2) << " s and for "
       << juce::String(m.longBursts.front().response.burstSeconds, 1)
       << " s; the release times count from the burst's end towards the resting reading.\n\n"
       << image(plots[6]);
    for (int cell = 0; cell < 3; ++cell)
    {
        const auto& shortOne = m.shortBursts[static_cast<size_t>(cell)].response;
        // longBursts is taken to be grouped by cell, with one burst per timing level, so each
        // cell's first entry is its burst at timingLevelsDb.front(). With two levels, cell 2 reads
        // index 4. shortBursts holds one burst per cell, indexed directly by the cell number.
        const auto& longOne = m.longBursts[static_cast<size_t>(cell) * m.timingLevelsDb.size()].response;
        md << Characterisation::cellNames[cell] << " releases to 63 % in "
           << millisecondsText(shortOne.release.to63Ms) << " after the short burst (from "
           << dB(shortOne.heldDb - shortOne.restDb) << ") and in " << millisecondsText(longOne.release.to63Ms)
           << " after the long one (from " << dB(longOne.heldDb - longOne.restDb) << ").\n";
    }
    md << "\n| Cell | Burst | reduction at its end | release to 63 % | to 90 % |\n"
       << "|---|---|---|---|---|\n";
    // For each cell, the short burst's row comes before the long one's. The exact == on levelDb
    // matches only when the burst's level holds the very value stored in timingLevelsDb.
    for (int cell = 0; cell < 3; ++cell)
        for (const auto* bursts : {&m.shortBursts, &m.longBursts})
            for (const auto& burst : *bursts)
                if (burst.cell == cell && burst.levelDb == m.timingLevelsDb.front())
                {
                    const auto& r = burst.response;
                    md << "| " << Characterisation::cellNames[cell] << " | "
                       << juce::String(r.burstSeconds, 2) << " s | " << dB(r.heldDb - r.restDb) << " | "
                       << millisecondsText(r.release.to63Ms) << " | " << millisecondsText(r.release.to90Ms)
                       << " |\n";
                }
    md << "\n";
}

// Writes one row per emphasis curve. Each column shows the reduction at the measured frequency
// nearest its heading, because at three points to an octave the headings, such as 50 Hz or 5 kHz,
// need not have been measured exactly.
void writeEmphasis(juce::String& md, const Characterisation& m,
                   const std::vector<CharacterisationPlot>& plots)
{
    md << "## Side-chain emphasis\n\n"
       << "Tones at " << levelText(m.emphasisLevelDb)
       << " from 20 Hz to 20 kHz (three to an octave), each from "
       << "rest for 0.5 s, Peak Rec " << juce::roundToInt(m.emphasisPeakRec)
       << "; the reduction is the meter's mean over the last 0.2 s. \"Emphasis\" shapes the side chain only, "
          "so the curves show how much more the cell reacts to some frequencies than to others.\n\n"
       << image(plots[7]) << "| Emphasis | 50 Hz | 200 Hz | 1 kHz | 5 kHz | 10 kHz | 20 kHz |\n"
       << "|---|---|---|---|---|---|---|\n";
    for (const auto& curve : m.emphasisCurves)
    {
        md << "| " << juce::String(curve.emphasis, 2);
        for (const double f : {50.0, 200.0, 1000.0, 5000.0, 10000.0, 20000.0})
        {
            const auto i = nearest(m.emphasisFrequencies, f);
            md << " | " << dB(curve.reductionDb[i]);
        }
        md << " |\n";
    }
    md << "\n(Each column is the measured frequency nearest to its heading.)\n\n";
}

// harmonicsDb[0] is the fundamental, and entries 1 to 4 are printed relative to it in dBc as H2 to
// H5. A spectrum with fewer harmonics gets fewer cells in its row.
void writeTube(juce::String& md, const Characterisation& m, const std::vector<CharacterisationPlot>& plots)
{
    md << "## Tube path\n\n"
       << "Peak Rec 0, so the cell stays dark and what is left is the colour of the transformers and "
          "tubes. A 1 kHz tone settles for 0.5 s; the spectrum is an 8192-point FFT with a seven-term "
          "Blackman-Harris window of the "
          "output's end, the harmonic levels are least-squares sine fits over the last 0.1 s.\n\n"
       << image(plots[8]) << "| Input | output fundamental | H2 | H3 | H4 | H5 | THD+N |\n"
       << "|---|---|---|---|---|---|---|\n";
    for (const auto& s : m.spectra)
    {
        const auto& h = s.spectrum.harmonicsDb;
        md << "| " << levelText(s.levelDb) << " | " << levelText(h[0]);
        for (std::size_t k = 1; k <= 4 && k < h.size(); ++k)
            md << " | " << juce::String(h[k] - h[0], 1) << " dBc";
        md << " | " << percent(s.spectrum.thdPlusNoise) << " |\n";
    }
    md << "\nTHD+N is the RMS of what remains after removing the fitted 1 kHz sine and the offset (no "
          "band limit), relative to the fundamental's RMS, for input levels from -40 to +6 dBFS.\n\n"
       << image(plots[9]);
    // The sentence names the first and last levels. It adds the minimum only when it lies between
    // them, since otherwise it would repeat one of those two figures.
    const auto lowest = std::min_element(m.thdPlusNoise.begin(), m.thdPlusNoise.end());
    md << "It is " << percent(m.thdPlusNoise.front()) << " at " << levelText(m.thdLevelsDb.front());
    if (lowest != m.thdPlusNoise.begin() && lowest != m.thdPlusNoise.end() - 1)
        md << ", " << percent(*lowest) << " at its lowest ("
           << levelText(m.thdLevelsDb[static_cast<size_t>(lowest - m.thdPlusNoise.begin())]) << ")";
    // -20 and 0 dBFS are added only when they are measured levels; at() then returns a finite
    // value, and NaN skips the level.
    for (const double l : {-20.0, 0.0})
        if (const auto v = at(m.thdLevelsDb, m.thdPlusNoise, l); std::isfinite(v))
            md << ", " << percent(v) << " at " << levelText(l);
    md << " and " << percent(m.thdPlusNoise.back()) << " at " << levelText(m.thdLevelsDb.back()) << ".\n\n";
}

// Writes one row per sample rate. The ±0.5 dB and ±3 dB bands come from Measurements::bandWithin,
// and the gains at 20 Hz and 20 kHz come from the nearest measured frequency, printed with two
// decimals.
void writeResponse(juce::String& md, const Characterisation& m,
                   const std::vector<CharacterisationPlot>& plots)
{
    md << "## Frequency response\n\n"
       << "Sines at " << levelText(m.responseLevelDb)
       << " and Peak Rec 0, six to an octave from 10 Hz to 0.49 times the sample rate, each from rest, "
          "faded in and settled before a sine fit; gain relative to 1 kHz. The low end is the transformers' "
          "and tube stages' coupling; the top end is the oversampling filters'.\n\n"
       << image(plots[10]) << "| Sample rate | within +-0.5 dB | within +-3 dB | at 20 Hz | at 20 kHz |\n"
       << "|---|---|---|---|---|\n";
    for (const auto& r : m.responses)
    {
        const auto half = Measurements::bandWithin(r.frequencies, r.gainDb, 0.5);
        const auto three = Measurements::bandWithin(r.frequencies, r.gainDb, 3.0);
        md << "| " << juce::String(r.sampleRate / 1000.0, 1) << " kHz | " << hertz(half.low) << " to "
           << hertz(half.high) << " | " << hertz(three.low) << " to " << hertz(three.high) << " | "
           << dB(r.gainDb[nearest(r.frequencies, 20.0)], 2) << " | "
           << dB(r.gainDb[nearest(r.frequencies, 20000.0)], 2) << " |\n";
    }
    md << "\n(The band ends are the last measured frequencies inside.)\n";
}
} // namespace

// The plot list is fetched once and passed to every section writer, which indexes it. The sections
// are appended in the order their plot indices rise.
juce::String characterisationMarkdown(const Characterisation& m)
{
    const auto plots = characterisationPlotList();
    juce::String md;
    md << "# Ostrel Mark II, measured\n\n"
       << "Made by `ostrel-render --characterise` from the same `OstrelMkIIProcessor` a host loads: a mono "
          "bus, float blocks of up to 512 samples through `processBlock`, every setting made through the "
          "parameter objects, and the gain reduction read from the host meter parameter \"Gain Reduction\" "
          "(the fraction of Cell A's resting gain taken away, in dB). Each measurement starts from a fresh "
          "processor at rest. Levels in dBFS are peak levels: a sine of amplitude 1 is 0 dBFS. Unless a "
          "section says otherwise the rate is 48 kHz and the settings are "
       << settingsText(baseSettings()) << ". The measurements took " << juce::String(m.measuringSeconds, 1)
       << " s.\n\n";
    writeStatic(md, m, plots);
    writeTiming(md, m, plots);
    writeEmphasis(md, m, plots);
    writeTube(md, m, plots);
    writeResponse(md, m, plots);
    return md;
}

// Because of the short-circuit, the Markdown is built only once the folder exists or has been
// created. Either failure reports the report file's path. An empty string means success.
juce::String writeCharacterisationReport(const Characterisation& measured, const juce::File& folder)
{
    const auto file = folder.getChildFile(characterisationReportName);
    if (!folder.createDirectory() || !file.replaceWithText(characterisationMarkdown(measured)))
        return "cannot write '" + file.getFullPathName() + "'";
    return {};
}
} // namespace OstrelRender
