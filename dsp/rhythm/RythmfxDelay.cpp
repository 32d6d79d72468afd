#include "core/PairRing.h"
#include "core/PluginBase.h"

#include <algorithm>
#include <iterator>

using namespace vornax;

// The rhythm delay: six taps read from rhythmDelayMemory as the quantiser's words place them.
// Add sums all six behind the dry signal; the reverse delay reads backwards from a start that
// mirrors the signal around a beat tick; the offset plays tap 0 at full level and the others as
// echoes of it. A change of tap times or a reverse event fades the taps out over 5 frames, moves
// them and fades them in over 5 frames.

namespace
{
constexpr int kTaps = kRhythmDelayTapCount;
constexpr int kFloatsPerPair = 2;
constexpr std::int32_t kRingPairs = DelayMemory::kRhythmDelayPairs;
/** The farthest a tap reads back: short of the ring, so it never meets the audio being written. */
constexpr std::int32_t kLongestReadPairs = kRingPairs - 64;
/** The reverse read moves back 64 pairs per frame against the writer. */
constexpr std::uint32_t kReverseStepFloats = 128;
constexpr std::uint32_t kLongestReverseOffset = kFloatsPerPair * static_cast<std::uint32_t>(kRingPairs);

constexpr float kTapSumGain = 0.70794576f; // -3 dB
constexpr float kPercent = 100.0f;
constexpr float kSilent = 1.0f / 160.0f;
constexpr float kFull = 1.0f - 1.0f / 160.0f;

/** Second-order high-pass, -3 dB at 100 Hz. */
constexpr float kHighPassB[3] = {0.9907867f, -1.9815733f, 0.9907867f};
constexpr float kHighPassA[2] = {-1.9814885f, 0.9816583f};

constexpr int kRotationDry = 10;
constexpr int kRotationWet = 30;
constexpr int kRotationRampStart = 11;
constexpr int kRotationRampEnd = 31;
constexpr float kRotationSlope = 0.05f;
} // namespace

void PluginBase::RythmfxDelay(float* left, float* right)
{
    RhythmDelayState& d = rhythmDelay;
    std::int16_t* word = cmdWords.value;

    if (word[kRhythmDelayEventWord] == kRhythmDelayEvent)
    {
        d.eventState = kRhythmDelayEvent;
        d.eventRequest = kRhythmDelayEvent;
    }
    word[kRhythmDelayEventWord] = 0;

    if (rhythmFxRestart == 1)
        RhythmDelayRestart();
    RhythmDelayMix();

    if (d.eventRequest == kRhythmDelayEvent)
    {
        d.fadeStep = rampStepDown;
        d.reverseStart = word[kRhythmDelayReverseStartWord];
        d.eventRequest = 0;
    }
    for (int t = 0; t < kTaps; ++t)
        if (d.taps[t].delayMs != word[kRhythmDelayTapWord + t])
            d.fadeStep = rampStepDown;

    if (rhythmFxType == AUDIO_RHYTHM_FX_REV_DELAY && d.reverseOffset < kLongestReverseOffset)
        d.reverseOffset += kReverseStepFloats;

    RhythmDelayTaps();
    RhythmDelayFadeFrame();

    RhythmBus& bus = rhythmBus[kRhythmEffectBus];
    MixWetDry(rhythmFxWet, rhythmFxDry, left, right, bus.left, bus.right, kFrameSize);
}

void PluginBase::RhythmDelayRestart()
{
    RhythmDelayState& d = rhythmDelay;
    const std::int16_t* word = cmdWords.value;
    d.lastRotation = 0;
    for (int t = 0; t < kTaps; ++t)
    {
        d.taps[t].delayMs = word[kRhythmDelayTapWord + t];
        d.taps[t].level = 0;
        RampHold(d.taps[t].gain, 0.0f);
    }
    d.rhythmDelayFade = 1.0f;
    d.fadeStep = 0.0f;
    d.eventState = 0;
    d.eventRequest = 0;
    RampHold(rhythmFxWet, 0.0f);
    RampHold(rhythmFxDry, 1.0f);
    d.reverseStart = word[kRhythmDelayReverseStartWord];
    d.reverseOffset = rhythmFxType == AUDIO_RHYTHM_FX_REV_DELAY
                          ? static_cast<std::uint32_t>(std::max<int>(d.reverseStart, 0)) * DelayMemory::kPairsPerMs
                          : 0;
    std::fill(std::begin(d.highPassState), std::end(d.highPassState), 0.0f);
    rhythmFxRestart = 0;
}

