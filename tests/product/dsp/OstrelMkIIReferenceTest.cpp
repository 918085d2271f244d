// The block-wise engine against the plain per-sample reference loop, and both against golden values
// (set OSTREL_PRINT_GOLDEN=1 to print fresh ones after a reviewed change of the engine's sound).
#include "EngineHarness.h"
#include "ReferenceEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace EngineTest;

namespace
{
// A parameter change due at a time in seconds. run applies it before the first block whose start
// position is at or past seconds(at, rate), so changes land on block boundaries, not on the exact
// sample.
struct Change
{
    double at; // seconds
    int parameter;
    float value;
};

// One complete run: rate, channel layout, length in seconds, the change list, and whether to call
// prepareToPlay again halfway. That second call keeps the same format while isPlaying is true.
struct Scenario
{
    const char* name;
    double rate;
    Layout layout;
    double seconds;
    std::vector<Change> changes;
    bool replayPreparation; // prepare again with the same format while playing, midway
};

// Entries must stay sorted by time. run walks them with a single cursor and stops at the first
// entry still in the future, so an entry placed too early would be applied late together with the
// ones after it.
const std::vector<Change> automation = {
    {0.0, 1, 0.8f},  {0.0, 6, 0.3f},  {0.05, 7, 1.0f}, {0.2, 3, 1.0f}, {0.25, 6, 0.9f}, {0.3, 4, 0.0f},
    {0.35, 9, 0.7f}, {0.4, 8, 0.65f}, {0.45, 2, 0.4f}, {0.5, 5, 1.0f}, {0.6, 7, 2.0f},  {0.65, 6, 0.05f},
    {0.7, 0, 0.0f},  {0.8, 4, 2.0f},  {0.85, 0, 1.0f}, {0.9, 3, 0.0f}, {1.0, 2, 1.0f},  {1.05, 5, 0.0f},
    {1.1, 1, 1.0f},  {1.2, 7, 0.0f},  {1.25, 9, 1.0f}, {1.3, 6, 1.0f}, {1.4, 4, 1.0f},  {1.45, 1, 0.6f},
};

// GoldenValues reads scenarios[0], so editing the first entry changes the golden numbers. Only the
// first and third entries replay the preparation.
const std::vector<Scenario> scenarios = {
    {"stereo 44.1 kHz", 44100, {2, 0, 2}, 1.5, automation, true},
    {"mono to stereo 48 kHz", 48000, {1, 0, 2}, 1.5, automation, false},
    {"stereo with stereo key 96 kHz", 96000, {2, 2, 2}, 1.5, automation, true},
    {"stereo with mono key 192 kHz", 192000, {2, 1, 2}, 1.5, automation, false},
    {"mono with stereo key 48 kHz", 48000, {1, 2, 1}, 1.5, automation, false},
    {"stereo to mono 88.2 kHz", 88200, {2, 0, 1}, 1.0, automation, false},
};

// Cycled by block % 10. The sizes run from 1 to 4096, below, at and above the 512 declared to
// prepareToPlay, and include odd lengths on either side of 64.
const int blockPattern[] = {512, 1, 17, 64, 63, 65, 300, 4096, 5, 128};

// Bursts of two tones on the main inputs, noise bursts on the key inputs.
double inputSample(int channel, bool key, std::size_t n, double rate)
{
    // Time from the sample index, so every call with the same n gives the same value, whatever the
    // block sizes.
    const auto t = static_cast<double>(n) / rate;
    // A 0.5 s cycle: 0.3 s at full level, then 0.2 s at 0.02. For example, t = 0.35 gives fmod
    // 0.35, which is not below 0.3, so the burst factor is 0.02.
    const auto burst = std::fmod(t, 0.5) < 0.3 ? 1.0 : 0.02;
    // Key signal: a 900 Hz carrier, 200 Hz higher per key channel, multiplied by a 3 Hz sine. Its
    // level therefore swells and falls within each burst.
    if (key)
        return burst * 0.6 * std::sin(2.0 * std::numbers::pi * (900.0 + 200.0 * channel) * t) *
               std::sin(2.0 * std::numbers::pi * 3.0 * t);
    // Main signal: 110 Hz plus 55 Hz per channel, with a 2500 Hz tone added on top. Left and right
    // therefore differ.
    return burst * (0.4 * std::sin(2.0 * std::numbers::pi * (110.0 + 55.0 * channel) * t) +
                    0.2 * std::sin(2.0 * std::numbers::pi * 2500.0 * t));
}

// The meters are sampled once per block, so two engines can only be compared index by index when
// both see the same block sequence.
struct Observation
{
    std::vector<std::vector<double>> outputs;
    std::vector<double> meters, hostMeters; // after each block
};

// Drives any BaseDsp through a scenario in one Sample type. Processing is in place: the same
// pointer array is passed as input and output.
template <typename Sample> Observation run(QVA::BaseDsp& engine, const Scenario& s)
{
    engine.setChannelRoles(s.layout.mainInputs, s.layout.keyInputs);
    engine.prepareToPlay(s.rate, 512, s.layout.totalInputs(), s.layout.outputs);
    // Marks the transport as playing. The midway prepareToPlay is then a same-format preparation
    // while playing, which EngineState shows keeps the signal state.
    engine.isPlaying = true;
    const auto length = seconds(s.seconds, s.rate);
    // bufferChannels() channels, each as long as the whole run. Channels past totalInputs are
    // never filled and stay at zero.
    std::vector<std::vector<Sample>> buffer(static_cast<std::size_t>(s.layout.bufferChannels()),
                                            std::vector<Sample>(length));
    // Key channels number from 0 again, through ch - mainInputs. The first key channel and the
    // first main channel share a channel number but take different signals.
    for (int ch = 0; ch < s.layout.totalInputs(); ++ch)
        for (std::size_t n = 0; n < length; ++n)
            buffer[static_cast<std::size_t>(ch)][n] =
                static_cast<Sample>(inputSample(ch < s.layout.mainInputs ? ch : ch - s.layout.mainInputs,
                                                ch >= s.layout.mainInputs, n, s.rate));

    Observation o;
    std::size_t position = 0, next = 0;
    bool replayed = false;
    std::vector<Sample*> channels(buffer.size());
    for (int block = 0; position < length; ++block)
    {
        // Applies every change due at or before this block's start. At position 0 this covers both
        // 0.0 entries before the first block.
        while (next < s.changes.size() && seconds(s.changes[next].at, s.rate) <= position)
        {
            engine.parameterChanged(s.changes[next].parameter, s.changes[next].value);
            ++next;
        }
        // Fires once, at the first block starting at or past half the length. The replayed flag
        // stops it repeating on later blocks.
        if (s.replayPreparation && !replayed && position >= length / 2)
        {
            engine.prepareToPlay(s.rate, 512, s.layout.totalInputs(), s.layout.outputs);
            replayed = true;
        }
        // The last block is cut to what is left, so the run never reads past length.
        const auto count =
            std::min<std::size_t>(static_cast<std::size_t>(blockPattern[block % 10]), length - position);
        for (std::size_t ch = 0; ch < buffer.size(); ++ch)
            channels[ch] = buffer[ch].data() + position;
        // Chosen at compile time, so each instantiation calls only the entry point for its own
        // sample type.
        if constexpr (std::is_same_v<Sample, float>)
            engine.processFloat(static_cast<int>(count), channels.data(), channels.data());
        else
            engine.processDouble(static_cast<int>(count), channels.data(), channels.data());
        position += count;
        // Read after each block, so the meters reflect the state at block ends.
        o.meters.push_back(engine.getMeterValue(0));
        o.hostMeters.push_back(engine.getHostMeterValue(0));
    }
    // Only the first `outputs` buffer channels are copied, since in-place processing writes the
    // outputs over the leading channels.
    for (int ch = 0; ch < s.layout.outputs; ++ch)
        o.outputs.emplace_back(buffer[static_cast<std::size_t>(ch)].begin(),
                               buffer[static_cast<std::size_t>(ch)].end());
    return o;
}

// The engine's side chain and transformer flux are the reference's rearranged (the same model, their
// multiply-adds and the resistor network's divisions grouped differently), so the two agree to
// rounding, not bit for bit: within 1e-9 of full scale. A float output may in addition round to the
// neighbouring float.
void expectClose(const std::vector<double>& a, const std::vector<double>& b, bool floatOutput,
                 const std::string& what)
{
    // An absolute bound, as in the comment above: 1e-9 of full scale, whatever the sample's size.
    constexpr double tolerance = 1.0e-9;
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t n = 0; n < a.size(); ++n)
    {
        // One float ulp of the larger magnitude. For values in [0.5, 1) that is 2^-24, about 6e-8,
        // which dwarfs the 1e-9 base.
        const auto magnitude = static_cast<float>(std::max(std::abs(a[n]), std::abs(b[n])));
        const auto rounding =
            floatOutput ? static_cast<double>(std::nextafter(magnitude, INFINITY) - magnitude) : 0.0;
        // ASSERT stops at the first mismatch, so a divergence reports the first sample where it
        // appears rather than thousands after it.
        ASSERT_NEAR(a[n], b[n], tolerance + rounding) << what << " at " << n;
    }
}
} // namespace

