/*
 * Drives the compressor engine through the test harness and checks what it does to the sound and
 * to its side chain. Power off and bypass both come down to a plain 32-sample delay of the input.
 * A loud tone lowers the gain, which recovers afterwards. Limit mode scales the feedback gain by a
 * resistor divider, and the external key switch picks which signal drives the reduction. Several
 * tests call prepare after changing parameters, so that the change applies from the first sample
 * instead of gliding. Per-sample state is read back through getLastGain and getSideChain.
 */
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace EngineTest;
using namespace QVA::OstrelMkII;

namespace
{
// The rate for tests that do not loop over rates; seconds(x, rate) is used throughout as a sample
// count or index.
constexpr double rate = 48000.0;

Channels stereo(const std::vector<double>& x)
{
    return {x, x};
}

// Exact or near equality with the input 32 samples earlier, starting at `from` but never before
// sample 32, since earlier outputs have no input to match. With from = 0 the check starts at 32;
// ASSERT_NEAR stops at the first mismatch.
void expectDelayedBy32(const Channels& in, const Channels& out, std::size_t from, double tolerance)
{
    for (std::size_t ch = 0; ch < out.size(); ++ch)
        for (auto n = std::max<std::size_t>(from, 32); n < out[ch].size(); ++n)
            ASSERT_NEAR(out[ch][n], in[ch][n - 32], tolerance) << "channel " << ch << " sample " << n;
}
} // namespace

TEST(EngineBehaviour, PowerOffSettlesToTheDelayedInput)
{
    // The settled delay must be the same 32 samples at every rate. Power off here is not followed
    // by prepare, so only the last 0.5 s is compared, after any glide has ended.
    for (const double r : {44100.0, 96000.0, 192000.0})
    {
        Harness h(r, {2, 0, 2});
        h.engine.parameterChanged(peakRecParameter, 0.8f);
        h.engine.parameterChanged(powerParameter, 0.0f);
        // A sine on the left and noise on the right make the two channels differ, so a swapped or
        // mixed channel would fail the comparison.
        const Channels in = {sine(440, 0.5, seconds(2.0, r), r), noise(0.3, seconds(2.0, r), 1)};
        const auto out = h.run(in);
        expectDelayedBy32(in, out, seconds(1.5, r), 1e-12);
        // With power off, both meters read exactly zero, even though peak reduction is set high.
        EXPECT_EQ(h.engine.getMeterValue(0), 0.0);
        EXPECT_EQ(h.engine.getHostMeterValue(0), 0.0);
    }
}

TEST(EngineBehaviour, BypassDelaysTheDryInputAndLeavesNoGap)
{
    Harness h(rate, {2, 0, 2});
    h.engine.parameterChanged(powerParameter, 0.0f);
    // Preparing again while stopped resets the smoothed values to their targets: power off at once.
    h.prepare(rate);
    const auto length = seconds(1.5, rate);
    const Channels in = {sine(1000, 0.7, length, rate), noise(0.5, length, 2)};
    // Processed (power off, settled), then bypassed, then processed again: one continuous delay.
    const auto split = [&](std::size_t from, std::size_t to)
    {
        Channels part(2);
        for (std::size_t ch = 0; ch < 2; ++ch)
            part[ch].assign(in[ch].begin() + static_cast<std::ptrdiff_t>(from),
                            in[ch].begin() + static_cast<std::ptrdiff_t>(to));
        return part;
    };
    // The middle 0.2 s runs with the bypass flag set; tolerance 0.0 demands that bypass and
    // processing share one continuous delay history across both switches.
    const auto a = h.run(split(0, seconds(1.0, rate)));
    const auto b = h.run(split(seconds(1.0, rate), seconds(1.2, rate)), true);
    const auto c = h.run(split(seconds(1.2, rate), length));
    Channels out(2);
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (const auto* part : {&a, &b, &c})
            out[ch].insert(out[ch].end(), (*part)[ch].begin(), (*part)[ch].end());
    expectDelayedBy32(in, out, 0, 0.0);

    // A fresh bypass starts from silence.
    Harness fresh(rate, {2, 0, 2});
    const auto bypassed = fresh.run(split(0, 4096), true);
    // A harness that is bypassed from its first block outputs exact zeros for 32 samples, the
    // silence its delay starts with.
    for (std::size_t n = 0; n < 32; ++n)
        EXPECT_EQ(bypassed[0][n], 0.0);
    expectDelayedBy32(split(0, 4096), bypassed, 0, 0.0);
}

