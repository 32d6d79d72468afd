#include "RytmfxVoiceLibrary.h"

#include <algorithm>
#include <iterator>

using namespace vornax;

namespace
{
/** Hit and stop states of voiceSounding. */
constexpr std::int16_t kIdle = 0;
constexpr std::int16_t kSounding = 1;
constexpr std::int16_t kFadeStart = 2;
constexpr std::int16_t kFadeEnd = 7; // a fade has run 5 frames
constexpr std::int16_t kStopFlag = 0x10;
constexpr std::int16_t kFadeMask = 0x0E;
constexpr std::int16_t kCountMask = 0x0F;

constexpr float kNoiseScale = 4.656613e-10f; // 2^-31
} // namespace

namespace vornax::rhythm
{
void StartEnvelope(PluginBase::BlockEnvelope& env)
{
    env.attackFlag = 1;
    env.decayFlag = 0;
    env.value = 0.0f;
    env.attackPhase = 0.0f;
}

float EnvelopeBlock(PluginBase::BlockEnvelope& env)
{
    if (env.attackFlag != 0)
    {
        env.value = env.attackPhase;
        env.attackPhase += static_cast<float>(kEnvelopeBlock) / (env.attackTime * kVoiceRate);
        if (env.attackPhase > 1.0f)
        {
            env.attackPhase = 0.0f;
            env.attackFlag = 0;
            env.decayFlag = 1;
            env.value = 1.0f;
        }
    }
    if (env.decayFlag != 0)
    {
        env.value -= static_cast<float>(kEnvelopeBlock) / (env.decayTime * kVoiceRate);
        if (env.value < 0.0f)
        {
            env.attackFlag = 0;
            env.decayFlag = 0;
            env.value = 0.0f;
        }
    }
    return env.value;
}

float PitchCurve(float v)
{
    if (v < 0.66834f)
        return 0.0f;
    const float v2 = v * v;
    return v2 * (264.47946f * v - 124.14239f) + 21.773087f * v + v2 * v2 * (89.1129f * v - 250.22426f);
}

float AmpCurve(float v)
{
    const float v2 = v * v;
    return 0.04121411f * v + 0.74984056f * v2 + (-1.8232481f * v + 2.0260177f * v2) * v2;
}

float SinOfFreq(float f)
{
    return f * (1.3092834e-4f +
                f * (-2.7656447e-11f +
                     f * (-3.6437837e-13f + f * (-1.5541413e-18f + f * (4.5646244e-22f + f * -6.320099e-27f)))));
}

float CosOfFreq(float f)
{
    return 1.0f + f * (-7.011961e-08f +
                       f * (-8.50557e-09f +
                            f * (-1.873275e-14f + f * (1.4848693e-17f + f * (-1.784012e-22f + f * -1.835634e-27f)))));
}

void NoiseBlock(PluginBase::NoiseState& state, float* out, int n)
{
    std::uint32_t x = state.a ^ state.b;
    std::uint32_t y = state.b;
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
        {
            y = x + y;
            x = x ^ y;
        }
        out[i] = static_cast<float>(static_cast<std::int32_t>(y)) * kNoiseScale;
    }
    // Stored so that the next block continues the sequence: its first y is this x + y.
    state.b = x + y;
    state.a = x;
}
} // namespace vornax::rhythm

bool PluginBase::RytmfxVoiceStateMachine(int slot)
{
    VoiceSlot& v = voiceSlots[slot];
    std::int16_t state = v.voiceSounding;
    v.newHit = 0;

    if (v.voiceTrigger == kVoiceTriggerHit)
    {
        if (state == kIdle)
        {
            v.voiceHitFade = 1.0f;
            v.newHit = 1;
            state = kSounding;
        }
        else if (state == kSounding)
            state = kFadeStart; // fade the old sound out first
    }
    else if (v.voiceTrigger == kVoiceTriggerStop)
    {
        if (state == kSounding)
            state = kStopFlag | kFadeStart;
        else if ((state & kFadeMask) != 0)
            state = static_cast<std::int16_t>(state | kStopFlag);
        else
        {
            v.voiceTrigger = 0;
            return false;
        }
    }

    const int s = state & kCountMask;
    if (s >= kFadeEnd)
    {
        const bool retrigger = state < kStopFlag;
        v.voiceHitFade = retrigger ? 1.0f : 0.0f;
        v.newHit = retrigger ? 1 : 0;
        state = retrigger ? kSounding : kIdle;
        v.voiceHitFadeStep = 0.0f; // the fade is over: the new hit plays at full level
    }
    else if (s >= kFadeStart)
    {
        v.voiceHitFadeStep = rampStepDown;
        ++state;
    }
    else
        v.voiceHitFadeStep = 0.0f;

    v.voiceSounding = state;
    v.voiceTrigger = 0;
    return true;
}

int PluginBase::RytmfxHitLevelIndex(int slot) const
{
    return std::clamp(static_cast<int>(cmdWords.value[CMD_VOICE_HIT_LEVEL + slot]), 0, kLevelTableSize - 1);
}

void PluginBase::InitRytmfxLibraryGVariable()
{
    kickVoice.noise = NoiseState{0, 0};
    std::fill(std::begin(voiceScratch), std::end(voiceScratch), 0.0f);
    InitRytmfxKickVoices();
}
