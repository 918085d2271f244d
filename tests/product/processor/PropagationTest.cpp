/*
 * Checks how the processor passes parameter values to its engine, using the recording engine and
 * processor from the support header. It covers the smallest move that is forwarded, when a format
 * change resends every value and in what order relative to the processor's own hook, the meter
 * value written to the host inside a gesture on each block, how the play head sets the engine's
 * playing flag, and which engine path double-precision and bypassed blocks take. The Gain–Makeup
 * link tests check mirrored moves, clamping and host notifications. They also check that a Gain
 * drag on the message thread beside Makeup automation on another thread cannot deadlock, with the
 * off-thread move held until applyPendingMoves.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
using Forwarded = std::vector<std::pair<int, float>>;

TEST(Propagation, ForwardsOnlyMovesOfAtLeastOneTenThousandth)
{
    RecordingProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    // Forwarding happens on the next block, not inside setRaw, and carries the raw value to engine
    // index 1.
    setRaw(processor, "Peak Rec", 0.5f);
    runBlock(processor);
    ASSERT_EQ(processor.engine().forwarded, (Forwarded{{1, 0.5f}}));

    processor.engine().forwarded.clear();
    setRaw(processor, "Peak Rec", 0.50005f);
    runBlock(processor);
    EXPECT_TRUE(processor.engine().forwarded.empty());

    // Measured from 0.5, the last value forwarded, rather than from the held-back 0.50005, this
    // move is about 1e-4 and is sent. Measured from 0.50005 it would have been held back as well.
    setRaw(processor, "Peak Rec", 0.5001f);
    runBlock(processor);
    EXPECT_EQ(processor.engine().forwarded, (Forwarded{{1, 0.5001f}}));
}

TEST(Propagation, FirstPreparationForwardsNothingButAChangedFormatForwardsAllInOrder)
{
    RecordingProcessor processor;
    processor.prepareToPlay(44100.0, 256);
    // The first preparation neither resends values nor lets the next program change through; that
    // change will be dropped.
    EXPECT_FALSE(processor.resendsAllParameters());
    EXPECT_TRUE(processor.ignoresNextProgramChange());
    runBlock(processor);
    EXPECT_TRUE(processor.engine().forwarded.empty());

    // The next double above 44100 differs only by rounding noise, so it must count as the same
    // format.
    const auto oneUlpAbove = std::nextafter(44100.0, 48000.0);
    ASSERT_NE(oneUlpAbove, 44100.0);
    processor.prepareToPlay(oneUlpAbove, 256);
    EXPECT_FALSE(processor.resendsAllParameters()) << "a rate within rounding noise is the same format";

    // A real rate change arms a full resend, which the next block carries out.
    processor.prepareToPlay(96000.0, 256);
    EXPECT_TRUE(processor.resendsAllParameters());
    runBlock(processor);
    const auto& forwarded = processor.engine().forwarded;
    ASSERT_EQ(forwarded.size(), 10u);
    // All 10 values arrive in index order, each with its stored value.
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(forwarded[static_cast<size_t>(i)].first, i);
        EXPECT_FLOAT_EQ(forwarded[static_cast<size_t>(i)].second, processor.storedValue(i));
    }
    ASSERT_EQ(processor.hookCalls, forwarded);
    // engineCallsBeforeHook[i] == i + 1 shows that the engine had already received change i before
    // the processor's hook was called for it.
    for (size_t i = 0; i < processor.hookCalls.size(); ++i)
        EXPECT_EQ(processor.engineCallsBeforeHook[i], i + 1)
            << "the engine hears of a change before the hook";
    // The resend is used up by that single block.
    EXPECT_FALSE(processor.resendsAllParameters());
}

TEST(Propagation, EachFormatFieldCountsAsAChange)
{
    RecordingProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    // A change of block size alone already counts as a new format.
    processor.prepareToPlay(48000.0, 512);
    EXPECT_TRUE(processor.resendsAllParameters());
    runBlock(processor);

    auto layout = processor.getBusesLayout();
    // Input bus 1 is the key bus. Making it mono gives 3 prepared inputs, which the engine sees
    // split as 2 main channels and 1 key channel.
    layout.inputBuses.getReference(1) = juce::AudioChannelSet::mono();
    ASSERT_TRUE(processor.setBusesLayout(layout));
    processor.prepareToPlay(48000.0, 512);
    EXPECT_TRUE(processor.resendsAllParameters());
    EXPECT_EQ(processor.getPreparedInputChannels(), 3);
    EXPECT_EQ(processor.engine().numMainInputChannels, 2);
    EXPECT_EQ(processor.engine().numKeyInputChannels, 1);
}

// Records the order of gesture and value calls the host would see for the meter parameter.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        events.add("value " + juce::String(index) + " " + juce::String(value));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Only latency changes are recorded, so other change details never appear among the
        // events.
        if (details.latencyChanged)
            events.add("latency");
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.add("begin " + juce::String(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.add("end " + juce::String(index));
    }
    juce::StringArray events;
};

TEST(Propagation, MeterParameterIsWrittenInsideAGestureEveryBlockAndNeverForwarded)
{
    RecordingProcessor processor;
    HostListener host;
    processor.addListener(&host);
    processor.prepareToPlay(48000.0, 64);
    runBlock(processor);
    runBlock(processor);
    processor.removeListener(&host);

    // RecordingDsp reports 0.25 on host meter 0. Each block writes that value to host parameter 0
    // inside its own begin/end pair.
    EXPECT_EQ(host.events,
              juce::StringArray({"begin 0", "value 0 0.25", "end 0", "begin 0", "value 0 0.25", "end 0"}));
    // Forwarding stays within the ten engine indices that a full resend covers, whatever the meter
    // write does.
    for (const auto& [index, value] : processor.engine().forwarded)
        EXPECT_LT(index, 10);
    EXPECT_FLOAT_EQ(parameter(processor, "Gain Reduction").getValue(), 0.25f);
}

struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        // An empty position stands for a host that has a play head but no position to give.
        if (!hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying(playing);
        return info;
    }
    bool hasPosition = true;
    bool playing = true;
};

TEST(Propagation, EngineIsPlayingOnlyWhenThePlayHeadSaysSo)
{
    RecordingProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    runBlock(processor);
    // With no play head at all, the engine is told it is not playing.
    EXPECT_FALSE(processor.engine().isPlaying) << "no play head";

    FixedPlayHead head;
    processor.setPlayHead(&head);
    runBlock(processor);
    EXPECT_TRUE(processor.engine().isPlaying);
    head.playing = false;
    runBlock(processor);
    EXPECT_FALSE(processor.engine().isPlaying);
    head.playing = true;
    // Playing is true only when there is a head, it gives a position, and that position's flag
    // says playing. A missing position leaves it false even though the flag is set.
    head.hasPosition = false;
    runBlock(processor);
    EXPECT_FALSE(processor.engine().isPlaying);
    processor.setPlayHead(nullptr);
}

TEST(Propagation, DoublePrecisionAndBypassReachTheirEnginePaths)
{
    RecordingProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<double> buffer(2, 64);
    juce::MidiBuffer midi;
    // Both calls pass double buffers, and floatBlocks staying at 0 shows that neither call fell
    // back to the float path.
    processor.processBlock(buffer, midi);
    processor.processBlockBypassed(buffer, midi);
    EXPECT_EQ(processor.engine().doubleBlocks, 1);
    EXPECT_EQ(processor.engine().bypassedBlocks, 1);
    EXPECT_EQ(processor.engine().floatBlocks, 0);
}

TEST(GainMakeupLink, Mode2MovesMakeupAgainstGainOnlyWhileEnabled)
{
    OstrelMkIIProcessor processor;
    auto& gain = parameter(processor, "Gain");
    auto& makeup = parameter(processor, "Makeup");

    // Values here are normalised. With the link off, moving Gain leaves Makeup at 0.5.
    gain.setValueNotifyingHost(0.35f);
    EXPECT_FLOAT_EQ(makeup.getValue(), 0.5f) << "disabled link moves nothing";
    // Gain goes back to 0.25 before the link is enabled, so the next move starts from a known
    // point.
    gain.setValueNotifyingHost(0.25f);
    processor.gainMakeupLink->enabled = true;
    EXPECT_FLOAT_EQ(makeup.getValue(), 0.5f) << "enabling moves nothing by itself";

    gain.setValueNotifyingHost(0.35f);
    // With the link on, raising Gain by 0.1 lowers Makeup by 0.1, from 0.5 to 0.4.
    EXPECT_NEAR(makeup.getValue(), 0.4f, 1.0e-6f);

    makeup.setValueNotifyingHost(0.5f);
    EXPECT_NEAR(gain.getValue(), 0.25f, 1.0e-6f) << "the link works both ways";

    processor.gainMakeupLink->enabled = false;
    // With Makeup at 0.05, raising Gain by 0.1 would take Makeup to -0.05, which clamps to 0.
    makeup.setValueNotifyingHost(0.05f);
    gain.setValueNotifyingHost(0.25f);
    processor.gainMakeupLink->enabled = true;
    gain.setValueNotifyingHost(0.35f);
    EXPECT_FLOAT_EQ(makeup.getValue(), 0.0f) << "clamped at the bottom of the range";
}

TEST(GainMakeupLink, HostHearsOnlyNormalisedValuesFromTheLink)
{
    OstrelMkIIProcessor processor;
    HostListener host;
    // A fresh Gain is 0.25, so raising it to 0.5 would take Makeup from 0.05 to -0.2. The host
    // hears the clamped 0 for parameter 9, inside a gesture.
    parameter(processor, "Makeup").setValueNotifyingHost(0.05f);
    processor.gainMakeupLink->enabled = true;
    processor.addListener(&host);
    parameter(processor, "Gain").setValueNotifyingHost(0.5f);
    processor.removeListener(&host);
    EXPECT_TRUE(host.events.contains("value 9 0")) << host.events.joinIntoString(", ");
    EXPECT_TRUE(host.events.contains("begin 9"));
    EXPECT_TRUE(host.events.contains("end 9"));
}
} // namespace

namespace
{
// Holds the first change on each of two threads inside its parameter's notification, where the
// parameter's lock is held, until the other thread is inside its own: the moment two threads can
// cross when each then reaches for the other parameter.
struct MeetingPoint : juce::AudioProcessorParameter::Listener
{
    // arrivals starts at 2, so notifications outside an armed round return at once. Once the test
    // sets it to 0, the first two callers (fetch_add returns 0 and 1) spin until both have
    // arrived. Any later call, such as the move the link then makes, sees 2 or more and passes
    // straight through.
    void parameterValueChanged(int, float) override
    {
        if (arrivals.fetch_add(1) < 2)
            while (arrivals.load() < 2)
                std::this_thread::yield();
    }
    void parameterGestureChanged(int, bool) override {}
    std::atomic<int> arrivals{2};
};

TEST(GainMakeupLink, DragOnTheMessageThreadBesideAutomationElsewhereNeverDeadlocks)
{
    // Each parameter notifies its listeners under its own lock. A Gain drag on the message thread and
    // host automation of Makeup on another thread, meeting inside their notifications, must not end
    // up waiting for each other's lock.
    juce::ScopedJuceInitialiser_GUI messageThread;
    // The initialiser above makes this thread JUCE's message thread, so the Gain moves made here
    // count as message-thread moves.
    OstrelMkIIProcessor processor;
    auto& gain = parameter(processor, "Gain");
    auto& makeup = parameter(processor, "Makeup");
    MeetingPoint meeting;
    gain.addListener(&meeting);
    makeup.addListener(&meeting);

    std::atomic<bool> finished{false};
    std::thread watchdog(
        [&finished]
        {
            // The watchdog allows up to 1000 waits of 20 ms, about 20 s in all, before it judges
            // the run deadlocked.
            for (int i = 0; i < 1000 && !finished; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!finished)
            {
                std::fprintf(stderr, "the link deadlocked\n");
                // _Exit ends the process without unwinding, because threads stuck in a deadlock
                // could never be joined.
                std::_Exit(3);
            }
        });
    for (int round = 0; round < 200; ++round)
    {
        // Each round first resets Gain to 0.25 and Makeup to 0.5 with the link off, so the two
        // cannot move each other, and only then turns the link back on.
        processor.gainMakeupLink->enabled = false;
        gain.setValueNotifyingHost(0.25f);
        makeup.setValueNotifyingHost(0.5f);
        processor.gainMakeupLink->enabled = true;
        // This arms the meeting: the next two notifications, Gain here and Makeup on the
        // automation thread, wait for each other while each holds its own lock.
        meeting.arrivals = 0;
        std::thread automation([&makeup] { makeup.setValueNotifyingHost(0.6f); });
        gain.setValueNotifyingHost(0.35f);
        automation.join();
        // This applies whatever move the automation thread recorded, so each round starts with
        // nothing pending.
        processor.gainMakeupLink->applyPendingMoves();
    }
    finished = true;
    watchdog.join();
    gain.removeListener(&meeting);
    makeup.removeListener(&meeting);

    // Moves from the message thread apply at once; those from other threads are recorded and
    // applied when the message thread asks for them, with the same effect.
    processor.gainMakeupLink->enabled = false;
    gain.setValueNotifyingHost(0.25f);
    makeup.setValueNotifyingHost(0.5f);
    processor.gainMakeupLink->enabled = true;
    gain.setValueNotifyingHost(0.35f);
    // A move made on the message thread applies at once: raising Gain by 0.1 takes Makeup from 0.5
    // to 0.4.
    EXPECT_NEAR(makeup.getValue(), 0.4f, 1.0e-6f);
    std::thread([&makeup] { makeup.setValueNotifyingHost(0.5f); }).join();
    EXPECT_NEAR(gain.getValue(), 0.35f, 1.0e-6f) << "not yet: the move waits for the message thread";
    processor.gainMakeupLink->applyPendingMoves();
    // Once applied, the recorded Makeup rise of 0.1 brings Gain back down by 0.1, to 0.25.
    EXPECT_NEAR(gain.getValue(), 0.25f, 1.0e-6f);
}
} // namespace
