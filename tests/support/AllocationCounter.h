#pragma once

#include <cstddef>

namespace vornax::test
{
/** Counts heap allocations (operator new, and malloc where the build allows replacing it) on
    every thread while an instance lives. Link RealtimeCounter.cpp into the test binary. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    size_t Count() const;
};
} // namespace vornax::test
