#pragma once

#include "core/BlockCopy.h"

#include <cstdint>

/**
    Mechanisms that the Scene FX and the Add FX echo share: a ramp counted in frames, a ring of
    interleaved stereo pairs over an area of the delay memory, the fade that switches a delay
    while it is silent, the start crossfade and knob-push laws of a pitch-shifted feedback path,
    and linear fractional-delay reads. All are trivial so that they live inside the engine object.
*/
namespace vornax
{
constexpr int kSceneFrame = 32;
constexpr int kSceneRampFrames = 5;
/** The per-sample step of a 5-frame ramp from 0 to 1. */
constexpr float kSceneRampStep = 1.0f / static_cast<float>(kSceneRampFrames * kSceneFrame);

/** A value moving linearly to its target over a number of frames, then snapping to it. */
struct CountedRamp
{
    float current;
    float target;
    float step;
    /** Frames left; 0 when no ramp runs. */
    std::int16_t count;

    /** Starts a ramp from the current value to goal over frames frames. */
    void Start(float goal, int frames = kSceneRampFrames)
    {
        target = goal;
        step = (goal - current) / static_cast<float>(frames * kSceneFrame);
        count = static_cast<std::int16_t>(frames);
    }
    /** Puts the value at goal at once, with no ramp running. */
    void Set(float goal)
    {
        current = target = goal;
        step = 0.0f;
        count = 0;
    }
    bool Idle() const { return count == 0; }
    /** One sample: the value after the step. */
    float Tick()
    {
        current += step;
        return current;
    }
    /** End of a frame: the last frame of a ramp snaps to the target. */
    void EndFrame()
    {
        if (count > 0 && --count == 0)
        {
            current = target;
            step = 0.0f;
        }
    }
};

/** A ring of interleaved stereo pairs over an area of the delay memory. Each frame the owner
    writes its pairs at the write position (which then advances, wrapping at the end) and reads
    behind it by a delay; transfers that pass the end are split into two block copies. */
struct SceneRing
{
    float* start;
    float* end;
    float* write;

    /** Lays the ring over pairs pairs from area, the write position at its start. */
    void Place(float* area, std::int32_t pairs);
    std::int32_t Pairs() const { return static_cast<std::int32_t>((end - start) / 2); }
    /** The pair delayPairs behind the write position, the delay limited to the ring's length. */
    float* Behind(std::int32_t delayPairs) const;
    /** pos advanced by pairs pairs, wrapped. */
    float* Advanced(float* pos, std::int32_t pairs) const;
    /** Copies pairs pairs from pos into dst (interleaved). */
    void Read(BlockCopyParams& p, const float* pos, float* dst, int pairs) const;
    /** Copies pairs pairs from pos into two side buffers. */
    void ReadSides(BlockCopyParams& p, const float* pos, float* left, float* right, int pairs) const;
    /** Writes pairs interleaved pairs at the write position and advances it. */
    void Write(BlockCopyParams& p, const float* src, int pairs);
    /** Writes two side buffers as pairs at the write position and advances it. */
    void WriteSides(BlockCopyParams& p, const float* left, const float* right, int pairs);
};

/** The fade that changes a delay only while the read is silent, and the mute that keeps the
    read silent until the ring holds a full delay of new signal. */
struct DelayFade
{
    float fade;
    float step;
    /** Samples written since the start, counted while the read is muted. */
    std::int32_t muteCount;
    std::int16_t delayTarget;
    std::int16_t delayInUse;

    /** Start of a frame: fades out while the delay in use is not the target, else in; muted (fade
        held at 0) while fewer than muteSamples samples have been counted. With latchOpen the
        count jumps to its limit once reached, so a later, longer mute threshold is not waited
        for again. */
    void Prepare(std::int16_t target, std::int32_t muteSamples, bool latchOpen);
    /** Applies the fade to count interleaved pairs; once silent the delay switches to the target. */
    void Apply(float* pairs, int count);
};

/** The start of a pitch-shifted path: for the first frames the channel is held at unity and its
    output replaced by the plain signal, then crossfaded to it over 5 frames. */
struct PitchStartXfade
{
    std::int16_t countdown;
    float shifted;
    float plain;

    /** Frames of the countdown above which the pitch word stays 0. */
    static constexpr std::int16_t kWordHeldAbove = 8;

    void Start(std::int16_t frames)
    {
        countdown = frames;
        shifted = 0.0f;
        plain = 1.0f;
    }
    bool WordHeld() const { return countdown > kWordHeldAbove; }
    /** shifted := shifted x s + plain x p per sample, with (s, p) from the countdown; returns the
        pair reached at the end of the frame. Stores nothing, so several channels can share it. */
    PitchStartXfade Blend(const float* plainL, const float* plainR, float* shiftedL, float* shiftedR) const;
    /** Keeps the pair reached and counts one frame down. */
    void EndFrame(const PitchStartXfade& reached);
};

/** The knob-push laws of a pitch-shifted feedback: the pitch word, the amount of shifted signal
    and the feedback gain. */
std::int16_t PitchPushWord(std::int16_t push);
float PitchPushShiftMix(std::int16_t push);
float PitchPushFeedback(std::int16_t push);

/** State of a pitch-shifted feedback path on one or more channels. */
struct PitchFeedback
{
    CountedRamp shiftMix;
    CountedRamp feedback;
    std::int16_t lastPush;
    PitchStartXfade start;

    /** Frames from a start until the path is fully shifted, and the read offset of the channels'
        heads after their ring start (640 pairs behind the writer in a 4,096-pair ring). */
    static constexpr std::int16_t kStartFrames = 48;
    static constexpr std::int32_t kReadOffsetPairs = 3456;

    /** No shifted signal, feedback 0.7, the start countdown running. */
    void Reset();
    /** Starts 5-frame ramps of the shifted amount and the feedback when the push has changed. */
    void FollowPush(std::int16_t push);
    /** The pitch word of the channels in this frame. */
    std::int16_t Word(std::int16_t push) const { return start.WordHeld() ? std::int16_t{0} : PitchPushWord(push); }
};

/** The amount m moving by its step per sample: echo := echo x (1 - m) + m x shifted. The ramp is
    taken by value, so several channels can run the same sequence; returns it advanced. */
CountedRamp MixShifted(CountedRamp m, float* echoL, float* echoR, const float* shiftedL, const float* shiftedR);

/** True when all n samples are zero (of either sign). */
inline bool AllZero(const float* x, int n)
{
    bool zero = true;
    for (int i = 0; i < n; ++i)
        zero &= x[i] == 0.0f;
    return zero;
}

/** Linear read between two neighbouring samples: newer x (1 - f) + older x f. */
inline float LerpOlder(float newer, float older, float f) { return newer * (1.0f - f) + older * f; }

struct StereoSample
{
    float left;
    float right;
};

/** An interleaved ring of pairs pairs: the signal delay samples before pair newest, read linearly
    between the pairs int(delay) and int(delay) + 1 behind it (delay 0 reads newest itself). The
    delay is limited to the ring. */
StereoSample ReadFractionalDelay(const float* ring, std::int32_t pairs, std::int32_t newest, float delay);

/** A mono ring of length floats (a power of two): count samples from index from (wrapped) into
    dst, split into two block copies at the ring's end; and count samples from src written at
    index at, which the caller keeps from passing the end. */
void ReadMonoRing(const float* ring, std::int32_t length, std::int32_t from, float* dst, int count);
void WriteMonoRing(float* ring, std::int32_t at, const float* src, int count);
} // namespace vornax
