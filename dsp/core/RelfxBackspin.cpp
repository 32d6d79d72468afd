#include "PluginBase.h"
#include "RelfxCommon.h"

#include <algorithm>
#include <iterator>

using namespace vornax;

// The backspin: on a press the last 4.096 s of the history ring are copied into the spin area
// (a few blocks per frame, from both ends) and played backwards from the press point, spinning
// up to eight times normal speed in 0.32 beat and slowing down over the rest of the length.
// At most the last two beats are played; at that limit the spin fades out over 32 samples and
// starts again from the press point.

namespace
{
using Spin = PluginBase::RelfxSpinState;
using Voice = PluginBase::RelfxVoice;
constexpr int kFrame = PluginBase::kFrameSize;
constexpr int kFrameFloats = relfx::kPair * kFrame;

constexpr float kLengthFactors[PluginBase::kReleaseLengthCount] = {0.5f, 0.75f, 1.0f,  2.0f, 4.0f,
                                                                   8.0f, 12.0f, 16.0f, 32.0f};
constexpr int kSpinPairs = 196608;
constexpr int kCopyPassesPerFrame = 5;
constexpr float kPeakSpeed = 8.0f;
/** Share of a beat spent spinning up. */
constexpr float kSpinUpBeats = 0.32f;
/** The last of the speed runs down at a fixed rate. */
constexpr float kFinalSpeed = 0.28235295f;
constexpr float kFinalStep = -0.000031609245f;
constexpr float kLevelScale = 0.559801f;
/** Pairs per ms for two beats, and the margin before them at which the fade starts. */
constexpr int kLimitPairsPerMs = 2 * DelayMemory::kPairsPerMs;
constexpr int kLimitMarginPairs = 160;
constexpr float kOutputGainStep = 1.0f / static_cast<float>(kFrame);

float SpinUpSlope(int beatMs)
{
    return kPeakSpeed / (kSpinUpBeats * static_cast<float>(DelayMemory::kPairsPerMs * beatMs));
}

float SpinDownSlope(float factor, int beatMs)
{
    return -kPeakSpeed / ((factor - kSpinUpBeats) * static_cast<float>(DelayMemory::kPairsPerMs * beatMs));
}

/** Level by speed: a smooth rise from standstill, nearly flat above normal speed. */
float SpinCurve(float f)
{
    constexpr float kKnee = 0.28348485f;
    constexpr float kKneeGain = 18.1651513899117f;
    if (f < kKnee)
        return (1.0f - 2.0f * f) * kKneeGain * f * f;
    if (f < 1.0f)
    {
        const float r = 1.0f - f;
        return 1.0f - r * r * r;
    }
    return 0.02f * f + 0.98f;
}

/** The mark lies one pair past the spin area; the playback interpolates it, so it is kept silent. */
void ClearMark(Spin& s)
{
    s.mark[0] = 0.0f;
    s.mark[1] = 0.0f;
}

/** The first copy positions: the newest frame of the history ring and, read forwards, its oldest. */
void StartCopy(Spin& s, float* historyWrite, float* historyStart, float* historyEnd)
{
    s.backCopyPos = historyWrite - kFrameFloats;
    if (s.backCopyPos < historyStart)
        s.backCopyPos = historyEnd - kFrameFloats;
    s.backWritePos = s.mark - kFrameFloats;
    s.forwardCopyPos = historyWrite;
    s.forwardWritePos = s.spinStart;
}

void ResetSpin(Spin& s, Voice& v, float* memory)
{
    s.spinStart = memory;
    s.mark = memory + relfx::kPair * kSpinPairs;
    s.playPos = s.mark;
    ClearMark(s);
    v.state = 0;
    v.dryGain = 1.0f;
    v.wetGain = 0.0f;
    v.level = 0.0f;
    s.spinCopy = 0;
    std::fill(std::begin(v.wetL), std::end(v.wetL), 0.0f);
    std::fill(std::begin(v.wetR), std::end(v.wetR), 0.0f);
    s.spinSpeed = 0.0f;
    s.peak = 0.0f;
    s.slope = 0.0f;
    s.fraction = 0.0f;
    s.outputGain = 0.0f;
    std::copy(std::begin(kLengthFactors), std::end(kLengthFactors), v.lengthFactor);
    std::fill(std::begin(v.lowpass), std::end(v.lowpass), 0.0f);
}

void CopyBlock(BlockCopyParams& copy, const float* from, float* to)
{
    SetBlockCopy(copy, from, to, kFrameFloats);
    BlockCopy(copy);
}
} // namespace