namespace
{
struct GainTrace
{
    std::vector<double> gain;        // audio gain after each sample
    std::vector<double> conductance; // resistor memory after each sample
};

// A 1 kHz tone at `amplitude` from 0.1 s to `toneEnd`, then silence until `end`; the side chain is
// observed every sample.
GainTrace traceTone(int cell, double amplitude, double toneEnd, double end, float mode = 0.0f)
{
    // Processes one sample per call so that gain and conductance can be sampled after every input
    // sample. The same variables serve as input and output, and each iteration overwrites them
    // with the next input.
    Harness h(rate, {2, 0, 2}, 1);
    h.engine.parameterChanged(cellSelectParameter, static_cast<float>(cell));
    h.engine.parameterChanged(peakRecParameter, 0.8f);
    h.engine.parameterChanged(modeParameter, mode);
    GainTrace trace;
    double left = 0.0, right = 0.0;
    double* channels[2] = {&left, &right};
    const auto total = seconds(end, rate);
    for (std::size_t n = 0; n < total; ++n)
    {
        const auto t = static_cast<double>(n) / rate;
        left = right =
            (t >= 0.1 && t < toneEnd) ? amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * t) : 0.0;
        h.engine.processDouble(1, channels, channels);
        trace.gain.push_back(h.engine.getLastGain());
        trace.conductance.push_back(h.engine.getSideChain().conductance);
    }
    return trace;
}

// Milliseconds from `from` (seconds) until the gain in dB has covered `fraction` of the way from
// `start` to `settled`.
double timeToReach(const std::vector<double>& gain, double from, double start, double settled,
                   double fraction)
{
    // The target is interpolated in dB. For example, start 0 dB, settled -10 dB and fraction 0.63
    // give a target of -6.3 dB; the gain is falling, so the first sample at or below -6.3 dB
    // counts. Sample i counts as finished, hence i + 1. A target never reached returns infinity,
    // which fails any EXPECT_LT comparison made against it.
    const auto target = gainDb(start) + (gainDb(settled) - gainDb(start)) * fraction;
    const auto falling = settled < start;
    for (auto i = seconds(from, rate); i < gain.size(); ++i)
        if (falling ? gainDb(gain[i]) <= target : gainDb(gain[i]) >= target)
            return 1000.0 * (static_cast<double>(i + 1) / rate - from);
    return std::numeric_limits<double>::infinity();
}
} // namespace

TEST(EngineBehaviour, LoudToneLowersTheGainWhichRecoversAfterwards)
{
    for (const int cell : {0, 1, 2})
    {
        const auto trace = traceTone(cell, 0.5, 3.1, 13.1);
        // rest is taken at 0.09 s, just before the tone starts; held is taken at 3.09 s, just
        // before it ends.
        const auto rest = trace.gain[seconds(0.09, rate)];
        const auto held = trace.gain[seconds(3.09, rate)];
        const auto recovered = trace.gain.back();
        EXPECT_GE(*std::min_element(trace.conductance.begin(), trace.conductance.end()), 0.0)
            << "cell " << cell;
        EXPECT_LT(gainDb(held) - gainDb(rest), -6.0) << "cell " << cell << ": too little reduction";
        EXPECT_GT(gainDb(recovered) - gainDb(rest), -1.0) << "cell " << cell << ": no recovery";

        const auto attack63 = timeToReach(trace.gain, 0.1, rest, held, 0.63);
        const auto attack90 = timeToReach(trace.gain, 0.1, rest, held, 0.9);
        const auto release63 = timeToReach(trace.gain, 3.1, held, rest, 0.63);
        const auto release90 = timeToReach(trace.gain, 3.1, held, rest, 0.9);
        // Attack reaching 90 % must be faster than release reaching only 63 %. The RecordProperty
        // figures go into the test report for inspection and are not checked.
        EXPECT_LT(attack90, release63) << "cell " << cell;
        const auto prefix = "cell" + std::to_string(cell) + "_";
        RecordProperty(prefix + "reduction_dB", std::to_string(gainDb(held) - gainDb(rest)));
        RecordProperty(prefix + "attack63_ms", std::to_string(attack63));
        RecordProperty(prefix + "attack90_ms", std::to_string(attack90));
        RecordProperty(prefix + "release63_ms", std::to_string(release63));
        RecordProperty(prefix + "release90_ms", std::to_string(release90));
        // After the tone the resistor only darkens.
        for (auto i = seconds(3.11, rate); i < trace.conductance.size(); ++i)
            ASSERT_LE(trace.conductance[i], trace.conductance[i - 1])
                << "cell " << cell << " at sample " << i;
    }
}

