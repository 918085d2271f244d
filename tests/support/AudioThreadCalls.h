#pragma once

// Counts what a plug-in's own code does on the audio thread: heap allocations, system calls that
// write (how a message is posted to another thread) and mutex locks. Only calls made while the
// calling thread is inside the plug-in's process call (a ProcessScope) and made directly from the
// plug-in's binary are counted, so the test host's own work and a library's inner calls are not.
// The functions are replaced for the whole executable, which must export them (ENABLE_EXPORTS) so
// that the plug-in binds to these definitions. Include it in exactly one source file; not for
// sanitizer builds, which bring their own allocator.
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ReplacedOperatorNew.h"

namespace AudioThreadCalls
{
enum Kind
{
    allocation,
    systemCall,
    lock,
    kinds
};

inline std::array<std::atomic<long>, kinds> counts{};
inline std::atomic<std::uintptr_t> pluginBegin{0}, pluginEnd{0};
inline thread_local bool insideProcess = false;

// The first few distinct call sites of each kind, as offsets into the plug-in binary, to name them
// with addr2line when a count is not what it should be.
inline std::array<std::array<std::atomic<std::uintptr_t>, 8>, kinds> callSites{};

inline void record(Kind kind, void* caller) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    if (!insideProcess || address < pluginBegin.load() || address >= pluginEnd.load())
        return;
    ++counts[kind];
    const auto offset = address - pluginBegin.load();
    for (auto& site : callSites[kind])
    {
        auto expected = std::uintptr_t{0};
        if (site.load() == offset || site.compare_exchange_strong(expected, offset))
            return;
    }
}

// While alive, the calling thread counts as inside the plug-in's process call.
struct ProcessScope
{
    ProcessScope() noexcept { insideProcess = true; }
    ~ProcessScope() { insideProcess = false; }
    ProcessScope(const ProcessScope&) = delete;
    ProcessScope& operator=(const ProcessScope&) = delete;
};

inline void reset() noexcept
{
    for (auto& c : counts)
        c = 0;
    for (auto& sites : callSites)
        for (auto& s : sites)
            s = 0;
}

// Finds the loaded binary whose path contains `pathPart` and counts calls from its code from now
// on; false when no such binary is loaded.
inline bool watchBinary(const char* pathPart)
{
    struct Search
    {
        const char* part;
        std::uintptr_t begin = UINTPTR_MAX, end = 0;
    } search{pathPart};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data)
        {
            auto& s = *static_cast<Search*>(data);
            if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, s.part) == nullptr)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD)
                    continue;
                const auto start = info->dlpi_addr + segment.p_vaddr;
                s.begin = std::min<std::uintptr_t>(s.begin, start);
                s.end = std::max<std::uintptr_t>(s.end, start + segment.p_memsz);
            }
            return 1;
        },
        &search);
    if (search.end == 0)
        return false;
    pluginBegin = search.begin;
    pluginEnd = search.end;
    return true;
}

inline std::string describe(Kind kind)
{
    std::string text;
    for (const auto& site : callSites[kind])
        if (const auto offset = site.load(); offset != 0)
        {
            char hex[32];
            std::snprintf(hex, sizeof(hex), " 0x%zx", static_cast<std::size_t>(offset));
            text += hex;
        }
    return text.empty() ? " (none)" : text;
}

template <typename Function> Function realFunction(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace AudioThreadCalls

// The allocation functions, counted, then served by glibc's own.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);

    void* malloc(std::size_t size)
    {
        AudioThreadCalls::record(AudioThreadCalls::allocation, __builtin_return_address(0));
        return __libc_malloc(size);
    }
    void* calloc(std::size_t count, std::size_t size)
    {
        AudioThreadCalls::record(AudioThreadCalls::allocation, __builtin_return_address(0));
        return __libc_calloc(count, size);
    }
    void* realloc(void* old, std::size_t size)
    {
        AudioThreadCalls::record(AudioThreadCalls::allocation, __builtin_return_address(0));
        return __libc_realloc(old, size);
    }
    void* memalign(std::size_t alignment, std::size_t size)
    {
        AudioThreadCalls::record(AudioThreadCalls::allocation, __builtin_return_address(0));
        return __libc_memalign(alignment, size);
    }
    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        AudioThreadCalls::record(AudioThreadCalls::allocation, __builtin_return_address(0));
        return __libc_memalign(alignment, size);
    }
    int posix_memalign(void** result, std::size_t alignment, std::size_t size)
    {
        AudioThreadCalls::record(AudioThreadCalls::allocation, __builtin_return_address(0));
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
    void free(void* p)
    {
        __libc_free(p);
    }

    ssize_t write(int fd, const void* data, std::size_t size)
    {
        AudioThreadCalls::record(AudioThreadCalls::systemCall, __builtin_return_address(0));
        static const auto real =
            AudioThreadCalls::realFunction<ssize_t (*)(int, const void*, std::size_t)>("write");
        return real(fd, data, size);
    }
    ssize_t writev(int fd, const iovec* vectors, int count)
    {
        AudioThreadCalls::record(AudioThreadCalls::systemCall, __builtin_return_address(0));
        static const auto real =
            AudioThreadCalls::realFunction<ssize_t (*)(int, const iovec*, int)>("writev");
        return real(fd, vectors, count);
    }
    ssize_t send(int fd, const void* data, std::size_t size, int flags)
    {
        AudioThreadCalls::record(AudioThreadCalls::systemCall, __builtin_return_address(0));
        static const auto real =
            AudioThreadCalls::realFunction<ssize_t (*)(int, const void*, std::size_t, int)>("send");
        return real(fd, data, size, flags);
    }
    ssize_t sendto(int fd, const void* data, std::size_t size, int flags, const sockaddr* to,
                   socklen_t length)
    {
        AudioThreadCalls::record(AudioThreadCalls::systemCall, __builtin_return_address(0));
        static const auto real = AudioThreadCalls::realFunction<ssize_t (*)(
            int, const void*, std::size_t, int, const sockaddr*, socklen_t)>("sendto");
        return real(fd, data, size, flags, to, length);
    }
    ssize_t sendmsg(int fd, const msghdr* message, int flags)
    {
        AudioThreadCalls::record(AudioThreadCalls::systemCall, __builtin_return_address(0));
        static const auto real =
            AudioThreadCalls::realFunction<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
        return real(fd, message, flags);
    }

    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        AudioThreadCalls::record(AudioThreadCalls::lock, __builtin_return_address(0));
        static const auto real =
            AudioThreadCalls::realFunction<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
        return real(mutex);
    }
    int pthread_mutex_trylock(pthread_mutex_t* mutex)
    {
        AudioThreadCalls::record(AudioThreadCalls::lock, __builtin_return_address(0));
        static const auto real =
            AudioThreadCalls::realFunction<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
        return real(mutex);
    }
}

// The C++ allocation functions, counted at the plug-in's call; their memory comes from glibc.
void* ReplacedOperatorNew::allocate(std::size_t size, std::size_t alignment, void* caller) noexcept
{
    AudioThreadCalls::record(AudioThreadCalls::allocation, caller);
    return alignment == 0 ? __libc_malloc(size) : __libc_memalign(alignment, size);
}

void ReplacedOperatorNew::release(void* p) noexcept
{
    __libc_free(p);
}
