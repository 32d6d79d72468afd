#include "RytmfxVoiceLibrary.h"

#include <algorithm>

using namespace vornax;
using namespace vornax::rhythm;

// The 808-style hi-hat, in the hi-hat slot (codes 2-5) or the cymbal slot (codes 3-4), with a
// state copy per slot: six detuned squares (and, with filter set A, noise) through a doubled
// 7 kHz high-pass and a 20 kHz low-pass, under a per-sample envelope with a 1 ms ramp.

namespace
{
constexpr int kOscillators = 6;
/** 800, 540.5, 522.7, 369.6, 304.4 and 205.3 Hz. */
constexpr float kSteps[kOscillators] = {0.016666666f, 0.011260416f,  0.010889583f,
                                        0.0077f,      0.0063416664f, 0.0042770836f};
constexpr float kSquareHigh = 0.5f;

constexpr float kEnvelopeStart = 1.4f; // held at full level until it falls below 1
constexpr float kEnvelopeHigh = 0.999f;
constexpr float kEnvelopeMidFloor = 0.01f;

/** 20 kHz one-pole low-pass: y = b0 (x + x1) - a1 y1. */
constexpr PluginBase::OnePole kLowPass{0.78867513f, 0.78867513f, 0.57735026f, 0.0f, 0.0f};

struct FilterSet
{
    PluginBase::BiquadCoeffs highPass; // 7 kHz
    float noiseGain;
    float outputGain;
};
/** A: Q 2 with noise. B: Q 1, squares only. */
constexpr FilterSet kSetA{{0.67124677f, -1.3424935f, 0.67124677f, -1.0160092f, 0.66897774f}, 0.75f, 0.12559432f};
constexpr FilterSet kSetB{{0.57592481f, -1.1518496f, 0.57592481f, -0.87172848f, 0.43197066f}, 0.0f, 0.44668359f};

struct Variant
{
    const FilterSet* set;
    float d1; // middle zone
    float d2; // low zone
    float gain;
};

/** The hi-hat slot by code 2, 3, 4, 5 (and above). */
constexpr Variant kHihatVariants[] = {
    {&kSetA, 0.999f, 0.99965286f, 0.63095737f},
    {&kSetA, 0.99984998f, 0.99984998f, 0.63095737f},
    {&kSetB, 0.999f, 0.999f, 0.70794576f},
    {&kSetB, 0.99984998f, 0.99984998f, 0.70794576f},
};
constexpr unsigned kHihatFirstCode = 2;
constexpr unsigned kHihatLastRow = 3;
/** The cymbal slot: code 3 set A, code 4 set B. */
constexpr Variant kCymbalSetA{&kSetA, 0.99984998f, 0.99984998f, 0.63095737f};
constexpr Variant kCymbalSetB{&kSetB, 0.99984998f, 0.99984998f, 0.70794576f};
constexpr unsigned kCymbalSetACode = 3;

constexpr int kNoiseArray = 0;

const Variant& VariantFor(int voiceSlot, unsigned code)
{
    if (voiceSlot == PluginBase::kCymbalSlot)
        return code == kCymbalSetACode ? kCymbalSetA : kCymbalSetB;
    return kHihatVariants[code < kHihatFirstCode ? 0 : std::min(code - kHihatFirstCode, kHihatLastRow)];
}
} // namespace

void PluginBase::RytmfxHihat808(unsigned short slot)
{
    const int voiceSlot = HihatSlot(slot);
    if (!RytmfxVoiceStateMachine(voiceSlot))
        return;
    VoiceSlot& v = voiceSlots[voiceSlot];
    Hihat808Voice& h = hihat808Voice[HihatCopy(slot)];
    NoiseState& noise = slotNoise[voiceSlot];

    if (v.newHit != 0)
    {
        const Variant& variant = VariantFor(voiceSlot, static_cast<unsigned short>(v.voiceType));
        ClearScratch(*this);
        h = Hihat808Voice{};
        h.highPass = variant.set->highPass;
        h.noiseGain = variant.set->noiseGain;
        h.outputGain = variant.set->outputGain;
        h.lowPass = kLowPass;
        StartRampEnvelope(h.env, kEnvelopeStart, kEnvelopeHigh, variant.d1, variant.d2, kEnvelopeMidFloor);
        SeedNoise(noise, kHihatNoiseSeed.a, kHihatNoiseSeed.b);
        v.voiceHitGain = HitLevel(*this, voiceSlot) * variant.gain;
        v.newHit = 0;
    }

    float* hiss = ScratchArray(*this, kNoiseArray);
    NoiseBlock(noise, hiss, kFrameSize);
    RhythmBus& bus = rhythmBus[voiceSlot + 1];
    for (int i = 0; i < kFrameSize; ++i)
    {
        float x = h.noiseGain * hiss[i];
        for (int k = 0; k < kOscillators; ++k)
        {
            x += h.phase[k] < kSquareHigh ? kSquareHigh : -kSquareHigh;
            AdvancePhase(h.phase[k], kSteps[k]);
        }
        x = DirectFormBiquad(h.highPass, h.highPass2State, DirectFormBiquad(h.highPass, h.highPass1State, x));
        x = OnePoleTick(h.lowPass, x);
        const float g = RampEnvelopeStep(h.env);
        WriteFaded(v, bus, i, x * g * h.outputGain * v.voiceHitGain);
    }

    EndIfDecayed(v, h.env.e < kSilentEnvelope);
}
