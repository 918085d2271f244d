#pragma once

// Replaces the global allocation functions (all overloads), and on glibc without sanitizers the C
// allocator too, to count every heap allocation of the process, including those of shared objects
// it loads. Include it in exactly one source file of a test executable.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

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

inline void* allocate(std::size_t size)
{
    ++newCalls;
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        ++liveNews;
        return p;
    }
    throw std::bad_alloc();
}

inline void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    ++newCalls;
    const auto a = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(a, ((size == 0 ? 1 : size) + a - 1) / a * a))
    {
        ++liveNews;
        return p;
    }
    throw std::bad_alloc();
}

inline void release(void* p) noexcept
{
    if (p != nullptr)
        --liveNews;
    std::free(p);
}
} // namespace AllocationCounting

using AllocationCounting::allocate;
using AllocationCounting::allocateAligned;
using AllocationCounting::release;

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned(size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return operator new(size, alignment, tag);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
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
