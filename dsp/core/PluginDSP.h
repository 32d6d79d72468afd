#pragma once

#include "PluginBase.h"

/** The one engine object: the frame of PluginBase plus its input and output bridges. Large;
    always allocate it on the heap. */
class PluginDSP : public PluginBase
{
public:
    PluginDSP();

    /** Copies the stored samples into the engine; runs on the first frame after a reset. */
    void OscDataCopy();
    /** Takes the frame's input (kFrameSize samples per channel). */
    void CopyInputBuf(const float* left, const float* right);
    /** Hands the frame's output (kFrameSize samples per channel) to the processor. */
    void CopyOutputBuf(float* left, float* right) const;
    /** Publishes the frame's input and output peaks to inputMeterValue and outputMeterValue. */
    void EtcSetLevelMeter();
};
