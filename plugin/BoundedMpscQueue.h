#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

/**
    A fixed-capacity queue of plain records that any number of threads fill and one thread
    drains, without locks or allocation (a bounded ring with one sequence number per cell).
    Records pushed by one thread come out in the order that thread pushed them. A push into a
    full queue fails and leaves the queue unchanged.
*/
template <typename T, std::size_t Capacity> class BoundedMpscQueue
{
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");
    static_assert(std::is_trivially_copyable_v<T>, "records must be plain data");

public:
    BoundedMpscQueue()
    {
        for (std::size_t i = 0; i < Capacity; ++i)
            cells[i].sequence.store(i, std::memory_order_relaxed);
    }

    /** Any thread. False when the queue is full. */
    bool TryPush(const T& record)
    {
        std::size_t pos = enqueuePos.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = cells[pos & kMask];
            const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
            if (diff == 0)
            {
                if (enqueuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                {
                    cell.data = record;
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
                return false;
            else
                pos = enqueuePos.load(std::memory_order_relaxed);
        }
    }

    /** The draining thread only. False when nothing is ready. */
    bool TryPop(T& record)
    {
        const std::size_t pos = dequeuePos.load(std::memory_order_relaxed);
        Cell& cell = cells[pos & kMask];
        const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
        if (static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1) < 0)
            return false;
        record = cell.data;
        cell.sequence.store(pos + Capacity, std::memory_order_release);
        dequeuePos.store(pos + 1, std::memory_order_relaxed);
        return true;
    }

    static constexpr std::size_t GetCapacity() { return Capacity; }

private:
    static constexpr std::size_t kMask = Capacity - 1;

    struct Cell
    {
        std::atomic<std::size_t> sequence{0};
        T data{};
    };

    std::array<Cell, Capacity> cells;
    alignas(64) std::atomic<std::size_t> enqueuePos{0};
    alignas(64) std::atomic<std::size_t> dequeuePos{0};
};
