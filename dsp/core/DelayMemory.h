#pragma once

#include "CymbalSamples.h"

#include <cstddef>
#include <cstdint>

/**
    The engine's delay memory: one 16 MiB block of interleaved stereo float pairs (left, right),
    cut into fixed areas. Sections that run one at a time share an area (the Release FX share
    releaseWorkMemory, every Scene FX overlays sceneDelayMemory). The sample area holds the stored
    16-bit cymbal recordings instead of pairs.
*/
struct DelayMemory
{
    static constexpr std::size_t kBytes = 16777216;
    static constexpr std::size_t kPairBytes = 2 * sizeof(float);
    /** Pairs per millisecond: the engine runs at 48 kHz, one pair a sample. */
    static constexpr int kPairsPerMs = 48;

    static constexpr int kReleaseHistoryPairs = 196608;
    static constexpr int kReleaseWorkPairs = 589824;
    static constexpr int kSceneInputHistoryPairs = 196608;
    static constexpr int kSceneDelayPairs = 294912;
    static constexpr int kPitchRingAuxPairs = 4096;
    static constexpr int kAddEchoPairs = 98304;
    static constexpr int kRhythmHistoryPairs = 98304;
    static constexpr int kRhythmDelayPairs = 491520;
    static constexpr int kRhythmRollPairs = 98304;
    static constexpr int kPitchRingDefaultPairs = 4096;
    static constexpr int kSamplePairs = 18432;
    static constexpr int kUnusedPairs = 6144;

    float releaseHistory[2 * kReleaseHistoryPairs];
    float releaseWorkMemory[2 * kReleaseWorkPairs];
    float sceneInputHistory[2 * kSceneInputHistoryPairs];
    float sceneDelayMemory[2 * kSceneDelayPairs];
    float pitchRingAux[2 * kPitchRingAuxPairs];
    float addEchoMemory[2 * kAddEchoPairs];
    float rhythmHistory[2 * kRhythmHistoryPairs];
    float rhythmDelayMemory[2 * kRhythmDelayPairs];
    float rhythmRollMemory[2 * kRhythmRollPairs];
    float pitchRingDefault[2 * kPitchRingDefaultPairs];
    /** Crash body, then crash attack, then ride, back to back. */
    std::int16_t sampleMemory[kCymbalSampleTotal];
    float unused[2 * kUnusedPairs];
};

namespace delay_memory_layout
{
constexpr std::size_t PairAt(std::size_t pair) { return pair * DelayMemory::kPairBytes; }

static_assert(sizeof(DelayMemory) == DelayMemory::kBytes, "the areas must tile the 16 MiB block exactly");
static_assert(sizeof(std::int16_t) * kCymbalSampleTotal == DelayMemory::kSamplePairs * DelayMemory::kPairBytes,
              "the sample area holds the three recordings exactly");
static_assert(offsetof(DelayMemory, releaseHistory) == PairAt(0), "area start");
static_assert(offsetof(DelayMemory, releaseWorkMemory) == PairAt(196608), "area start");
static_assert(offsetof(DelayMemory, sceneInputHistory) == PairAt(786432), "area start");
static_assert(offsetof(DelayMemory, sceneDelayMemory) == PairAt(983040), "area start");
static_assert(offsetof(DelayMemory, pitchRingAux) == PairAt(1277952), "area start");
static_assert(offsetof(DelayMemory, addEchoMemory) == PairAt(1282048), "area start");
static_assert(offsetof(DelayMemory, rhythmHistory) == PairAt(1380352), "area start");
static_assert(offsetof(DelayMemory, rhythmDelayMemory) == PairAt(1478656), "area start");
static_assert(offsetof(DelayMemory, rhythmRollMemory) == PairAt(1970176), "area start");
static_assert(offsetof(DelayMemory, pitchRingDefault) == PairAt(2068480), "area start");
static_assert(offsetof(DelayMemory, sampleMemory) == PairAt(2072576), "area start");
static_assert(offsetof(DelayMemory, unused) == PairAt(2091008), "area start");
} // namespace delay_memory_layout
