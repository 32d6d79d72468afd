#include "RytmfxVoiceLibrary.h"

#include <algorithm>

using namespace vornax;
using namespace vornax::rhythm;

// The 808-style kick (type codes 3-5): a polynomial sine whose pitch sweeps down from 400 Hz
// onto 49.91 Hz, held at full level and then decaying exponentially.

namespace
{
constexpr float kTwoPi = 6.28318530718f;
constexpr float kTwoOverPi = 0.63661975f;
constexpr float kStartSweep = 0.05235988f; // pi / 60 rad per sample: 400 Hz
constexpr float kBaseStep = 0.0065332036f; // 49.91 Hz
constexpr float kSweepDecay = 0.99f;
constexpr float kSineLevel = 0.31622776f; // -10 dB
constexpr float kSilentEnvelope = 1e-9f;
/** Below this the sweep no longer moves the pitch; cut it before it turns denormal. */
constexpr float kSweepFloor = 1e-20f;

struct Variant
{
    float hold; // the envelope acts once it has decayed below 1
    float decay;
    float gain;
};

/** By type code 3, 4, 5 (and above). */
constexpr Variant kVariants[] = {
    {4.0f, 0.99966675f, 1.0f},
    {2.0f, 0.9995f, 1.1220185f},
    {30.0f, 0.99974996f, 0.7943282f},
};
constexpr unsigned kFirstCode = 3;
constexpr unsigned kLastRow = 2;

/** sin(phase) for phase in 0..2 pi: fold a triangle to -1..1, then an odd polynomial. */
float PolySine(float phase)
{
    float x = phase * kTwoOverPi;
    if (x > 3.0f)
        x -= 4.0f;
    else if (x > 1.0f)
        x = 2.0f - x;
    const float x2 = x * x;
    return (1.5703204f * x - 0.6421143f * x2 * x + 0.07186159f * x2 * x2 * x) * kSineLevel;
}
} // namespace

void PluginBase::RytmfxKick808()
{
    if (!RytmfxVoiceStateMachine(kKickSlot))
        return;
    VoiceSlot& v = voiceSlots[kKickSlot];
    Kick808Voice& k = kick808Voice;

    if (v.newHit != 0)
    {
        const unsigned code = static_cast<unsigned short>(v.voiceType);
        const unsigned row = code < kFirstCode ? 0 : std::min(code - kFirstCode, kLastRow);
        const Variant& variant = kVariants[row];
        k.phase = 0.0f;
        k.sweep = kStartSweep;
        k.baseStep = kBaseStep;
        k.env = variant.hold;
        k.envDecay = variant.decay;
        v.voiceHitGain =
            variant.gain * voiceLevelTable[RytmfxHitLevelIndex(kKickSlot)] * voiceGainTable[kUnityGainIndex];
        v.newHit = 0;
    }

    RhythmBus& bus = rhythmBus[kKickSlot + 1];
    for (int i = 0; i < kFrameSize; ++i)
    {
        float s = PolySine(k.phase);
        k.phase += k.sweep + k.baseStep;
        if (k.phase > kTwoPi)
            k.phase -= kTwoPi;
        if (k.env < 1.0f)
            s *= k.env;
        v.voiceHitFade += v.voiceHitFadeStep;
        const float y = v.voiceHitFade * s * v.voiceHitGain;
        bus.left[i] = y;
        bus.right[i] = y;
        k.sweep *= kSweepDecay;
        k.env *= k.envDecay;
    }

    if (k.sweep < kSweepFloor)
        k.sweep = 0.0f;
    if (v.voiceSounding == 1 && k.env < kSilentEnvelope)
        v.voiceSounding = 0;
}
