/*
 * Prepares a processor in one format, applies settings far from the defaults, optionally runs
 * audio, then prepares it again in a second format. It compares the result with a fresh processor
 * prepared directly in the second format with the same settings: the engine's smoothed targets and
 * pending emphasis coefficients must match, and the outputs after four seconds must agree within
 * 1e-6. Helpers set the buses, build a tone signal for main and key inputs, and run it through the
 * processor block by block. Two further tests check that a NaN parameter never reaches the engine
 * through a resend, and that an unusable rate is refused.
 */
#include "ProcessorTestSupport.h"

#include "OstrelMkIIDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

// A host may prepare the processor again at any time: with the same format, a rate that differs by
// rounding noise or really differs, another block size, or other buses. Whatever the engine does
// with that preparation, afterwards it must run the settings the host sees.
namespace
{
struct Buses
{
    int mainInputs, keyInputs, outputs;
};

struct Format
{
    double rate;
    int blockSize;
    Buses buses;
};

struct Repreparation
{
    const char* name;
    Format first, second;
};

// Each triple gives main inputs, key inputs and outputs. For example, monoWithMonoKey has 1 + 1
// inputs, the same total as stereo's 2 + 0, so only the split between main and key differs.
constexpr Buses stereo{2, 0, 2}, stereoWithStereoKey{2, 2, 2}, stereoWithMonoKey{2, 1, 2},
    monoWithMonoKey{1, 1, 2}, monoWithStereoKey{1, 2, 2}, mono{1, 0, 1};

// These are the neighbouring doubles one ulp either side of 44100, which differ from it only by
// rounding noise.
const double justAbove44k = std::nextafter(44100.0, 48000.0);
const double justBelow44k = std::nextafter(44100.0, 0.0);

// 44100 × (1 + 1e-7) is about 44100.0044, far more than one ulp away. Every case only requires the
// result to match a fresh instance, whichever way the processor classes the change.
const Repreparation repreparations[] = {
    {"same format", {44100, 512, stereo}, {44100, 512, stereo}},
    {"rate one ulp up", {44100, 512, stereo}, {justAbove44k, 512, stereo}},
    {"rate one ulp down", {44100, 512, stereo}, {justBelow44k, 512, stereo}},
    {"rate times 1 + 1e-7", {44100, 512, stereo}, {44100 * (1 + 1e-7), 512, stereo}},
    {"44.1 to 48 kHz", {44100, 512, stereo}, {48000, 512, stereo}},
    {"block size", {48000, 512, stereo}, {48000, 128, stereo}},
    {"stereo to mono main with mono key (same totals)", {48000, 256, stereo}, {48000, 256, monoWithMonoKey}},
    {"mono main with stereo key to stereo with mono key (same totals)",
     {48000, 256, monoWithStereoKey},
     {48000, 256, stereoWithMonoKey}},
    {"key bus added", {48000, 256, stereo}, {48000, 256, stereoWithStereoKey}},
    {"key bus removed", {48000, 256, stereoWithStereoKey}, {48000, 256, stereo}},
    {"mono main with mono key to stereo (same totals)", {48000, 256, monoWithMonoKey}, {48000, 256, stereo}},
    {"stereo to mono", {48000, 256, stereo}, {48000, 256, mono}},
};

juce::AudioChannelSet channelSet(int channels)
{
    // A count of 0 disables the bus, 1 gives mono, and any other count gives stereo.
    return channels == 0   ? juce::AudioChannelSet::disabled()
           : channels == 1 ? juce::AudioChannelSet::mono()
                           : juce::AudioChannelSet::stereo();
}

void setBuses(juce::AudioProcessor& processor, const Buses& buses)
{
    // Input bus 0 is the main bus and input bus 1 is the key bus. An ASSERT inside a void helper
    // returns only from the helper, so a refused layout fails the test while the caller carries
    // on.
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference(0) = channelSet(buses.mainInputs);
    layout.inputBuses.getReference(1) = channelSet(buses.keyInputs);
    layout.outputBuses.getReference(0) = channelSet(buses.outputs);
    ASSERT_TRUE(processor.setBusesLayout(layout));
}

// Settings far from every default, with the external key on so that the key routing matters.
void applyUserSettings(juce::AudioProcessor& processor)
{
    // The dynamic_cast to a reference throws std::bad_cast if the processor is not a
    // BaseProcessor. Values are raw: Mode 1 and Cell Select 1 are choice indices, and Ext
    // Sidechain 1 turns the key on.
    auto& p = dynamic_cast<QVA::BaseProcessor&>(processor);
    setRaw(p, "Peak Rec", 0.55f);
    setRaw(p, "Gain", 0.4f);
    setRaw(p, "Mode", 1.0f);
    setRaw(p, "VULevel", 2.0f);
    setRaw(p, "Ext Sidechain", 1.0f);
    setRaw(p, "Emphasis", 0.3f);
    setRaw(p, "Cell Select", 1.0f);
    setRaw(p, "Makeup", 0.3f);
    setRaw(p, "Mix", 0.7f);
}

// Two tones on the main channels and a lower one on the key channels, as many seconds as asked.
std::vector<std::vector<float>> signalFor(const Format& format, double secondsLong)
{
    // The length is truncated to whole samples: 0.2 s at 44100 Hz gives 8820.
    const auto length = static_cast<std::size_t>(secondsLong * format.rate);
    const auto channels = format.buses.mainInputs + format.buses.keyInputs;
    std::vector<std::vector<float>> x(static_cast<std::size_t>(channels), std::vector<float>(length));
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto isKey = ch >= format.buses.mainInputs;
        // Main channel ch gets 220 × (ch + 1) Hz, so stereo has 220 Hz and 440 Hz, while every key
        // channel gets 110 Hz. All channels have amplitude 0.5.
        const auto hz = isKey ? 110.0 : 220.0 * (ch + 1);
        for (std::size_t n = 0; n < length; ++n)
            x[static_cast<std::size_t>(ch)][n] = static_cast<float>(
                0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / format.rate));
    }
    return x;
}

