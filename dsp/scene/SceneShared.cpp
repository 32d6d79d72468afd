/*
 * Moves stereo and mono blocks between frame buffers and rings in the delay memory, and works out
 * the gains that hide delay changes and the start of a pitch-shifted path. A stereo ring's owner
 * places it once, then writes at its write position and reads behind it. The fades run in two
 * steps per frame: DelayFade::Prepare sets the direction that Apply carries out, and
 * PitchStartXfade::Blend returns a state that EndFrame stores. Knob-push laws supply the targets
 * that PitchFeedback ramps towards.
 */
#include "SceneShared.h"

#include "core/PairRing.h"

#include <algorithm>
#include <limits>

namespace vornax
{
namespace
{
constexpr int kFloatsPerPair = 2;
constexpr float kSilentFade = 0.5f * kSceneRampStep;

/** Copies pairs pairs of a ring from pos with the given per-side transfer, split at the end. */
template <typename Pointer, typename Transfer>
void SplitAtEnd(const SceneRing& ring, Pointer pos, int pairs, Transfer transfer)
{
    // Whatever does not fit before the end continues at the ring's start. There is one split at
    // most, so pairs must not exceed the ring's length.
    const int first = std::min(pairs, static_cast<int>((ring.end - pos) / kFloatsPerPair));
    transfer(pos, 0, first);
    if (first < pairs)
        transfer(ring.start, first, pairs - first);
}

// Knob-push laws.
constexpr float kPushWordScale = 0.196f;
constexpr float kPitchWordFull = 32767.0f;
constexpr float kPushFullScale = 1.0f / 255.0f;
constexpr std::int16_t kPushShiftRange = 16;
constexpr float kPushShiftSlope = 0.0625f;
constexpr float kFeedbackBase = 0.7f;
constexpr float kFeedbackRise = 0.1f;
// About 1/239, one step of the travel from push 16 to 255, so the curve in PitchPushFeedback ends
// exactly at full push.
constexpr float kFeedbackCurve = 0.0041841003f;
} // namespace

void SceneRing::Place(float* area, std::int32_t pairs)
{
    start = write = area;
    end = area + kFloatsPerPair * pairs;
}

float* SceneRing::Behind(std::int32_t delayPairs) const
{
    // A delay of the full length wraps back to the write position, where the oldest pair lies
    // until it is overwritten. The clamp keeps the single wrap below sufficient.
    const std::int32_t delay = std::clamp(delayPairs, std::int32_t{0}, Pairs());
    float* pos = write - kFloatsPerPair * delay;
    return pos < start ? pos + (end - start) : pos;
}

float* SceneRing::Advanced(float* pos, std::int32_t pairs) const
{
    // Wraps once, so pairs may be at most one ring length. A position that lands on the end
    // becomes the start, which keeps the write position inside the ring.
    pos += kFloatsPerPair * pairs;
    return pos >= end ? pos - (end - start) : pos;
}

void SceneRing::Read(BlockCopyParams& p, const float* pos, float* dst, int pairs) const
{
    ReadRingPairs(p, start, Pairs(), static_cast<std::int32_t>((pos - start) / kFloatsPerPair), dst, pairs);
}

void SceneRing::ReadSides(BlockCopyParams& p, const float* pos, float* left, float* right, int pairs) const
{
    SplitAtEnd(*this, pos, pairs,
               [&](const float* from, int offset, int n)
               {
                   const auto count = static_cast<std::uint32_t>(n);
                   SetBlockCopy(p, from, left + offset, count, kStridePair, kStrideFloat);
                   BlockCopy(p);
                   SetBlockCopy(p, from + 1, right + offset, count, kStridePair, kStrideFloat);
                   BlockCopy(p);
               });
}

void SceneRing::Write(BlockCopyParams& p, const float* src, int pairs)
{
    SplitAtEnd(*this, write, pairs,
               [&](float* to, int offset, int n)
               {
                   // Interleaved pairs are copied as one plain run, so the count is in floats,
                   // twice the pairs; the per-side copies count pairs.
                   SetBlockCopy(p, src + kFloatsPerPair * offset, to, static_cast<std::uint32_t>(kFloatsPerPair * n));
                   BlockCopy(p);
               });
    write = Advanced(write, pairs);
}

void SceneRing::WriteSides(BlockCopyParams& p, const float* left, const float* right, int pairs)
{
    SplitAtEnd(*this, write, pairs,
               [&](float* to, int offset, int n)
               {
                   const auto count = static_cast<std::uint32_t>(n);
                   SetBlockCopy(p, left + offset, to, count, kStrideFloat, kStridePair);
                   BlockCopy(p);
                   SetBlockCopy(p, right + offset, to + 1, count, kStrideFloat, kStridePair);
                   BlockCopy(p);
               });
    write = Advanced(write, pairs);
}

void DelayFade::Prepare(std::int16_t target, std::int32_t muteSamples, bool latchOpen)
{
    delayTarget = target;
    // A target that returns to the delay in use during a fade-out turns the fade upwards again
    // from where it stands, without a switch.
    step = delayInUse != target ? -kSceneRampStep : kSceneRampStep;
    // The count grows by whole frames: with muteSamples 100, four frames are muted (counts 0, 32,
    // 64, 96) and the fifth, at 128, starts to fade in. As the fade is 0 meanwhile, Apply adopts a
    // new target at once.
    if (muteCount < muteSamples)
    {
        fade = 0.0f;
        step = 0.0f;
        muteCount += kSceneFrame;
    }
    else if (latchOpen)
        muteCount = std::numeric_limits<std::int32_t>::max();
}

void DelayFade::Apply(float* pairs, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // From 1, a fade-out takes 160 samples, five frames. The step stays negative for the rest
        // of the frame in which silence is reached, so the fade holds at 0 until the next Prepare
        // turns it upwards.
        fade = std::min(1.0f, fade + step);
        // Silent (below half a step, so that rounding cannot cut the last step of a fade-out
        // short): the delay may change now.
        if (fade < kSilentFade)
        {
            fade = 0.0f;
            delayInUse = delayTarget;
        }
        pairs[kFloatsPerPair * i] *= fade;
        pairs[kFloatsPerPair * i + 1] *= fade;
    }
}

