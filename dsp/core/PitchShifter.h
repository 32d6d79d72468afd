#pragma once

#include <cstdint>

/**
    The pitch shifter's numbered channels. Each channel reads a stereo ring (interleaved left,
    right pairs) that its owner writes, with a read head running faster or slower than the
    writer; when the head strays too far it is crossfaded to a second head at a new position.
*/
namespace vornax
{
constexpr int kPitchChannelCount = 6;
constexpr int kPitchBlock = 32;

/** Ring sizes in floats (two per pair): the rings of channels 2-5 and the input-history ring of
    channels 0 and 1. */
constexpr std::int32_t kPitchRingFloats = 8192;
constexpr std::int32_t kPitchHistoryRingFloats = 393216;

/** Fetch windows in pairs. The long one holds 128 pairs after the head: enough for reading
    below 4 times real time. The short one serves channels 0 and 1, whose fastest rate
    (2^(32767/32736)) is a little above twice real time, and slow heads. */
constexpr int kPitchFetchPairs = 160;
constexpr int kPitchFetchPairsShort = 97;

/** Band-pass after the shifter: -3 dB at 20 Hz and 20 kHz at 48 kHz, flat between. */
constexpr float kPitchPostB[3] = {0.7878031f, 0.0f, -0.7878031f};
constexpr float kPitchPostA[2] = {-0.42026737f, -0.57560629f};
} // namespace vornax

/** When and how far a read head is moved. Owners rewrite these every frame, hence members
    rather than constants; the defaults are the values they rewrite them with. */
struct PitchSwitchParams
{
    /** A slow head further behind the writer than this (pairs) jumps ahead by pitchJumpAhead. */
    std::int32_t pitchLagLimit;
    std::int32_t pitchJumpAhead;
    /** A fast head closer to the writer than this (pairs) jumps back by pitchJumpBack. */
    std::int32_t pitchLeadLimit;
    std::int32_t pitchJumpBack;
    /** The head crossfade: frames, and gain step per sample (1 / (frames x 32)). */
    std::int16_t pitchXfadeFrames;
    float pitchXfadeStep;
};

/** The head-switch values after a reset; owners may rewrite them each frame. */
constexpr PitchSwitchParams kDefaultPitchSwitch = {1088, 512, 512, 1024, 14, 1.0f / 448.0f};

/** One channel's ring, heads and filter; positions point at the left float of a pair. */
struct PitchChannel
{
    float* pitchRingStart;
    /** Always pitchRingStart + pitchRingSize; the shifter refreshes it from the size. */
    float* pitchRingEnd;
    /** In floats, set by the owner before each use. */
    std::int32_t pitchRingSize;
    /** The next pair the owner writes; the shifter only reads it. */
    float* pitchWritePos;
    float* pitchReadPos;
    /** The second head while a crossfade runs. */
    float* pitchNextReadPos;
    /** Fractional part of the main read position, [0, 1). */
    float pitchPhase;
    /** The pitch setting, written by the owner before each call. */
    std::int16_t pitchWord;
    /** Crossfade progress, 0 and 0 when none runs. */
    float pitchXfadePos;
    std::int16_t pitchXfadeFrame;
    /** Channel 4 only: 1 keeps the head at or above real time. */
    std::int16_t pitchKeepUp;
    float pitchFilterState[4];
};
