#include "PluginBase.h"
#include "RelfxCommon.h"

#include <algorithm>
#include <iterator>

using namespace vornax;

// The release echo: on a press the dry signal gives way to an echo line; for one delay (the
// release beat times the length factor) the live input is recorded into it, then only the
// repeats remain, each 0.7 of the one before. The whole release work memory is its ring.

namespace
{
using Echo = PluginBase::RelfxEchoState;
using Voice = PluginBase::RelfxVoice;
constexpr int kFrame = PluginBase::kFrameSize;

constexpr float kLengthFactors[PluginBase::kReleaseLengthCount] = {0.0625f, 0.125f, 0.25f, 0.5f, 0.75f,
                                                                   1.0f,    2.0f,   4.0f,  8.0f};
constexpr int kMinBeatMs = 64;
constexpr float kFeedback = 0.7f;
constexpr int kIdleDelayMs = 500;
constexpr std::uint32_t kResetCaptureLimit = 20000;
constexpr std::uint32_t kCaptureRampSamples = 160;
/** Above this fill count the ring has been filled long since: the delayed path stays open. */
constexpr std::uint32_t kFillCountLimit = 1572863;
constexpr std::uint32_t kSampleCountLimit = 575999;
constexpr std::uint32_t kFloatsPerFrame = relfx::kPair * kFrame;

void ResetEcho(Echo& e, Voice& v, float* memory, int beatMs)
{
    std::copy(std::begin(kLengthFactors), std::end(kLengthFactors), v.lengthFactor);
    e.ringStart = memory;
    e.ringEnd = memory + relfx::kPair * DelayMemory::kReleaseWorkPairs;
    e.writePos = memory;
    v.dryGain = 1.0f;
    v.wetGain = 0.0f;
    v.state = 0;
    e.onGain = 0.0f;
    e.lengthGain = 1.0f;
    e.echoCapture = 0.0f;
    e.captureGate = 0.0f;
    e.echoFeedback = kFeedback;
    e.feedbackTarget = kFeedback;
    e.echoDelayMs = static_cast<float>(beatMs);
    e.sampleCount = 0;
    e.fillCount = 0;
    e.captureLimit = kResetCaptureLimit;
    std::fill(std::begin(e.gatedL), std::end(e.gatedL), 0.0f);
    std::fill(std::begin(e.gatedR), std::end(e.gatedR), 0.0f);
    std::fill(std::begin(e.delayed), std::end(e.delayed), 0.0f);
    std::fill(std::begin(e.line), std::end(e.line), 0.0f);
}

/** Reads one frame of pairs from the ring at from, continuing at the ring start past its end. */
void ReadRing(BlockCopyParams& copy, const Echo& e, const float* from, float* to)
{
    const auto first = static_cast<std::uint32_t>(std::min<long>(e.ringEnd - from, kFloatsPerFrame));
    SetBlockCopy(copy, from, to, first);
    BlockCopy(copy);
    if (first < kFloatsPerFrame)
    {
        SetBlockCopy(copy, e.ringStart, to + first, kFloatsPerFrame - first);
        BlockCopy(copy);
    }
    for (std::uint32_t k = 0; k < kFloatsPerFrame; ++k)
        to[k] = FiniteOrSilent(to[k]);
}
/** One sample of the length-gain and capture ramps; returns the new length gain. A new length
    takes effect once the old one has faded out. */
float StepCaptureRamps(Echo& e, float lengthGain, float lengthSlope, float captureSlope, float gate, int lengthMs)
{
    lengthGain = std::min(lengthGain + lengthSlope, 1.0f);
    if (lengthGain < 0.0f)
    {
        lengthGain = 0.0f;
        e.captureGate = gate;
        e.echoDelayMs = static_cast<float>(lengthMs);
    }
    e.echoCapture = std::clamp(e.echoCapture + captureSlope, 0.0f, 1.0f);
    return lengthGain;
}
} // namespace

