#pragma once

#include <cstddef>

namespace vornax::test
{
/**
    Counts heap allocations and mutex locks made by the threads that have marked themselves with
    a RealtimeCounter::CountedScope, while a RealtimeCounter lives (AllocationCounter counts every
    thread). Link RealtimeCounter.cpp into the test binary. Locks are counted only in builds
    without a sanitizer, whose runtimes own pthread_mutex_lock.
*/
class RealtimeCounter
{
public:
    RealtimeCounter();
    ~RealtimeCounter();
    RealtimeCounter(const RealtimeCounter&) = delete;
    RealtimeCounter& operator=(const RealtimeCounter&) = delete;

    std::size_t Allocations() const;
    std::size_t Locks() const;
    static bool CountsLocks();

    /** Marks the calling thread as counted while it lives. */
    class CountedScope
    {
    public:
        CountedScope();
        ~CountedScope();
        CountedScope(const CountedScope&) = delete;
        CountedScope& operator=(const CountedScope&) = delete;
    };
};
} // namespace vornax::test
