#pragma once

#include "BlockCopy.h"
#include "CommandBlock.h"
#include "PitchShifter.h"

/**
    The engine frame: every effect section of the unit runs here once per 32-sample stereo frame
    at 48 kHz. This stage of the engine passes its input through; the sections fill in the frame
    steps the processor already calls in their fixed order.
*/
class PluginBase
{
public:
    static constexpr int kFrameSize = 32;
    static constexpr int kEngineRate = 48000;

    PluginBase() = default;
    virtual ~PluginBase() = default;
    PluginBase(const PluginBase&) = delete;
    PluginBase& operator=(const PluginBase&) = delete;

    /** Resets every engine state; the next frame only loads the stored samples. */
    void InitBuffer();
    /** Clears the frame's work buffers before each frame. */
    void ClearBuffer();
    /** Decodes the command block written by the processor for this frame. */
    void CommandRead();

    /** True while the stored samples still have to be copied into the engine. */
    bool IsSampleCopyPending() const { return sampleCopyPending; }

    void SignalFlowChange(int step);
    bool IsSceneFxFirst() const { return sceneFxFirst; }
    void ScnfxSubproc();
    void RytmfxSubproc();
    void RelfxSubproc();
    void SelectOutData();
    void MasterLimiter();
    void ClipOutputBuf();

    /** The engine's copy of the command block, written once per frame by the processor. */
    unsigned short dspCommand[vornax::kCommandWordCount] = {};

    /** Peak levels (0..1) published for the processor's meters. */
    float inputMeterValue = 0.0f;
    float outputMeterValue = 0.0f;

    // Shared DSP primitives
    /** Two channels of transposed direct form II biquad in double precision: b points to b0, b1,
        b2, a to a1, a2; state to four floats (channel 1 then channel 2). y may equal x. */
    static void DSPF_sp_biquad2_sa(const float* x1, const float* b1, const float* a1, float* y1, const float* x2,
                                   const float* b2, const float* a2, float* y2, float* state, int n);
    /** Puts every pitch channel on its reset ring (channels 0 and 1 on the history ring, 3 on
        the auxiliary ring, the others on the default ring) and clears all pitch state. */
    void InitPitchShifter(float* ringDefault, float* ringAux, float* historyRing);
    /** Fills pitchFetch with the long (PitchSdRead) or short (PitchSdRead2) window around a
        position of the channel's ring. */
    void PitchSdRead(unsigned short channel, float* position);
    void PitchSdRead2(unsigned short channel, float* position);
    /** Shifts one frame of the channel into pitchOutL and pitchOutR. */
    void Pitch1Fx(short channel);

    PitchChannel pitchChannels[vornax::kPitchChannelCount] = {};
    /** 0: the head reads faster than real time; 1: at or slower than real time. */
    std::int16_t pitchDirection = 0;
    /** Channel 4's signed rate, written by its owner before each call. */
    float pitchRate4 = 0.0f;
    PitchSwitchParams pitchSwitch;
    float pitchFetch[2 * vornax::kPitchFetchPairs] = {};
    /** Pairs of pitchFetch filled by the last fetch, and the reads that fell outside them. */
    int pitchFetchCount = 0;
    std::uint32_t pitchWindowFaults = 0;
    float pitchOutL[vornax::kPitchBlock] = {};
    float pitchOutR[vornax::kPitchBlock] = {};
    BlockCopyParams blockCopyParams = {};

protected:
    float workBufL[kFrameSize] = {};
    float workBufR[kFrameSize] = {};
    float outBufL[kFrameSize] = {};
    float outBufR[kFrameSize] = {};
    bool sampleCopyPending = true;
    bool sceneFxFirst = false;
};