// Runs the signal through the processor in the format's blocks; returns the main outputs.
std::vector<std::vector<float>> process(juce::AudioProcessor& processor, const Format& format,
                                        const std::vector<std::vector<float>>& input)
{
    const auto length = input.empty() ? std::size_t{0} : input[0].size();
    // The buffer must hold every input channel, main plus key, as well as every output, so it
    // takes the larger of the two totals.
    const auto width = std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    std::vector<std::vector<float>> output(static_cast<std::size_t>(format.buses.outputs),
                                           std::vector<float>(length));
    juce::AudioBuffer<float> buffer(width, format.blockSize);
    juce::MidiBuffer midi;
    // The last block may be short: 8820 samples in blocks of 512 make 17 full blocks and a
    // 116-sample tail.
    for (std::size_t start = 0; start < length; start += static_cast<std::size_t>(format.blockSize))
    {
        const auto count =
            static_cast<int>(std::min(length - start, static_cast<std::size_t>(format.blockSize)));
        // avoidReallocating keeps the allocation when the buffer shrinks for the tail. No old
        // content is kept, because clear() follows anyway.
        buffer.setSize(width, count, false, false, true);
        // Clearing leaves silent any channel the input does not fill.
        buffer.clear();
        // Input channels are copied in signal order, main first and then key, matching the bus
        // order.
        for (std::size_t ch = 0; ch < input.size(); ++ch)
            buffer.copyFrom(static_cast<int>(ch), 0, input[ch].data() + start, count);
        processor.processBlock(buffer, midi);
        // Only the first format.buses.outputs channels are read back, which are the main outputs.
        for (std::size_t ch = 0; ch < output.size(); ++ch)
            std::copy_n(buffer.getReadPointer(static_cast<int>(ch)), count, output[ch].data() + start);
    }
    return output;
}

const QVA::OstrelMkIIDsp& engineOf(const QVA::BaseProcessor& processor)
{
    // The dynamic_cast throws if the engine is not an OstrelMkIIDsp.
    return dynamic_cast<const QVA::OstrelMkIIDsp&>(*processor.getDsp());
}

// What the engine runs: every smoothed target and the emphasis design it fades to.
void expectSameSettings(const QVA::OstrelMkIIDsp& actual, const QVA::OstrelMkIIDsp& expected,
                        const std::string& what)
{
    // The tolerance is 1e-9 relative to the expected target, so a target of exactly 0 must match
    // exactly. The coefficients below add 1e-15 absolute to allow for that case.
    for (int i = 0; i < 19; ++i)
        EXPECT_NEAR(actual.getTarget(i), expected.getTarget(i), 1e-9 * std::abs(expected.getTarget(i)))
            << what << ": engine value " << i;
    const auto& a = actual.getSideChain().pending;
    const auto& b = expected.getSideChain().pending;
    for (std::size_t k = 0; k < a.size(); ++k)
        EXPECT_NEAR(a[k], b[k], 1e-9 * std::abs(b[k]) + 1e-15) << what << ": emphasis coefficient " << k;
}

// With this, gtest prints the case's name instead of its raw bytes.
void PrintTo(const Repreparation& r, std::ostream* out)
{
    *out << r.name;
}

class SettingsSurviveRepreparation : public ::testing::TestWithParam<std::tuple<Repreparation, bool>>
{
};

