#include "RytmfxVoiceLibrary.h"

using namespace vornax;
using namespace vornax::rhythm;

// The 808-style cowbell (cymbal slot, code 5 and above): two narrow pulses at 816 and 540.5 Hz
// through a resonant band-pass at 869.8 Hz, under a per-sample envelope with a 1 ms ramp.

namespace
{
struct Pulse
{
    float step;  // phase step per sample
    float slope; // 1 / step: the rise over one step
};
/** 816 Hz and 540.5 Hz. */
constexpr Pulse kPulse1{0.016999999f, 58.823532f};
constexpr Pulse kPulse2{0.011260416f, 88.80666f};
constexpr float kPulseTop = 0.02f;
/** The falling edge is measured from 0.1, not from the top at 0.02, so it starts well above 1:
    this gives the bell its bright click. */
constexpr float kFallOrigin = 0.1f;
constexpr float kPulseOffset = 0.02f;

/** 869.8 Hz, Q 5.56, 0 dB at the peak. */
constexpr PluginBase::BiquadCoeffs kBandPass{0.010121559f, 0.0f, -0.010121559f, -1.9669384f, 0.97975689f};

constexpr float kEnvelopeHigh = 0.99f;
constexpr float kEnvelopeMid = 0.9995834f;
constexpr float kEnvelopeLow = 0.99970245f;
constexpr float kEnvelopeMidFloor = 0.02f;
constexpr float kOutputLevel = 1.5f;
constexpr float kGain = 0.63095737f;
constexpr float kSecondStartPhase = 0.5f;

/** One sample of a pulse: a ramp up over one step, a flat top to 0.02, the falling edge up to
    0.02 + step, then 0; the whole less 0.02. */
float PulseSample(const Pulse& p, float phase)
{
    float value = 0.0f;
    if (phase < p.step)
        value = phase * p.slope;
    else if (phase < kPulseTop)
        value = 1.0f;
    else if (phase < kPulseTop + p.step)
        value = (phase - kFallOrigin) * -p.slope + 1.0f;
    return value - kPulseOffset;
}
} // namespace

void PluginBase::RytmfxCowbell808()
{
    if (!RytmfxVoiceStateMachine(kCymbalSlot))
        return;
    VoiceSlot& v = voiceSlots[kCymbalSlot];
    Cowbell808Voice& c = cowbell808Voice;

    if (v.newHit != 0)
    {
        ClearScratch(*this);
        c = Cowbell808Voice{};
        c.phase2 = kSecondStartPhase;
        StartRampEnvelope(c.env, 1.0f, kEnvelopeHigh, kEnvelopeMid, kEnvelopeLow, kEnvelopeMidFloor);
        v.voiceHitGain = HitLevel(*this, kCymbalSlot) * kGain;
        v.newHit = 0;
    }

    RhythmBus& bus = rhythmBus[kCymbalSlot + 1];
    for (int i = 0; i < kFrameSize; ++i)
    {
        float x = PulseSample(kPulse1, c.phase1) + PulseSample(kPulse2, c.phase2);
        AdvancePhase(c.phase1, kPulse1.step);
        AdvancePhase(c.phase2, kPulse2.step);
        x = DirectFormBiquad(kBandPass, c.bandPassState, x);
        const float g = RampEnvelopeStep(c.env);
        WriteFaded(v, bus, i, x * g * kOutputLevel * v.voiceHitGain);
    }

    EndIfDecayed(v, c.env.e < kSilentEnvelope);
}
