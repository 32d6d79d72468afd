/*
 * Resets the engine object, clears the frame's buffers and loads the stored cymbal recordings.
 * InitBuffer zeroes everything, then sets the start values and runs the section resets. It also
 * raises sampleCopyRequest, which stays set until OscDataCopy has refilled the sample memory that
 * the reset wiped.
 */
#include "PluginBase.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
constexpr float kRampStep = 1.0f / 160.0f;
constexpr std::int16_t kDefaultBeatMs = 500; // 120 BPM
constexpr int kRhythmDelayTapWords = 6;
} // namespace

void PluginBase::InitBuffer()
{
    // One pass over the whole object: every member, the 16 MiB delay memory and the command block
    // start from zero, and every page is touched here rather than on the audio thread.
    std::memset(static_cast<void*>(this), 0, sizeof(PluginBase));
    meterCount = 0;
    tablePointers = EngineTables();

    rampStepUp = kRampStep;
    rampStepDown = -kRampStep;

    cmdWords.value[vornax::CMD_BEAT_MS] = kDefaultBeatMs;
    cmdWords.beatMsScene = kDefaultBeatMs;
    cmdWords.value[vornax::CMD_ADD_FX_DELAY_MS] = kDefaultBeatMs;
    cmdWords.value[vornax::CMD_RELEASE_BEAT_MS] = kDefaultBeatMs;
    std::fill_n(cmdWords.value + vornax::CMD_RHYTHM_DELAY + 1, kRhythmDelayTapWords, kDefaultBeatMs);

    flowFade = FlowFade{1.0f, 1.0f, 0.0f, 0, 0, 0, 0, 0};
    rhythmActive = 0;
    sceneActive = 0;
    releaseActive = 0;

    // Gain, target and threshold are 1 and the step 0, so MasterLimiter leaves the gain alone
    // until a peak exceeds 1.
    limiterState = LimiterState{1.0f, 0.0f, 1.0f, 1.0f};
    limiterPhase = 0;
    limiterCountdown = 0;

    sampleCopyRequest = 1;

    // These rings lie inside this object, so the stored pointers hold only while it stays at its
    // address.
    InitPitchShifter(delayMemory.pitchRingDefault, delayMemory.pitchRingAux, delayMemory.sceneInputHistory);

    InitRytmfxSubprocGVariable();
    InitRytmfxLibraryGVariable();
    InitScnfxSubprocGVariable();
    InitScnfxEchoGVariable();
    InitScnfxModGVariable();
    InitScnfxReverbGVariable();
    InitScnfxSpiralGVariable();
    InitRelfxGVariable();

    cmdBlock = sharedArea.cmdBlock;
}

void PluginBase::ClearBuffer()
{
    std::fill(std::begin(workBufL), std::end(workBufL), 0.0f);
    std::fill(std::begin(workBufR), std::end(workBufR), 0.0f);
    std::fill(std::begin(outL), std::end(outL), 0.0f);
    std::fill(std::begin(outR), std::end(outR), 0.0f);
}

void PluginBase::OscDataCopy()
{
    // The recordings lie back to back: crash body at 0, crash attack at kCymbalBodyLength, ride
    // body at kCymbalBodyLength + kCymbalAttackLength.
    std::int16_t* dst = delayMemory.sampleMemory;
    dst = std::copy(cymbal_crash_data, cymbal_crash_data + kCymbalBodyLength, dst);
    dst = std::copy(cymbal_crash_atk, cymbal_crash_atk + kCymbalAttackLength, dst);
    std::copy(cymbal_ride_data, cymbal_ride_data + kCymbalBodyLength, dst);
    sampleCopyRequest = 0;
}
