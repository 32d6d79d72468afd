#pragma once

#include "core/CommandBlock.h"

#include <cstdint>

// What the rhythm audio effects (roll, trans and the rhythm delay) share with the Rhythm FX
// frame: the effect types, the bus they play on, their 5-frame gain ramp and their state.

namespace vornax
{
/** Values of CMD_RHYTHM_AUDIO_FX and of rhythmFxType. */
constexpr std::int16_t AUDIO_RHYTHM_FX_NONE = 0;
constexpr std::int16_t AUDIO_RHYTHM_FX_ROLL = 1;
constexpr std::int16_t AUDIO_RHYTHM_FX_TRANS = 2;
constexpr std::int16_t AUDIO_RHYTHM_FX_ADD = 3;
constexpr std::int16_t AUDIO_RHYTHM_FX_REV_DELAY = 4;
constexpr std::int16_t AUDIO_RHYTHM_FX_OFFSET = 5;

/** The rhythm bus that carries the rhythm audio effect. */
constexpr int kRhythmEffectBus = 0;

constexpr int kRhythmDelayTapCount = 6;
/** The rhythm delay's working words: the event, the six tap delays (ms), the six tap levels
    (percent) and the reverse start (1/2 ms). */
constexpr int kRhythmDelayEventWord = CMD_RHYTHM_DELAY;
constexpr int kRhythmDelayTapWord = CMD_RHYTHM_DELAY + 1;
constexpr int kRhythmDelayLevelWord = CMD_RHYTHM_DELAY + 7;
constexpr int kRhythmDelayReverseStartWord = CMD_RHYTHM_DELAY + 13;
/** Event word value: fade out, take a new reverse start, fade in. */
constexpr std::int16_t kRhythmDelayEvent = 2;
/** Pairs per engine frame. */
constexpr int kRhythmFxFramePairs = 32;

/** A gain that glides to its target by a per-sample step and lands on it when its frame
    countdown ends. */
struct FrameRamp
{
    float gain;
    float target;
    float step;
    std::int16_t countdown;
};

inline void RampHold(FrameRamp& r, float value) { r = FrameRamp{value, value, 0.0f, 0}; }

/** Starts a glide to target: stepScale is the per-sample step of a full 0-to-1 glide. */
inline void RampTo(FrameRamp& r, float target, float stepScale, std::int16_t frames)
{
    r.target = target;
    r.step = (target - r.gain) * stepScale;
    r.countdown = frames;
}

/** One sample of the glide: the gain for this sample. */
inline float RampTick(FrameRamp& r)
{
    r.gain += r.step;
    return r.gain;
}

/** End of a frame: counts down and lands on the target when the countdown ends. */
inline void RampFrameEnd(FrameRamp& r)
{
    if (r.countdown != 0 && --r.countdown == 0)
    {
        r.gain = r.target;
        r.step = 0.0f;
    }
}

/** Per sample, bus := wet x bus + dry x input as both gains glide; then their frame end. */
inline void MixWetDry(FrameRamp& wet, FrameRamp& dry, const float* inL, const float* inR, float* busL, float* busR,
                      int count)
{
    for (int i = 0; i < count; ++i)
    {
        const float w = RampTick(wet);
        const float d = RampTick(dry);
        busL[i] = w * busL[i] + d * inL[i];
        busR[i] = w * busR[i] + d * inR[i];
    }
    RampFrameEnd(wet);
    RampFrameEnd(dry);
}

/** Values of rollAction and of the roll's pending command. */
enum RollAction_t : std::int16_t
{
    ROLL_ACTION_NONE = 0,
    ROLL_ACTION_STOP = 1,
    ROLL_ACTION_START = 3,
    ROLL_ACTION_REPOSITION = 4,
};

/** The roll: a recording of the rhythm signal from its start, replayed from its start. */
struct RollState
{
    /** Pair positions: the next pair to record from rhythmHistory, the next pair written to and
        played from rhythmRollMemory. */
    std::int32_t recordReadPos;
    std::int32_t writePos;
    std::int32_t playPos;
    std::int16_t rollRecordFull;
    std::int16_t rollStarting;
    std::int16_t rollAction;
    std::int16_t pendingCommand;
    /** 1 after a reset: the first call starts a recording. */
    std::int16_t firstCall;
    float rollGain;
    float rollGainTarget;
    float rollGainStep;
    FrameRamp wet;
    FrameRamp dry;
    std::int16_t mixLast;
    float work[kRhythmFxFramePairs];
};

/** The trans gate; its mix gains are the shared rhythmFxWet and rhythmFxDry. */
struct TransState
{
    FrameRamp transGateGain;
    std::int16_t gateLast; // percent
    std::int16_t mixLast;
};

/** The beat quantiser that writes the rhythm delay's working words. */
struct RhythmDelayQuantizer
{
    /** Sixteenth ticks and samples since the last half-beat tick; late: past its fourth sixteenth. */
    std::uint16_t sixteenthCount;
    std::uint32_t halfBeatPos;
    std::int16_t lateFlag;
    /** Samples, and quarter-beat steps 0-15, in the offset pattern. */
    std::uint32_t positionCount;
    std::uint16_t stepCount;
    std::int16_t startedFlag;
    /** Reverse length in ms and the reverse event counter. */
    std::uint32_t reverseLength;
    std::int16_t reversePhase;
};

struct RhythmDelayTap
{
    std::int16_t delayMs;
    std::int16_t level;
    FrameRamp gain;
    float outL[kRhythmFxFramePairs];
    float outR[kRhythmFxFramePairs];
};

/** The six-tap rhythm delay (Add, reverse delay, offset). */
struct RhythmDelayState
{
    RhythmDelayTap taps[kRhythmDelayTapCount];
    float rhythmDelayFade;
    float fadeStep;
    /** How far the reverse read has moved back, in floats (two per pair). */
    std::uint32_t reverseOffset;
    std::int16_t eventState;
    std::int16_t eventRequest;
    std::int16_t reverseStart; // 1/2 ms
    std::int16_t lastRotation;
    float highPassState[4];
    /** 32 pairs read from the ring. */
    float work[2 * kRhythmFxFramePairs];
};
} // namespace vornax
