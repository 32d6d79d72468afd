/*
 * Builds one drum slot's sound from two parallel paths, tone and noise, that meet at a clipper. A
 * new hit rebuilds the voice state from a table row, reseeds the noise and fixes the gain; later
 * frames carry on from the state kept in snareVoice and the slot's noise generator. Each block
 * takes one value from each of three envelopes and holds it for 16 samples. The shared state
 * machine has to run first, because it decides whether the frame plays and whether a hit starts.
 */
#include "RytmfxVoiceLibrary.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace vornax;
using namespace vornax::rhythm;

// The triangle snare (type codes 0-2): two triangles a fifth apart with a short upward pitch blip,
// through a band-pass at the tone, and noise confined to the top octave by two one-poles and a
// 9 kHz low-pass. It works in 16-sample blocks like the kick.

namespace
{
constexpr float kToneBase = 168.2f;
constexpr float kToneSecond = 168.2f + 84.8f;
constexpr float kBandPassQ = 2.0618556f;
constexpr float kNoiseLowPassHz = 9000.0f;
constexpr float kNoiseHighPassHz = 10000.0f;
/** 9 kHz, Q 1. */
constexpr PluginBase::BiquadCoeffs kNoiseLowPass{0.2111324f, 0.4222648f, 0.2111324f, -0.523515f, 0.36804461f};

constexpr float kDoubledWeight = 0.6f;
constexpr float kTriangleWeight = 0.8f;
constexpr float kToneCurveGain = 1.3f;
constexpr float kToneLevel = 1.3f;
constexpr float kNoiseCurveGain = 1.6667f;
constexpr float kNoiseCeiling = 0.66f;
constexpr float kClip = 0.7943282f;
constexpr float kOutputLevel = 0.2818383f;
// A quarter cycle puts the triangle at 4 x 0.25 - 1 = 0, so both oscillators start on a rising
// zero crossing.
constexpr float kStartPhase = 0.25f;

constexpr float kAttackTime = 0.001f;
constexpr float kPitchDecayTime = 0.035f;
constexpr float kToneDecayBase = 0.15f;
constexpr float kToneDecayPerVariant = 0.25f;

/** Indices of the work arrays in the voice scratch area. */
constexpr int kTone1Array = 0;
constexpr int kTone2Array = 1;
constexpr int kNoiseArray = 2;
constexpr int kSpareArray = 3;

struct Variant
{
    // Scales the tone's decay time, not the noise's: 0 gives 0.15 s, 1 gives 0.1875 s and 2 gives
    // 0.225 s.
    std::int16_t variant;
    float noiseDecay;
    float gain;
};

/** By type code: 0 medium (the default), 1 short, 2 long. */
constexpr Variant kVariants[] = {
    {1, 0.49f, 1.1220185f},
    {0, 0.32f, 1.0f},
    {2, 0.78f, 0.8912509f},
};
constexpr int kLastRow = 2;

// Besides setting constants, this clears the one-poles' history, because their designs return a
// zero state. It leaves the envelopes' flags and values alone.
void SetFixedParts(PluginBase::SnareVoice& s)
{
    s.noiseEnv.attackTime = kAttackTime;
    s.toneEnv.attackTime = kAttackTime;
    s.pitchEnv.attackTime = kAttackTime;
    s.pitchEnv.decayTime = kPitchDecayTime;
    s.noiseLowPass = OnePoleLowPass(kNoiseLowPassHz);
    s.noiseHighPass = OnePoleHighPass(kNoiseHighPassHz);
    s.osc1Phase = kStartPhase;
    s.osc2Phase = kStartPhase;
}

void StartHit(PluginBase::SnareVoice& s, const Variant& variant)
{
    s.variant = variant.variant;
    s.noiseEnv = PluginBase::BlockEnvelope{};
    s.toneEnv = PluginBase::BlockEnvelope{};
    s.pitchEnv = PluginBase::BlockEnvelope{};
    std::fill(std::begin(s.bandPassState), std::end(s.bandPassState), 0.0f);
    std::fill(std::begin(s.noiseLowPassState), std::end(s.noiseLowPassState), 0.0f);
    // Has to follow the envelope resets above, which would otherwise wipe the attack times and the
    // pitch decay.
    SetFixedParts(s);
    s.noiseEnv.decayTime = variant.noiseDecay;
    s.toneEnv.decayTime = kToneDecayBase * (1.0f + kToneDecayPerVariant * static_cast<float>(variant.variant));
    StartEnvelope(s.noiseEnv);
    StartEnvelope(s.toneEnv);
    StartEnvelope(s.pitchEnv);
}
} // namespace

