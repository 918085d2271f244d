// The plug-in's audio thread as a host drives it, with every control automated every block and the
// panel open or closed: the plug-in's own code (JUCE is compiled into it) must neither allocate nor
// make a system call there. The editor's timer runs on the message thread meanwhile, as in a host.
#include "HostedPlugin.h"
#include "support/AudioThreadCalls.h"
#include "support/XErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
const char* binaryPathPart(PluginFormat format)
{
    // The bundle directory as it appears in the loaded binary's path, handed to
    // AudioThreadCalls::watchBinary in SetUp.
    return format == PluginFormat::vst3 ? "Ostrel Mark II.vst3/" : "Ostrel Mark II.lv2/";
}

struct Case
{
    PluginFormat format;
    bool panelOpen;
};

std::string caseName(const Case& c)
{
    return std::string(formatName(c.format)) + (c.panelOpen ? "PanelOpen" : "PanelClosed");
}

class AudioThread : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        // Only the open-panel cases need a display, so the closed-panel cases also run without X.
        if (GetParam().panelOpen)
        {
            ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
                << "needs an X display; run the tests under xvfb-run";
            tolerateXErrors();
        }
        plugin = loadBuiltPlugin(GetParam().format);
        ASSERT_NE(plugin, nullptr);
        // Fails the case if the binary cannot be watched, since zero counts would otherwise pass
        // without anything having been measured.
        ASSERT_TRUE(AudioThreadCalls::watchBinary(binaryPathPart(GetParam().format)));
        plugin->enableAllBuses();
    }

    void TearDown() override
    {
        if (window != nullptr)
        {
            window->removeFromDesktop();
            window->removeAllChildren();
        }
        // The editor goes before its now-empty window, and resources are released before the
        // instance is destroyed.
        editor.reset();
        window.reset();
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
        // Zeroed so that the next case starts from what its own watchBinary sets.
        AudioThreadCalls::pluginBegin = 0;
        AudioThreadCalls::pluginEnd = 0;
    }

    void openPanel()
    {
        editor.reset(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        window = std::make_unique<juce::Component>();
        window->setBounds(30, 30, editor->getWidth(), editor->getHeight());
        window->addAndMakeVisible(*editor);
        window->addToDesktop(0);
        window->setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    }

    // Every automatable control moves every block, over its whole range, on an audio thread of its
    // own; the message thread meanwhile runs the panel as a host's event loop does.
    void playAutomated(int blocks)
    {
        constexpr int blockSize = 512;
        // Sized to the larger of the input and output channel counts, so one buffer serves
        // processBlock for both.
        juce::AudioBuffer<float> buffer(plugin->getTotalNumInputChannels() >
                                                plugin->getTotalNumOutputChannels()
                                            ? plugin->getTotalNumInputChannels()
                                            : plugin->getTotalNumOutputChannels(),
                                        blockSize);
        juce::MidiBuffer midi;
        juce::Array<juce::AudioProcessorParameter*> automated;
        for (auto* p : plugin->getParameters())
            if (p->isAutomatable())
                automated.add(p);

        std::atomic<bool> done{false};
        std::thread audio(
            [&]
            {
                for (int b = 0; b < blocks; ++b)
                {
                    for (int i = 0; i < automated.size(); ++i)
                        automated[i]->setValue(static_cast<float>((b + 3 * i) % 17) / 16.0f);
                    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                        for (int n = 0; n < blockSize; ++n)
                            buffer.setSample(ch, n,
                                             0.3f * std::sin(0.05f * static_cast<float>(n + b * blockSize)));
                    {
                        // The scope covers processBlock alone, so the setValue calls and the
                        // buffer fill above are not counted as the plug-in's calls.
                        const AudioThreadCalls::ProcessScope inside;
                        plugin->processBlock(buffer, midi);
                    }
                    // Paces the blocks so the message thread, running the editor's timer,
                    // interleaves with processing as it does in a host.
                    std::this_thread::sleep_for(std::chrono::milliseconds(4));
                }
                done = true;
            });
        // The message thread pumps in 10 ms slices until the audio thread flags the last block,
        // and only then joins it.
        while (!done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        audio.join();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::Component> window;
};

TEST_P(AudioThread, NeitherAllocatesNorMakesSystemCallsWhileEveryControlIsAutomated)
{
    // The counting sees the plug-in's own allocations: preparing sizes its buffers.
    AudioThreadCalls::reset();
    {
        const AudioThreadCalls::ProcessScope inside;
        plugin->prepareToPlay(48000.0, 512);
    }
    // A nonzero allocation count here proves that calls made inside ProcessScope are attributed to
    // the plug-in, so zero counts later on mean something.
    ASSERT_GT(AudioThreadCalls::counts[AudioThreadCalls::allocation].load(), 0)
        << "the counting does not see the plug-in's calls";

    if (GetParam().panelOpen)
        openPanel();
    playAutomated(10); // settles whatever a first block does once
    // Zeroed after the warm-up blocks so that only the 200 measured blocks are counted.
    AudioThreadCalls::reset();
    playAutomated(200);

    using AudioThreadCalls::counts;
    const auto allocations = counts[AudioThreadCalls::allocation].load();
    const auto systemCalls = counts[AudioThreadCalls::systemCall].load();
    const auto locks = counts[AudioThreadCalls::lock].load();
    // Mutex locks are only reported with their call sites; only allocations and system calls
    // decide the test.
    std::printf("%s, 200 blocks: %ld allocations, %ld system calls, %ld mutex locks (call sites:%s)\n",
                caseName(GetParam()).c_str(), allocations, systemCalls, locks,
                AudioThreadCalls::describe(AudioThreadCalls::lock).c_str());
    EXPECT_EQ(allocations, 0) << "call sites:" << AudioThreadCalls::describe(AudioThreadCalls::allocation);
    EXPECT_EQ(systemCalls, 0) << "call sites:" << AudioThreadCalls::describe(AudioThreadCalls::systemCall);
}

INSTANTIATE_TEST_SUITE_P(Hosts, AudioThread,
                         ::testing::Values(Case{PluginFormat::vst3, true}, Case{PluginFormat::vst3, false},
                                           Case{PluginFormat::lv2, true}, Case{PluginFormat::lv2, false}),
                         [](const auto& info) { return caseName(info.param); });
} // namespace
