/*
 * Checks the renderer's measurements of the compressor against the behaviour expected of it:
 * static curves for each cell, Compress against Limit, attack and release times, frequency
 * response at three sample rates, emphasis, and tube distortion. Each test builds a settings list
 * from the base settings plus a few named values, passes it to one measurement function, and
 * compares the returned figures with tolerances. The tests share no state; the numbers they hold
 * are dB, ms or linear ratios as the field names say.
 */
#include "Characterisation.h"
#include "Measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

using namespace OstrelRender;
using namespace OstrelRender::Measurements;

namespace
{
// The extra settings are appended after the base ones, not merged, so the list holds the base
// entries first and then `more` in the order given.
Settings withSettings(std::initializer_list<ParameterSetting> more)
{
    auto settings = baseSettings();
    settings.insert(settings.end(), more);
    return settings;
}

// One cell in one mode at one Peak Rec value, with every other setting from the base list.
Settings cellAt(const char* cell, const char* mode, const char* peakRec)
{
    return withSettings({{"Cell Select", cell}, {"Mode", mode}, {"Peak Rec", peakRec}});
}

// The cells that the two static-curve tests loop over, each checked on its own.
const char* const cells[] = {"Cell A", "Cell B", "Cell C"};
} // namespace

TEST(Characterisation, StaticCurveRisesWithLevelAndReducesMoreWithMorePeakRec)
{
    const auto levels = levelSteps(-36.0, 6.0, 6.0);
    for (const auto* cell : cells)
    {
        // Both curves use the same levels, so index i of gentle and strong refers to the same
        // input level.
        const auto gentle = staticCurve(cellAt(cell, "Compress", "40"), levels, 0.3);
        const auto strong = staticCurve(cellAt(cell, "Compress", "80"), levels, 0.3);
        ASSERT_EQ(gentle.reductionDb.size(), levels.size());
        for (std::size_t i = 1; i < levels.size(); ++i)
            for (const auto* curve : {&gentle, &strong})
            {
                // The reduction may dip by up to 0.05 dB from one step to the next, which allows
                // for measurement noise, but the output must rise strictly at every step.
                EXPECT_GE(curve->reductionDb[i], curve->reductionDb[i - 1] - 0.05)
                    << cell << " at " << levels[i];
                EXPECT_GT(curve->outputDb[i], curve->outputDb[i - 1]) << cell << " at " << levels[i];
            }
        // Compression: 42 dB more input gives much less than 42 dB more output.
        EXPECT_LT(strong.outputDb.back() - strong.outputDb.front(), 0.6 * (levels.back() - levels.front()))
            << cell;
        // At every level, more Peak Rec may never reduce less, with the same 0.05 dB allowance.
        for (std::size_t i = 0; i < levels.size(); ++i)
            EXPECT_GE(strong.reductionDb[i], gentle.reductionDb[i] - 0.05) << cell << " at " << levels[i];
        // At the loudest level the two settings must be more than 6 dB apart, so the Peak Rec
        // control has to matter and not just order the curves.
        EXPECT_GT(strong.reductionDb.back(), gentle.reductionDb.back() + 6.0) << cell;
        EXPECT_GT(gentle.reductionDb.back(), 6.0) << cell << ": Peak Rec 40 barely reduces a +6 dBFS tone";
        // Far below the knee a gentle setting leaves the tone alone (rest readings stay under 0.1 dB).
        EXPECT_LT(gentle.reductionDb.front(), 0.1) << cell;
        // At the quietest level, the output must be within 0.5 dB of the input level itself.
        EXPECT_NEAR(gentle.outputDb.front(), levels.front(), 0.5) << cell << ": unity gain below the knee";
    }
}

TEST(Characterisation, LimitReducesMoreThanCompressAboveTheKnee)
{
    // One level far below the knee, then three above it where the two modes must differ.
    const std::vector<double> levels{-40.0, -4.0, 0.0, 6.0};
    for (const auto* cell : cells)
    {
        const auto compress = staticCurve(cellAt(cell, "Compress", "60"), levels, 0.3);
        const auto limit = staticCurve(cellAt(cell, "Limit", "60"), levels, 0.3);
        // Below the knee the only difference is the series resistor's fixed loss (about 0.23 dB).
        EXPECT_NEAR(limit.reductionDb[0] - compress.reductionDb[0], 0.23, 0.1) << cell;
        // Starts at 1 so the below-knee level, already checked for only the fixed loss, is left
        // out.
        for (std::size_t i = 1; i < levels.size(); ++i)
        {
            EXPECT_GT(limit.reductionDb[i], compress.reductionDb[i] + 1.0) << cell << " at " << levels[i];
            EXPECT_LT(limit.outputDb[i], compress.outputDb[i] - 1.0) << cell << " at " << levels[i];
        }
    }
}

