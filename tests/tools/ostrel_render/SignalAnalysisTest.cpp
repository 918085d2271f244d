/*
 * Checks the sine fit and windowed spectrum in SignalAnalysis, and the band, log-spacing and
 * level-step helpers in Measurements, against synthetic tones and hand-picked gain tables. Every
 * tone comes from one generator with a fixed seed, so the noisy cases produce the same samples on
 * every run and the noise-based tolerances stay repeatable.
 */
#include "SignalAnalysis.h"
#include "Measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace OstrelRender;

namespace
{
// Sample i is amplitude·sin(2π·frequency·i/rate + phase) + offset + Gaussian noise with standard
// deviation noiseRms, rounded to float.
std::vector<float> sineWithOffsetAndNoise(double frequency, double amplitude, double phase, double offset,
                                          double noiseRms, std::size_t count, double rate)
{
    // A fixed seed makes the noise identical from run to run, so a tolerance that passes once
    // keeps passing.
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, noiseRms);
    std::vector<float> signal(count);
    for (std::size_t i = 0; i < count; ++i)
        signal[i] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate + phase) +
            offset + noise(random));
    return signal;
}
} // namespace

TEST(SignalAnalysis, SineFitFindsAmplitudeAndLeavesTheRestAsResidual)
{
    const struct
    {
        double frequency;
        double amplitude;
        double phase;
        double offset;
        double noiseRms;
        std::size_t count; // not always whole periods
    } cases[] = {{1000.0, 0.5, 0.3, 0.0, 0.0, 4800},
                 {997.0, 0.01, 2.0, 0.2, 0.0, 4801},
                 {20.0, 1.0, -1.0, -0.1, 1e-3, 9600},
                 {15000.0, 0.25, 0.0, 0.0, 1e-2, 4000},
                 {37.5, 2.0, 1.2, 0.0, 0.0, 5000}};
    for (const auto& c : cases)
    {
        // The signal is 100 samples longer than the case's count, matching the 100 passed to
        // fitSine ahead of c.count.
        const auto signal = sineWithOffsetAndNoise(c.frequency, c.amplitude, c.phase, c.offset, c.noiseRms,
                                                   c.count + 100, 48000.0);
        const auto fit = SignalAnalysis::fitSine(signal, 100, c.count, c.frequency, 48000.0);
        // Relative error 1e-4 plus three standard errors of the noise; for 15 kHz that is 0.25e-4
        // + 3·0.01/√4000 ≈ 5e-4.
        EXPECT_NEAR(fit.amplitude, c.amplitude, c.amplitude * 1e-4 + 3.0 * c.noiseRms / std::sqrt(c.count))
            << c.frequency;
        // The residual must match the injected noise within 5 %; for noiseless cases only
        // amplitude·1e-6 is allowed, e.g. 5e-7 for the first case.
        EXPECT_NEAR(fit.residualRms, c.noiseRms, c.noiseRms * 0.05 + c.amplitude * 1e-6) << c.frequency;
    }
}

TEST(SignalAnalysis, SpectrumReadsASineAtItsLevelAndLeaksNothingFarFromIt)
{
    constexpr std::size_t size = 8192;
    const double rate = 48000.0;
    // On the bin grid and off it (1 kHz at 48 kHz sits a third of the way between two bins).
    for (const double bins : {64.0, 1000.0, 3000.0, 1000.0 * size / rate, 2000.5})
    {
        // Bins become hertz through rate/size: bin 64 is 64·48000/8192 = 375 Hz.
        const auto frequency = bins * rate / size;
        const auto signal = sineWithOffsetAndNoise(frequency, 0.1, 0.7, 0.0, 0.0, size, rate);
        const auto spectrum = SignalAnalysis::spectrumDb(signal, 0, size);
        ASSERT_EQ(spectrum.size(), size / 2 + 1);
        // lround picks the bin the tone sits closest to; 2000.5 lies exactly halfway, the worst
        // case for scalloping.
        const auto nearest = static_cast<std::size_t>(std::lround(bins));
        // An off-grid tone loses a little to the window's scalloping.
        EXPECT_NEAR(spectrum[nearest], -20.0, bins == std::round(bins) ? 0.01 : 0.6) << bins;
        for (std::size_t k = 0; k < spectrum.size(); ++k)
        {
            // Only bins more than ten away from the tone are held to the −140 dB floor, which
            // leaves room for the window's main lobe.
            if (std::abs(static_cast<double>(k) - bins) > 10.0)
            {
                ASSERT_LT(spectrum[k], -140.0) << "leakage at bin " << k << " from a tone at bin " << bins;
            }
        }
    }
}

TEST(Measurements, FlatBandIsTheRunAround1kHzWithinTheTolerance)
{
    const std::vector<double> frequencies{10, 20, 50, 100, 1000, 5000, 10000, 20000};
    const struct
    {
        std::vector<double> gain;
        double low;
        double high;
    } cases[] = {{{-3, -1, -0.4, 0, 0, 0, -0.2, -2}, 50, 10000},
                 {{0, 0, 0, 0, 0, 0, 0, 0}, 10, 20000},
                 // a dip below 1 kHz cuts the band there even if lower frequencies are back inside
                 {{0, 0, -0.6, 0, 0, 0.49, 0.6, 0}, 100, 5000},
                 {{0, 0, 0, 0, 0.7, 0, 0, 0}, 0, 0}};
    for (const auto& c : cases)
    {
        // The case with 0.7 at 1 kHz expects {0, 0}: once the 1 kHz point itself is outside 0.5 dB
        // there is no band, and zero marks that.
        const auto band = Measurements::bandWithin(frequencies, c.gain, 0.5);
        EXPECT_EQ(band.low, c.low);
        EXPECT_EQ(band.high, c.high);
    }
}

TEST(Measurements, LogSpacedFrequenciesAndLevelStepsIncludeBothEnds)
{
    // Three points per octave over log2(1000) ≈ 9.97 octaves rounds to 30 steps, so there are 31
    // points with a constant ratio of 1000^(1/30).
    const auto f = Measurements::logSpaced(20.0, 20000.0, 3);
    ASSERT_EQ(f.size(), 31u); // ten octaves minus a little: 30 steps
    EXPECT_DOUBLE_EQ(f.front(), 20.0);
    EXPECT_NEAR(f.back(), 20000.0, 1e-9);
    for (std::size_t i = 1; i < f.size(); ++i)
        EXPECT_NEAR(f[i] / f[i - 1], std::pow(1000.0, 1.0 / 30.0), 1e-12);
    // (6 − (−40))/2 = 23 steps of 2 dB, so there are 24 levels including both ends.
    const auto levels = Measurements::levelSteps(-40.0, 6.0, 2.0);
    ASSERT_EQ(levels.size(), 24u);
    EXPECT_EQ(levels.front(), -40.0);
    EXPECT_NEAR(levels.back(), 6.0, 1e-9);
}
