#pragma once

#include <atomic>

/** How a nudge request changes the nudge count. */
enum NudgeVariation_t
{
    NUDGE_ADD = 0,  ///< add amount steps of 25/10000 beat
    NUDGE_RESET = 1 ///< (any non-zero value) back to no nudge
};

/**
    The musical clock of the engine. This far it holds the nudge: an offset of the sequencer's
    view of the beat, in 1/10000 beat, set on the message thread and read by the per-frame
    driver on the audio thread.
*/
class BeatManager
{
public:
    static constexpr int kNudgeStep = 25;
    static constexpr int kNudgeLimit = 9999;
    static constexpr double kNudgeUnitsPerBeat = 10000.0;

    /** Adds amount steps, or resets; a count that would pass the limit becomes 0. */
    bool SetNudgeValue(NudgeVariation_t variation, int amount);
    int GetNudgeCount() const { return nudgeCount.load(std::memory_order_relaxed); }
    double GetNudgeBeats() const { return nudgeBeats.load(std::memory_order_relaxed); }

private:
    std::atomic<int> nudgeCount{0};
    std::atomic<double> nudgeBeats{0.0};
};