void PluginBase::RytmfxSnare()
{
    if (!RytmfxVoiceStateMachine(kSnareSlot))
        return;
    VoiceSlot& v = voiceSlots[kSnareSlot];
    SnareVoice& s = snareVoice;

    if (v.newHit != 0)
    {
        // A negative word turns into a large code, so -1 becomes 65535 and picks row 2 instead of
        // indexing before the table.
        const auto code = static_cast<unsigned short>(v.voiceType);
        const Variant& variant = kVariants[std::min<int>(code, kLastRow)];
        ClearScratch(*this);
        StartHit(s, variant);
        SeedNoise(slotNoise[kSnareSlot], kSnareNoiseSeed.a, kSnareNoiseSeed.b);
        // The level is read once per hit, so a later change of the hit level is heard from the
        // next strike.
        v.voiceHitGain = variant.gain * HitLevel(*this, kSnareSlot);
        v.newHit = 0;
    }

    RhythmBus& bus = rhythmBus[kSnareSlot + 1];
    float y = 0.0f;
    for (int block = 0; block < kBlocksPerFrame; ++block)
    {
        const int o = block * kEnvelopeBlock;
        float* tone1 = ScratchArray(*this, kTone1Array) + o;
        float* tone2 = ScratchArray(*this, kTone2Array) + o;
        float* noise = ScratchArray(*this, kNoiseArray) + o;
        float* spare = ScratchArray(*this, kSpareArray) + o;

        // The pitch blip: up to twice the base at the top of its envelope.
        const float blip = EnvelopeBlock(s.pitchEnv);
        // The fourth power makes the blip collapse quickly: with the envelope at 0.5 the pitch is
        // only 1.0625 times the base.
        const float p = 1.0f + blip * blip * blip * blip;
        const float f1 = kToneBase * p;
        TriangleBlock(s.osc1Phase, f1, tone1);
        TriangleBlock(s.osc2Phase, kToneSecond * p, tone2);

        // The cap creates a plateau: the tone stays at full level until the curve falls below 1 /
        // 1.3, about 0.77.
        const float toneGain = std::min(kToneCurveGain * NoiseCurve(EnvelopeBlock(s.toneEnv)), 1.0f) * kToneLevel;
        for (int i = 0; i < kEnvelopeBlock; ++i)
        {
            // |T| - 0.5 is a triangle at twice the frequency.
            const float doubled = std::fabs(tone1[i]) - 0.5f + std::fabs(tone2[i]) - 0.5f;
            tone1[i] = (doubled * kDoubledWeight + (tone1[i] + tone2[i]) * kTriangleWeight) * toneGain;
        }
        // The centre follows f1, so the coefficients are redesigned every block while the filter
        // state carries over. The discarded channel needs its own array, or it would overwrite
        // live samples.
        FilterBlock(DesignBandPass(f1, kBandPassQ), s.bandPassState, tone1, tone1, tone1, spare);

        NoiseBlock(slotNoise[kSnareSlot], noise, kEnvelopeBlock);
        OnePoleBlock(s.noiseLowPass, noise, noise, kEnvelopeBlock);
        OnePoleBlock(s.noiseHighPass, noise, noise, kEnvelopeBlock);
        FilterBlock(kNoiseLowPass, s.noiseLowPassState, noise, noise, noise, spare);

        // The curve is about 1 at its top, so the ceiling holds the noise at 0.66 until the curve
        // falls below about 0.4.
        const float noiseGain = std::min(kNoiseCurveGain * NoiseCurve(EnvelopeBlock(s.noiseEnv)), kNoiseCeiling);
        for (int i = 0; i < kEnvelopeBlock; ++i)
        {
            const float x = std::clamp(tone1[i] + noiseGain * noise[i], -kClip, kClip);
            y = WriteFaded(v, bus, o + i, x * kOutputLevel * v.voiceHitGain);
        }
    }

    // The noise envelope outlasts the tone's in every row (0.32 s against 0.15 s at the shortest),
    // so it alone is tested. The check on the last sample waits for the filter tails.
    EndIfDecayed(v, EnvelopeIdle(s.noiseEnv) && std::fabs(y) < kSilentOutput);
}

void PluginBase::InitRytmfxSnareVoice() { SetFixedParts(snareVoice); }