TEST(Characterisation, CellAttacksAndReleasesTakeTheirTimes)
{
    // The engine's own measurements gave 5.6 ms (A), 0.46 ms (B) and 0.48 ms (C) to 63 % with the
    // peak reduction still gliding in; here it is settled. The times include the 0.33 ms the
    // oversampling filter takes to pass the key on, and are counted to one sample.
    const struct
    {
        const char* cell;
        // Bounds in ms on the time to 63 % of the attack, taken from the engine figures above with
        // some room on each side.
        double attack63MinMs;
        double attack63MaxMs;
    } cases[] = {{"Cell A", 4.0, 7.0}, {"Cell B", 0.35, 0.62}, {"Cell C", 0.35, 0.62}};
    std::map<std::string, double> attack63Ms;
    for (const auto& c : cases)
    {
        const auto r = toneBurst(withSettings({{"Cell Select", c.cell}, {"Peak Rec", "80"}}), -6.0, 1.0, 1.5);
        // The held reading must sit more than 10 dB from the rest reading, so there is a clear
        // attack and release to time.
        EXPECT_GT(r.heldDb - r.restDb, 10.0) << c.cell;
        EXPECT_GE(r.attack.to63Ms, c.attack63MinMs) << c.cell;
        EXPECT_LE(r.attack.to63Ms, c.attack63MaxMs) << c.cell;
        EXPECT_GT(r.attack.to90Ms, r.attack.to63Ms) << c.cell;
        // The cell lets go far more slowly than it grabs.
        EXPECT_GT(r.release.to63Ms, 2.0 * r.attack.to90Ms) << c.cell;
        EXPECT_GT(r.release.to90Ms, r.release.to63Ms) << c.cell;
        // A release that never reaches 90 % shows up as a non-finite time, which this rejects.
        EXPECT_TRUE(std::isfinite(r.release.to90Ms)) << c.cell << " never recovered to 90 %";
        attack63Ms[c.cell] = r.attack.to63Ms;
    }
    // Cell A must be at least five times slower than Cell B; the engine figures above give 5.6 /
    // 0.46, about 12.
    EXPECT_GT(attack63Ms["Cell A"], 5.0 * attack63Ms["Cell B"]);
}

TEST(Characterisation, LowLevelFrequencyResponseIsFlatFrom20HzTo16kHzAtEveryRate)
{
    // Within +-0.5 dB of 1 kHz from 20 Hz to 16 kHz; the oversampling filters cut near Nyquist.
    const std::vector<double> band{20.0, 50.0, 200.0, 5000.0, 10000.0, 16000.0};
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        auto frequencies = band;
        // A last probe just below Nyquist: 21609 Hz at 44.1 kHz, 23520 Hz at 48 kHz, 47040 Hz at
        // 96 kHz. It must show the roll-off, while the band entries before it must stay flat.
        frequencies.push_back(0.49 * rate);
        // A low level of -30 dB keeps the compressor out of the way, so the readings show the
        // filters only.
        const auto gain = frequencyResponse(baseSettings(), rate, -30.0, frequencies);
        for (std::size_t i = 0; i < band.size(); ++i)
            EXPECT_NEAR(gain[i], 0.0, 0.5) << band[i] << " Hz at " << rate;
        EXPECT_LT(gain.back(), -6.0) << "no roll-off near Nyquist at " << rate;
    }
}

TEST(Characterisation, EmphasisLowersTheReductionForLowMidTonesOnly)
{
    const std::vector<double> frequencies{200.0, 8000.0};
    const auto flat = reductionAgainstFrequency(withSettings({{"Peak Rec", "80"}, {"Emphasis", "0"}}), -12.0,
                                                frequencies, 0.4);
    const auto emphasised = reductionAgainstFrequency(withSettings({{"Peak Rec", "80"}, {"Emphasis", "1"}}),
                                                      -12.0, frequencies, 0.4);
    // Emphasis must take more than 5 dB off the 200 Hz reduction while leaving 8 kHz within 3 dB.
    EXPECT_LT(emphasised[0], flat[0] - 5.0);
    EXPECT_NEAR(emphasised[1], flat[1], 3.0);
    // Without emphasis, 200 Hz must be reduced by over 10 dB, so the 5 dB drop above means
    // something.
    EXPECT_GT(flat[0], 10.0);
}

TEST(Characterisation, TubePathDistortsMoreAtHigherLevelsWithSecondHarmonicLeading)
{
    const auto quiet = toneSpectrum(baseSettings(), -20.0);
    const auto loud = toneSpectrum(baseSettings(), 6.0);
    // harmonicsDb[0] is the fundamental, so a -20 dB input reading -20 dB means unity gain.
    EXPECT_NEAR(quiet.harmonicsDb[0], -20.0, 1.0) << "unity gain through the tube path";
    // Going from -20 to +6 dB in must raise THD+N at least tenfold.
    EXPECT_GT(loud.thdPlusNoise, 10.0 * quiet.thdPlusNoise);
    EXPECT_LT(quiet.thdPlusNoise, 0.01);
    // harmonicsDb[1] is the second harmonic; every later index k (harmonic k + 1) must sit below
    // it, for both levels.
    for (const auto* s : {&quiet, &loud})
        for (std::size_t k = 2; k < s->harmonicsDb.size(); ++k)
            EXPECT_GT(s->harmonicsDb[1], s->harmonicsDb[k]) << "harmonic " << k + 1;
}
