#include "SceneFxTypes.h"

#include "core/PluginBase.h"

#include <algorithm>

// The output stage of the spiral and the tape echo: the wet signal through pitch channel 4, plain
// for the first frames after a start while the channel's ring fills, then crossfaded to the
// shifter's output. The knob push raises or lowers the pitch, scaled by the knob, and the knob
// modulation adds a sweep.

using namespace vornax;

namespace
{
constexpr int kChannel = 4;
constexpr std::int16_t kWordRunning = 255;
constexpr float kFullScale = 0.0039215684f;
constexpr float kUpPushScale = 0.43348947f;
constexpr float kUpModScale = 0.5f;
constexpr float kDownPushScale = -0.75f;
constexpr float kDownModScale = -0.23348948f;
constexpr float kModKnobShare = 0.4f;
} // namespace

void PluginBase::StartShiftStage(std::int16_t frames, std::int32_t readOffsetPairs, std::int16_t keepUp)
{
    shiftStage.Start(frames);
    pitchRate4 = 0.0f;
    pitchChannels[kChannel].pitchKeepUp = keepUp;
    StartPitchRingChannel(kChannel, delayMemory.pitchRingDefault, readOffsetPairs);
}

float PluginBase::ShiftStageRate(bool up, float m0) const
{
    const float v = static_cast<float>(sceneKnobSlew) * kFullScale;
    const auto push = static_cast<float>(SceneKnobWord(cmdWords.scnKnobPushEcho));
    const float mod = (1.0f - kModKnobShare * v) * m0;
    if (up)
        return push * v * v * kUpPushScale * kFullScale + mod * kUpModScale;
    return push * v * kDownPushScale * kFullScale + mod * kDownModScale;
}

void PluginBase::ShiftStageFrame(bool up)
{
    CalcModKnobLfo(MOD_LFO_SHAPE_RISE);
    PitchChannel& c = pitchChannels[kChannel];
    const bool held = shiftStage.WordHeld();
    pitchRate4 = held ? 0.0f : ShiftStageRate(up, sceneModBuf[0]);
    c.pitchWord = held ? std::int16_t{0} : kWordRunning;
    PitchRingFrame(kChannel, sceneWetL, sceneWetR);

    const PitchStartXfade reached = shiftStage.Blend(sceneWetL, sceneWetR, pitchOutL, pitchOutR);
    std::copy(pitchOutL, pitchOutL + kFrameSize, sceneWetL);
    std::copy(pitchOutR, pitchOutR + kFrameSize, sceneWetR);
    shiftStage.EndFrame(reached);
}
