// A host that takes a lock of its own in its parameter callbacks, and holds it while it asks for the
// state on another thread, must never deadlock against a user's step on the message thread; and
// the state it saves in the middle of the step holds the step's outcome, not a mixture.
#include "ProcessorTestSupport.h"
#include "StateBlobTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// The host: every parameter notification and gesture, and the program-change notification, take
// the host's lock. The first one also starts the host's state call on the host's thread and waits
// until that thread holds the lock and is inside the processor.
class LockingHost : public juce::AudioProcessorListener
{
public:
    explicit LockingHost(QVA::BaseProcessor& processorToWatch) : processor(processorToWatch)
    {
        processor.addListener(this);
    }

    ~LockingHost() override { finish(); }

    // Stops listening and waits for the host's state call to return.
    void finish()
    {
        processor.removeListener(this);
        if (stateThread.joinable())
            stateThread.join();
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { enterHostLock(); }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { enterHostLock(); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { enterHostLock(); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { enterHostLock(); }

    bool waitedTooLong() const { return timedOut.load(); }
    bool savedDuringTheStep() const { return stateSaved.load(); }
    juce::MemoryBlock savedState;

private:
    void enterHostLock()
    {
        if (!armed.exchange(false))
            return tryHostLock();
        stateThread = std::thread(
            [this]
            {
                const std::lock_guard<std::timed_mutex> held(hostLock);
                hostHoldsLock = true;
                processor.getStateInformation(savedState);
                stateSaved = true;
            });
        for (auto waited = 0ms; !hostHoldsLock && waited < 2000ms; waited += 1ms)
            std::this_thread::sleep_for(1ms);
        // Long enough for the host's thread to be inside the state call.
        std::this_thread::sleep_for(50ms);
        tryHostLock();
    }

    void tryHostLock()
    {
        if (hostLock.try_lock_for(3s))
            hostLock.unlock();
        else
            timedOut = true;
    }

    QVA::BaseProcessor& processor;
    std::timed_mutex hostLock;
    std::thread stateThread;
    std::atomic<bool> armed{true}, hostHoldsLock{false}, stateSaved{false}, timedOut{false};
};

struct UserStep
{
    const char* name;
    std::function<void(OstrelMkIIProcessor&)> prepare;
    std::function<void(OstrelMkIIProcessor&)> step;
};

void knobStep(OstrelMkIIProcessor& processor, const juce::String& id, float value)
{
    processor.editSession().performStep(id, [&] { parameter(processor, id).setValueNotifyingHost(value); });
}

TEST(EditSessionHostLock, AStepNeverWaitsForAHostThatHoldsItsLockInTheStateCall)
{
    const std::vector<UserStep> steps{
        {"undo", [](auto& p) { knobStep(p, "Peak Rec", 0.7f); }, [](auto& p) { p.editSession().undo(); }},
        {"redo",
         [](auto& p)
         {
             knobStep(p, "Mix", 0.3f);
             p.editSession().undo();
         },
         [](auto& p) { p.editSession().redo(); }},
        {"switch A/B",
         [](auto& p)
         {
             knobStep(p, "Gain", 0.6f);
             p.editSession().copySlot(0, 1);
             knobStep(p, "Gain", 0.2f);
         },
         [](auto& p) { p.editSession().switchSlot(); }},
        {"copy B to A", [](auto& p) { knobStep(p, "Emphasis", 0.1f); },
         [](auto& p) { p.editSession().copySlot(1, 0); }},
        {"choose a program", [](auto&) {}, [](auto& p) { p.editSession().chooseProgramAsStep(10); }},
    };

    for (const auto& userStep : steps)
    {
        OstrelMkIIProcessor processor;
        runBlock(processor); // a host's first program change would otherwise be dropped
        userStep.prepare(processor);

        LockingHost host(processor);
        const auto started = std::chrono::steady_clock::now();
        userStep.step(processor);
        EXPECT_FALSE(host.waitedTooLong()) << userStep.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << userStep.name;
        host.finish();
        ASSERT_TRUE(host.savedDuringTheStep()) << userStep.name;
        const auto& saved = host.savedState;

        // What the host saved in the middle of the step is what the step arrived at.
        OstrelMkIIProcessor reloaded;
        restore(reloaded, saved);
        EXPECT_EQ(reloaded.captureSetting(), processor.captureSetting()) << userStep.name;
        EXPECT_EQ(reloaded.editSession().getActiveSlot(), processor.editSession().getActiveSlot())
            << userStep.name;
        EXPECT_EQ(reloaded.editSession().getInactiveSetting(), processor.editSession().getInactiveSetting())
            << userStep.name;
        EXPECT_EQ(reloaded.getCurrentProgram(), processor.getCurrentProgram()) << userStep.name;
    }
}
} // namespace
