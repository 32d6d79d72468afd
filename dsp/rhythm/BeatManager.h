#pragma once

#include "NudgeVariation.h"

#include <array>
#include <atomic>

/** Index of a beat-division flag of the clock. Flags 2..16 are raised on a tick whose number is
    a multiple of the division's length in ticks; 17 and 18 on every tick. */
enum VornBeatIndex_t
{
    BEAT_INDEX_UNUSED_0 = 0,
    BEAT_INDEX_UNUSED_1,
    BEAT_INDEX_8_BEATS,
    BEAT_INDEX_6_BEATS,
    BEAT_INDEX_4_BEATS,
    BEAT_INDEX_2_BEATS,
    BEAT_INDEX_3_2_BEATS,
    BEAT_INDEX_1_BEAT,
    BEAT_INDEX_3_4_BEAT,
    BEAT_INDEX_21_TICKS,
    BEAT_INDEX_1_2_BEAT,
    BEAT_INDEX_11_TICKS,
    BEAT_INDEX_1_4_BEAT,
    BEAT_INDEX_5_TICKS,
    BEAT_INDEX_1_8_BEAT,
    BEAT_INDEX_3_TICKS,
    BEAT_INDEX_1_16_BEAT,
    BEAT_INDEX_TICK,
    BEAT_INDEX_TICK_LATCH,
    BEAT_INDEX_COUNT
};

/**
    The musical clock of the effect engine. Once per 32-sample frame at 48 kHz it advances a
    beat position by the working tempo, counts ticks of 1/32 beat over a span of 24 beats and
    raises one-frame flags on beat divisions. While the host plays, its position re-bases the
    clock; the nudge shifts the sequencer's view of the clock by less than one beat.

    The frame advance, the re-base and the flag reads run on the audio thread. The nudge is set
    on other threads; its count and its value in beats are atomics.
*/
class BeatManager
{
public:
    static constexpr int kTicksPerBeat = 32;
    static constexpr int kSpanBeats = 24;
    static constexpr int kSpanTicks = kTicksPerBeat * kSpanBeats;
    static constexpr int kNudgeStep = 25;
    static constexpr int kNudgeLimit = 9999;
    static constexpr double kNudgeCountsPerBeat = 10000.0;

    BeatManager() = default;

    /** Advances by one frame at bpm beats per minute. A tempo that is not a finite number holds
        the position for the frame. */
    void UpdateBeatCounterAndFlag(double bpm);
    /** Re-bases from the host position ppq (quarter notes since the song start); follow is set
        while the clock follows the host (Auto on). Once per host block while the host plays. */
    void SetBaseBeatPlayPosition(double ppq, bool follow);
    /** The flag of index in this frame (0 or 1); 0 for an index outside 0..18. */
    unsigned short GetDirectBeatFlag(int index) const;
    /** Changes the nudge count; a step beyond +-9999 returns it to 0. Always true. */
    bool SetNudgeValue(NudgeVariation_t variation, int amount);
    int GetNudgeCount() const { return nudge.count.load(std::memory_order_relaxed); }
    double GetNudgeBeats() const { return nudge.beats.load(std::memory_order_relaxed); }

    /** The current tick, 0..767; -1 until the first tick. */
    int GetTick() const { return tick; }
    double GetPosition() const { return position; }
    double GetBasePosition() const { return basePosition; }
    int GetMismatchCount() const { return mismatchCount; }

private:
    void RaiseTickFlags();
    /** The host position reduced into 0 <= x < 24, also for a negative (pre-roll) position. */
    static double WrapToSpan(double ppq);

    /** The nudge, set on other threads: alone on its cache line, so no wider read that the
        compiler makes of the audio thread's neighbouring fields touches it. */
    struct alignas(64) Nudge
    {
        /** In beats, count / 10000. */
        std::atomic<double> beats{0.0};
        /** In 1/10000 beat, -9999..9999. */
        std::atomic<int> count{0};
    };
    Nudge nudge;

    int tick = -1;
    double basePosition = 0.0;
    double position = 0.0;
    double previousPosition = 0.0;
    double frameCount = 0.0;
    std::array<unsigned char, BEAT_INDEX_COUNT> beatFlags{};
    int mismatchCount = 0;
};
