#include "HostedPlugin.h"

#include "support/ExpectedPrograms.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class HostedOstrel : public ::testing::TestWithParam<PluginFormat>
{
protected:
    void SetUp() override
    {
        plugin = loadBuiltPlugin(GetParam());
        ASSERT_NE(plugin, nullptr) << "could not load the built " << formatName(GetParam());
    }

    // LV2 ports are fixed, and a host must connect every one of them, side-chain included; JUCE's
    // LV2 host connects only the enabled buses, so the host here enables them all.
    void prepare(double rate = 48000.0, int block = 512)
    {
        if (GetParam() == PluginFormat::lv2)
            plugin->enableAllBuses();
        plugin->prepareToPlay(rate, block);
    }

    // A host hands over one channel for every port of the plug-in's layout.
    juce::AudioBuffer<float> hostBuffer(int numSamples) const
    {
        juce::AudioBuffer<float> buffer(
            std::max(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), numSamples);
        buffer.clear();
        return buffer;
    }

    // The plug-in's own parameters as the host lists them (a wrapper may add its bypass control).
    juce::Array<juce::AudioProcessorParameter*> pluginParameters() const
    {
        juce::Array<juce::AudioProcessorParameter*> result;
        for (auto* p : plugin->getParameters())
            if (p != plugin->getBypassParameter() && p->getName(64) != "Program")
                result.add(p);
        return result;
    }

    juce::AudioProcessorParameter* find(const juce::String& name) const
    {
        for (auto* p : pluginParameters())
            if (p->getName(64) == name)
                return p;
        return nullptr;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_P(HostedOstrel, ReportsNameLatencyAndNoMidi)
{
    prepare();
    // An LV2 host learns the latency from the plug-in's latency port, written while it runs.
    auto buffer = hostBuffer(512);
    juce::MidiBuffer midi;
    plugin->processBlock(buffer, midi);

    EXPECT_EQ(plugin->getName(), "Ostrel Mark II");
    EXPECT_EQ(plugin->getLatencySamples(), 32);
    EXPECT_FALSE(plugin->acceptsMidi());
    plugin->releaseResources();
}

TEST_P(HostedOstrel, ListsTheParametersInIndexOrderWithTheirTexts)
{
    const auto params = pluginParameters();
    const std::pair<const char*, const char*> expected[] = {
        {"Gain Reduction", nullptr}, {"Power", "On"},        {"Peak Rec", "0.00"},     {"Gain", "25.00"},
        {"Mode", "Compress"},        {"VULevel", "GainRed"}, {"Ext Sidechain", "Off"}, {"Emphasis", "0.80"},
        {"Cell Select", "Cell A"},   {"Makeup", "0.0"},      {"Mix", "100.0"}};

    if (GetParam() == PluginFormat::vst3)
    {
        // VST3 hosts see the plug-in's own order, "Gain Reduction" first, and its own value texts.
        ASSERT_EQ(params.size(), 11);
        for (int i = 0; i < 11; ++i)
        {
            EXPECT_EQ(params[i]->getName(64), expected[i].first);
            if (expected[i].second != nullptr)
                EXPECT_EQ(params[i]->getText(params[i]->getValue(), 64), expected[i].second)
                    << expected[i].first;
        }
        EXPECT_EQ(find("Makeup")->getText(0.333967f, 64), "-8.3");
        EXPECT_EQ(find("Peak Rec")->getText(1.0f, 64), "100.0");
        return;
    }

    // LV2 hosts see one input control port per parameter, in index order, in the units the panel
    // shows; "Gain Reduction" is an output port, a meter the host cannot write or automate.
    ASSERT_EQ(params.size(), 10);
    EXPECT_EQ(find("Gain Reduction"), nullptr);
    struct Control
    {
        const char* name;
        const char* text; // choices and switches: the label the host shows
        float value, minimum, maximum;
    };
    const Control controls[] = {{"Power", "On", 1, 0, 1},          {"Peak Rec", nullptr, 0, 0, 100},
                                {"Gain", nullptr, 25, 0, 100},     {"Mode", "Compress", 0, 0, 1},
                                {"VULevel", "GainRed", 1, 0, 2},   {"Ext Sidechain", "Off", 0, 0, 1},
                                {"Emphasis", nullptr, 0.8f, 0, 1}, {"Cell Select", "Cell A", 0, 0, 2},
                                {"Makeup", nullptr, 0, -50, 30},   {"Mix", nullptr, 100, 0, 100}};
    for (int i = 0; i < 10; ++i)
    {
        const auto& c = controls[i];
        auto* p = params[i];
        ASSERT_EQ(p->getName(64), c.name);
        EXPECT_TRUE(p->isAutomatable()) << c.name;
        if (c.text != nullptr)
        {
            EXPECT_TRUE(p->isDiscrete()) << c.name;
            EXPECT_EQ(p->getText(p->getValue(), 64), c.text) << c.name;
            EXPECT_EQ(p->getNumSteps(), static_cast<int>(c.maximum - c.minimum) + 1) << c.name;
            continue;
        }
        EXPECT_FLOAT_EQ(p->getText(p->getValue(), 64).getFloatValue(), c.value) << c.name;
        EXPECT_FLOAT_EQ(p->getText(0.0f, 64).getFloatValue(), c.minimum) << c.name;
        EXPECT_FLOAT_EQ(p->getText(1.0f, 64).getFloatValue(), c.maximum) << c.name;
    }
    EXPECT_EQ(find("Cell Select")->getText(1.0f, 64), "Cell C");
    EXPECT_EQ(find("VULevel")->getText(0.0f, 64), "Input");
}

TEST_P(HostedOstrel, OffersTheTwentyOneFactoryPrograms)
{
    const auto names = expectedProgramNames();
    ASSERT_EQ(plugin->getNumPrograms(), 21);
    juce::StringArray seen;
    for (int i = 0; i < 21; ++i)
        seen.add(plugin->getProgramName(i));

    // VST3 keeps the plug-in's order; an LV2 host lists the bundle's presets in an order of its own.
    if (GetParam() == PluginFormat::lv2)
    {
        seen.sort(false);
        auto sorted = names;
        sorted.sort(false);
        EXPECT_EQ(seen, sorted);
    }
    else
    {
        EXPECT_EQ(seen, names);
    }
}

TEST_P(HostedOstrel, StateRoundTripsIntoASecondInstance)
{
    prepare();
    find("Peak Rec")->setValueNotifyingHost(0.62f);
    find("Mode")->setValueNotifyingHost(1.0f);
    find("Cell Select")->setValueNotifyingHost(1.0f);
    find("Makeup")->setValueNotifyingHost(0.333967f);
    // LV2 parameter changes travel as messages with the audio, so the host runs a block as a DAW does.
    auto buffer = hostBuffer(512);
    juce::MidiBuffer midi;
    plugin->processBlock(buffer, midi);
    juce::MemoryBlock state;
    plugin->getStateInformation(state);

    auto second = loadBuiltPlugin(GetParam());
    ASSERT_NE(second, nullptr);
    if (GetParam() == PluginFormat::lv2)
        second->enableAllBuses();
    second->prepareToPlay(48000.0, 512);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    buffer.clear();
    second->processBlock(buffer, midi);

    for (const auto* name : {"Peak Rec", "Mode", "Cell Select", "Makeup", "Gain"})
    {
        const juce::String id(name);
        juce::AudioProcessorParameter* restored = nullptr;
        for (auto* p : second->getParameters())
            if (p->getName(64) == id)
                restored = p;
        ASSERT_NE(restored, nullptr) << name;
        EXPECT_EQ(restored->getText(restored->getValue(), 64), find(id)->getText(find(id)->getValue(), 64))
            << name;
    }
}

TEST_P(HostedOstrel, BypassedBlockIsTheInputDelayedByExactly32Samples)
{
    constexpr int block = 256;
    prepare(48000.0, block);
    // For LV2, JUCE's host presents the plug-in's "enabled" port as this bypass, inverted.
    auto* bypass = plugin->getBypassParameter();
    if (bypass != nullptr)
        bypass->setValueNotifyingHost(1.0f);

    auto buffer = hostBuffer(block);
    juce::MidiBuffer midi;
    std::vector<float> input, output;
    for (int b = 0; b < 4; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample(
                    ch, i, std::sin(0.01f * static_cast<float>(b * block + i) + static_cast<float>(ch)));
        for (int i = 0; i < block; ++i)
            input.push_back(buffer.getSample(1, i));
        if (bypass != nullptr)
            plugin->processBlock(buffer, midi);
        else
            plugin->processBlockBypassed(buffer, midi);
        for (int i = 0; i < block; ++i)
            output.push_back(buffer.getSample(1, i));
    }
    for (size_t i = 0; i < output.size(); ++i)
    {
        const float expected = i < 32 ? 0.0f : input[i - 32];
        ASSERT_NEAR(output[i], expected, 1.0e-6f) << "sample " << i;
    }
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedOstrel, ::testing::Values(PluginFormat::vst3, PluginFormat::lv2),
                         [](const auto& info) { return std::string(formatName(info.param)); });
} // namespace

namespace
{
// What a host hears and sees while it plays a signal through the hosted plug-in.
class HostedAudio : public ::testing::TestWithParam<PluginFormat>
{
protected:
    static constexpr int block = 512;
    static constexpr double rate = 48000.0;

    void SetUp() override
    {
        plugin = loadBuiltPlugin(GetParam(), rate, block);
        ASSERT_NE(plugin, nullptr);
        if (GetParam() == PluginFormat::lv2)
            plugin->enableAllBuses();
        plugin->prepareToPlay(rate, block);
        buffer.setSize(std::max(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                       block);
    }

    juce::AudioProcessorParameter* find(const juce::String& name) const
    {
        for (auto* p : plugin->getParameters())
            if (p->getName(64) == name)
                return p;
        return nullptr;
    }

    // Plays `seconds` of a 1 kHz sine at `level` on both main channels; returns the main output
    // of the first channel and, in `input`, what went in.
    std::vector<float> play(double seconds, float level, std::vector<float>* input = nullptr)
    {
        std::vector<float> output;
        juce::MidiBuffer midi;
        const auto blocks = static_cast<int>(seconds * rate / block);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int i = 0; i < block; ++i)
            {
                const auto x =
                    level * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 *
                                                        static_cast<double>(played + i) / rate));
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
                if (input != nullptr)
                    input->push_back(x);
            }
            played += block;
            plugin->processBlock(buffer, midi);
            for (int i = 0; i < block; ++i)
                output.push_back(buffer.getSample(0, i));
        }
        return output;
    }

    static double rms(const std::vector<float>& x, size_t from)
    {
        double sum = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            sum += static_cast<double>(x[i]) * x[i];
        return std::sqrt(sum / static_cast<double>(x.size() - from));
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> buffer;
    juce::int64 played = 0;
};