// Each scenario runs four times: both engines in double, then both again from fresh objects in
// float. The float outputs get the one-ulp allowance.
TEST(EngineReference, BlockwiseEngineFollowsThePerSampleLoopToRounding)
{
    for (const auto& s : scenarios)
    {
        QVA::OstrelMkIIDsp engine(nullptr);
        ReferenceEngine reference(nullptr);
        const auto a = run<double>(engine, s);
        const auto b = run<double>(reference, s);
        for (std::size_t ch = 0; ch < a.outputs.size(); ++ch)
            expectClose(a.outputs[ch], b.outputs[ch], false,
                        std::string(s.name) + " output " + std::to_string(ch));
        expectClose(a.meters, b.meters, false, std::string(s.name) + " meter");
        // The host meter is a float.
        expectClose(a.hostMeters, b.hostMeters, true, std::string(s.name) + " host meter");
        // Compared after the final block, so these also cover the state left by the midway
        // preparation in the scenarios that replay it.
        EXPECT_NEAR(engine.getLastGain(), reference.getLastGain(), 1.0e-9) << s.name;
        EXPECT_NEAR(engine.getNeedleValue(), reference.getNeedleValue(), 1.0e-9) << s.name;

        QVA::OstrelMkIIDsp engineFloat(nullptr);
        ReferenceEngine referenceFloat(nullptr);
        const auto c = run<float>(engineFloat, s);
        const auto d = run<float>(referenceFloat, s);
        for (std::size_t ch = 0; ch < c.outputs.size(); ++ch)
            expectClose(c.outputs[ch], d.outputs[ch], true,
                        std::string(s.name) + " float output " + std::to_string(ch));
    }
}

