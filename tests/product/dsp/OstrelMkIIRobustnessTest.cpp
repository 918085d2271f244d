/*
 * Checks the engine against channel layouts, repeated preparation, single precision and non-finite
 * or out-of-range input. Most tests run two Harness engines, or a bare OstrelMkIIDsp, that differ
 * only in the one thing under test, and require exactly equal outputs or targets. The rest require
 * every output and meter to stay finite and in range. Inputs are sines on the main channels and
 * seeded noise on the key channels, built per Layout by inputsFor. The bypass delay of 32 samples,
 * the needle-scale top of 0.965 and the 1.0 makeup target come from the figures shown in
 * EngineFigures.
 */
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace EngineTest;
using namespace QVA::OstrelMkII;

namespace
{
// Every test here runs at 44.1 kHz. EngineFigures shows the latency is 32 samples at this rate,
// which the bypass check depends on.
constexpr double rate = 44100.0;

// Eleven {main, key, output} combinations: mono or stereo main, no, mono or stereo key, and one or
// two outputs.
const Layout layouts[] = {{1, 0, 1}, {1, 0, 2}, {2, 0, 2}, {2, 0, 1}, {1, 1, 1}, {1, 2, 1},
                          {1, 1, 2}, {1, 2, 2}, {2, 1, 2}, {2, 2, 2}, {2, 1, 1}};

std::string describe(const Layout& l)
{
    return std::to_string(l.mainInputs) + " main + " + std::to_string(l.keyInputs) + " key -> " +
           std::to_string(l.outputs) + " out";
}

// Main channel ch gets a sine at 220·(ch+1) Hz. Key channels get noise seeded 10, 11 and so on, so
// two key channels never match. An amplitude of 0 keeps the channel count but silences the key.
Channels inputsFor(const Layout& l, std::size_t length, double keyAmplitude)
{
    Channels in;
    for (int ch = 0; ch < l.mainInputs; ++ch)
        in.push_back(sine(220.0 * (ch + 1), 0.4, length, rate));
    for (int ch = 0; ch < l.keyInputs; ++ch)
        in.push_back(noise(keyAmplitude, length, 10u + static_cast<unsigned>(ch)));
    return in;
}
} // namespace

TEST(EngineChannels, SideChainNeverReachesAnOutput)
{
    const auto length = seconds(0.5, rate);
    for (const auto& layout : layouts)
        for (const bool bypassed : {false, true})
        {
            // With the external key off, the side-chain input must make no difference at all.
            Harness loudKey(rate, layout, 480), silentKey(rate, layout, 480);
            // Both engines get the same peak reduction, so only the key amplitude differs between
            // them.
            loudKey.engine.parameterChanged(peakRecParameter, 0.7f);
            silentKey.engine.parameterChanged(peakRecParameter, 0.7f);
            const auto a = loudKey.run(inputsFor(layout, length, 0.9), bypassed);
            const auto b = silentKey.run(inputsFor(layout, length, 0.0), bypassed);
            ASSERT_EQ(a.size(), static_cast<std::size_t>(layout.outputs));
            // Exact equality: the key's level must not leak into the audio at all, bypassed or
            // not.
            EXPECT_EQ(a, b) << describe(layout) << (bypassed ? " bypassed" : "");

            // For example, 2 main into 1 output processes one channel, and 1 main into 2 outputs
            // also processes one.
            const auto processed = std::min(layout.mainInputs, layout.outputs);
            EXPECT_EQ(loudKey.engine.getNumProcessedChannels(), processed) << describe(layout);
            EXPECT_EQ(loudKey.engine.getNumKeyChannels(), layout.keyInputs) << describe(layout);
            for (int ch = 0; ch < layout.outputs; ++ch)
            {
                // Extra outputs repeat the processed channels (mono in, stereo out).
                EXPECT_EQ(a[static_cast<std::size_t>(ch)], a[static_cast<std::size_t>(ch % processed)])
                    << describe(layout) << " output " << ch;
                // An output still holding hostLeftover counts as one the engine never wrote.
                EXPECT_EQ(std::count(a[static_cast<std::size_t>(ch)].begin(),
                                     a[static_cast<std::size_t>(ch)].end(), hostLeftover),
                          0)
                    << describe(layout) << " output " << ch << " not written";
            }
            if (bypassed)
            {
                // Bypass must be a pure 32-sample delay of the matching input, bit for bit. The
                // first 32 samples are skipped because they hold the delay's starting content.
                const auto in = inputsFor(layout, length, 0.9);
                for (int ch = 0; ch < layout.outputs; ++ch)
                    for (std::size_t n = 32; n < length; ++n)
                        ASSERT_EQ(a[static_cast<std::size_t>(ch)][n],
                                  in[static_cast<std::size_t>(ch % processed)][n - 32])
                            << describe(layout) << " output " << ch;
            }
        }
}