void PluginBase::RelfxBackspin(const float* left, const float* right)
{
    Spin& s = relfxSpin;
    Voice& v = releaseVoice;
    const std::int16_t* cmd = cmdWords.value;
    const int beatMs = cmd[CMD_RELEASE_BEAT_MS];
    const float factor = v.lengthFactor[releaseLength];

    if (releaseRestart == 1)
    {
        ResetSpin(s, v, delayMemory.releaseWorkMemory);
        StartCopy(s, releaseHistoryWrite, releaseHistoryStart, releaseHistoryEnd);
        releaseRestart = 0;
    }

    if (releaseControlState == kReleaseControlOn && v.state == 0)
    {
        v.state = 2;
        s.playPos = s.mark;
        ClearMark(s);
        StartCopy(s, releaseHistoryWrite, releaseHistoryStart, releaseHistoryEnd);
        s.spinCopy = 1;
        s.spinSpeed = 0.0f;
        s.peak = kPeakSpeed;
        s.fraction = 0.0f;
        v.level = 0.0f;
        s.outputGain = 0.0f;
        if (cmd[CMD_RELEASE_ON] != 0)
            s.slope = SpinUpSlope(beatMs);
    }
    else if (releaseControlState == 0 && v.state == 2)
        v.state = 0;
    const float slope = v.state == 2 ? rampStepUp : rampStepDown;

    // Fill the spin area from the top with the signal just before the press and from the bottom
    // with the oldest history, which the forward copy reads ahead of the history writer.
    for (int pass = 0; pass < kCopyPassesPerFrame && s.spinCopy == 1; ++pass)
    {
        CopyBlock(blockCopyParams, s.backCopyPos, s.backWritePos);
        s.backWritePos -= kFrameFloats;
        if (s.backWritePos < s.forwardWritePos)
            s.spinCopy = 0;
        s.backCopyPos -= kFrameFloats;
        if (s.backCopyPos < releaseHistoryStart)
            s.backCopyPos = releaseHistoryEnd - kFrameFloats;
        if (s.spinCopy == 1)
        {
            CopyBlock(blockCopyParams, s.forwardCopyPos, s.forwardWritePos);
            s.forwardWritePos += kFrameFloats;
            if (s.backWritePos < s.forwardWritePos)
                s.spinCopy = 0;
            s.forwardCopyPos += kFrameFloats;
            if (s.forwardCopyPos >= releaseHistoryEnd)
                s.forwardCopyPos = releaseHistoryStart;
        }
    }

    if (cmd[CMD_RELEASE_ON] != 0)
    {
        if (s.slope > 0.0f)
            s.slope = SpinUpSlope(beatMs);
        else if (s.slope < 0.0f)
            s.slope = SpinDownSlope(factor, beatMs);
    }
    s.limitPos = s.mark - relfx::kPair * (kLimitPairsPerMs * beatMs - kLimitMarginPairs);
    const bool beforeLimit = s.playPos > s.limitPos;

    // Reverse playback at the level of the speed; the low-pass follows the speed after each step.
    float speed[kFrame];
    for (int i = 0; i < kFrame; ++i)
    {
        if (s.spinSpeed < 0.0f)
        {
            // Run down: the spin has stopped.
            s.spinCopy = 0;
            s.spinSpeed = 0.0f;
            s.fraction = 0.0f;
            s.slope = 0.0f;
            v.level = 0.0f;
        }
        else
            v.level = kLevelScale * SpinCurve(s.spinSpeed);
        const float f = s.spinSpeed;

        const float* p = s.playPos;
        const float t = s.fraction;
        v.wetL[i] = FiniteOrSilent((1.0f - t) * p[0] + t * p[-2]) * v.level;
        v.wetR[i] = FiniteOrSilent((1.0f - t) * p[1] + t * p[-1]) * v.level;

        const float whole = static_cast<float>(static_cast<int>(f));
        s.fraction += f - whole;
        if (s.fraction >= 1.0f)
        {
            s.fraction -= 1.0f;
            s.playPos -= relfx::kPair;
        }
        s.spinSpeed = (s.slope < 0.0f && f <= kFinalSpeed) ? f + kFinalStep : f + s.slope;
        if (s.slope > 0.0f && s.spinSpeed >= s.peak)
            s.slope = SpinDownSlope(factor, beatMs);
        speed[i] = s.spinSpeed;
        s.playPos -= relfx::kPair * static_cast<int>(whole);
    }
    RelfxLowpass(v.wetL, v.wetR, speed, v.lowpass);

    const float gainStep = beforeLimit ? (s.outputGain == 1.0f ? 0.0f : kOutputGainStep) : -kOutputGainStep;
    for (int i = 0; i < kFrame; ++i)
    {
        v.wetGain = std::min(v.wetGain + slope, 1.0f);
        v.dryGain = std::clamp(v.dryGain - slope, 0.0f, 1.0f);
        s.outputGain += gainStep;
        if (v.wetGain < 0.0f)
        {
            // Faded out after the release: everything stops.
            s.spinCopy = 0;
            s.spinSpeed = 0.0f;
            s.fraction = 0.0f;
            s.slope = 0.0f;
            v.level = 0.0f;
            v.wetGain = 0.0f;
        }
        const float wet = s.outputGain * v.wetGain;
        releaseOutL[i] = v.wetL[i] * wet + left[i] * v.dryGain;
        releaseOutR[i] = v.wetR[i] * wet + right[i] * v.dryGain;
    }

    s.outputGain = std::min(s.outputGain, 1.0f);
    if (s.outputGain <= 0.0f)
    {
        s.outputGain = 0.0f;
        s.playPos = s.mark;
        ClearMark(s);
    }
}
