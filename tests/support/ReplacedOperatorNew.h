#pragma once

// Replaces every replaceable global allocation and deallocation function of C++ (plain, array,
// nothrow, aligned, sized), so that no form of `new` or `delete` escapes a test's count. The
// replacements only pass the request on: the header that includes this one defines the two
// functions below, which decide how memory is obtained and what is counted. Like the functions it
// replaces, it belongs in exactly one source file of an executable.
#include <cstddef>
#include <new>

namespace ReplacedOperatorNew
{
// At least `size` bytes (never 0) aligned to `alignment` (0 for the default alignment), or null
// when none is left. `caller` is the code that asked: the return address of the replaced function.
void* allocate(std::size_t size, std::size_t alignment, void* caller) noexcept;
// Memory from `allocate`, or null.
void release(void* memory) noexcept;

inline void* orThrow(void* memory)
{
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

inline std::size_t atLeastOne(std::size_t size) noexcept
{
    return size == 0 ? 1 : size;
}
} // namespace ReplacedOperatorNew

// Every function takes its own return address, so that a count can tell who asked.
void* operator new(std::size_t size)
{
    using namespace ReplacedOperatorNew;
    return orThrow(allocate(atLeastOne(size), 0, __builtin_return_address(0)));
}
void* operator new[](std::size_t size)
{
    using namespace ReplacedOperatorNew;
    return orThrow(allocate(atLeastOne(size), 0, __builtin_return_address(0)));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    using namespace ReplacedOperatorNew;
    return allocate(atLeastOne(size), 0, __builtin_return_address(0));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    using namespace ReplacedOperatorNew;
    return allocate(atLeastOne(size), 0, __builtin_return_address(0));
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    using namespace ReplacedOperatorNew;
    return orThrow(
        allocate(atLeastOne(size), static_cast<std::size_t>(alignment), __builtin_return_address(0)));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    using namespace ReplacedOperatorNew;
    return orThrow(
        allocate(atLeastOne(size), static_cast<std::size_t>(alignment), __builtin_return_address(0)));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    using namespace ReplacedOperatorNew;
    return allocate(atLeastOne(size), static_cast<std::size_t>(alignment), __builtin_return_address(0));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    using namespace ReplacedOperatorNew;
    return allocate(atLeastOne(size), static_cast<std::size_t>(alignment), __builtin_return_address(0));
}

void operator delete(void* p) noexcept
{
    ReplacedOperatorNew::release(p);
}
void operator delete[](void* p) noexcept
{
    ReplacedOperatorNew::release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    ReplacedOperatorNew::release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    ReplacedOperatorNew::release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    ReplacedOperatorNew::release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    ReplacedOperatorNew::release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    ReplacedOperatorNew::release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    ReplacedOperatorNew::release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    ReplacedOperatorNew::release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    ReplacedOperatorNew::release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    ReplacedOperatorNew::release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    ReplacedOperatorNew::release(p);
}
