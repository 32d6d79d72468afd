#pragma once

#include "SceneShared.h"

#include <cstdint>

/** State of the Add FX echo on the Scene FX output and of the beat echo Scene FX. */
namespace vornax
{
constexpr int kBeatEchoTapCount = 5;

/** The Add FX output gain of the frame, following the mix law of the running effect. */
struct AddEchoMixCurve
{
    float curve[kSceneFrame];
    CountedRamp gain;
};

/** Gates of the Add FX echo, each moving by +-1/160 per sample: the input (on gain) and the
    output after a Scene FX change. */
struct AddEchoGains
{
    float onGain;
    float onStep;
    float fxFade;
    float fxFadeStep;
};

/** The level follower of the sustained effects' echo input. */
struct AddEchoFollower
{
    float gain;
    float step;
    /** Frames since the knob last moved. */
    std::int32_t counter;
    CountedRamp level;
    CountedRamp floor;
    std::int16_t lastRowId;
};

/** One line of the beat echo: its share of the beat, its ring, its delay and five gains. */
struct EchoTap
{
    float fraction;
    SceneRing line;
    DelayFade delay;
    CountedRamp tapGain;
    /** Towards pitch channel 2 (A) and 5 (B), and back from them. */
    CountedRamp sendA;
    CountedRamp sendB;
    CountedRamp returnA;
    CountedRamp returnB;
};

struct EchoTapBuf
{
    float left[kSceneFrame];
    float right[kSceneFrame];
};

/** The sums sent through pitch channels 2 (A) and 5 (B). */
struct EchoPitchSum
{
    float aL[kSceneFrame];
    float aR[kSceneFrame];
    float bL[kSceneFrame];
    float bR[kSceneFrame];
};

struct EchoControl
{
    float inputGain;
    float inputStep;
    float inputFilterState[4];
    std::int16_t lastKnob;
    /** Shifted amount, feedback, last push and start crossfade, shared by both channels. */
    PitchFeedback pitch;
};
} // namespace vornax
