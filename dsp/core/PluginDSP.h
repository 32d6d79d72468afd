#pragma once

#include "FrameCommandSource.h"
#include "PluginBase.h"

/**
    The one engine object: PluginBase with the bridges to the processor and the frame sequence.
    About 16 MB: allocate it once on the heap, never on the stack, and call InitBuffer() before
    the first frame.
*/
class PluginDSP : public PluginBase
{
public:
    PluginDSP() = default;
    PluginDSP(const PluginDSP&) = delete;
    PluginDSP& operator=(const PluginDSP&) = delete;

    /** One frame in the engine's fixed order: clear, the owner's command block, decode, then
        input, the two sections in the signal-flow order, Release FX and the output stage.
        Returns false for a frame that only loaded the stored samples, leaving out untouched. */
    bool ProcessFrame(FrameCommandSource& commands, const float* frameInL, const float* frameInR, float* frameOutL,
                      float* frameOutR);

    /** Takes the frame's input (kFrameSize samples per channel) and raises inputPeak. */
    void CopyInputBuf(const float* left, const float* right);
    /** Hands the frame's output (kFrameSize samples per channel) to the processor. */
    void CopyOutputBuf(float* left, float* right) const;
    /** Last call of a processed frame: publishes the meters on every 16th call. */
    void EtcSetLevelMeter();
};