TEST(EngineReference, GoldenValues)
{
    // Output samples, audio gain and needle of the first scenario at a few points.
    const std::size_t points[] = {100, 2000, 9000, 22050, 33000, 50000, 66149};
    // Left and right output per entry of points, in the same order. They are checked against both
    // engines.
    const double golden[][2] = {
        {0.17825868580960105, 0.22324253179947429},      {-0.069914677132321412, 0.047813598703839583},
        {0.022949140886428299, -0.00094062801810545094}, {0.00032165321281662156, 0.012992762854706512},
        {0.22351151943679656, 0.17101970562629579},      {-5.2738946279134975, -3.4178963410201932},
        {-0.057933138304807633, 1.8212941526454074},
    };
    const double goldenGain = 0.21892130142888391, goldenNeedle = 0.84443824578194149;

    const auto& s = scenarios[0];
    QVA::OstrelMkIIDsp engine(nullptr);
    ReferenceEngine reference(nullptr);
    const auto a = run<double>(engine, s);
    const auto b = run<double>(reference, s);
    // When the variable is set, the reference's values are printed in this source layout and the
    // test is skipped, so printing never also checks.
    if (std::getenv("OSTREL_PRINT_GOLDEN") != nullptr)
    {
        for (const auto p : points)
            std::printf("        {%.17g, %.17g},\n", b.outputs[0][p], b.outputs[1][p]);
        std::printf("    const double goldenGain = %.17g, goldenNeedle = %.17g;\n", reference.getLastGain(),
                    reference.getNeedleValue());
        GTEST_SKIP() << "printed fresh golden values";
    }
    // Both engines are held to the same numbers. A change that moves them together still fails
    // here, though the comparison test would pass.
    for (std::size_t i = 0; i < std::size(points); ++i)
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR(a.outputs[ch][points[i]], golden[i][ch], 1e-9) << "engine at " << points[i];
            EXPECT_NEAR(b.outputs[ch][points[i]], golden[i][ch], 1e-9) << "reference at " << points[i];
        }
    // The needle is checked against the golden value only for the reference.
    // BlockwiseEngineFollowsThePerSampleLoopToRounding ties the engine's needle to it within 1e-9.
    EXPECT_NEAR(engine.getLastGain(), goldenGain, 1e-9);
    EXPECT_NEAR(reference.getLastGain(), goldenGain, 1e-9);
    EXPECT_NEAR(reference.getNeedleValue(), goldenNeedle, 1e-9);
}

