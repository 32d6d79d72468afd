#include "RytmfxVoiceLibrary.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace vornax;
using namespace vornax::rhythm;

// The analogue-style kick (type codes 0-2): two triangle oscillators whose pitch falls from six
// times the base to the base frequency, through a band-pass that tracks the pitch, with a short
// noise click and a 20 Hz high-pass. It works in 16-sample blocks so that the envelopes and the
// band-pass coefficients are computed once per block.

namespace
{
constexpr float kFreqLow = 49.91f;
constexpr float kFreqHigh = 6.0f * kFreqLow;
constexpr float kOsc2Ratio = 0.6f;
constexpr float kOsc1Weight = 23.0f;
constexpr float kOsc2Weight = 3.0f;
constexpr float kAmpCeiling = 0.3f;
constexpr float kToneScale = 0.07227f;
constexpr float kNoiseMix = 0.04f;
constexpr float kMixGain = 0.63095737f; // -4 dB
constexpr float kStartPhase = 0.25f;    // the triangle starts at its zero crossing

constexpr float kAttackTime = 0.001f;
constexpr float kNoiseDecayTime = 0.15859f;
constexpr float kPitchDecayBase = 0.343f;
constexpr float kPitchDecayPerVariant = 0.2f;
constexpr float kPitchDecayOffset = 0.8f;

constexpr std::uint32_t kNoiseSeedA = 0x1F9F4541u;
constexpr std::uint32_t kNoiseSeedB = 0x93A6FF6Cu;

/** 20 Hz, Q 0.7078. */
constexpr PluginBase::BiquadCoeffs kHighPass{0.99815053f, -1.996301055f, 0.99815053f, -1.996297598f, 0.99630445f};
constexpr float kBandPassQ = 1.0f; // 0 dB at the peak

/** Indices of the work arrays in the voice scratch area. */
constexpr int kToneArray = 0;
constexpr int kOsc2Array = 1;
constexpr int kNoiseArray = 2;
constexpr int kSpareArray = 3; // the biquad's second channel, not used

struct Variant
{
    std::int16_t variant;
    float decay;
    float gain;
};

/** By type code: 0 medium (the default), 1 short, 2 long. */
constexpr Variant kVariants[] = {
    {1, 0.44f, 0.70794576f},
    {0, 0.18f, 0.63095737f},
    {2, 0.76f, 0.56234133f},
};
constexpr int kDefaultCode = 0;

void SetTimes(PluginBase::KickVoice& kick, const Variant& v)
{
    kick.variant = v.variant;
    kick.ampEnv.attackTime = kAttackTime;
    kick.ampEnv.decayTime = v.decay;
    kick.pitchEnv.attackTime = kAttackTime;
    kick.pitchEnv.decayTime =
        (static_cast<float>(v.variant) * kPitchDecayPerVariant + kPitchDecayOffset) * kPitchDecayBase;
    kick.noiseEnv.attackTime = kAttackTime;
    kick.noiseEnv.decayTime = kNoiseDecayTime;
}

} // namespace

void PluginBase::RytmfxKick()
{
    if (!RytmfxVoiceStateMachine(kKickSlot))
        return;
    VoiceSlot& v = voiceSlots[kKickSlot];
    KickVoice& kick = kickVoice;

    if (v.newHit != 0)
    {
        ClearScratch(*this);
        const Variant& variant = kVariants[std::clamp(static_cast<int>(v.voiceType), 0, 2)];
        SetTimes(kick, variant);
        StartEnvelope(kick.ampEnv);
        StartEnvelope(kick.pitchEnv);
        StartEnvelope(kick.noiseEnv);
        std::fill(std::begin(kick.bandPassState), std::end(kick.bandPassState), 0.0f);
        std::fill(std::begin(kick.highPassState), std::end(kick.highPassState), 0.0f);
        v.voiceHitGain = variant.gain * HitLevel(*this, kKickSlot);
        kick.osc1Phase = kStartPhase;
        kick.osc2Phase = kStartPhase;
        SeedNoise(kick.noise, kNoiseSeedA, kNoiseSeedB);
        v.newHit = 0;
    }

    RhythmBus& bus = rhythmBus[kKickSlot + 1];
    float y = 0.0f;
    for (int block = 0; block < kBlocksPerFrame; ++block)
    {
        const int o = block * kEnvelopeBlock;
        float* tone = voiceScratch + kToneArray * kFrameSize + o;
        float* osc2 = voiceScratch + kOsc2Array * kFrameSize + o;
        float* noise = voiceScratch + kNoiseArray * kFrameSize + o;
        float* spare = voiceScratch + kSpareArray * kFrameSize + o;

        const float f = PitchCurve(EnvelopeBlock(kick.pitchEnv)) * (kFreqHigh - kFreqLow) + kFreqLow;
        TriangleBlock(kick.osc1Phase, f, tone);
        TriangleBlock(kick.osc2Phase, kOsc2Ratio * f, osc2);

        const float g = std::min(AmpCurve(EnvelopeBlock(kick.ampEnv)), kAmpCeiling) * kToneScale;
        for (int i = 0; i < kEnvelopeBlock; ++i)
            tone[i] = (kOsc2Weight * osc2[i] + kOsc1Weight * tone[i]) * g;

        FilterBlock(DesignBandPass(f, kBandPassQ), kick.bandPassState, tone, tone, tone, spare);

        NoiseBlock(kick.noise, noise, kEnvelopeBlock);
        const float noiseLevel = PitchCurve(EnvelopeBlock(kick.noiseEnv));
        for (int i = 0; i < kEnvelopeBlock; ++i)
            tone[i] = (noise[i] * noiseLevel * kNoiseMix + tone[i]) * kMixGain;

        FilterBlock(kHighPass, kick.highPassState, tone, tone, tone, spare);

        for (int i = 0; i < kEnvelopeBlock; ++i)
        {
            y = WriteFaded(v, bus, o + i, v.voiceHitGain * tone[i]);
        }
    }

    EndIfDecayed(v, EnvelopeIdle(kick.ampEnv) && std::fabs(y) < kSilentOutput);
}

void PluginBase::InitRytmfxKickVoices()
{
    SetTimes(kickVoice, kVariants[kDefaultCode]);
    kickVoice.osc1Phase = kStartPhase;
    kickVoice.osc2Phase = kStartPhase;
    kick808Voice = Kick808Voice{};
}
