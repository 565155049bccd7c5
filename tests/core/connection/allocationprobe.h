#ifndef ALLOCATIONPROBE_H
#define ALLOCATIONPROBE_H

// Replaces the global operator new of the test program so that a suite can
// see the largest single request made while it fed a reader bad input.
// Include it in exactly one source file of a test program.

#include <atomic>
#include <cstdlib>
#include <new>

namespace AllocationProbe
{
inline std::atomic<std::size_t> &largestRequest()
{
    static std::atomic<std::size_t> largest{0};
    return largest;
}

inline void reset()
{
    largestRequest().store(0);
}

inline std::size_t largest()
{
    return largestRequest().load();
}

inline void *allocate(std::size_t size)
{
    std::size_t seen = largestRequest().load(std::memory_order_relaxed);
    while (size > seen && !largestRequest().compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    if (void *p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
}

void *operator new(std::size_t size)
{
    return AllocationProbe::allocate(size);
}

void *operator new[](std::size_t size)
{
    return AllocationProbe::allocate(size);
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete[](void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}

#endif
