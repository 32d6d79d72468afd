#pragma once

#include "SceneShared.h"

#include <cstdint>

/** State of the pitch Scene FX (the input history re-read through a pitch channel) and of the
    cymbal loop (a stored recording looped through a swept low-pass). */
namespace vornax
{
struct PitchUpDownState
{
    /** The decaying modulation moved towards its target by at most 1 per frame (pitch up). */
    float smoothedMod;
    /** Pitch up's band-pass (b0, b1, b2, a1, a2) and its two-channel state. */
    float bandPass[5];
    float bandPassState[4];
    /** Recent peak of the shifted signal and the limiter gain that holds the output to it. */
    float peak;
    float limiterGain;
    CountedRamp wet;
};

struct CymbalLoopState
{
    /** Offsets into sampleMemory. */
    std::int32_t loopStart;
    std::int32_t read;
    std::int32_t loopEnd;
    float level;
    float levelTarget;
    float outputGain;
    /** The low-pass's direct-form state. */
    float z1;
    float z2;
};
} // namespace vornax
