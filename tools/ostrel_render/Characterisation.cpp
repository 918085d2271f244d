/*
 * Runs every measurement the characterisation report shows and collects the results into one
 * Characterisation. It first applies every setting it will use to a scratch processor, and if one
 * is refused it returns with only error filled. It then measures in a fixed order: static curves
 * for each cell and mode, tone bursts for each cell, emphasis sweeps, tube-path spectra and THD+N,
 * and the frequency response at three sample rates. Each measurement starts from baseSettings with
 * the varied parameters appended, and progress is reported through Steps. The Measurements
 * functions do the measuring; this file chooses levels, settings and frequency grids.
 */
#include "Characterisation.h"

#include "ProcessorSetup.h"

#include <algorithm>

namespace OstrelRender
{
namespace
{
using namespace Measurements;

// Peak Rec values in display units; each gives one static curve per cell and mode, 3·2·5 = 30
// curves in all.
constexpr double staticPeakRecs[] = {0.0, 40.0, 60.0, 80.0, 100.0};
constexpr double staticHold = 0.5;
constexpr double timingPeakRec = 80.0;
// The first level is also the only one at which the short burst is measured, and the release chart
// matches bursts against it.
constexpr double timingLevels[] = {-6.0, -20.0};
constexpr double longBurstSeconds = 2.0;
constexpr double shortBurstSeconds = 0.02;
// Passed to toneBurst with each burst length, presumably the listening time after the burst ends;
// the plots cap the release axis at what was recorded.
constexpr double releaseSeconds = 4.0;
constexpr double emphasisPeakRec = 80.0;
constexpr double emphasisLevel = -12.0;
constexpr double emphasisSettings[] = {0.0, 0.5, 1.0};
constexpr double emphasisHold = 0.5;
constexpr double spectrumLevels[] = {-20.0, -6.0, 0.0, 6.0};
constexpr double responseRates[] = {44100.0, 48000.0, 96000.0};
constexpr double responseLevel = -30.0;

// The base settings are taken by value and the extras are appended, so a name such as "Peak Rec"
// can appear twice, with the varied value last.
Settings with(Settings settings, std::initializer_list<ParameterSetting> more)
{
    for (const auto& setting : more)
        settings.push_back(setting);
    return settings;
}

// Two decimals, e.g. 80 becomes "80.00"; this text is both the value applied to the parameter and
// part of the progress labels.
juce::String number(double value)
{
    return juce::String(value, 2);
}

// Counts the steps so that progress can say how far the run is.
class Steps
{
public:
    // Keeps a reference to the callback, so the callback must outlive the Steps object; here it is
    // the caller's argument to measureCharacterisation.
    Steps(const CharacterisationProgress& callback, int total) : progress(callback), count(total) {}
    // Reports the fraction done before the step, then counts it: with 17 steps the first call
    // reports 0 and the last 16/17.
    void next(const juce::String& what)
    {
        // An empty std::function is skipped, so callers may pass no progress callback.
        if (progress)
            progress(what, static_cast<double>(done) / count);
        ++done;
    }
    void finish()
    {
        if (progress)
            progress("done", 1.0);
    }

private:
    const CharacterisationProgress& progress;
    int count;
    int done = 0;
};

} // namespace

Settings baseSettings()
{
    return {{"Power", "On"},          {"Gain", "25"},        {"Makeup", "0"},           {"Mix", "100"},
            {"Emphasis", "0.8"},      {"Mode", "Compress"},  {"Cell Select", "Cell A"}, {"Peak Rec", "0"},
            {"Ext Sidechain", "Off"}, {"VULevel", "GainRed"}};
}

// NaN and infinities both read "never". Below 10 ms two decimals are kept ("4.57 ms"), otherwise
// one ("123.5 ms").
juce::String millisecondsText(double ms)
{
    if (!std::isfinite(ms))
        return "never";
    return juce::String(ms, ms < 10.0 ? 2 : 1) + " ms";
}

// Rounds before choosing the sign, so 0.4 gives "0 dBFS" and 5.6 gives "+6 dBFS".
juce::String levelText(double dB)
{
    const auto rounded = juce::roundToInt(dB);
    return (rounded > 0 ? "+" : "") + juce::String(rounded) + " dBFS";
}

namespace
{
// Every setting the measurements make, tried on a scratch processor first so that a renamed
// parameter or choice stops the run instead of measuring something else.
juce::String checkAllSettings()
{
    // Every cell, Limit mode, every Peak Rec and every emphasis value, applied in sequence to one
    // processor; the first refusal is returned.
    auto all = baseSettings();
    for (const auto* cell : Characterisation::cellNames)
        all.push_back({"Cell Select", cell});
    all.push_back({"Mode", "Limit"});
    for (const auto peakRec : staticPeakRecs)
        all.push_back({"Peak Rec", number(peakRec)});
    for (const auto emphasis : emphasisSettings)
        all.push_back({"Emphasis", number(emphasis)});
    OstrelMkIIProcessor scratch;
    for (const auto& setting : all)
        if (auto error = applySetting(scratch, setting); error.isNotEmpty())
            return error;
    return {};
}
} // namespace

Characterisation measureCharacterisation(const CharacterisationProgress& progress)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    Characterisation c;
    // On a refused setting nothing is measured; every other field keeps its default value.
    if (c.error = checkAllSettings(); c.error.isNotEmpty())
        return c;
    // One per next() call below: 6 static-curve steps, 3 timing steps, 3 emphasis steps, 1 spectra
    // step, 1 THD+N step and 3 response steps, 17 in all.
    Steps steps(progress, 3 * 2 + 3 + 3 + 1 + 1 + 3);

