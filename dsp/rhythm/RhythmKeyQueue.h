#pragma once

#include <atomic>
#include <cstdint>

/**
    Up to four 4-bit key events of one rhythm key, oldest first. Events come from the threads
    that change host parameters (any number of them) and are taken by the audio thread, one per
    frame. Nibbles and count share one atomic word, changed only by compare-and-swap, so a taker
    never sees a count over an empty nibble.

    A fifth event while four wait restarts the queue with the new event alone.
*/
class RhythmKeyQueue
{
public:
    static constexpr int kCapacity = 4;
    static constexpr unsigned kEventMask = 0xF;

    /** Queues the low four bits of event; returns how many queued events it discarded. */
    int Push(unsigned event)
    {
        const std::uint32_t e = event & kEventMask;
        std::uint32_t word = state.load(std::memory_order_relaxed);
        std::uint32_t next = 0;
        do
        {
            const std::uint32_t count = CountOf(word);
            if (count >= 1 && count < kCapacity)
                next = Pack((NibblesOf(word) | (e << (kBitsPerEvent * count))), count + 1);
            else
                next = Pack(e, 1);
        } while (!state.compare_exchange_weak(word, next, std::memory_order_relaxed));
        const int count = static_cast<int>(CountOf(word));
        return count == kCapacity ? count : 0;
    }

    /** Takes the oldest event; false when none waits. */
    bool Pop(unsigned& event)
    {
        std::uint32_t word = state.load(std::memory_order_relaxed);
        std::uint32_t next = 0;
        do
        {
            const std::uint32_t count = CountOf(word);
            if (count == 0)
                return false;
            next = Pack(NibblesOf(word) >> kBitsPerEvent, count - 1);
        } while (!state.compare_exchange_weak(word, next, std::memory_order_relaxed));
        event = NibblesOf(word) & kEventMask;
        return true;
    }

    int Count() const { return static_cast<int>(CountOf(state.load(std::memory_order_relaxed))); }
    /** The newest queued event, or -1 when none waits. */
    int Newest() const
    {
        const std::uint32_t word = state.load(std::memory_order_relaxed);
        const std::uint32_t count = CountOf(word);
        if (count == 0)
            return -1;
        return static_cast<int>((NibblesOf(word) >> (kBitsPerEvent * (count - 1))) & kEventMask);
    }
    void Clear() { state.store(0, std::memory_order_relaxed); }

private:
    static constexpr unsigned kBitsPerEvent = 4;
    static constexpr unsigned kCountShift = 16;
    static constexpr std::uint32_t kNibbleMask = 0xFFFF;

    static std::uint32_t CountOf(std::uint32_t word) { return word >> kCountShift; }
    static std::uint32_t NibblesOf(std::uint32_t word) { return word & kNibbleMask; }
    static std::uint32_t Pack(std::uint32_t nibbles, std::uint32_t count)
    {
        return (nibbles & kNibbleMask) | (count << kCountShift);
    }

    std::atomic<std::uint32_t> state{0};
};