TEST(EngineBehaviour, LimitModeDividesTheFeedbackGainByTheSeriesResistor)
{
    Harness h(rate, {2, 0, 2}, 1);
    h.engine.parameterChanged(modeParameter, 1.0f);
    h.engine.parameterChanged(peakRecParameter, 0.8f);
    h.prepare(rate); // no glide: "Limit" from the first sample
    ASSERT_EQ(h.engine.getCurrent(limitResistorIndex), 2700.0);
    double left = 0.0, right = 0.0;
    double* channels[2] = {&left, &right};
    int checked = 0;
    // Checks every 997th sample of 48000, which gives 49 checks including n = 0. The tone starts
    // after 4800 samples, so the early checks see a cell that has not yet been lit.
    for (std::size_t n = 0; n < seconds(1.0, rate); ++n)
    {
        left = right =
            n > 4800 ? 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(n) / rate) : 0.0;
        h.engine.processDouble(1, channels, channels);
        if (n % 997 != 0)
            continue;
        // The cell in parallel with the 100 k shunt, then 2.7 k in series towards the output.
        const auto& side = h.engine.getSideChain();
        // Conductances in parallel add. If the cell plus the dark conductance come to 1e-5 S, the
        // total is 2e-5 S and R1 = 50 kΩ. The divider is then 50000 / 52700, about 0.949.
        const auto R1 = 1.0 / (side.conductance + h.engine.getCurrent(darkConductanceIndex) + 1.0 / 100000.0);
        EXPECT_NEAR(h.engine.getLastGain(), side.feedbackGain * R1 / (R1 + 2700.0), 1e-12);
        ++checked;
    }
    EXPECT_GT(checked, 40);
    EXPECT_GT(h.engine.getSideChain().conductance, 0.0) << "the tone never lit the cell";
}

TEST(EngineBehaviour, ExternalKeyDrivesTheGainReductionWhenSwitchedOn)
{
    const struct
    {
        Layout layout;
        bool externalKey;
        double mainAmplitude;
        double keyAmplitude;
        bool reduces;
    } cases[] = {
        {{2, 2, 2}, true, 0.01, 0.7, true},   {{2, 2, 2}, false, 0.01, 0.7, false},
        {{2, 2, 2}, true, 0.7, 0.0, false},   {{2, 2, 2}, false, 0.7, 0.0, true},
        {{2, 1, 2}, true, 0.01, 0.7, true},   {{2, 1, 2}, true, 0.7, 0.0, false},
        {{1, 2, 2}, true, 0.01, 0.7, true},   {{1, 1, 1}, true, 0.01, 0.7, true},
        {{1, 1, 1}, false, 0.01, 0.7, false},
    };
    for (const auto& c : cases)
    {
        Harness h(rate, c.layout);
        h.engine.parameterChanged(peakRecParameter, 0.8f);
        h.engine.parameterChanged(extSidechainParameter, c.externalKey ? 1.0f : 0.0f);
        h.prepare(rate); // the key source switches at once, without the 50 ms glide
        const auto length = seconds(1.0, rate);
        Channels in;
        // Main channels come first, then key channels. Stereo key channels get different
        // frequencies (1000 and 1100 Hz) so they are not identical.
        for (int ch = 0; ch < c.layout.mainInputs; ++ch)
            in.push_back(sine(300, c.mainAmplitude, length, rate));
        for (int ch = 0; ch < c.layout.keyInputs; ++ch)
            in.push_back(sine(1000 + 100 * ch, c.keyAmplitude, length, rate));
        const auto out = h.run(in);
        // Reduction is measured against restingGain, so "reduces" means more than 6 dB below rest
        // and "not" means within 0.1 dB of it.
        const auto reduction = gainDb(h.engine.getLastGain() / restingGain);
        if (c.reduces)
            EXPECT_LT(reduction, -6.0)
                << c.layout.mainInputs << "+" << c.layout.keyInputs << " key " << c.externalKey;
        else
            EXPECT_GT(reduction, -0.1)
                << c.layout.mainInputs << "+" << c.layout.keyInputs << " key " << c.externalKey;
        // Every main output carries the same processed signal (identical main channels).
        for (std::size_t ch = 1; ch < out.size(); ++ch)
            EXPECT_EQ(out[ch], out[0]);
    }
}