PitchStartXfade PitchStartXfade::Blend(const float* plainL, const float* plainR, float* shiftedL, float* shiftedR) const
{
    PitchStartXfade r = *this;
    float step = kSceneRampStep;
    // Countdowns 5 to 1 each move the gains by 32/160 = 0.2. Outside them the gains are pinned,
    // which also removes rounding left by the ramp. A start shorter than 5 frames would jump: from
    // 3, the shifted gain reaches 0.6 and then 1.
    if (countdown > kSceneRampFrames)
    {
        r.shifted = 0.0f;
        r.plain = 1.0f;
        step = 0.0f;
    }
    else if (countdown == 0)
    {
        r.shifted = 1.0f;
        r.plain = 0.0f;
        step = 0.0f;
    }
    for (int i = 0; i < kSceneFrame; ++i)
    {
        r.shifted += step;
        r.plain -= step;
        shiftedL[i] = shiftedL[i] * r.shifted + plainL[i] * r.plain;
        shiftedR[i] = shiftedR[i] * r.shifted + plainR[i] * r.plain;
    }
    return r;
}

// Call once per frame, after the last channel's Blend; an earlier call would give the remaining
// channels different gains.
void PitchStartXfade::EndFrame(const PitchStartXfade& reached)
{
    shifted = reached.shifted;
    plain = reached.plain;
    if (countdown > 0)
        --countdown;
}

std::int16_t PitchPushWord(std::int16_t push)
{
    // The truncation makes the word move in steps: pushes 0 to 5 give 0, push 6 gives 1 step and
    // word 128, push 255 gives 49 steps and word 6296.
    const auto steps = static_cast<std::uint16_t>(static_cast<int>(static_cast<float>(push) * kPushWordScale));
    return static_cast<std::int16_t>(static_cast<float>(steps) * kPitchWordFull * kPushFullScale);
}

