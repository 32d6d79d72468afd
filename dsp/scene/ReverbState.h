#pragma once

#include <cstdint>

/** State of the reverb (numbers 5 and 10), which lays its lines over the start of
    sceneDelayMemory. All trivial: it lives inside the engine object. */
namespace vornax
{
constexpr int kReverbLines = 10;
constexpr int kReverbPairs = 5;
constexpr int kReverbBaseLengths = 14;
/** Each bank is eight rings (regions) of 32,768 floats, bank L followed by bank R. */
constexpr std::int32_t kReverbRegionLength = 32768;
constexpr int kReverbRegions = 8;
constexpr int kReverbFetchSlot = 64;

struct ReverbState
{
    std::uint32_t reverbBaseLength[kReverbBaseLengths];
    float reverbLength[kReverbLines];
    float reverbLengthStep[kReverbLines];
    float reverbLengthTarget[kReverbLines];
    float reverbGain[kReverbLines];
    float reverbGainStep[kReverbLines];
    float reverbGainTarget[kReverbLines];
    float reverbDecayRate;
    /** The write offset of both banks (always equal), 0..32,767. */
    std::int32_t writeOffset;
    std::int16_t reverbSizeKnob;
    std::int16_t reverbSizeKnobNext;
    std::int16_t reverbGlideFrames;
    std::int16_t reverbGlideCount;
    float reverbFeedGain;
    float reverbInputLevel;
    /** Output level: target, current value, per-sample step. */
    float reverbOutLevel[3];
    std::int16_t reverbOutLevelCount;
    std::int16_t reverbPrimed;
    std::uint32_t reverbPrimeCount;
    float reverbInBiquad[5];
    /** First-order sets b0, b1, a1. */
    float reverbHp25[3];
    float reverbLp10k[3];
    float reverbHp80[3];
    float reverbOutBiquadA[5];
    float reverbOutBiquadB[5];
    float reverbAllpassGain[2];
    float reverbInState[4];
    float reverbHpState[kReverbPairs][2];
    float reverbOutState[2][4];
    float reverbFetch[4][kReverbFetchSlot];
    float reverbRead[2][32];
    float reverbFeed[2][32];
    /** Copies of the reverb table pointers, taken at reset. */
    const float* bpfInTable;
    const float* lpfTable;
    const float* hpfTable;
    const float* bpfTable;
};

/** The ten feedback lines over one frame: the truncated length of each sample and the gain
    after j steps (gain[j], j = 0..32), for every line at once. */
struct ReverbLineRun
{
    std::int32_t delay[32][kReverbLines];
    float gain[33][kReverbLines];
};
} // namespace vornax
