#pragma once

#include <array>
#include <atomic>

/**
    Where the processor hands the rhythm-section key states until the rhythm sequencer takes
    them: it keeps, per key 1..11, the last event and how many arrived, and counts the releases
    of the whole section. Called on host threads and the message thread; read from any thread.
*/
class RhythmKeyRecorder
{
public:
    static constexpr int kKeyCount = 12; // keys 1..11; 0 unused

    void SetRhythmKeyMode(int key, int event)
    {
        if (key <= 0 || key >= kKeyCount)
            return;
        lastEvent[static_cast<size_t>(key)].store(event);
        eventCount[static_cast<size_t>(key)].fetch_add(1);
    }
    void ReleaseRhythmKey() { releaseCount.fetch_add(1); }

    int GetLastEvent(int key) const { return lastEvent[static_cast<size_t>(key)].load(); }
    int GetEventCount(int key) const { return eventCount[static_cast<size_t>(key)].load(); }
    int GetReleaseCount() const { return releaseCount.load(); }

private:
    std::array<std::atomic<int>, kKeyCount> lastEvent{};
    std::array<std::atomic<int>, kKeyCount> eventCount{};
    std::atomic<int> releaseCount{0};
};
