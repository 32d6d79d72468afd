#pragma once

#include "SceneShared.h"

#include "core/NoiseGenerator.h"

#include <cstdint>

/** State of the noise Scene FX (clean and clipped): the generator, the band-pass with output
    feedback, the noise level and the quarter-beat echo of the noise. */
namespace vornax
{
struct NoiseFxState
{
    NoiseState generator;
    /** x1, x2, y1, y2 of each channel. */
    float filterState[8];
    /** The level of the noise level word, ramped over 5 frames when the word changes. */
    CountedRamp level;
    std::int16_t lastLevelWord;
    /** The echo ring over the start of the Scene FX delay memory, its delay (a quarter of the
        beat in use) switching while faded out, and the mute that opens once the ring holds one
        echo of new noise. */
    SceneRing echoRing;
    DelayFade echoDelay;
    float muteFade;
    std::uint32_t muteCount;
};

/** The noise level of the level word v (0..255) for a variant's level factor: from -18 dB to
    +6 dB of the factor, exactly mid-range around the word's centre. */
float SceneNoiseLevel(int v, float factor);
} // namespace vornax
