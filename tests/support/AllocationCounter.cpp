/*
 * Counts heap allocations by replacing the global allocation functions for the whole binary. Each
 * replaced allocator calls Note and then hands the request to the underlying allocator, while the
 * frees pass straight through uncounted. The flag and the total are shared by all instances, so
 * constructing a second one restarts the count and destroying either one stops it.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting{false};
std::atomic<size_t> allocations{0};

// Runs inside malloc, so it must not allocate itself or it would recurse.
void Note()
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

namespace vornax::test
{
AllocationCounter::AllocationCounter()
{
    // Cleared before counting starts, so no allocation counted after the switch is wiped.
    allocations = 0;
    counting = true;
}
AllocationCounter::~AllocationCounter() { counting = false; }
size_t AllocationCounter::Count() const { return allocations.load(); }
} // namespace vornax::test

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Without a sanitizer, malloc itself is replaced, so C allocations (JUCE's HeapBlock) count too.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

extern "C" void* malloc(size_t size)
{
    Note();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    Note();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size)
{
    Note();
    return __libc_realloc(p, size);
}
extern "C" void free(void* p) { __libc_free(p); }

// Bypasses the malloc above, so one operator new adds one to the total, not two.
static void* RawAllocate(size_t size) { return __libc_malloc(size); }
static void RawFree(void* p) { __libc_free(p); }
#else
static void* RawAllocate(size_t size) { return std::malloc(size); }
static void RawFree(void* p) { std::free(p); }
#endif

void* operator new(size_t size)
{
    Note();
    // malloc(0) may return null, which would look like exhaustion here, so zero bytes becomes one.
    if (void* p = RawAllocate(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    Note();
    return RawAllocate(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { RawFree(p); }
void operator delete[](void* p) noexcept { RawFree(p); }
void operator delete(void* p, size_t) noexcept { RawFree(p); }
void operator delete[](void* p, size_t) noexcept { RawFree(p); }
