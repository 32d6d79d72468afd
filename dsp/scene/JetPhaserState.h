#pragma once

#include <cstdint>

/** State of the mod button's effects: the jet (a flanger over a short ring) and the phaser (six
    all-pass stages per channel with low-passed feedback). */
namespace vornax
{
constexpr int kJetRingPairs = 256;
constexpr int kPhaserStages = 6;

struct JetState
{
    /** Interleaved pairs, the newest at write - 2. */
    float ring[2 * kJetRingPairs];
    /** The delay of each half frame, in samples. */
    float delay[2];
    float lastL;
    float lastR;
    /** In floats, always even. */
    std::int16_t write;
};

struct PhaserState
{
    float stage[2][kPhaserStages];
    float lowPass[2];
    float last[2];
    /** The all-pass coefficient shared by every stage of both channels, and its per-half targets. */
    float coef;
    float coefTarget[2];
    float outputGain[2];
};
} // namespace vornax
