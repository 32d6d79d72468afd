#pragma once

#include "SceneShared.h"

#include <cstdint>

/** State of the spiral and the tape echo Scene FX, and of the pitch output stage they share. */
namespace vornax
{
constexpr int kSpiralWindowPairs = 128;

/** A biquad's coefficients b0, b1, b2, a1, a2. */
struct SpiralCoefs
{
    float spiralHp150[5];
    float spiralLp12100[5];
    float spiralLp12000[5];
    float spiralLp10000[5];
};

/** The spiral: a feedback delay over all of sceneDelayMemory whose loop is limited at a level
    that follows the input, read through one window per frame, gliding to a new delay. */
struct SpiralState
{
    SceneRing line;
    std::int16_t spiralDelayMs;
    double spiralDelay;
    float spiralSpeed;
    float spiralSpeedStep;
    float spiralSpeedTarget;
    std::int32_t spiralPos[kSceneFrame];
    float spiralFrac[kSceneFrame];
    float spiralWobble;
    float spiralWobbleStep;
    std::int16_t spiralWobbleDown;
    float spiralFeedGain;
    float spiralFade;
    std::uint32_t spiralFillCount;
    float spiralHistMix;
    float spiralHistStep;
    std::int16_t spiralHistStarted;
    std::uint32_t spiralHistCount;
    /** Output level: target, current value, per-sample step. */
    float spiralLevel[3];
    float spiralInPeak;
    float spiralInAvg;
    float spiralHold;
    std::int32_t spiralAvgFrames;
    std::int32_t spiralQuietCount;
    float spiralOutMean;
    std::int32_t spiralOutMeanFrames;
    SpiralCoefs coefs;
    /** High-pass 150 Hz, low-pass 12.1 kHz, input low-pass 12 kHz, output low-pass 10 kHz. */
    float spiralFilterState[4][4];
    float spiralWindow[2 * kSpiralWindowPairs];
    float spiralHistory[2 * kSceneFrame];
    const float* historyReadPos;
};

/** The tape echo: a feedback delay over the start of sceneDelayMemory whose delay glides to a
    share of the beat. */
struct TapeEchoState
{
    SceneRing line;
    float tapeDelayTarget;
    std::int32_t tapeDelayInt;
    float tapeDelayFrac;
    float tapeSpeed;
    float tapeFade;
    std::uint32_t tapeFillCount;
    /** Feedback: current value, target, per-sample step. */
    float tapeFeedback[3];
    /** Input gain, ramping over 5 frames after a knob move. */
    CountedRamp tapeFeed;
    float tapeHp60[5];
    float tapeHpState[4];
};
} // namespace vornax
