#pragma once

#include <mutex>

namespace OstrelMkIILv2
{
// JUCE counts the users of its library in a plain static int (ScopedJuceInitialiser_GUI), and an
// LV2 host may create and delete instances and panels on several threads at once. Every creation
// and deletion of ours, plug-in and panel alike, runs under this one lock.
inline std::mutex& lifecycleMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Runs a creation under the lock. No exception crosses into the host's C code: a creation that
// throws (out of memory, say) gives null, which a host reads as an instance it could not make.
template <typename Create> auto createGuarded(Create&& create) noexcept -> decltype(create())
{
    try
    {
        const std::lock_guard<std::mutex> lock(lifecycleMutex());
        return create();
    }
    catch (...)
    {
        return nullptr;
    }
}

// Runs a deletion under the lock; destructors do not throw, so nothing needs catching here.
template <typename Delete> void deleteGuarded(Delete&& remove) noexcept
{
    const std::lock_guard<std::mutex> lock(lifecycleMutex());
    remove();
}
} // namespace OstrelMkIILv2