    c.staticHoldSeconds = staticHold;
    // −40 to +6 dBFS in 2 dB steps, 24 input levels per curve.
    const auto levels = levelSteps(-40.0, 6.0, 2.0);
    // Curves are pushed cell by cell, then mode, then Peak Rec; the plots filter them by cell
    // rather than relying on position.
    for (int cell = 0; cell < 3; ++cell)
        for (const juce::String mode : {"Compress", "Limit"})
        {
            steps.next("static curves, " + juce::String(Characterisation::cellNames[cell]) + ", " + mode);
            for (const auto peakRec : staticPeakRecs)
                c.staticCurves.push_back(
                    {cell, mode, peakRec,
                     staticCurve(with(baseSettings(), {{"Cell Select", Characterisation::cellNames[cell]},
                                                       {"Mode", mode},
                                                       {"Peak Rec", number(peakRec)}}),
                                 levels, staticHold)});
        }

    c.timingPeakRec = timingPeakRec;
    c.timingLevelsDb.assign(std::begin(timingLevels), std::end(timingLevels));
    for (int cell = 0; cell < 3; ++cell)
    {
        steps.next("time response, " + juce::String(Characterisation::cellNames[cell]));
        const auto settings = with(baseSettings(), {{"Cell Select", Characterisation::cellNames[cell]},
                                                    {"Peak Rec", number(timingPeakRec)}});
        // Two long bursts per cell (−6 and −20 dBFS) and one short burst at −6 only.
        for (const auto level : timingLevels)
            c.longBursts.push_back(
                {cell, level, toneBurst(settings, level, longBurstSeconds, releaseSeconds)});
        c.shortBursts.push_back(
            {cell, timingLevels[0], toneBurst(settings, timingLevels[0], shortBurstSeconds, releaseSeconds)});
    }

    c.emphasisPeakRec = emphasisPeakRec;
    c.emphasisLevelDb = emphasisLevel;
    // One shared grid of 31 frequencies from 20 Hz to 20 kHz; every emphasis curve holds one
    // reduction per entry.
    c.emphasisFrequencies = logSpaced(20.0, 20000.0, 3);
    for (const auto emphasis : emphasisSettings)
    {
        steps.next("emphasis " + number(emphasis));
        c.emphasisCurves.push_back(
            {emphasis, reductionAgainstFrequency(with(baseSettings(), {{"Peak Rec", number(emphasisPeakRec)},
                                                                       {"Emphasis", number(emphasis)}}),
                                                 emphasisLevel, c.emphasisFrequencies, emphasisHold)});
    }

    steps.next("tube path spectra");
    for (const auto level : spectrumLevels)
        c.spectra.push_back({level, toneSpectrum(baseSettings(), level)});
    steps.next("THD+N against level");
    // Same level grid as the static curves; only the THD+N fraction of each spectrum is kept, one
    // per level.
    c.thdLevelsDb = levelSteps(-40.0, 6.0, 2.0);
    for (const auto level : c.thdLevelsDb)
        c.thdPlusNoise.push_back(toneSpectrum(baseSettings(), level, 1).thdPlusNoise);

    c.responseLevelDb = responseLevel;
    for (const auto rate : responseRates)
    {
        steps.next("frequency response at " + juce::String(rate / 1000.0, 1) + " kHz");
        // Denser towards the top, where the oversampling filters roll off within a few hundred hertz.
        auto frequencies = logSpaced(10.0, 0.3 * rate, 6);
        for (const auto f : logSpaced(0.3 * rate, 0.49 * rate, 48))
            if (f > frequencies.back())
                frequencies.push_back(f);
        // The report quotes the gain at exactly these two.
        frequencies.insert(frequencies.end(), {20.0, 20000.0});
        // Sorting puts the two inserted frequencies into place so the curve's x values increase.
        std::sort(frequencies.begin(), frequencies.end());
        auto gains = frequencyResponse(baseSettings(), rate, responseLevel, frequencies);
        c.responses.push_back({rate, std::move(frequencies), std::move(gains)});
    }
    steps.finish();
    // Wall-clock seconds, taken after finish(), so it covers the settings check and every step.
    c.measuringSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    return c;
}
} // namespace OstrelRender
