// Drives the processor from every thread a host and the editor use, at once: the audio thread
// processing (both precisions, bypass, re-preparations), host automation of every parameter, program
// changes, state saves and restores, and the editor's timer reading the meter on the message thread
// while the Gain/Makeup link is switched on and off. Built with ThreadSanitizer, this proves the
// threads share nothing unguarded; in every build it proves that nothing deadlocks and that the audio
// and the parameters stay valid.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

double stressSeconds()
{
    if (const auto* text = std::getenv("OSTREL_STRESS_SECONDS"))
        return std::atof(text);
    return 3.0;
}

// Ends the process when the threads stop making progress: a deadlocked test would otherwise hang CI.
class Watchdog
{
public:
    explicit Watchdog(double limitSeconds)
        : thread(
              [this, limitSeconds]
              {
                  const auto end = Clock::now() + std::chrono::duration<double>(limitSeconds);
                  while (!finished && Clock::now() < end)
                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  if (!finished)
                  {
                      std::fprintf(stderr, "threads stopped making progress: deadlock\n");
                      std::_Exit(3);
                  }
              })
    {
    }
    ~Watchdog()
    {
        finished = true;
        thread.join();
    }

private:
    std::atomic<bool> finished{false};
    std::thread thread;
};

void enableSideChain(OstrelMkIIProcessor& processor)
{
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference(1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE(processor.setBusesLayout(layout));
}

template <typename Sample>
bool processAndCheck(OstrelMkIIProcessor& processor, int blockSize, bool bypassed, std::mt19937& random)
{
    juce::AudioBuffer<Sample> buffer(4, blockSize);
    std::uniform_real_distribution<float> uniform(-0.9f, 0.9f);
    for (int ch = 0; ch < 4; ++ch)
        for (int n = 0; n < blockSize; ++n)
            buffer.setSample(ch, n, static_cast<Sample>(uniform(random)));
    juce::MidiBuffer midi;
    if (bypassed)
        processor.processBlockBypassed(buffer, midi);
    else
        processor.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < blockSize; ++n)
            if (!std::isfinite(static_cast<double>(buffer.getSample(ch, n))))
                return false;
    return true;
}
} // namespace

TEST(ThreadStress, HostAutomationProgramsStateAndTheEditorTimerBesideTheAudioThread)
{
    juce::ScopedJuceInitialiser_GUI messageThread; // this thread plays the editor's message thread
    OstrelMkIIProcessor processor;
    enableSideChain(processor);
    processor.prepareToPlay(48000.0, 256);

    const auto seconds = stressSeconds();
    Watchdog watchdog(seconds + 60.0);
    std::atomic<bool> running{true};
    std::atomic<int> badBlocks{0}, blocks{0}, automations{0}, programChanges{0}, stateCalls{0};

    std::thread audio(
        [&]
        {
            std::mt19937 random(1);
            const int blockSizes[] = {256, 64, 512, 17};
            while (running)
            {
                const auto n = blocks.fetch_add(1);
                if (n % 200 == 199)
                    processor.prepareToPlay(n % 400 == 399 ? 44100.0 : 48000.0, blockSizes[(n / 200) % 4]);
                const auto size = std::min(256, processor.getPreparedBlockSize());
                const auto ok = n % 3 == 0 ? processAndCheck<double>(processor, size, false, random)
                                           : processAndCheck<float>(processor, size, n % 17 == 0, random);
                if (!ok)
                    ++badBlocks;
            }
        });

    std::thread automation(
        [&]
        {
            std::mt19937 random(2);
            std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
            auto& all = processor.getParameters();
            while (running)
            {
                // Every input parameter; index 0 is the meter, which only the processor writes.
                auto* p = all[1 + static_cast<int>(random() % static_cast<unsigned>(all.size() - 1))];
                p->beginChangeGesture();
                p->setValueNotifyingHost(uniform(random));
                p->endChangeGesture();
                ++automations;
            }
        });

    std::thread programs(
        [&]
        {
            std::mt19937 random(3);
            while (running)
            {
                processor.setCurrentProgram(static_cast<int>(random() % 21));
                [[maybe_unused]] const auto current = processor.getCurrentProgram();
                [[maybe_unused]] const auto name = processor.getProgramName(current);
                ++programChanges;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

    std::thread state(
        [&]
        {
            juce::MemoryBlock blob;
            while (running)
            {
                processor.getStateInformation(blob);
                processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
                ++stateCalls;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });

    // The editor's side: the meter timer, the right-button link on Gain and Makeup with the moves
    // that other threads recorded for it, the user's steps (knob gestures, A/B, programs, undo and
    // redo) and the message loop.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto* dsp = processor.getDsp();
    int userSteps = 0;
    for (int tick = 0; Clock::now() < end; ++tick)
    {
        const auto needle = dsp->getMeterValue(0);
        EXPECT_TRUE(needle == 0.0 || (needle >= 0.052 && needle <= 0.965)) << needle;
        processor.gainMakeupLink->enabled = tick % 20 < 10;
        if (tick % 4 == 0)
        {
            processor.editSession().beginStep("Gain");
            parameter(processor, "Gain").setValueNotifyingHost(static_cast<float>(tick % 100) / 100.0f);
            processor.editSession().endStep();
        }
        switch (tick % 9)
        {
        case 1:
            processor.editSession().switchSlot();
            break;
        case 3:
            processor.editSession().undo();
            break;
        case 5:
            processor.editSession().redo();
            break;
        case 6:
            processor.editSession().chooseProgramAsStep(tick % 21);
            break;
        case 7:
            processor.editSession().copySlot(tick % 2, 1 - tick % 2);
            break;
        case 8:
            processor.editSession().noteUserPreset("Stress");
            break;
        default:
            break;
        }
        [[maybe_unused]] const auto name = processor.editSession().getUserPresetName();
        userSteps += processor.editSession().canUndo() ? 1 : 0;
        processor.gainMakeupLink->applyPendingMoves(); // as the panel's timer does
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }

    running = false;
    for (auto* t : {&audio, &automation, &programs, &state})
        t->join();
    processor.gainMakeupLink->enabled = false;

    EXPECT_EQ(badBlocks.load(), 0);
    EXPECT_GT(blocks.load(), 100);
    EXPECT_GT(automations.load(), 100);
    EXPECT_GT(programChanges.load(), 10);
    EXPECT_GT(stateCalls.load(), 10);
    EXPECT_GT(userSteps, 0);
    for (auto* p : processor.getParameters())
        EXPECT_TRUE(p->getValue() >= 0.0f && p->getValue() <= 1.0f) << p->getName(64);
}
