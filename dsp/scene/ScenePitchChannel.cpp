#include "core/PluginBase.h"

#include <algorithm>
#include <iterator>

// The pitch channels whose owners write their own 4,096-pair ring: the feedback paths of the Add
// FX echo and the beat echo, and the output stage of the spiral and the tape echo.

using namespace vornax;

namespace
{
constexpr std::int16_t kReadFasterThanRealTime = 0;
} // namespace

void PluginBase::StartPitchRingChannel(int channel, float* ring, std::int32_t readOffsetPairs)
{
    PitchChannel& c = pitchChannels[channel];
    // The ring may hold what another effect left: its head starts behind the writer, and even
    // while the start crossfade keeps the output out, the band-pass would keep an echo of it.
    std::fill(ring, ring + kPitchRingFloats, 0.0f);
    c.pitchRingStart = ring;
    c.pitchRingSize = kPitchRingFloats;
    c.pitchRingEnd = ring + kPitchRingFloats;
    c.pitchWritePos = ring;
    c.pitchReadPos = ring + 2 * readOffsetPairs;
    c.pitchNextReadPos = c.pitchReadPos;
    c.pitchPhase = 0.0f;
    c.pitchXfadePos = 0.0f;
    c.pitchXfadeFrame = 0;
    std::fill(std::begin(c.pitchFilterState), std::end(c.pitchFilterState), 0.0f);
}

void PluginBase::PitchRingFrame(int channel, const float* left, const float* right)
{
    PitchChannel& c = pitchChannels[channel];
    c.pitchRingSize = kPitchRingFloats;
    c.pitchRingEnd = c.pitchRingStart + kPitchRingFloats;
    SceneRing ring{c.pitchRingStart, c.pitchRingEnd, c.pitchWritePos};
    ring.WriteSides(blockCopyParams, left, right, kFrameSize);
    c.pitchWritePos = ring.write;
    // Another owner may have changed the head-switch values in this frame.
    pitchSwitch = kDefaultPitchSwitch;
    PitchSdRead(static_cast<unsigned short>(channel), c.pitchReadPos);
    Pitch1Fx(static_cast<short>(channel));
}

void PluginBase::PitchFeedbackFrame(int channel, const float* left, const float* right, std::int16_t word)
{
    pitchDirection = kReadFasterThanRealTime;
    pitchChannels[channel].pitchWord = word;
    PitchRingFrame(channel, left, right);
}
