#pragma once

#include "core/PluginBase.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

/** What every drum voice shares: the block and ramp envelopes, the shaping curves, the noise
    generator (dsp/core), the oscillators, and the filter designs built on the polynomial sine and cosine. */
namespace vornax::rhythm
{
constexpr int kEnvelopeBlock = 16;
constexpr float kVoiceRate = 48000.0f;
constexpr float kTwoPi = 6.28318530718f;
/** The entry of the voice gain table that the voices apply (0 dB). */
constexpr int kUnityGainIndex = 3;
/** A voice whose last output sample is below this (and whose envelope has ended) is idle. */
constexpr float kSilentOutput = 1e-9f;
/** A voice whose per-sample envelope has fallen below this is idle. */
constexpr float kSilentEnvelope = 1e-9f;
/** The noise seeds set at every hit: the snare slot's two voices share one generator and one
    seed, and so do the two hi-hat functions in whichever slot they play. */
constexpr NoiseState kSnareNoiseSeed{0xD0F61B8Fu, 0x34373A95u};
constexpr NoiseState kHihatNoiseSeed{0x77332244u, 0xEFCDAB89u};
/** 1 / 48: the 1 ms attack ramp of the per-sample envelopes. */
constexpr float kRampStep = 0.020833334f;
constexpr int kBlocksPerFrame = PluginBase::kFrameSize / kEnvelopeBlock;

/** The voice slot and the state copy that a hi-hat function's slot argument selects
    (0 the hi-hat slot, 1 the cymbal slot). */
constexpr unsigned short kCymbalFunctionSlot = 1;
inline int HihatSlot(unsigned short slot)
{
    return slot == kCymbalFunctionSlot ? PluginBase::kCymbalSlot : PluginBase::kHihatSlot;
}
inline int HihatCopy(unsigned short slot) { return slot == kCymbalFunctionSlot ? 1 : 0; }

/** The level of the slot's hit (hit-level word through the level table), at unity voice gain. */
inline float HitLevel(const PluginBase& dsp, int slot)
{
    return dsp.voiceLevelTable[dsp.RytmfxHitLevelIndex(slot)] * dsp.voiceGainTable[kUnityGainIndex];
}
inline void ClearScratch(PluginBase& dsp) { std::fill(std::begin(dsp.voiceScratch), std::end(dsp.voiceScratch), 0.0f); }
/** 32-sample work array k of the scratch area. */
inline float* ScratchArray(PluginBase& dsp, int k) { return dsp.voiceScratch + k * PluginBase::kFrameSize; }
/** The voice's output sample i: x under the hit fade (after this sample's step), to both channels. */
inline float WriteFaded(PluginBase::VoiceSlot& v, PluginBase::RhythmBus& bus, int i, float x)
{
    v.voiceHitFade += v.voiceHitFadeStep;
    const float y = v.voiceHitFade * x;
    bus.left[i] = y;
    bus.right[i] = y;
    return y;
}
/** The decay test: a sounding voice (not fading) returns to idle once it has decayed. */
inline void EndIfDecayed(PluginBase::VoiceSlot& v, bool decayed)
{
    if (v.voiceSounding == 1 && decayed)
        v.voiceSounding = 0;
}

/** Starts the attack from 0. */
void StartEnvelope(PluginBase::BlockEnvelope& env);
/** Advances one 16-sample block and returns the envelope's value for it. */
float EnvelopeBlock(PluginBase::BlockEnvelope& env);
/** Neither attacking nor holding a value. */
inline bool EnvelopeIdle(const PluginBase::BlockEnvelope& env) { return env.attackFlag == 0 && env.value == 0.0f; }

/** Starts the ramp: r from 0, e from `start`, with the zone factors of the voice. */
void StartRampEnvelope(PluginBase::RampEnvelope& env, float start, float high, float mid, float low, float midFloor);
/** The envelope's factor for one sample, then its step. */
float RampEnvelopeStep(PluginBase::RampEnvelope& env);

/** Pitch and noise curve: 0 below 0.66834, about 1 at 1. */
float PitchCurve(float v);
/** Amplitude curve: about v^2 shaped, about 1 at 1. */
float AmpCurve(float v);
/** The snare's noise and tone curve: 0 up to 0.05, about 1 at 1. */
float NoiseCurve(float v);
/** The hi-hat's curve: never negative, 0.9983 at 1. */
float HihatCurve(float v);

/** sin(2 pi f / 48000) and cos(2 pi f / 48000) as polynomials in f (Hz). */
float SinOfFreq(float f);
float CosOfFreq(float f);

/** Biquads at f Hz with quality q on the polynomial sine and cosine: band-pass with 0 dB at its
    peak, and high-pass. */
PluginBase::BiquadCoeffs DesignBandPass(float f, float q);
PluginBase::BiquadCoeffs DesignHighPass(float f, float q);
/** A 16-sample block through the biquad engine: `in` to `out` on the first channel; the second
    channel filters `companion` into `discard` and is not used. */
void FilterBlock(const PluginBase::BiquadCoeffs& c, float* state, const float* in, float* out, const float* companion,
                 float* discard);
/** One sample through a biquad in direct form II (state w1, w2). */
inline float DirectFormBiquad(const PluginBase::BiquadCoeffs& c, float* w, float x)
{
    const float w0 = x - c.a1 * w[0] - c.a2 * w[1];
    const float y = c.b0 * w0 + c.b1 * w[0] + c.b2 * w[1];
    w[1] = w[0];
    w[0] = w0;
    return y;
}

/** First-order bilinear low-pass and high-pass at f Hz (no pre-warping), state cleared. */
PluginBase::OnePole OnePoleLowPass(float f);
PluginBase::OnePole OnePoleHighPass(float f);
inline float OnePoleTick(PluginBase::OnePole& p, float x)
{
    const float y = p.b0 * x + p.b1 * p.x1 - p.a1 * p.y1;
    p.x1 = x;
    p.y1 = y;
    return y;
}
void OnePoleBlock(PluginBase::OnePole& p, const float* in, float* out, int n);

/** 16 samples of a triangle from -1 to 1; the sample is taken before the phase advances. */
void TriangleBlock(float& phase, float freq, float* out);
/** sin(phase) for phase in 0..2 pi: a triangle folded to -1..1, then an odd polynomial. */
float PolySine(float phase);
/** Advances a phase in radians by step, wrapping above 2 pi. */
inline void AdvanceRadians(float& phase, float step)
{
    phase += step;
    if (phase > kTwoPi)
        phase -= kTwoPi;
}
/** Advances a phase in 0..1 by step, wrapping above 1. */
inline void AdvancePhase(float& phase, float step)
{
    phase += step;
    if (phase > 1.0f)
        phase -= 1.0f;
}

/** The noise generator the voices seed at every hit (each voice has its own constants). */
using vornax::NoiseBlock;
using vornax::SeedNoise;
} // namespace vornax::rhythm
