#include "RytmfxVoiceLibrary.h"

#include <algorithm>

using namespace vornax;
using namespace vornax::rhythm;

// The 808-style kick (type codes 3-5): a polynomial sine whose pitch sweeps down from 400 Hz
// onto 49.91 Hz, held at full level and then decaying exponentially.

namespace
{
constexpr float kStartSweep = 0.05235988f; // pi / 60 rad per sample: 400 Hz
constexpr float kBaseStep = 0.0065332036f; // 49.91 Hz
constexpr float kSweepDecay = 0.99f;
constexpr float kSineLevel = 0.31622776f; // -10 dB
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
        v.voiceHitGain = variant.gain * HitLevel(*this, kKickSlot);
        v.newHit = 0;
    }

    RhythmBus& bus = rhythmBus[kKickSlot + 1];
    for (int i = 0; i < kFrameSize; ++i)
    {
        float s = PolySine(k.phase) * kSineLevel;
        AdvanceRadians(k.phase, k.sweep + k.baseStep);
        if (k.env < 1.0f)
            s *= k.env;
        WriteFaded(v, bus, i, s * v.voiceHitGain);
        k.sweep *= kSweepDecay;
        k.env *= k.envDecay;
    }

    if (k.sweep < kSweepFloor)
        k.sweep = 0.0f;
    EndIfDecayed(v, k.env < kSilentEnvelope);
}
