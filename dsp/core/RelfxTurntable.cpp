#include "PluginBase.h"
#include "RelfxCommon.h"

#include <algorithm>
#include <iterator>

using namespace vornax;

// The vinyl brake: from the press the signal is recorded and played back at a speed that falls
// from 1 to 0 like a stopping turntable, darker and quieter as it slows.

namespace
{
using Brake = PluginBase::RelfxBrakeState;
using Voice = PluginBase::RelfxVoice;
constexpr int kFrame = PluginBase::kFrameSize;

constexpr float kLengthFactors[PluginBase::kReleaseLengthCount] = {0.125f, 0.5f, 0.75f, 1.0f, 2.0f,
                                                                   4.0f,   8.0f, 12.0f, 16.0f};
/** Beats longer than this are timed as this (40 BPM). */
constexpr int kMaxBrakePairs = 72000;
/** Below this speed every length but the shortest stops slowly: from 0.125 over 29,155 samples. */
constexpr float kFinalStopSpeed = 0.125f;
constexpr float kFinalStopDecrement = 0.0000042874244f;

void ResetBrake(Brake& b, Voice& v, float* memory)
{
    b.recordStart = memory;
    b.recordEnd = memory + relfx::kPair * DelayMemory::kReleaseWorkPairs;
    b.recordWrite = memory;
    b.playPos = memory;
    b.recording = 0;
    b.brakeSpeed = 0.0f;
    b.fraction = 0.0f;
    b.decrement = 0.0f;
    v.state = 0;
    v.dryGain = 1.0f;
    v.wetGain = 0.0f;
    v.level = 1.0f;
    std::fill(std::begin(v.wetL), std::end(v.wetL), 0.0f);
    std::fill(std::begin(v.wetR), std::end(v.wetR), 0.0f);
    std::copy(std::begin(kLengthFactors), std::end(kLengthFactors), v.lengthFactor);
    std::fill(std::begin(v.lowpass), std::end(v.lowpass), 0.0f);
}

/** Level by speed: silent when nearly stopped, half level over the slow final stop. */
float BrakeLevel(float v)
{
    if (v <= 0.01f)
        return 0.0f;
    if (v <= 0.05f)
        return 12.5f * v - 0.125f;
    if (v <= 0.125f)
        return 0.5f;
    if (v < 1.0f)
        return 0.5714286f * v + 0.42857143f;
    return 1.0f;
}

void Record(BlockCopyParams& copy, Brake& b, const float* left, const float* right)
{
    SetBlockCopy(copy, left, b.recordWrite, kFrame, kStrideFloat, kStridePair);
    BlockCopy(copy);
    SetBlockCopy(copy, right, b.recordWrite + 1, kFrame, kStrideFloat, kStridePair);
    BlockCopy(copy);
    b.recordWrite += relfx::kPair * kFrame;
    if (b.recordWrite >= b.recordEnd)
        b.recording = 0;
}
} // namespace

void PluginBase::RelfxTurntable(const float* left, const float* right)
{
    Brake& b = relfxBrake;
    Voice& v = releaseVoice;
    const std::int16_t* cmd = cmdWords.value;

    if (releaseRestart == 1)
    {
        ResetBrake(b, v, delayMemory.releaseWorkMemory);
        releaseRestart = 0;
    }

    if (releaseControlState == kReleaseControlOn && v.state == 0)
    {
        b.recording = 1;
        v.state = 2;
        b.recordWrite = b.recordStart;
        b.playPos = b.recordStart;
        b.brakeSpeed = 1.0f;
        b.fraction = 0.0f;
        v.level = 1.0f;
        b.decrement = 0.0f;
    }
    else if (releaseControlState == 0 && v.state == 2)
        v.state = 0;
    const float slope = v.state == 2 ? rampStepUp : rampStepDown;

    if (b.recording == 1)
        Record(blockCopyParams, b, left, right);

    // The playback starts with the recording and never runs faster than 1, so it reads only
    // pairs recorded already; the slowest stop (40 BPM, factor 16) ends within the recording.
    float decrement = 0.0f;
    if (v.state == 2 && b.brakeSpeed > 0.0f)
    {
        const int beatPairs = std::min(DelayMemory::kPairsPerMs * cmd[CMD_RELEASE_BEAT_MS], kMaxBrakePairs);
        decrement = 1.0f / (static_cast<float>(beatPairs) * v.lengthFactor[releaseLength]);
        if (b.brakeSpeed < kFinalStopSpeed && releaseLength != 0)
            decrement = kFinalStopDecrement;
        decrement = std::clamp(decrement, 0.0f, 1.0f);
    }

    float speed[kFrame];
    float level[kFrame];
    for (int i = 0; i < kFrame; ++i)
    {
        b.decrement = v.state == 2 ? decrement : 0.0f;
        const float* p = b.playPos;
        const float f = b.fraction;
        v.wetL[i] = FiniteOrSilent((1.0f - f) * p[0] + f * p[2]);
        v.wetR[i] = FiniteOrSilent((1.0f - f) * p[1] + f * p[3]);
        b.fraction += b.brakeSpeed;
        if (b.fraction >= 1.0f)
        {
            b.fraction -= 1.0f;
            b.playPos += relfx::kPair;
        }
        // The filter and the level follow the speed of this sample, before its decrement.
        speed[i] = b.brakeSpeed;
        level[i] = BrakeLevel(b.brakeSpeed);
        b.brakeSpeed -= b.decrement;
        if (b.brakeSpeed <= 0.0f)
        {
            b.brakeSpeed = 0.0f;
            b.decrement = 0.0f;
        }
    }
    RelfxLowpass(v.wetL, v.wetR, speed, v.lowpass);
    v.level = level[kFrame - 1];

    for (int i = 0; i < kFrame; ++i)
    {
        v.dryGain = std::clamp(v.dryGain - slope, 0.0f, 1.0f);
        v.wetGain = std::min(v.wetGain + slope, 1.0f);
        if (v.wetGain < 0.0f)
        {
            // Faded out after the release: the brake stops.
            v.wetGain = 0.0f;
            b.recording = 0;
            b.brakeSpeed = 0.0f;
            b.fraction = 0.0f;
            b.decrement = 0.0f;
        }
        releaseOutL[i] = v.wetL[i] * level[i] * v.wetGain + left[i] * v.dryGain;
        releaseOutR[i] = v.wetR[i] * level[i] * v.wetGain + right[i] * v.dryGain;
    }
}