TEST_P(HostedAudio, GainReductionMeterRestsAtZeroAndRisesUnderALoudTone)
{
    // The VST3 wrapper reports the meter among its output parameter changes, but JUCE 7's VST3
    // host was not seen to pass them on to its parameter objects here. The LV2 meter is an output
    // control port, which JUCE's LV2 host does not turn into a parameter; lv2_client_tests reads
    // that port directly.
    if (GetParam() == PluginFormat::vst3)
        GTEST_SKIP() << "JUCE's VST3 host does not show output parameter values";
    if (GetParam() == PluginFormat::lv2)
        GTEST_SKIP() << "JUCE's LV2 host makes parameters of input control ports only";
    auto* meter = find("Gain Reduction");
    ASSERT_NE(meter, nullptr);
    play(0.5, 0.0f);
    EXPECT_NEAR(meter->getValue(), 0.0f, 1.0e-4f) << "at rest";

    find("Peak Rec")->setValueNotifyingHost(1.0f);
    play(1.0, 0.5f);
    EXPECT_GT(meter->getValue(), 0.3f) << "a loud tone with full peak reduction";
}

TEST_P(HostedAudio, PowerOffSettlesToTheInputDelayedBy32Samples)
{
    find("Power")->setValueNotifyingHost(0.0f);
    play(0.5, 0.5f);
    std::vector<float> input;
    const auto output = play(0.2, 0.5f, &input);
    for (size_t i = 32; i < output.size(); ++i)
        ASSERT_NEAR(output[i], input[i - 32], 1.0e-6f) << "sample " << i;
}

TEST_P(HostedAudio, AProgramChangeChangesWhatTheHostHears)
{
    play(0.2, 0.0f); // a block has run, so the host's program change is not the first after creation
    plugin->setCurrentProgram(0);
    play(1.0, 0.5f);
    const auto plain = play(0.5, 0.5f);
    plugin->setCurrentProgram(5); // "Voice Backings": more gain and peak reduction, "Limit"
    play(1.0, 0.5f);
    const auto backed = play(0.5, 0.5f);

    std::vector<float> difference;
    for (size_t i = 0; i < plain.size(); ++i)
        difference.push_back(backed[i] - plain[i]);
    EXPECT_GT(rms(difference, 0), 0.1 * rms(plain, 0)) << "the program changes the sound";
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedAudio, ::testing::Values(PluginFormat::vst3, PluginFormat::lv2),
                         [](const auto& info) { return std::string(formatName(info.param)); });
} // namespace