// Checks cellNetwork's rational form against a literal series-parallel evaluation. Feedback is
// (feedbackSlope·G + feedbackOffset) / (slope·G + offset), and audio is audio / (slope·G +
// offset), for every dark resistance, with and without the limit resistor.
TEST(EngineReference, CellNetworkOverACommonDenominatorEqualsTheSeriesParallelForm)
{
    // From dark to far brighter than any light the panel gives, in both modes and for every cell.
    const double conductances[] = {0.0, 1.0e-7, 3.0e-6, 1.0e-4, 2.5e-3, 0.1, 5.0};
    for (const auto limit : {0.0, limitResistorOhms})
        for (const auto darkOhms : LDRDARKR)
            for (const auto G : conductances)
            {
                // Only the two entries the expected values use are set. Every other smoothed value
                // stays zero.
                double c[QVA::OstrelMkII::numSmoothedValues] = {};
                c[limitResistorIndex] = limit;
                c[darkConductanceIndex] = 1.0 / darkOhms;
                // The LDR is modelled as the light conductance G plus the dark conductance. G = 0
                // therefore leaves exactly the dark resistance.
                const auto Rldr = 1.0 / (G + c[darkConductanceIndex]);
                // R1 is the LDR in parallel with the shunt. X adds the limit resistor, and Z puts
                // X in parallel with the load.
                const auto R1 = Rldr * cellShuntOhms / (Rldr + cellShuntOhms);
                const auto X = limit + R1;
                const auto Z = X * cellLoadOhms / (cellLoadOhms + X);
                // feedback is the divider of Z against the series resistor. audio scales it by R1
                // / X, the share of X across the cell.
                const auto feedback = Z / (Z + cellSeriesOhms);
                const auto audio = feedback * R1 / X;

                const auto n = QVA::OstrelMkIIDsp::cellNetwork(c);
                const auto denominator = n.slope * G + n.offset;
                const auto what = "limit " + std::to_string(limit) + ", G " + std::to_string(G);
                // Relative tolerance of 1e-14, a few ulps. This holds even at G = 5, far beyond
                // the panel's range.
                EXPECT_NEAR((n.feedbackSlope * G + n.feedbackOffset) / denominator, feedback,
                            1.0e-14 * feedback)
                    << what;
                EXPECT_NEAR(n.audio / denominator, audio, 1.0e-14 * audio) << what;
            }
}

TEST(EngineReference, SideChainStepFollowsTheLiteralStepForEveryCellAndMode)
{
    // Step by step on the same key, the rearranged chain and the literal one agree to rounding at
    // every step: a wrong link would show at once, long before it reached the audio.
    for (int cell = 0; cell < numCells; ++cell)
        for (const auto mode : {0.0f, 1.0f})
        {
            QVA::OstrelMkIIDsp engine(nullptr);
            ReferenceEngine reference(nullptr);
            for (QVA::BaseDsp* e :
                 {static_cast<QVA::BaseDsp*>(&engine), static_cast<QVA::BaseDsp*>(&reference)})
            {
                // Formats both engines identically, so their side chains start from the same
                // state.
                e->prepareToPlay(48000.0, 512, 2, 2);
                e->parameterChanged(peakRecParameter, 0.9f);
                e->parameterChanged(cellSelectParameter, static_cast<float>(cell));
                e->parameterChanged(modeParameter, mode);
                e->prepareToPlay(48000.0, 512, 2, 2); // settle the smoothed values on the new targets
            }
            double worst = 0.0, lowest = 1.0;
            for (int n = 0; n < 40000; ++n)
            {
                // Bursts of a loud tone and near silence, so the cell both charges and recovers.
                const auto level = (n / 8000) % 2 == 0 ? 40.0 : 0.01;
                // The phase advances 700/192000 of a cycle per side-chain step, whatever rate was
                // prepared.
                const auto key = level * std::sin(2.0 * std::numbers::pi * 700.0 * n / 192000.0);
                const auto a = engine.processSidechain(key);
                const auto b = reference.processSidechain(key);
                worst = std::max(worst, std::abs(a - b));
                // Tracked on the reference only. It shows the key actually drove the cell, as the
                // check below requires.
                lowest = std::min(lowest, b);
            }
            EXPECT_LT(worst, 1.0e-10) << "cell " << cell << ", mode " << mode;
            // Without real gain reduction, agreement at rest would prove nothing about the
            // charging and recovery paths.
            EXPECT_LT(lowest, 0.5 * restingGain)
                << "the key must reduce the gain for the test to mean anything";
        }
}
