#pragma once

#include "CommandBlock.h"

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

protected:
    float workBufL[kFrameSize] = {};
    float workBufR[kFrameSize] = {};
    float outBufL[kFrameSize] = {};
    float outBufR[kFrameSize] = {};
    bool sampleCopyPending = true;
    bool sceneFxFirst = false;
};
