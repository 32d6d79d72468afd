#include "core/PluginBase.h"

#include <algorithm>

// Entries of the rhythm audio effects that do not act yet: each puts the dry signal (input plus
// drums) on bus 0, so every effect type plays the dry signal, and the effects that restart at a
// switch acknowledge it.

namespace
{
constexpr int kEffectBus = 0;

void DryToBus(PluginBase& dsp, const float* left, const float* right)
{
    std::copy(left, left + PluginBase::kFrameSize, dsp.rhythmBus[kEffectBus].left);
    std::copy(right, right + PluginBase::kFrameSize, dsp.rhythmBus[kEffectBus].right);
}
} // namespace

void PluginBase::RhythmfxDelayQuantize() {}

void PluginBase::RythmfxRoll(float* left, float* right) { DryToBus(*this, left, right); }

void PluginBase::RythmfxTrans(float* left, float* right)
{
    rhythmFxRestart = 0;
    DryToBus(*this, left, right);
}

void PluginBase::RythmfxDelay(float* left, float* right)
{
    rhythmFxRestart = 0;
    DryToBus(*this, left, right);
}
