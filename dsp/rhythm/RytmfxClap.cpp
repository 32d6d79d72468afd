#include "RytmfxVoiceLibrary.h"

#include <algorithm>
#include <cmath>

using namespace vornax;
using namespace vornax::rhythm;

// The clap (every code): band-passed noise, first a burst of repeated sawtooth-shaped pulses (the
// claps), then a tail of high-passed noise under envelope A and, for the first three types, a
// low-passed reverb-like tail under the long envelope B. It works in 16-sample blocks.

namespace
{
constexpr float kFilterQ = 0.7f;
constexpr float kBandPassHz = 870.0f;
constexpr float kCornerHz = 800.0f;
constexpr float kBrightScale = 1.5f; // codes 3-5 sit half an octave higher
constexpr float kAttackTime = 0.016f;
constexpr float kLowTailWeight = 0.075f;
constexpr float kHighTailWeight = 0.8f;
constexpr float kClip = 0.21887161f;
constexpr float kOutputLevel = 1.1220185f;
constexpr std::int32_t kCounterCeiling = 2147418112;
/** Before any hit the burst is over. */
constexpr std::int32_t kResetCounter = 1488;

constexpr std::uint32_t kNoiseSeedA = 0xB741FE44u;
constexpr std::uint32_t kNoiseSeedB = 0x2C342F89u;

constexpr int kNoiseArray = 0; // band-passed, then high-passed in place (n)
constexpr int kLowArray = 1;   // band-passed, then low-passed (m)
constexpr int kSpareArray = 2;

struct Variant
{
    std::int16_t variant;
    float decayA;
    float decayB; // 0: no B tail
    float pulseHz;
    std::int32_t burstSamples; // 31, 20 or 10 ms
    float gain;
    bool bright; // filters half an octave up, no B tail
};

/** By type code 0-5 (the last row also for codes above). */
constexpr Variant kVariants[] = {
    {1, 0.24f, 1.25f, 91.0f, 1488, 0.56234133f, false}, {0, 0.12f, 0.7f, 91.0f, 1488, 0.5011872f, false},
    {2, 0.44f, 2.0f, 91.0f, 1488, 0.4466836f, false},   {4, 0.16f, 0.0f, 136.5f, 960, 0.5623413f, true},
    {3, 0.07f, 0.0f, 136.5f, 960, 0.5011872f, true},    {5, 0.25f, 0.0f, 136.5f, 480, 0.3548134f, true},
};
constexpr unsigned kLastRow = 5;
constexpr std::int16_t kLinearVariant = 5;
constexpr std::int16_t kDefaultVariant = 1;

float Fourth(float x)
{
    const float x2 = x * x;
    return x2 * x2;
}

void StartHit(PluginBase::ClapVoice& c, const Variant& variant)
{
    c.variant = variant.variant;
    c.envA.attackTime = kAttackTime;
    c.envA.decayTime = variant.decayA;
    c.envB.attackTime = kAttackTime;
    c.envB.decayTime = variant.decayB;
    StartEnvelope(c.envA);
    StartEnvelope(c.envB);
    c.pulseStep = variant.pulseHz / kVoiceRate;
    c.burstSamples = variant.burstSamples;
    c.sawtooth = 1.0f;
    c.pulseCounter = 0;
}

/** 16 values of the falling pulse sawtooth, restarting at 1 where it would fall below 0. */
void SawtoothBlock(PluginBase::ClapVoice& c, float* out)
{
    for (int i = 0; i < kEnvelopeBlock; ++i)
    {
        out[i] = c.sawtooth;
        c.sawtooth = c.sawtooth - c.pulseStep < 0.0f ? 1.0f : c.sawtooth - c.pulseStep;
    }
}
} // namespace

void PluginBase::RytmfxClap()
{
    if (!RytmfxVoiceStateMachine(kClapSlot))
        return;
    VoiceSlot& v = voiceSlots[kClapSlot];
    ClapVoice& c = clapVoice;
    const Variant& variant = kVariants[std::min<unsigned>(static_cast<unsigned short>(v.voiceType), kLastRow)];

    if (v.newHit != 0)
    {
        ClearScratch(*this);
        StartHit(c, variant);
        SeedNoise(slotNoise[kClapSlot], kNoiseSeedA, kNoiseSeedB);
        v.voiceHitGain = variant.gain * HitLevel(*this, kClapSlot);
        v.newHit = 0;
    }

    // The filters' states carry over from hit to hit; only their coefficients follow the type.
    const float scale = variant.bright ? kBrightScale : 1.0f;
    const BiquadCoeffs bandPass = DesignBandPass(kBandPassHz * scale, kFilterQ);
    const BiquadCoeffs highPass = DesignHighPass(kCornerHz * scale, kFilterQ);
    const OnePole lowPass = OnePoleLowPass(kCornerHz * scale);
    c.lowPass.b0 = lowPass.b0;
    c.lowPass.b1 = lowPass.b1;
    c.lowPass.a1 = lowPass.a1;
    const float lowTail = variant.bright ? 0.0f : kLowTailWeight;

    RhythmBus& bus = rhythmBus[kClapSlot + 1];
    float y = 0.0f;
    for (int block = 0; block < kBlocksPerFrame; ++block)
    {
        const int o = block * kEnvelopeBlock;
        float* n = ScratchArray(*this, kNoiseArray) + o;
        float* m = ScratchArray(*this, kLowArray) + o;
        float* spare = ScratchArray(*this, kSpareArray) + o;
        float saw[kEnvelopeBlock];
        SawtoothBlock(c, saw);

        NoiseBlock(slotNoise[kClapSlot], n, kEnvelopeBlock);
        FilterBlock(bandPass, c.bandPassState, n, n, n, spare);
        OnePoleBlock(c.lowPass, n, m, kEnvelopeBlock);
        FilterBlock(highPass, c.highPassState, n, n, n, spare);

        const float envA = EnvelopeBlock(c.envA);
        const float a = c.variant == kLinearVariant ? envA : Fourth(envA);
        const float b = Fourth(EnvelopeBlock(c.envB));
        const bool burst = c.pulseCounter < c.burstSamples;
        c.pulseCounter = std::min(c.pulseCounter + kEnvelopeBlock, kCounterCeiling);

        for (int i = 0; i < kEnvelopeBlock; ++i)
        {
            const float x = burst ? saw[i] * n[i] : m[i] * b * lowTail + n[i] * a * kHighTailWeight;
            const float level = std::clamp(x, -kClip, kClip) * v.voiceHitGain * kOutputLevel;
            y = WriteFaded(v, bus, o + i, level);
        }
    }

    EndIfDecayed(v, EnvelopeIdle(c.envB) && std::fabs(y) < kSilentOutput);
}

void PluginBase::InitRytmfxClapVoice()
{
    clapVoice.envA.attackTime = kAttackTime;
    clapVoice.envB.attackTime = kAttackTime;
    clapVoice.variant = kDefaultVariant;
    clapVoice.pulseCounter = kResetCounter;
}
