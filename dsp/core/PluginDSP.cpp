#include "PluginDSP.h"

#include <algorithm>

PluginDSP::PluginDSP() { InitBuffer(); }

void PluginDSP::OscDataCopy() { sampleCopyPending = false; }

void PluginDSP::CopyInputBuf(const float* left, const float* right)
{
    std::copy(left, left + kFrameSize, workBufL);
    std::copy(right, right + kFrameSize, workBufR);
}

void PluginDSP::CopyOutputBuf(float* left, float* right) const
{
    std::copy(outBufL, outBufL + kFrameSize, left);
    std::copy(outBufR, outBufR + kFrameSize, right);
}

void PluginDSP::EtcSetLevelMeter() {}
