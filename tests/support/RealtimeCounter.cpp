/*
 * Replaces the program's global allocation operators and, in builds without a sanitizer, malloc
 * and pthread_mutex_lock, so that tests can count what code does while it runs. Each replacement
 * asks one shared filter whether the calling thread counts at the moment, adds to a global total,
 * then passes the call on to the real function. The counter objects only reset the totals and
 * switch the filter, so one should live at a time: constructing a second zeroes the first's
 * allocations.
 */
#include "RealtimeCounter.h"
#include "AllocationCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting{false};
std::atomic<bool> countEveryThread{false};
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> locks{0};
thread_local bool countedThread = false;

// Runs inside every hooked call, so it only reads flags: allocating or locking here would re-enter
// the hooks.
bool Counted()
{
    return counting.load(std::memory_order_relaxed) &&
           (countedThread || countEveryThread.load(std::memory_order_relaxed));
}

void NoteAllocation()
{
    // Relaxed order is enough, since the total publishes no other data.
    if (Counted())
        allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

namespace vornax::test
{
RealtimeCounter::RealtimeCounter()
{
    allocations = 0;
    locks = 0;
    counting = true;
}
RealtimeCounter::~RealtimeCounter() { counting = false; }
std::size_t RealtimeCounter::Allocations() const { return allocations.load(); }
std::size_t RealtimeCounter::Locks() const { return locks.load(); }
// A flag, not a depth: with nested scopes on one thread, the end of the inner one already unmarks
// it.
RealtimeCounter::CountedScope::CountedScope() { countedThread = true; }

AllocationCounter::AllocationCounter()
{
    allocations = 0;
    // Set before counting starts, so that unmarked threads are included from the beginning.
    countEveryThread = true;
    counting = true;
}
AllocationCounter::~AllocationCounter()
{
    counting = false;
    countEveryThread = false;
}
size_t AllocationCounter::Count() const { return allocations.load(); }
RealtimeCounter::CountedScope::~CountedScope() { countedThread = false; }
} // namespace vornax::test

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
bool vornax::test::RealtimeCounter::CountsLocks() { return true; }

// Without a sanitizer, malloc and the mutex lock themselves are replaced, so C allocations
// (JUCE's HeapBlock) and every CriticalSection or std::mutex count too.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

using MutexLock = int (*)(pthread_mutex_t*);
// Looked up once before main, so the lookup itself is never counted.
static const MutexLock realMutexLock = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));

extern "C" void* malloc(size_t size)
{
    NoteAllocation();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    NoteAllocation();
    return __libc_calloc(count, size);
}
// Each call counts once, even when the block shrinks or stays in place.
extern "C" void* realloc(void* p, size_t size)
{
    NoteAllocation();
    return __libc_realloc(p, size);
}
extern "C" void free(void* p) { __libc_free(p); }
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    // Counted before the real lock is taken, so a call that has to wait counts too.
    if (Counted())
        locks.fetch_add(1, std::memory_order_relaxed);
    return realMutexLock(mutex);
}

// Goes past the malloc hook, otherwise one operator new would count twice.
static void* RawAllocate(size_t size) { return __libc_malloc(size); }
static void RawFree(void* p) { __libc_free(p); }
#else
// Here Locks() stays 0 and direct malloc calls go uncounted; only operator new is seen.
bool vornax::test::RealtimeCounter::CountsLocks() { return false; }
static void* RawAllocate(size_t size) { return std::malloc(size); }
static void RawFree(void* p) { std::free(p); }
#endif

void* operator new(size_t size)
{
    NoteAllocation();
    // malloc(0) may return null, which would be mistaken for exhausted memory, so a size of 0 asks
    // for 1 byte.
    if (void* p = RawAllocate(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Counts through the scalar form it forwards to, so an array is one allocation.
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    NoteAllocation();
    return RawAllocate(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { RawFree(p); }
void operator delete[](void* p) noexcept { RawFree(p); }
void operator delete(void* p, size_t) noexcept { RawFree(p); }
void operator delete[](void* p, size_t) noexcept { RawFree(p); }
