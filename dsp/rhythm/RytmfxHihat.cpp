#include "RytmfxVoiceLibrary.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace vornax;
using namespace vornax::rhythm;

// The pulse hi-hat, in the hi-hat slot (codes 0-1) or the cymbal slot (code 2), with a state copy
// per slot: four quarter-duty pulses and noise, each under its own envelope, through two
// high-passes. It works in 16-sample blocks so that the envelopes run once per block.

namespace
{
constexpr float kHighPass1Hz = 3360.0f;
constexpr float kHighPass1Q = 1.2f;
constexpr float kHighPass2Hz = 6400.0f;
constexpr float kHighPass2Q = 0.851f;
constexpr int kOscillators = 4;
constexpr float kOscillatorHz[kOscillators] = {800.0f, 525.0f, 370.0f, 205.0f};
/** Phase step per Hz: 1 / 48,000 as a stored constant, one ulp below the quotient, which moves
    a pulse edge by a sample. */
constexpr float kStepPerHz = 2.0833333e-05f;
constexpr float kPulseWidth = 0.25f;
constexpr float kPulseHigh = 0.75f; // with -0.25 below: zero mean
constexpr float kPulseLow = -0.25f;

constexpr float kAttackTime = 0.002f;
constexpr float kToneDecayRatio = 0.7875f;
constexpr float kCurveGain = 1.3f;
constexpr float kNoiseMix = 0.15f;
constexpr float kToneMix = 0.162f;

constexpr std::int16_t kClosedVariant = 0;
constexpr std::int16_t kOpenVariant = 2;
constexpr unsigned kHihatOpenCode = 1;
constexpr unsigned kCymbalOpenCode = 2;

struct Variant
{
    float decay;        // D, envelope A; envelope B decays in 0.7875 D
    float gain;         // times the hit level
    float outputFactor; // the closed hat plays at 0 dB overall
};
constexpr Variant kClosed{0.18f, 0.8912509f, 1.1220185f};
constexpr Variant kOpen{0.56f, 0.7943282f, 1.0f};

constexpr int kToneArray = 0;
constexpr int kFilteredArray = 1;
constexpr int kNoiseArray = 2;
constexpr int kDiscardArray = 3;

/** Both envelopes are shaped once envelope A has left its attack (B leaves it in the same block). */
float Shape(const PluginBase::BlockEnvelope& a, float value)
{
    const float shaped = a.attackFlag != 0 ? value : HihatCurve(value);
    return std::min(kCurveGain * shaped, 1.0f);
}
} // namespace

void PluginBase::RytmfxHihat(unsigned short slot)
{
    const int voiceSlot = HihatSlot(slot);
    if (!RytmfxVoiceStateMachine(voiceSlot))
        return;
    VoiceSlot& v = voiceSlots[voiceSlot];
    HihatVoice& h = hihatVoice[HihatCopy(slot)];
    NoiseState& noise = slotNoise[voiceSlot];

    if (v.newHit != 0)
    {
        const unsigned code = static_cast<unsigned short>(v.voiceType);
        const bool cymbal = voiceSlot == kCymbalSlot;
        const bool open = cymbal ? code == kCymbalOpenCode : code == kHihatOpenCode;
        std::fill(std::begin(h.highPass1State), std::end(h.highPass1State), 0.0f);
        std::fill(std::begin(h.highPass2State), std::end(h.highPass2State), 0.0f);
        ClearScratch(*this);
        for (BlockEnvelope* env : {&h.envA, &h.envB})
        {
            env->attackFlag = 0;
            env->decayFlag = 0;
            env->value = 0.0f;
            env->attackPhase = 0.0f;
        }
        h.variant = open ? kOpenVariant : kClosedVariant;
        v.voiceHitGain = HitLevel(*this, voiceSlot) * (cymbal || open ? kOpen.gain : kClosed.gain);
        h.firstBlock = 1;
        v.newHit = 0;
    }

    const Variant& variant = h.variant == kOpenVariant ? kOpen : kClosed;
    h.envA.decayTime = variant.decay;
    h.envB.decayTime = kToneDecayRatio * variant.decay;
    const BiquadCoeffs highPass1 = DesignHighPass(kHighPass1Hz, kHighPass1Q);
    const BiquadCoeffs highPass2 = DesignHighPass(kHighPass2Hz, kHighPass2Q);

    RhythmBus& bus = rhythmBus[voiceSlot + 1];
    float y = 0.0f;
    for (int block = 0; block < kBlocksPerFrame; ++block)
    {
        const int o = block * kEnvelopeBlock;
        float* tone = ScratchArray(*this, kToneArray) + o;
        float* filtered = ScratchArray(*this, kFilteredArray) + o;
        float* hiss = ScratchArray(*this, kNoiseArray) + o;
        float* discard = ScratchArray(*this, kDiscardArray) + o;

        if (h.firstBlock != 0)
        {
            StartEnvelope(h.envA);
            StartEnvelope(h.envB);
            SeedNoise(noise, kHihatNoiseSeed.a, kHihatNoiseSeed.b);
            std::fill(std::begin(h.phase), std::end(h.phase), 0.0f);
            h.firstBlock = 0;
        }

        for (int i = 0; i < kEnvelopeBlock; ++i)
        {
            float t = 0.0f;
            for (int k = 0; k < kOscillators; ++k)
            {
                t += h.phase[k] < kPulseWidth ? kPulseHigh : kPulseLow;
                AdvancePhase(h.phase[k], kOscillatorHz[k] * kStepPerHz);
            }
            tone[i] = t;
        }
        NoiseBlock(noise, hiss, kEnvelopeBlock);

        const float valueA = EnvelopeBlock(h.envA);
        const float valueB = EnvelopeBlock(h.envB);
        const float a = Shape(h.envA, valueA);
        const float b = Shape(h.envA, valueB);

        // The filters' second channel runs on the oscillator block; its output is not used.
        FilterBlock(highPass1, h.highPass1State, tone, filtered, tone, discard);
        for (int i = 0; i < kEnvelopeBlock; ++i)
            filtered[i] = hiss[i] * a * kNoiseMix + filtered[i] * b * kToneMix;
        FilterBlock(highPass2, h.highPass2State, filtered, filtered, tone, discard);

        for (int i = 0; i < kEnvelopeBlock; ++i)
        {
            y = WriteFaded(v, bus, o + i, filtered[i] * v.voiceHitGain * variant.outputFactor);
        }
    }

    EndIfDecayed(v, EnvelopeIdle(h.envA) && std::fabs(y) < kSilentOutput);
}

void PluginBase::InitRytmfxHihatVoices()
{
    for (HihatVoice& h : hihatVoice)
    {
        h.envA.attackTime = kAttackTime;
        h.envB.attackTime = kAttackTime;
    }
}
