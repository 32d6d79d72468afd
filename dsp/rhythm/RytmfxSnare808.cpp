#include "RytmfxVoiceLibrary.h"

#include <algorithm>

using namespace vornax;
using namespace vornax::rhythm;

// The 808-style snare (type codes 3-5): two polynomial sines at 300 and 150 Hz, each held at full
// level before it decays, over band-limited noise with a long exponential envelope.

namespace
{
constexpr float kStep1 = 0.039269909f; // 300 Hz in radians per sample
constexpr float kStep2 = 0.019634955f; // 150 Hz
constexpr float kAmp1 = 4.0f;
constexpr float kAmp2 = 1.0f;
constexpr float kHoldStart = 2.0f; // a tone decays once its hold has fallen below 1
constexpr float kHoldDecay1 = 0.998f;
constexpr float kHoldDecay2 = 0.999f;
constexpr float kNoiseStart = 30.0f;
constexpr float kOutputLevel = 0.035481337f;
/** Far below audibility; cut before the holds turn denormal on a long noise decay. */
constexpr float kHoldFloor = 1e-20f;

/** 2,478 Hz, Q 0.5, and 3,441 Hz, Q 0.5. */
constexpr PluginBase::BiquadCoeffs kNoiseHighPass{0.7385403f, -1.4770806f, 0.7385403f, -1.4375347f, 0.51662648f};
constexpr PluginBase::BiquadCoeffs kNoiseLowPass{0.03473737f, 0.06947474f, 0.03473737f, -1.2544814f, 0.39343092f};

constexpr int kNoiseArray = 0;

struct Variant
{
    float noiseDecay;
    float gain;
};

/** By type code 3, 4, 5 (and above). */
constexpr Variant kVariants[] = {
    {0.9994f, 1.0f},
    {0.9988003f, 1.0f},
    {0.99969995f, 0.7943282f},
};
constexpr unsigned kFirstCode = 3;
constexpr unsigned kLastRow = 2;

/** One tone: full amplitude while held, then amplitude x hold. */
float HeldSine(float phase, float amp, float hold) { return PolySine(phase) * (hold < 1.0f ? amp * hold : amp); }
} // namespace

void PluginBase::RytmfxSnare808()
{
    if (!RytmfxVoiceStateMachine(kSnareSlot))
        return;
    VoiceSlot& v = voiceSlots[kSnareSlot];
    Snare808Voice& s = snare808Voice;

    if (v.newHit != 0)
    {
        const unsigned code = static_cast<unsigned short>(v.voiceType);
        const Variant& variant = kVariants[code < kFirstCode ? 0 : std::min(code - kFirstCode, kLastRow)];
        s = Snare808Voice{};
        s.hold1 = kHoldStart;
        s.hold2 = kHoldStart;
        s.noiseEnv = kNoiseStart;
        s.noiseDecay = variant.noiseDecay;
        SeedNoise(slotNoise[kSnareSlot], kSnareNoiseSeed.a, kSnareNoiseSeed.b);
        ClearScratch(*this);
        v.voiceHitGain = variant.gain * HitLevel(*this, kSnareSlot);
        v.newHit = 0;
    }

    float* noise = ScratchArray(*this, kNoiseArray);
    NoiseBlock(slotNoise[kSnareSlot], noise, kFrameSize);
    RhythmBus& bus = rhythmBus[kSnareSlot + 1];
    for (int i = 0; i < kFrameSize; ++i)
    {
        const float filtered = DirectFormBiquad(kNoiseLowPass, s.lowPassState,
                                                DirectFormBiquad(kNoiseHighPass, s.highPassState, noise[i]));
        const float tones = HeldSine(s.phase1, kAmp1, s.hold1) + HeldSine(s.phase2, kAmp2, s.hold2);
        AdvanceRadians(s.phase1, kStep1);
        AdvanceRadians(s.phase2, kStep2);
        s.hold1 *= kHoldDecay1;
        s.hold2 *= kHoldDecay2;
        const float noiseTerm = filtered * s.noiseEnv;
        s.noiseEnv *= s.noiseDecay;
        const float ramp = s.ramp;
        s.ramp = std::min(s.ramp + kRampStep, 1.0f);
        WriteFaded(v, bus, i, (tones + noiseTerm) * ramp * kOutputLevel * v.voiceHitGain);
    }

    if (s.hold1 < kHoldFloor)
        s.hold1 = 0.0f;
    if (s.hold2 < kHoldFloor)
        s.hold2 = 0.0f;
    EndIfDecayed(v, s.noiseEnv < kSilentEnvelope);
}