TEST(EngineChannels, ChannelArraysAreNeverReadOrWrittenBeyondTheirCounts)
{
    // Pointer arrays sized exactly to the inputs and outputs (the sanitizer build checks the reads), and
    // a mono key beside stereo main keying both channels.
    const auto length = seconds(0.5, rate);
    for (const auto& layout : layouts)
    {
        QVA::OstrelMkIIDsp engine(nullptr);
        engine.setChannelRoles(layout.mainInputs, layout.keyInputs);
        engine.prepareToPlay(rate, 256, layout.totalInputs(), layout.outputs);
        // Switches the external key on, so the key channels drive the cell and their pointers are
        // actually read.
        engine.parameterChanged(extSidechainParameter, 1.0f);
        engine.parameterChanged(peakRecParameter, 0.8f);
        auto in = inputsFor(layout, length, 0.9);
        // Prefilled with hostLeftover, so any sample the engine skips is caught by the final
        // check.
        Channels out(static_cast<std::size_t>(layout.outputs), std::vector<double>(length, hostLeftover));
        // Separate input and output arrays, each exactly as long as its channel count, unlike the
        // in-place runs elsewhere.
        std::vector<const double*> inputs(in.size());
        std::vector<double*> outputs(out.size());
        for (std::size_t start = 0; start < length; start += 256)
        {
            for (std::size_t ch = 0; ch < in.size(); ++ch)
                inputs[ch] = in[ch].data() + start;
            for (std::size_t ch = 0; ch < out.size(); ++ch)
                outputs[ch] = out[ch].data() + start;
            // The last block is shortened to the samples remaining in the half second.
            engine.processDouble(static_cast<int>(std::min<std::size_t>(256, length - start)), inputs.data(),
                                 outputs.data());
        }
        // With a 0.9 noise key, the gain must end more than 3 dB below resting. Layouts without
        // key channels have nothing to check here.
        if (layout.keyInputs > 0)
        {
            EXPECT_LT(gainDb(engine.getLastGain() / restingGain), -3.0)
                << describe(layout) << ": key ignored";
        }
        for (const auto& channel : out)
            for (const auto v : channel)
                ASSERT_TRUE(std::isfinite(v) && v != hostLeftover) << describe(layout);
    }
}

TEST(EngineState, RepeatedPreparationKeepsStateOnlyWhilePlayingWithTheSameFormat)
{
    const struct
    {
        bool playing;
        Layout second; // roles of the second preparation
        bool keepsState;
        bool newFormat;
    } cases[] = {
        {true, {2, 0, 2}, true, false},
        {false, {2, 0, 2}, false, false},
        {true, {1, 1, 2}, false, true}, // same totals, other roles
    };
    const auto length = seconds(0.6, rate);
    const Channels first = {sine(500, 0.6, length, rate), sine(700, 0.6, length, rate)};
    // Continues both sines from sample `length`, so with kept state the second run joins the first
    // without a break.
    const Channels second = {sine(500, 0.6, length, rate, length), sine(700, 0.6, length, rate, length)};
    // The uninterrupted run, which a kept state must reproduce exactly.
    Harness reference(rate, {2, 0, 2});
    reference.engine.isPlaying = true;
    reference.engine.parameterChanged(peakRecParameter, 0.8f);
    reference.engine.parameterChanged(makeupParameter, 0.6f);
    reference.run(first);
    const auto continuous = reference.run(second);

    for (const auto& c : cases)
    {
        Harness h(rate, {2, 0, 2});
        h.engine.isPlaying = c.playing;
        h.engine.parameterChanged(peakRecParameter, 0.8f);
        h.engine.parameterChanged(makeupParameter, 0.6f);
        h.run(first);
        // Changes the roles the next prepare passes. The totals stay 2 inputs and 2 outputs.
        h.layout = c.second;
        h.prepare(rate);
        const auto out = h.run(second);
        if (c.keepsState)
            EXPECT_EQ(out, continuous);
        else
            EXPECT_NE(out, continuous);
        // A new format starts again from the defaults (the processor then resends every value); a
        // reset alone keeps the values.
        EXPECT_EQ(h.engine.getTarget(makeupIndex) == 1.0, c.newFormat);
    }
}