TEST_P(SettingsSurviveRepreparation, EngineRunsWhatTheHostShowsAndSoundsLikeAFreshInstance)
{
    const auto& [r, audioBetween] = GetParam();
    const auto what = std::string(r.name) + (audioBetween ? ", audio between" : "");

    OstrelMkIIProcessor reprepared;
    setBuses(reprepared, r.first.buses);
    reprepared.prepareToPlay(r.first.rate, r.first.blockSize);
    applyUserSettings(reprepared);
    // The audio run between preparations is 0.2 s in the first format, so that the engine holds
    // state from that format when it is prepared again.
    if (audioBetween)
        process(reprepared, r.first, signalFor(r.first, 0.2));
    setBuses(reprepared, r.second.buses);
    reprepared.prepareToPlay(r.second.rate, r.second.blockSize);

    // The fresh instance goes through buses, preparation and settings in the same order as the
    // first pass of the reprepared one, so the only difference left is the repreparation itself.
    OstrelMkIIProcessor fresh;
    setBuses(fresh, r.second.buses);
    fresh.prepareToPlay(r.second.rate, r.second.blockSize);
    applyUserSettings(fresh);

    // The emphasis fades over two seconds and the cell's memory then forgets the difference (its
    // square-law release makes that slow: the largest difference is 6e-7 four seconds in).
    const auto input = signalFor(r.second, 4.5);
    // Both processors get the same 4.5 s input in the second format's blocks.
    const auto a = process(reprepared, r.second, input);
    const auto b = process(fresh, r.second, input);
    expectSameSettings(engineOf(reprepared), engineOf(fresh), what);

    // Comparison starts at 4 s. At 48000 Hz that is sample 192000 of 216000, leaving half a second
    // to compare.
    const auto settled = static_cast<std::size_t>(4.0 * r.second.rate);
    double largest = 0.0, level = 0.0;
    for (std::size_t ch = 0; ch < a.size(); ++ch)
        for (std::size_t n = settled; n < a[ch].size(); ++n)
        {
            largest = std::max(largest, static_cast<double>(std::abs(a[ch][n] - b[ch][n])));
            level = std::max(level, static_cast<double>(std::abs(b[ch][n])));
        }
    // Without signal, a zero difference between the outputs would prove nothing.
    EXPECT_GT(level, 0.01) << what << ": the comparison needs signal";
    EXPECT_LE(largest, 1e-6) << what;
}

std::string nameOf(const ::testing::TestParamInfo<std::tuple<Repreparation, bool>>& info)
{
    auto name = std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_with_audio" : "");
    // gtest parameter names allow only letters, digits and underscores, so "44.1 to 48 kHz"
    // becomes "44_1_to_48_kHz".
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Combine pairs each of the 12 cases with and without audio between, which gives 24 instances.
INSTANTIATE_TEST_SUITE_P(Formats, SettingsSurviveRepreparation,
                         ::testing::Combine(::testing::ValuesIn(repreparations), ::testing::Bool()), nameOf);

TEST(Repreparation, NonNumbersFromTheHostNeverReachTheEngine)
{
    // A host that sets a parameter to NaN and then prepares again makes the processor resend every
    // value: the engine must keep a usable setting and the audio must stay finite.
    for (auto* id : {"Makeup", "Emphasis", "Mix", "Peak Rec", "Gain", "VULevel", "Cell Select", "Power"})
    {
        OstrelMkIIProcessor processor;
        processor.prepareToPlay(44100.0, 256);
        // setValueNotifyingHost takes a normalised value, so NaN is written the way a host would
        // write it.
        parameter(processor, id).setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
        const Format format{48000.0, 256, stereo};
        // 48000 differs from the first preparation's 44100, so this preparation resends every
        // value, including the NaN.
        processor.prepareToPlay(format.rate, format.blockSize);
        const auto out = process(processor, format, signalFor(format, 0.1));
        for (const auto& channel : out)
            ASSERT_TRUE(std::all_of(channel.begin(), channel.end(), [](float v) { return std::isfinite(v); }))
                << id;
        // The engine's meter must stay finite as well as the audio.
        EXPECT_TRUE(std::isfinite(processor.getDsp()->getMeterValue(0))) << id;
    }
}

TEST(Repreparation, AnUnusableRateIsRefusedAndLeavesTheFormatAlone)
{
    RecordingProcessor processor;
    // After a first preparation at 48000/256, each unusable rate in the loop must leave that
    // format in place.
    processor.prepareToPlay(48000.0, 256);
    for (const double rate :
         {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        processor.prepareToPlay(rate, 512);
        EXPECT_EQ(processor.getPreparedSampleRate(), 48000.0) << rate;
        EXPECT_EQ(processor.getPreparedBlockSize(), 256) << rate;
        // A refused rate arms no resend.
        EXPECT_FALSE(processor.resendsAllParameters()) << rate;
    }
    // The engine was prepared only once, so none of the refused calls reached it.
    EXPECT_EQ(processor.engine().preparations, 1);
}
} // namespace