float PitchPushShiftMix(std::int16_t push)
{
    return push < kPushShiftRange ? static_cast<float>(push) * kPushShiftSlope : 1.0f;
}

float PitchPushFeedback(std::int16_t push)
{
    if (push <= kPushShiftRange)
        return kFeedbackBase;
    // The fourth power puts most of the rise early: push 16 gives 0.7, push 136 already about
    // 0.794, and push 255 gives 0.8.
    const float rest = 1.0f - static_cast<float>(push - kPushShiftRange) * kFeedbackCurve;
    return kFeedbackBase + kFeedbackRise * (1.0f - rest * rest * rest * rest);
}

void PitchFeedback::Reset()
{
    shiftMix.Set(0.0f);
    feedback.Set(kFeedbackBase);
    // Push 0 stands for the mix and gain just set, so a knob already pushed at the start counts as
    // a change and ramps in on the first FollowPush.
    lastPush = 0;
    start.Start(kStartFrames);
}

void PitchFeedback::FollowPush(std::int16_t push)
{
    // Restarting on an unchanged push would stretch the ramp anew each frame. A change during a
    // ramp starts from the current values, so nothing jumps.
    if (push == lastPush)
        return;
    shiftMix.Start(PitchPushShiftMix(push));
    feedback.Start(PitchPushFeedback(push));
    lastPush = push;
}

CountedRamp MixShifted(CountedRamp m, float* echoL, float* echoR, const float* shiftedL, const float* shiftedR)
{
    for (int i = 0; i < kSceneFrame; ++i)
    {
        const float amount = m.Tick();
        echoL[i] = echoL[i] * (1.0f - amount) + amount * shiftedL[i];
        echoR[i] = echoR[i] * (1.0f - amount) + amount * shiftedR[i];
    }
    // The frame is not counted here: the caller keeps this copy and calls its EndFrame once, or
    // the amount would step past its target.
    return m;
}

StereoSample ReadFractionalDelay(const float* ring, std::int32_t pairs, std::int32_t newest, float delay)
{
    // A delay that is not a number reads the newest pair rather than an undefined index.
    const float longest = static_cast<float>(pairs - 2);
    // The limit of pairs - 2 keeps the older neighbour at most pairs - 1 back, so it cannot wrap
    // round to the newest pair.
    const float limited = delay >= 0.0f ? std::min(delay, longest) : 0.0f;
    const auto k = static_cast<std::int32_t>(limited);
    const float f = limited - static_cast<float>(k);
    auto pairAt = [&](std::int32_t back)
    {
        // The remainder keeps the sign of the dividend: newest 2, back 5 in 100 pairs gives -3,
        // corrected to 97.
        std::int32_t index = (newest - back) % pairs;
        if (index < 0)
            index += pairs;
        return ring + kFloatsPerPair * index;
    };
    // A delay of 10.25 blends 0.75 of the pair 10 back with 0.25 of the pair 11 back.
    const float* newer = pairAt(k);
    const float* older = pairAt(k + 1);
    return StereoSample{LerpOlder(newer[0], older[0], f), LerpOlder(newer[1], older[1], f)};
}
void ReadMonoRing(const float* ring, std::int32_t length, std::int32_t from, float* dst, int count)
{
    BlockCopyParams p{};
    // The mask also wraps negative indices: -32 in a ring of 4096 becomes 4064. It works only for
    // a power-of-two length.
    from &= length - 1;
    const int first = std::min(count, static_cast<int>(length - from));
    SetBlockCopy(p, ring + from, dst, static_cast<std::uint32_t>(first));
    BlockCopy(p);
    if (first < count)
    {
        SetBlockCopy(p, ring, dst + first, static_cast<std::uint32_t>(count - first));
        BlockCopy(p);
    }
}

void WriteMonoRing(float* ring, std::int32_t at, const float* src, int count)
{
    BlockCopyParams p{};
    SetBlockCopy(p, src, ring + at, static_cast<std::uint32_t>(count));
    BlockCopy(p);
}
} // namespace vornax
