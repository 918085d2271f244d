#pragma once

// Replaces the global allocation functions (all overloads), and on glibc without sanitizers the C
// allocator too, to count every heap allocation of the process, including those of shared objects
// it loads. Include it in exactly one source file of a test executable.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "ReplacedOperatorNew.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_TEST_SANITIZED 1
#endif
// The sanitizers bring their own C allocator, which must not be replaced.
#if defined(__GLIBC__) && !defined(OSTREL_TEST_SANITIZED)
#define OSTREL_TEST_COUNT_MALLOC 1
#endif

namespace AllocationCounting
{
inline std::atomic<long> newCalls{0};
inline std::atomic<long> mallocCalls{0};

inline std::atomic<long> liveNews{0};
} // namespace AllocationCounting

// Memory for `new` comes from the C allocator, so that it is counted there too.
void* ReplacedOperatorNew::allocate(std::size_t size, std::size_t alignment, void*) noexcept
{
    ++AllocationCounting::newCalls;
    void* p = alignment == 0 ? std::malloc(size)
                             : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (p != nullptr)
        ++AllocationCounting::liveNews;
    return p;
}

void ReplacedOperatorNew::release(void* p) noexcept
{
    if (p != nullptr)
        --AllocationCounting::liveNews;
    std::free(p);
}

#if defined(OSTREL_TEST_COUNT_MALLOC)
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);

    void* malloc(std::size_t size)
    {
        ++AllocationCounting::mallocCalls;
        return __libc_malloc(size);
    }
    void* calloc(std::size_t count, std::size_t size)
    {
        ++AllocationCounting::mallocCalls;
        return __libc_calloc(count, size);
    }
    void* realloc(void* old, std::size_t size)
    {
        ++AllocationCounting::mallocCalls;
        return __libc_realloc(old, size);
    }
    void* memalign(std::size_t alignment, std::size_t size)
    {
        ++AllocationCounting::mallocCalls;
        return __libc_memalign(alignment, size);
    }
    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        return memalign(alignment, size);
    }
    int posix_memalign(void** result, std::size_t alignment, std::size_t size)
    {
        void* p = memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
    void free(void* p)
    {
        __libc_free(p);
    }
}
#endif
