#include "core/PluginBase.h"

#include <algorithm>

using namespace vornax;

// The trans: the rhythm signal through a gate whose level (percent) follows the sequencer, each
// change gliding over 5 frames, mixed with the dry signal by the mix word.

namespace
{
constexpr int kMixDryAtMost = 4;
constexpr int kMixWetFrom = 15;
constexpr float kMixSlope = 0.1f;
constexpr float kMixWetOffset = 0.5f;
constexpr float kMixDryOffset = 1.5f;
constexpr int kGateOpen = 100;
constexpr float kPercent = 100.0f;
} // namespace

void PluginBase::RythmfxTrans(float* left, float* right)
{
    TransState& t = trans;
    const std::int16_t* word = cmdWords.value;

    if (rhythmFxRestart == 1)
    {
        t.mixLast = 0;
        t.gateLast = kGateOpen;
        RampHold(t.transGateGain, 1.0f);
        RampHold(rhythmFxWet, 0.0f);
        RampHold(rhythmFxDry, 1.0f);
        rhythmKnobPushLatch = word[CMD_RYTM_KNOB_PUSH];
        rhythmFxRestart = 0;
    }

    const std::int16_t mix = word[CMD_TRANS_MIX];
    if (mix != t.mixLast)
    {
        t.mixLast = mix;
        float wet = 1.0f;
        float dry = 0.0f;
        if (mix <= kMixDryAtMost)
        {
            wet = 0.0f;
            dry = 1.0f;
        }
        else if (mix < kMixWetFrom)
        {
            wet = kMixSlope * static_cast<float>(mix) - kMixWetOffset;
            dry = kMixDryOffset - kMixSlope * static_cast<float>(mix);
        }
        RampTo(rhythmFxWet, wet, rampStepUp, kRampFrames);
        RampTo(rhythmFxDry, dry, rampStepUp, kRampFrames);
    }

    // A gate level is a percentage: anything else the word may carry is held to 0..100.
    const auto level = static_cast<std::int16_t>(std::clamp<int>(word[CMD_TRANS_GATE_LEVEL], 0, kGateOpen));
    if (level != t.gateLast)
    {
        RampTo(t.transGateGain, static_cast<float>(level) / kPercent, rampStepUp, kRampFrames);
        t.gateLast = level;
    }

    RhythmBus& bus = rhythmBus[kRhythmEffectBus];
    for (int i = 0; i < kFrameSize; ++i)
    {
        const float g = RampTick(t.transGateGain);
        bus.left[i] = left[i] * g;
        bus.right[i] = right[i] * g;
    }
    RampFrameEnd(t.transGateGain);

    MixWetDry(rhythmFxWet, rhythmFxDry, left, right, bus.left, bus.right, kFrameSize);
}
