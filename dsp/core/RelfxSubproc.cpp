#include "PluginBase.h"
#include "RelfxCommon.h"

#include <algorithm>

using namespace vornax;

// The Release FX section: it records every frame into the history ring, switches between the
// effects with a fade while the control is held (at once while it is off), runs the effect in
// force and applies the section gain.

namespace
{
constexpr std::int16_t kFadeNone = 0;
constexpr std::int16_t kFadeOut = 1;
constexpr std::int16_t kFadeIn = 2;

bool IsEffect(int type)
{
    return type == PluginBase::RELEASE_FX_ECHO || type == PluginBase::RELEASE_FX_VINYL_BRAKE ||
           type == PluginBase::RELEASE_FX_BACKSPIN;
}
} // namespace

void PluginBase::InitRelfxGVariable()
{
    releaseType = RELEASE_FX_NONE;
    releaseLength = 0;
    releaseControlState = 0;
    releaseRestart = 1;
    // At unity with no fade: the first frames after a reset pass the signal unchanged.
    releaseGain = 1.0f;
    releaseGainStep = 0.0f;
    releaseFadeState = kFadeNone;
    releaseHoldCount = 0;
    releaseHistoryStart = delayMemory.releaseHistory;
    releaseHistoryEnd = delayMemory.releaseHistory + 2 * DelayMemory::kReleaseHistoryPairs;
    releaseHistoryWrite = releaseHistoryStart;
}

void PluginBase::SmothRelfxRevCpy(const float* left, const float* right)
{
    vornax::SetBlockCopy(blockCopyParams, left, releaseHistoryWrite, kFrameSize, kStrideFloat, kStridePair);
    BlockCopy(blockCopyParams);
    vornax::SetBlockCopy(blockCopyParams, right, releaseHistoryWrite + 1, kFrameSize, kStrideFloat, kStridePair);
    BlockCopy(blockCopyParams);
    releaseHistoryWrite += relfx::kPair * kFrameSize;
    if (releaseHistoryWrite >= releaseHistoryEnd)
        releaseHistoryWrite = releaseHistoryStart;
}

void PluginBase::RelfxSubproc()
{
    const std::int16_t* cmd = cmdWords.value;

    // The control and the activity flag stay as they are while the section order is changing.
    if (flowFade.countdown == 0)
    {
        if (cmd[CMD_RELEASE_ON] != 0)
        {
            releaseControlState = kReleaseControlOn;
            releaseActive = 1;
            releaseHoldCount = kRampFrames;
        }
        else
        {
            releaseControlState = 0;
            if (releaseHoldCount != 0 && --releaseHoldCount == 0)
                releaseActive = 0;
        }
    }

    const std::int16_t requested = cmd[CMD_RELEASE_FX_TYPE];
    if (releaseType == requested)
        releaseLength = cmd[CMD_RELEASE_CUSTOM];
    else if (IsEffect(requested))
    {
        if (releaseControlState == kReleaseControlOn)
        {
            releaseGainStep = rampStepDown;
            releaseFadeState = kFadeOut;
        }
        else
        {
            releaseType = requested;
            releaseRestart = 1;
        }
    }

    SmothRelfxRevCpy(workBufL, workBufR);

    switch (releaseType)
    {
        case RELEASE_FX_ECHO: RelfxEcho(workBufL, workBufR); break;
        case RELEASE_FX_VINYL_BRAKE: RelfxTurntable(workBufL, workBufR); break;
        case RELEASE_FX_BACKSPIN: RelfxBackspin(workBufL, workBufR); break;
        default:
            releaseType = RELEASE_FX_NONE;
            releaseRestart = 1;
            std::fill_n(releaseOutL, kFrameSize, 0.0f);
            std::fill_n(releaseOutR, kFrameSize, 0.0f);
            break;
    }

    if (releaseFadeState == kFadeIn)
        releaseGainStep = rampStepUp;

    const bool fromEffect = releaseType != RELEASE_FX_NONE;
    const float* sourceL = fromEffect ? releaseOutL : workBufL;
    const float* sourceR = fromEffect ? releaseOutR : workBufR;
    if (releaseGain == 1.0f && releaseGainStep == 0.0f && runSettledWork == 0)
    {
        // At unity the section passes its source on unchanged.
        if (fromEffect)
        {
            std::copy_n(sourceL, kFrameSize, workBufL);
            std::copy_n(sourceR, kFrameSize, workBufR);
        }
    }
    else
        for (int i = 0; i < kFrameSize; ++i)
        {
            releaseGain = std::clamp(releaseGain + releaseGainStep, 0.0f, 1.0f);
            workBufL[i] = sourceL[i] * releaseGain;
            workBufR[i] = sourceR[i] * releaseGain;
        }

    if (releaseGain > 1.0f + rampStepDown)
    {
        releaseGain = 1.0f;
        releaseGainStep = 0.0f;
        releaseFadeState = kFadeNone;
    }
    else if (releaseGain < rampStepUp)
    {
        // Faded out: switch, and let the new effect start afresh and fade in.
        releaseGain = 0.0f;
        releaseGainStep = 0.0f;
        releaseType = cmd[CMD_RELEASE_FX_TYPE];
        releaseLength = cmd[CMD_RELEASE_CUSTOM];
        releaseFadeState = kFadeIn;
        releaseRestart = 1;
    }
}