void PluginBase::RhythmDelayMix()
{
    RhythmDelayState& d = rhythmDelay;
    const std::int16_t rotation = cmdWords.value[CMD_RYTM_KNOB_ROT];
    if (rotation == d.lastRotation)
        return;
    d.lastRotation = rotation;
    float wet = 1.0f;
    float dry = 0.0f;
    if (rotation <= kRotationDry)
    {
        wet = 0.0f;
        dry = 1.0f;
    }
    else if (rotation <= kRotationWet)
    {
        wet = static_cast<float>(rotation - kRotationRampStart) * kRotationSlope;
        dry = static_cast<float>(kRotationRampEnd - rotation) * kRotationSlope;
    }
    if (rhythmFxType == AUDIO_RHYTHM_FX_ADD)
        dry = 1.0f; // the echoes are added to the full dry signal
    RampTo(rhythmFxWet, wet, rampStepUp, kRampFrames);
    RampTo(rhythmFxDry, dry, rampStepUp, kRampFrames);
}

void PluginBase::RhythmDelayTaps()
{
    RhythmDelayState& d = rhythmDelay;
    const std::int16_t* word = cmdWords.value;
    const bool reverse = rhythmFxType == AUDIO_RHYTHM_FX_REV_DELAY;

    for (int t = 0; t < kTaps; ++t)
    {
        RhythmDelayTap& tap = d.taps[t];
        // Types 3 and 5 read the frame that lies the tap's delay before this one; the reverse
        // read lies its offset further back.
        std::int64_t distance = static_cast<std::int64_t>(std::max<int>(tap.delayMs, 0)) * DelayMemory::kPairsPerMs;
        distance += reverse ? d.reverseOffset / kFloatsPerPair : kFrameSize;
        const auto back = static_cast<std::int32_t>(std::min<std::int64_t>(distance, kLongestReadPairs));
        ReadRingPairs(blockCopyParams, delayMemory.rhythmDelayMemory, kRingPairs,
                      RingPairsBack(rhythmDelayWrite, back, kRingPairs), d.work, kFrameSize);

        if (word[kRhythmDelayLevelWord + t] != tap.level)
        {
            tap.level = word[kRhythmDelayLevelWord + t];
            RampTo(tap.gain, static_cast<float>(tap.level) / kPercent, rampStepUp, kRampFrames);
        }
        for (int i = 0; i < kFrameSize; ++i)
        {
            const float g = RampTick(tap.gain);
            const int pair = reverse ? kFrameSize - 1 - i : i;
            tap.outL[i] = g * d.work[kFloatsPerPair * pair];
            tap.outR[i] = g * d.work[kFloatsPerPair * pair + 1];
        }
        RampFrameEnd(tap.gain);
    }

    // Tap 0 is an echo like the others for the Add; for the reverse delay and the offset it is
    // the main signal, added after the filter at its own level.
    RhythmBus& bus = rhythmBus[kRhythmEffectBus];
    const int firstFiltered = rhythmFxType == AUDIO_RHYTHM_FX_ADD ? 0 : 1;
    for (int i = 0; i < kFrameSize; ++i)
    {
        float sumL = 0.0f;
        float sumR = 0.0f;
        for (int t = firstFiltered; t < kTaps; ++t)
        {
            sumL += d.taps[t].outL[i];
            sumR += d.taps[t].outR[i];
        }
        bus.left[i] = sumL * kTapSumGain;
        bus.right[i] = sumR * kTapSumGain;
    }
    DSPF_sp_biquad2_sa(bus.left, kHighPassB, kHighPassA, bus.left, bus.right, kHighPassB, kHighPassA, bus.right,
                       d.highPassState, kFrameSize);
    if (firstFiltered == 1)
        for (int i = 0; i < kFrameSize; ++i)
        {
            bus.left[i] += d.taps[0].outL[i];
            bus.right[i] += d.taps[0].outR[i];
        }
}

void PluginBase::RhythmDelayFadeFrame()
{
    RhythmDelayState& d = rhythmDelay;
    RhythmBus& bus = rhythmBus[kRhythmEffectBus];
    for (int i = 0; i < kFrameSize; ++i)
    {
        // Held within 0..1: a fade-out that starts at 0 (an event in every frame) stays silent.
        d.rhythmDelayFade = std::clamp(d.rhythmDelayFade + d.fadeStep, 0.0f, 1.0f);
        bus.left[i] *= d.rhythmDelayFade;
        bus.right[i] *= d.rhythmDelayFade;
    }
    if (d.rhythmDelayFade < kSilent)
    {
        // Faded out: move the taps, take the new reverse start, fade in.
        d.rhythmDelayFade = 0.0f;
        d.fadeStep = rampStepUp;
        for (int t = 0; t < kTaps; ++t)
            d.taps[t].delayMs = cmdWords.value[kRhythmDelayTapWord + t];
        if (d.eventState == kRhythmDelayEvent)
            d.reverseOffset = static_cast<std::uint32_t>(std::max<int>(d.reverseStart, 0)) * DelayMemory::kPairsPerMs;
    }
    else if (d.rhythmDelayFade > kFull)
    {
        d.rhythmDelayFade = 1.0f;
        d.fadeStep = 0.0f;
        d.eventState = 0;
    }
}