TEST(EnginePrecision, FloatPathIsTheDoublePathRounded)
{
    const auto length = seconds(1.0, rate);
    Channels in = {sine(300, 0.5, length, rate), noise(0.5, length, 3)};
    // Rounded to float first, so the double and float runs start from identical samples.
    for (auto& channel : in)
        for (auto& v : channel)
            v = static_cast<float>(v);
    Harness d(rate, {2, 0, 2}), f(rate, {2, 0, 2});
    for (auto* h : {&d, &f})
    {
        h->engine.parameterChanged(peakRecParameter, 0.75f);
        h->engine.parameterChanged(mixParameter, 0.8f);
    }
    const auto outDouble = d.run<double>(in);
    const auto outFloat = f.run<float>(in);
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t n = 0; n < length; ++n)
            ASSERT_EQ(static_cast<float>(outDouble[ch][n]), static_cast<float>(outFloat[ch][n])) << n;
    // Exact equality: the side chain's gain does not depend on the sample type.
    EXPECT_EQ(d.engine.getLastGain(), f.engine.getLastGain());
}

TEST(EngineRobustness, NonFiniteInputCountsAsSilence)
{
    const auto length = seconds(1.0, rate);
    const Channels clean = {sine(300, 0.5, length, rate), sine(450, 0.5, length, rate)};
    auto dirty = clean;
    auto zeroed = clean;
    const double poison[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    // 40-sample runs every 7919 samples from 1000, on both channels. The last run ends at 40635,
    // inside the 44100 samples.
    for (std::size_t n = 1000; n < length; n += 7919)
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t k = 0; k < 40; ++k)
            {
                // Cycles NaN, +inf and -inf across neighbouring samples and channels, so each kind
                // appears in every run.
                dirty[ch][n + k] = poison[(n + k + ch) % 3];
                zeroed[ch][n + k] = 0.0;
            }
    for (const bool bypassed : {false, true})
    {
        Harness a(rate, {2, 0, 2}), b(rate, {2, 0, 2});
        a.engine.parameterChanged(peakRecParameter, 0.8f);
        b.engine.parameterChanged(peakRecParameter, 0.8f);
        const auto outDirty = a.run(dirty, bypassed);
        const auto outZeroed = b.run(zeroed, bypassed);
        // Exactly equal to the run with zeros in the same places, bypassed and processed alike.
        EXPECT_EQ(outDirty, outZeroed);
        EXPECT_TRUE(std::isfinite(a.engine.getMeterValue(0)));
        // Single precision takes the same route.
        Harness c(rate, {2, 0, 2});
        c.engine.parameterChanged(peakRecParameter, 0.8f);
        const auto outFloat = c.run<float>(dirty, bypassed);
        for (const auto& channel : outFloat)
            for (const auto v : channel)
                ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(EngineRobustness, ExtremeInputKeepsEverythingFinite)
{
    const auto length = seconds(0.5, rate);
    const double levels[] = {1000.0, 1.0e30, static_cast<double>(std::numeric_limits<float>::max()),
                             std::numeric_limits<double>::max()};
    for (const auto level : levels)
        for (const bool asFloat : {false, true})
        {
            // The double maximum has no finite float value, so that level is skipped for float.
            if (asFloat && level > std::numeric_limits<float>::max())
                continue;
            Harness h(rate, {2, 0, 2});
            h.engine.parameterChanged(peakRecParameter, 1.0f);
            h.engine.parameterChanged(gainParameter, 1.0f);
            h.engine.parameterChanged(makeupParameter, 1.0f);
            h.engine.parameterChanged(vuLevelParameter, 0.0f);
            const Channels in = {sine(100, level, length, rate), noise(level, length, 5)};
            const auto out = asFloat ? h.run<float>(in) : h.run<double>(in);
            for (const auto& channel : out)
                for (const auto v : channel)
                    ASSERT_TRUE(std::isfinite(v)) << level;
            EXPECT_TRUE(std::isfinite(h.engine.getLastGain())) << level;
            EXPECT_TRUE(std::isfinite(h.engine.getNeedleValue())) << level;
            // Pinned at 0.965, the top of the needle scale in NeedlePositionFollowsTheMeterScale.
            EXPECT_EQ(h.engine.getMeterValue(0), 0.965) << level;
            // The float host meter must stay within [0, 1] even when the input overflows every
            // stage.
            EXPECT_GE(h.engine.getHostMeterValue(0), 0.0) << level;
            EXPECT_LE(h.engine.getHostMeterValue(0), 1.0) << level;
        }
}

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Indices 0 to 18, compared as a whole vector so any one differing target fails the check.
std::vector<double> targetsOf(const QVA::OstrelMkIIDsp& engine)
{
    std::vector<double> t;
    for (int i = 0; i < 19; ++i)
        t.push_back(engine.getTarget(i));
    return t;
}

// The largest value each parameter takes: the last choice index, or 1 for a continuous setting.
float maximumOf(int index)
{
    // A positive numChoices marks a choice parameter. Its top is the last index, so for 3 choices
    // that is 2.
    return numChoices[index] > 0 ? static_cast<float>(numChoices[index] - 1) : 1.0f;
}
} // namespace

TEST(EngineRobustness, ParameterValuesThatAreNotNumbersOrOutOfRangeAreHarmless)
{
    // Each value from a host or a file: NaN keeps the previous setting; anything else acts as the
    // nearest valid value. Then the engine must still produce finite audio and meter readings.
    struct Case
    {
        double value;
        double actsAs; // -1: the previous setting stays; 0 or 1: the bottom or top of the range
    };
    const Case cases[] = {{notANumber, -1}, {infinity, 1}, {-infinity, 0}, {1.0e30, 1},
                          {-1.0e30, 0},     {7.5, 1},      {-0.5, 0}};
    const auto length = seconds(0.25, rate);
    const Channels in = {sine(220, 0.7, length, rate), sine(330, 0.7, length, rate)};
    for (int index = 0; index < numParameters; ++index)
        for (const auto& c : cases)
        {
            Harness poisoned(rate, {2, 0, 2}), expected(rate, {2, 0, 2});
            for (auto* h : {&poisoned, &expected})
                h->engine.parameterChanged(index, 0.3f * maximumOf(index));
            // Cast to float like a host value. 1e30 stays finite as a float, while the infinities
            // stay infinite.
            poisoned.engine.parameterChanged(index, static_cast<float>(c.value));
            // With actsAs = -1, the expected engine keeps its 0.3 setting.
            if (c.actsAs >= 0)
                expected.engine.parameterChanged(index, static_cast<float>(c.actsAs) * maximumOf(index));

            const auto what = "parameter " + std::to_string(index) + " value " + std::to_string(c.value);
            // Targets, the pending emphasis design and the audio must all match exactly, not just
            // stay finite.
            EXPECT_EQ(targetsOf(poisoned.engine), targetsOf(expected.engine)) << what;
            EXPECT_EQ(poisoned.engine.getSideChain().pending, expected.engine.getSideChain().pending) << what;
            const auto out = poisoned.run(in);
            EXPECT_EQ(out, expected.run(in)) << what;
            for (const auto& channel : out)
                ASSERT_TRUE(
                    std::all_of(channel.begin(), channel.end(), [](double v) { return std::isfinite(v); }))
                    << what;
            EXPECT_TRUE(std::isfinite(poisoned.engine.getMeterValue(0))) << what;
        }
}

TEST(EngineRobustness, PreparationAtAnUnusableRateIsRefusedAndChangesNothing)
{
    const auto length = seconds(0.25, rate);
    const Channels in = {sine(220, 0.7, length, rate), sine(330, 0.7, length, rate)};
    for (const double badRate : {0.0, -44100.0, notANumber, infinity, -infinity})
    {
        Harness refused(rate, {2, 0, 2}), untouched(rate, {2, 0, 2});
        for (auto* h : {&refused, &untouched})
        {
            h->engine.parameterChanged(makeupParameter, 0.2f);
            h->run(in);
        }
        // Each bad rate follows an identical run on both engines, so a refused preparation must
        // leave everything as it was.
        refused.prepare(badRate);
        // No default restore, no rate change, the same meter, and the same audio on the next run.
        EXPECT_FALSE(refused.engine.preparationRestoredDefaults) << badRate;
        EXPECT_EQ(refused.engine.sampleRate, rate) << badRate;
        EXPECT_EQ(refused.engine.getMeterValue(0), untouched.engine.getMeterValue(0)) << badRate;
        EXPECT_EQ(refused.run(in), untouched.run(in)) << badRate;
    }
}

TEST(EngineRobustness, TablesAndSingleStepsReadNonNumbersAsTheirEnds)
{
    EXPECT_EQ(QVA::OstrelMkIIDsp::needlePosition(notANumber), 0.052);
    EXPECT_EQ(QVA::OstrelMkIIDsp::needlePosition(infinity), 0.965);
    EXPECT_EQ(QVA::OstrelMkIIDsp::needlePosition(-infinity), 0.052);
    // NaN maps to the 0 end of the taper, 1 ohm, as for settings at or below 0 in
    // SettingMapsOntoThePotTaper.
    EXPECT_EQ(QVA::OstrelMkIIDsp::emphasisResistance(std::numeric_limits<float>::quiet_NaN()), 1.0);

    Harness h(rate, {2, 0, 2});
    const auto pending = h.engine.getSideChain().pending;
    h.engine.setEmphasis(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(h.engine.getSideChain().pending, pending) << "NaN keeps the emphasis design";
    // Each non-finite key must still give a finite gain.
    for (const double key : {notANumber, infinity, -infinity})
        EXPECT_TRUE(std::isfinite(h.engine.processSidechain(key))) << key;
    // A normal key after the bad ones shows they left no non-finite state behind.
    EXPECT_TRUE(std::isfinite(h.engine.processSidechain(0.1)));
}

namespace
{
// Sees the engine's scratch lanes, where a lane without a channel of its own also lives.
struct ScratchInspector : QVA::OstrelMkIIDsp
{
    using OstrelMkIIDsp::OstrelMkIIDsp;
    // Checks every value in upsamplerInput, including a lane that belongs to no channel.
    bool scratchIsFinite() const
    {
        return std::all_of(upsamplerInput.begin(), upsamplerInput.end(),
                           [](double v) { return std::isfinite(v); });
    }
};
} // namespace

TEST(EngineRobustness, ALoneLanesSpareScratchStaysFiniteInEveryLayout)
{
    // An odd number of lanes leaves one lane of a pair without a channel; its values are dropped, but
    // they must not grow from chunk to chunk, or anything reading both lanes would spread infinities.
    for (const auto& l : layouts)
        for (const bool externalKey : {false, true})
        {
            ScratchInspector engine(nullptr);
            engine.setChannelRoles(l.mainInputs, l.keyInputs);
            engine.prepareToPlay(rate, 512, l.totalInputs(), l.outputs);
            engine.parameterChanged(extSidechainParameter, externalKey ? 1.0f : 0.0f);
            const auto in = inputsFor(l, 512, 0.5);
            std::vector<std::vector<double>> buffer(static_cast<std::size_t>(l.bufferChannels()),
                                                    std::vector<double>(512));
            std::vector<double*> pointers;
            for (auto& channel : buffer)
                pointers.push_back(channel.data());
            // 258 blocks of 512, about 3 s, long enough for any growth from block to block to
            // overflow.
            for (std::size_t block = 0; block < seconds(3.0, rate) / 512; ++block)
            {
                // Reloaded each block, because in-place processing leaves outputs in the buffer.
                for (std::size_t ch = 0; ch < in.size(); ++ch)
                    buffer[ch] = in[ch];
                engine.processDouble(512, pointers.data(), pointers.data());
            }
            EXPECT_TRUE(engine.scratchIsFinite()) << describe(l) << (externalKey ? ", external key" : "");
        }
}