TEST(EngineBehaviour, AStereoKeyBesideAMonoMainBusKeysItFromItsFirstChannel)
{
    // Processed channel 0 is keyed by side-chain channel 0; a second key channel has no channel to key.
    const auto length = seconds(1.0, rate);
    const auto main = sine(440, 0.1, length, rate);
    const auto loudKey = sine(100, 0.9, length, rate);
    // The second key channel is silent in one pass and loud noise in the other. Output must match
    // the mono-key harness bit for bit either way, so that channel is ignored.
    for (const double secondKeyLevel : {0.0, 0.9})
    {
        Harness stereoKey(rate, {1, 2, 1}), monoKey(rate, {1, 1, 1});
        for (auto* h : {&stereoKey, &monoKey})
        {
            h->engine.parameterChanged(extSidechainParameter, 1.0f);
            h->engine.parameterChanged(peakRecParameter, 0.8f);
        }
        const auto a = stereoKey.run({main, loudKey, noise(secondKeyLevel, length, 4)});
        const auto b = monoKey.run({main, loudKey});
        EXPECT_EQ(a, b) << "second key channel at " << secondKeyLevel;
    }
}

TEST(EngineBehaviour, AResetRestsTheFeedbackGainAtTheCircuitsConstantForEveryCell)
{
    for (const float cell : {0.0f, 1.0f, 2.0f})
    {
        Harness h(rate, {2, 0, 2});
        h.engine.parameterChanged(cellSelectParameter, cell);
        // 4800 samples of a loud tone move the side chain away from rest before prepare resets it.
        // The expected values are exact equalities, not tolerances.
        h.run({sine(100, 0.9, 4800, rate), sine(100, 0.9, 4800, rate)});
        h.prepare(rate); // same format, transport stopped: the signal state is reset
        EXPECT_EQ(h.engine.getSideChain().feedbackGain, restingGain) << "cell " << cell;
        EXPECT_EQ(h.engine.getLastGain(), restingGain) << "cell " << cell;
    }
}

TEST(EngineBehaviour, AStartingEmphasisFadeSettlesTheIncomingCascadeOnTheTriodesPlate)
{
    // At 100 kHz there is one side-chain step per sample. In silence the triode rests at its plate
    // voltage e, which the settled active cascade tells. A new design's cascade starts settled on e
    // (not from empty states), so a step on e leaves it where it started.
    Harness h(100000.0, {2, 0, 2});
    h.run({{0.0}, {0.0}});
    // side is a reference, so after each later run it shows the updated state.
    const auto& side = h.engine.getSideChain();
    EXPECT_FALSE(side.pendingSet) << "a reset leaves no fade pending";
    const auto& a = side.active;
    // Each section has five coefficients. The numerator sums c[0], c[1] and c[3]; the denominator
    // is 1 + c[2] + c[4]. Their ratio is the section's gain for a constant input.
    const auto dcGain = [](const double* c) { return (c[0] + c[1] + c[3]) / (1.0 + c[2] + c[4]); };
    // At rest the second state is c[3]·x − c[4]·y, with y = dcGain·x. Solving for x gives the
    // constant input e that the cascade has settled on.
    const auto e = side.activeState.s2 / (a[3] - a[4] * dcGain(a.data()));
    ASSERT_GT(e, 1.0) << "a plate voltage";

    h.engine.parameterChanged(emphasisParameter, 0.3f);
    h.run({{0.0}, {0.0}});
    ASSERT_EQ(side.incoming, side.pending) << "the fade started";
    const auto* c = side.incoming.data();
    const auto y1 = dcGain(c) * e;
    const auto y2 = dcGain(c + 5) * y1;
    // Steady-state states of two second-order sections in transposed direct form. The first
    // section is fed e and outputs y1; the second is fed y1 and outputs y2.
    const double expected[] = {c[1] * e - c[2] * y1 + c[3] * e - c[4] * y1, c[3] * e - c[4] * y1,
                               c[6] * y1 - c[7] * y2 + c[8] * y1 - c[9] * y2, c[8] * y1 - c[9] * y2};
    const auto& s = side.incomingState;
    const double actual[] = {s.s1, s.s2, s.s3, s.s4};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-9 * std::abs(expected[k]) + 1e-12) << "state " << k;
}
