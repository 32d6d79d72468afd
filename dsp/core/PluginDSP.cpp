/*
 * Carries each frame into the work buffers and out of the output buffers, and publishes the peaks
 * gathered between meter updates.
 */
#include "PluginDSP.h"

#include "FiniteSample.h"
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
    std::transform(left, left + kFrameSize, workBufL, vornax::FiniteOrSilent);
    std::transform(right, right + kFrameSize, workBufR, vornax::FiniteOrSilent);
    // Measured on the filtered copies, so a non-finite input sample cannot stick in the running
    // peak.
    inputPeak = std::max(inputPeak, FramePeak(workBufL, workBufR, kFrameSize));
}

void PluginDSP::CopyOutputBuf(float* left, float* right) const
{
    std::copy(outL, outL + kFrameSize, left);
    std::copy(outR, outR + kFrameSize, right);
}

void PluginDSP::EtcSetLevelMeter()
{
    // After a publish, 15 calls return here and the 16th goes on.
    if (++meterCount < kMeterWindowFrames)
        return;
    meterCount = 0;
    // Over full scale the meter stays at 1: a peak of 1.7 shows as 1.0.
    inputMeter = std::min(1.0f, inputPeak);
    inputPeak = 0.0f;
    outputMeter = std::min(1.0f, outputPeak);
    outputPeak = 0.0f;
}
