#pragma once

#include "OstrelMkIILv2Comparison.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace OstrelMkIILv2
{
// The comparison shared by the audio thread (the panel's messages) and the host's state threads
// (save, restore), without a lock: a sequence lock over atomic values. The sequence is odd while a
// writer is inside; a reader that saw it change reads again. The audio thread only ever tries,
// once, and comes back at its next block when the other side is busy, so it never waits.
class ComparisonExchange
{
public:
    explicit ComparisonExchange(const Comparison& initial) noexcept { store(initial); }

    // One attempt; false when another writer is inside.
    bool tryWrite(const Comparison& value) noexcept
    {
        auto sequence = sequenceNumber.load(std::memory_order_relaxed);
        if ((sequence & 1u) != 0 ||
            !sequenceNumber.compare_exchange_strong(sequence, sequence + 1, std::memory_order_acquire))
            return false;
        std::atomic_thread_fence(std::memory_order_release);
        store(value);
        sequenceNumber.store(sequence + 2, std::memory_order_release);
        return true;
    }

    // One attempt; false when a writer was inside meanwhile.
    bool tryRead(Comparison& value) const noexcept
    {
        const auto before = sequenceNumber.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            return false;
        value.activeSlot = slot.load(std::memory_order_relaxed);
        value.inactive.numValues = static_cast<int>(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            value.inactive.values[i] = values[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        return sequenceNumber.load(std::memory_order_relaxed) == before;
    }

    // One attempt to apply the update to the comparison as it is, as one write: false when a
    // writer was inside, or wrote between the read and the write, so nothing is lost to a race.
    bool tryUpdate(const ComparisonUpdate& update) noexcept
    {
        auto sequence = sequenceNumber.load(std::memory_order_acquire);
        Comparison current;
        if (!tryRead(current) || (sequence & 1u) != 0 ||
            !sequenceNumber.compare_exchange_strong(sequence, sequence + 1, std::memory_order_acquire))
            return false;
        std::atomic_thread_fence(std::memory_order_release);
        store(update.appliedTo(current));
        sequenceNumber.store(sequence + 2, std::memory_order_release);
        return true;
    }

    // For threads that may wait: until the attempt succeeds.
    void update(const ComparisonUpdate& changes) noexcept
    {
        while (!tryUpdate(changes))
            std::this_thread::yield();
    }

    void write(const Comparison& value) noexcept
    {
        while (!tryWrite(value))
            std::this_thread::yield();
    }

    Comparison read() const noexcept
    {
        Comparison value;
        while (!tryRead(value))
            std::this_thread::yield();
        return value;
    }

private:
    void store(const Comparison& value) noexcept
    {
        slot.store(value.activeSlot, std::memory_order_relaxed);
        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto held = static_cast<int>(i) < value.inactive.numValues;
            values[i].store(held ? value.inactive.values[i] : 0.0f, std::memory_order_relaxed);
        }
    }

    std::atomic<uint32_t> sequenceNumber{0};
    std::atomic<int> slot{0};
    std::array<std::atomic<float>, OstrelMkIIParameters::count> values{};

    static_assert(std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<uint32_t>::is_always_lock_free);
};
} // namespace OstrelMkIILv2