void PluginBase::RelfxEcho(const float* left, const float* right)
{
    Echo& e = relfxEcho;
    Voice& v = releaseVoice;
    const std::int16_t* cmd = cmdWords.value;
    const int beatMs = std::max<int>(kMinBeatMs, cmd[CMD_RELEASE_BEAT_MS]);

    if (releaseRestart == 1)
    {
        ResetEcho(e, v, delayMemory.releaseWorkMemory, beatMs);
        releaseRestart = 0;
    }

    int lengthMs = kIdleDelayMs;
    float gate = 0.0f;
    if (cmd[CMD_RELEASE_ON] != 0)
    {
        e.feedbackTarget = kFeedback;
        lengthMs = static_cast<int>(static_cast<float>(beatMs) * v.lengthFactor[releaseLength]);
        e.captureLimit = static_cast<std::uint32_t>(lengthMs * DelayMemory::kPairsPerMs) - kCaptureRampSamples;
        gate = 1.0f;
    }

    const auto delayPairs = static_cast<long>(e.echoDelayMs * static_cast<float>(DelayMemory::kPairsPerMs));
    const float* readPos = e.writePos - relfx::kPair * delayPairs;
    if (readPos < e.ringStart)
        readPos += e.ringEnd - e.ringStart;

    const bool press = releaseControlState == kReleaseControlOn && v.state == 0;
    float delayedOn = 1.0f;
    if (press)
    {
        // The ring holds nothing of this press yet: the delayed path stays muted, and the count
        // includes the frame written below.
        delayedOn = 0.0f;
        e.fillCount = kFloatsPerFrame;
    }
    else if (e.fillCount <= kFillCountLimit)
    {
        delayedOn = e.fillCount >= 2 * static_cast<std::uint32_t>(delayPairs) ? 1.0f : 0.0f;
        e.fillCount += kFloatsPerFrame;
    }

    float onSlope = rampStepUp;
    if (releaseControlState == 0)
    {
        v.state = 0;
        onSlope = rampStepDown;
    }
    else if (press)
    {
        e.echoCapture = 1.0f;
        e.captureGate = gate;
        e.sampleCount = 0;
        e.echoDelayMs = static_cast<float>(lengthMs);
        v.state = 2;
    }
    const float lengthSlope = lengthMs == static_cast<int>(e.echoDelayMs) ? rampStepUp : rampStepDown;
    const float captureSlope = e.sampleCount < e.captureLimit ? rampStepUp : rampStepDown;

    if (releaseControlState == 0 && onSlope < 0.0f && e.onGain == 0.0f && v.wetGain == 0.0f && v.dryGain == 1.0f &&
        runSettledWork == 0)
        RelfxEchoSettled(left, right, lengthSlope, captureSlope, gate, lengthMs);
    else
        RelfxEchoRun(left, right, readPos, delayedOn, onSlope, lengthSlope, captureSlope, gate, lengthMs);

    if (e.sampleCount <= kSampleCountLimit)
        e.sampleCount += kFrame;
    SetBlockCopy(blockCopyParams, e.line, e.writePos, kFloatsPerFrame);
    BlockCopy(blockCopyParams);
    e.writePos += kFloatsPerFrame;
    if (e.writePos >= e.ringEnd)
        e.writePos = e.ringStart;
}

void PluginBase::RelfxEchoSettled(const float* left, const float* right, float lengthSlope, float captureSlope,
                                  float gate, int lengthMs)
{
    // Released and faded out: the on-gain stays 0, so the line (and the ring) gets only zeros and
    // the output is the dry input; only the gain ramps move, sample by sample as in the full run.
    Echo& e = relfxEcho;
    Voice& v = releaseVoice;
    float lengthGain = e.lengthGain;
    for (int i = 0; i < kFrame; ++i)
        lengthGain = StepCaptureRamps(e, lengthGain, lengthSlope, captureSlope, gate, lengthMs);
    e.lengthGain = lengthGain;
    std::fill(std::begin(e.gatedL), std::end(e.gatedL), 0.0f);
    std::fill(std::begin(e.gatedR), std::end(e.gatedR), 0.0f);
    std::fill(std::begin(e.line), std::end(e.line), 0.0f);
    // The dry gain stays at 1, which stops the repeats.
    e.echoFeedback = 0.0f;
    e.feedbackTarget = 0.0f;
    v.dryGain = 1.0f;
    std::copy_n(left, kFrame, releaseOutL);
    std::copy_n(right, kFrame, releaseOutR);
}

void PluginBase::RelfxEchoRun(const float* left, const float* right, const float* readPos, float delayedOn,
                              float onSlope, float lengthSlope, float captureSlope, float gate, int lengthMs)
{
    Echo& e = relfxEcho;
    Voice& v = releaseVoice;
    ReadRing(blockCopyParams, e, readPos, e.delayed);

    // Gated input and echo line; both follow the same on-gain and length-gain ramps. A new
    // length takes effect once the old one has faded out.
    float onGain = e.onGain;
    float lengthGain = e.lengthGain;
    const float feedbackStart = e.echoFeedback;
    const float feedbackStep = (e.feedbackTarget - feedbackStart) / static_cast<float>(kFrame);
    for (int i = 0; i < kFrame; ++i)
    {
        onGain = std::clamp(onGain + onSlope, 0.0f, 1.0f);
        lengthGain = StepCaptureRamps(e, lengthGain, lengthSlope, captureSlope, gate, lengthMs);
        e.gatedL[i] = left[i] * e.echoCapture * e.captureGate * onGain * lengthGain;
        e.gatedR[i] = right[i] * e.echoCapture * e.captureGate * onGain * lengthGain;

        const float feedback = feedbackStart + static_cast<float>(i + 1) * feedbackStep;
        e.line[2 * i] = (e.delayed[2 * i] * delayedOn * lengthGain * feedback + e.gatedL[i]) * onGain;
        e.line[2 * i + 1] = (e.delayed[2 * i + 1] * delayedOn * lengthGain * feedback + e.gatedR[i]) * onGain;
    }
    e.onGain = onGain;
    e.lengthGain = lengthGain;
    e.echoFeedback = e.feedbackTarget;

    for (int i = 0; i < kFrame; ++i)
    {
        v.dryGain -= onSlope;
        if (v.dryGain > 1.0f)
        {
            // Back to dry: the repeats stop.
            v.dryGain = 1.0f;
            e.echoFeedback = 0.0f;
            e.feedbackTarget = 0.0f;
        }
        v.dryGain = std::max(v.dryGain, 0.0f);
        v.wetGain = std::clamp(v.wetGain + onSlope, 0.0f, 1.0f);
        releaseOutL[i] = e.line[2 * i] * v.wetGain + left[i] * v.dryGain;
        releaseOutR[i] = e.line[2 * i + 1] * v.wetGain + right[i] * v.dryGain;
    }
}
