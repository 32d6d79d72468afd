#pragma once

#include "core/PluginBase.h"

#include <cstdint>

/** What every drum voice shares: the block envelope, the pitch and amplitude curves, the noise
    generator and the polynomial sine and cosine of the tracking filters. */
namespace vornax::rhythm
{
constexpr int kEnvelopeBlock = 16;
constexpr float kVoiceRate = 48000.0f;
/** The entry of the voice gain table that the voices apply (0 dB). */
constexpr int kUnityGainIndex = 3;

/** Starts the attack from 0. */
void StartEnvelope(PluginBase::BlockEnvelope& env);
/** Advances one 16-sample block and returns the envelope's value for it. */
float EnvelopeBlock(PluginBase::BlockEnvelope& env);
/** Neither attacking nor holding a value. */
inline bool EnvelopeIdle(const PluginBase::BlockEnvelope& env) { return env.attackFlag == 0 && env.value == 0.0f; }

/** Pitch and noise curve: 0 below 0.66834, about 1 at 1. */
float PitchCurve(float v);
/** Amplitude curve: about v^2 shaped, about 1 at 1. */
float AmpCurve(float v);

/** sin(2 pi f / 48000) and cos(2 pi f / 48000) as polynomials in f (Hz). */
float SinOfFreq(float f);
float CosOfFreq(float f);

/** Seeds the generator (every voice has its own constants). */
inline void SeedNoise(PluginBase::NoiseState& state, std::uint32_t a, std::uint32_t b)
{
    state.a = a;
    state.b = b;
}
/** n samples of noise in -1..1; consecutive blocks continue one sequence. */
void NoiseBlock(PluginBase::NoiseState& state, float* out, int n);
} // namespace vornax::rhythm
