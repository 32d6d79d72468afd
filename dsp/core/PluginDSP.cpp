#include "PluginDSP.h"

#include "FramePeak.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::int16_t kMeterWindowFrames = 16;
} // namespace

void PluginDSP::CopyInputBuf(const float* left, const float* right)
{
    // A non-finite input sample would stay in every delay line for ever: it enters as silence.
    auto finite = [](float x)
    {
        return std::isfinite(x) ? x : 0.0f;
    };
    std::transform(left, left + kFrameSize, workBufL, finite);
    std::transform(right, right + kFrameSize, workBufR, finite);
    inputPeak = std::max(inputPeak, FramePeak(workBufL, workBufR, kFrameSize));
}

void PluginDSP::CopyOutputBuf(float* left, float* right) const
{
    std::copy(outL, outL + kFrameSize, left);
    std::copy(outR, outR + kFrameSize, right);
}

void PluginDSP::EtcSetLevelMeter()
{
    if (++meterCount < kMeterWindowFrames)
        return;
    meterCount = 0;
    inputMeter = std::min(1.0f, inputPeak);
    inputPeak = 0.0f;
    outputMeter = std::min(1.0f, outputPeak);
    outputPeak = 0.0f;
}
