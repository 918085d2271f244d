// The lock-free handover of the comparison between the audio thread and the host's state threads:
// a reader never gets a comparison that mixes two writes, and the audio thread's single attempts
// fail, rather than wait, while the other side is writing.
#include "OstrelMkIILv2ComparisonExchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using OstrelMkIILv2::Comparison;
using OstrelMkIILv2::ComparisonExchange;

// Slot and every value all tell the same number k.
Comparison numbered(int k)
{
    Comparison c;
    c.activeSlot = k % 2;
    c.inactive.values.fill(static_cast<float>(k));
    return c;
}

bool isWhole(const Comparison& c)
{
    const auto k = c.inactive.values[0];
    const auto* values = c.inactive.values.data();
    return c.inactive.numValues == OstrelMkIIParameters::count &&
           std::all_of(values, values + c.inactive.numValues, [k](float v) { return v == k; }) &&
           c.activeSlot == static_cast<int>(k) % 2;
}

TEST(Lv2ComparisonExchange, ReadersSeeOnlyWholeComparisonsWhileAWriterRuns)
{
    ComparisonExchange exchange(numbered(0));
    // The writer runs until the reader has read enough, so that the two overlap however the
    // threads are scheduled.
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int k = 1; !done; k = k % 1000000 + 1)
                exchange.write(numbered(k));
        });
    long reads = 0, refused = 0, torn = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (reads < 300000 && std::chrono::steady_clock::now() < deadline)
    {
        Comparison c;
        if (!exchange.tryRead(c))
        {
            ++refused;
            continue;
        }
        ++reads;
        torn += isWhole(c) ? 0 : 1;
    }
    done = true;
    writer.join();
    EXPECT_GT(reads, 1000);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads (" << refused << " attempts refused)";
}

TEST(Lv2ComparisonExchange, TheAudioThreadsAttemptsFailInsteadOfWaitingAndLaterSucceed)
{
    ComparisonExchange exchange(numbered(4));
    // Two writers at once: the waiting one (state restore) and the trying one (the audio thread).
    std::atomic<bool> done{false};
    std::thread restoring(
        [&]
        {
            for (int k = 0; k < 200000 && !done; ++k)
                exchange.write(numbered(2 * k));
        });
    long succeeded = 0, failed = 0, torn = 0;
    for (int k = 0; k < 200000; ++k)
    {
        if (exchange.tryWrite(numbered(2 * k + 1)))
            ++succeeded;
        else
            ++failed;
        Comparison c;
        if (exchange.tryRead(c))
            torn += isWhole(c) ? 0 : 1;
    }
    done = true;
    restoring.join();
    EXPECT_GT(succeeded, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_TRUE(isWhole(exchange.read()));
}

TEST(Lv2ComparisonExchange, UpdatesOfOnePartNeverUndoAnotherWritersUpdateOfTheOther)
{
    // The state thread counts the setting up; the audio thread keeps flipping the slot from what
    // it read. An update written over a comparison it was not read from would bring back an older
    // setting, which a watcher sees as the count going back.
    ComparisonExchange exchange(numbered(0));
    constexpr int last = 200000;
    std::atomic<bool> counted{false};
    std::thread state(
        [&]
        {
            for (int k = 1; k <= last; ++k)
            {
                OstrelMkIILv2::ComparisonUpdate setting;
                setting.inactive = Comparison::zeroedSetting();
                setting.inactive->values.fill(static_cast<float>(k));
                exchange.update(setting);
            }
            counted = true;
        });
    long flips = 0, backwards = 0;
    float highest = 0.0f;
    while (!counted)
    {
        OstrelMkIILv2::ComparisonUpdate slot;
        slot.activeSlot = static_cast<int>(flips % 2);
        flips += exchange.tryUpdate(slot) ? 1 : 0;
        Comparison c;
        if (exchange.tryRead(c))
        {
            backwards += c.inactive.values[0] < highest ? 1 : 0;
            highest = std::max(highest, c.inactive.values[0]);
        }
    }
    state.join();
    EXPECT_GT(flips, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(exchange.read().inactive.values[0], static_cast<float>(last));
}
} // namespace
