/*
 * Supplies the building blocks that drum voices call per block or per sample, and the state
 * machine that starts, fades and stops a voice. Envelopes advance linearly or by zone factors, and
 * the curves turn their values into pitch or gain. The filter designs return coefficients, while
 * the callers own all the running state. A voice calls the state machine once per frame before
 * rendering: it consumes the trigger, sets the fade step for the frame and raises newHit when the
 * voice must restart.
 */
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
// Lies above the count bits, so incrementing the state moves the fade on without touching the
// flag: 0x12 runs up to 0x17.
constexpr std::int16_t kStopFlag = 0x10;
// Nonzero for counts 2 to 7, hence for a fade in progress, and zero for idle and sounding.
constexpr std::int16_t kFadeMask = 0x0E;
constexpr std::int16_t kCountMask = 0x0F;

constexpr float kTwoOverPi = 0.63661975f;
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

// The value returned is the one before the attack phase advances. A 1 ms attack adds 16 / 48 per
// block, so the first block gives 0 and the second about 0.33.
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
    // The block that ends the attack also takes the first decay step, so the full 1 is not
    // returned: a 0.035 s decay starts at about 0.9905.
    if (env.decayFlag != 0)
    {
        // A decay time of 0 ends the envelope at once.
        env.value = env.decayTime > 0.0f ? env.value - static_cast<float>(kEnvelopeBlock) / (env.decayTime * kVoiceRate)
                                         : -1.0f;
        // Landing on exactly 0 with both flags clear is what EnvelopeIdle looks for.
        if (env.value < 0.0f)
        {
            env.attackFlag = 0;
            env.decayFlag = 0;
            env.value = 0.0f;
        }
    }
    return env.value;
}

void StartRampEnvelope(PluginBase::RampEnvelope& env, float start, float high, float mid, float low, float midFloor)
{
    // The initialiser is positional, so it depends on the member order of RampEnvelope.
    env = PluginBase::RampEnvelope{start, 0.0f, high, mid, low, midFloor};
}

// The level e stands still while the ramp runs. Afterwards it is capped at 1, so a start above 1
// becomes a hold: from 2 with a factor of 0.999 it lasts about 693 samples.
float RampEnvelopeStep(PluginBase::RampEnvelope& env)
{
    if (env.r < 1.0f)
    {
        const float g = env.r;
        env.r += kRampStep;
        return g;
    }
    const float g = env.e >= 1.0f ? 1.0f : env.e;
    if (env.e >= 0.5f)
        env.e *= env.high;
    else if (env.e >= env.midFloor)
        env.e *= env.mid;
    else
        env.e *= env.low;
    return g;
}

float PitchCurve(float v)
{
    // The cut is needed because the polynomial rises again at low inputs, to about 0.69 at 0.3.
    if (v < 0.66834f)
        return 0.0f;
    const float v2 = v * v;
    return v2 * (264.47946f * v - 124.14239f) + 21.773087f * v + v2 * v2 * (89.1129f * v - 250.22426f);
}

float AmpCurve(float v)
{
    // Halfway down the envelope, at 0.5, the result is about 0.107.
    const float v2 = v * v;
    return 0.04121411f * v + 0.74984056f * v2 + (-1.8232481f * v + 2.0260177f * v2) * v2;
}

float NoiseCurve(float v)
{
    // Near 0 the negative linear term would win and flip the sign of the gain. The curve is steep:
    // 0.5 gives only about 0.03.
    if (v <= 0.05f)
        return 0.0f;
    const float v2 = v * v;
    return v2 * (11.694312f * v2 - 4.3664837f * v) - 0.024448263f * v + 0.74739414f * v2 +
           v2 * v2 * (6.9004927f * v2 - 13.952015f * v);
}

float HihatCurve(float v)
{
    const float h =
        v * (-0.02741946f + v * (1.6584932f + v * (-7.762783f + v * (15.959221f + v * (-15.844939f + v * 7.015723f)))));
    return std::max(0.0f, h);
}

// The fit covers 0 to 24000 Hz, where it returns to within 0.001 of 0. Beyond that the high powers
// take over.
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

namespace
{
/** The RBJ denominator shared by every form: a1 = -2 C n, a2 = (1 - alpha) n. */
PluginBase::BiquadCoeffs Denominator(float f, float q, float& alpha, float& cosine, float& n)
{
    // q must not be 0. The three outputs let the callers build numerators with the same scaling,
    // which makes a0 equal 1.
    alpha = SinOfFreq(f) / (2.0f * q);
    cosine = CosOfFreq(f);
    n = 1.0f / (1.0f + alpha);
    return PluginBase::BiquadCoeffs{0.0f, 0.0f, 0.0f, -2.0f * cosine * n, (1.0f - alpha) * n};
}

/** First-order bilinear coefficients: k = 2 pi f / 48000, m = 1 / (k + 2). */
PluginBase::OnePole OnePole(float f, bool highPass)
{
    const float k = kTwoPi * f / kVoiceRate;
    const float m = 1.0f / (k + 2.0f);
    const float b0 = highPass ? 2.0f * m : k * m;
    // Equal signs in b0 and b1 pass DC at gain 1; opposite signs block it. For a 9 kHz low-pass, k
    // is 1.178, b0 about 0.371 and a1 about -0.259.
    return PluginBase::OnePole{b0, highPass ? -b0 : b0, -(2.0f - k) * m, 0.0f, 0.0f};
}
} // namespace

PluginBase::BiquadCoeffs DesignBandPass(float f, float q)
{
    float alpha, cosine, n;
    PluginBase::BiquadCoeffs c = Denominator(f, q, alpha, cosine, n);
    c.b0 = alpha * n;
    c.b1 = 0.0f;
    c.b2 = -alpha * n;
    return c;
}

PluginBase::BiquadCoeffs DesignHighPass(float f, float q)
{
    float alpha, cosine, n;
    PluginBase::BiquadCoeffs c = Denominator(f, q, alpha, cosine, n);
    // b0 and b2 are each minus half of b1, so the three sum to 0 and DC is removed.
    c.b1 = -(1.0f + cosine) * n;
    c.b0 = -c.b1 / 2.0f;
    c.b2 = c.b0;
    return c;
}

void FilterBlock(const PluginBase::BiquadCoeffs& c, float* state, const float* in, float* out, const float* companion,
                 float* discard)
{
    const float b[3] = {c.b0, c.b1, c.b2};
    const float a[2] = {c.a1, c.a2};
    PluginBase::DSPF_sp_biquad2_sa(in, b, a, out, companion, b, a, discard, state, kEnvelopeBlock);
}

PluginBase::OnePole OnePoleLowPass(float f) { return OnePole(f, false); }
PluginBase::OnePole OnePoleHighPass(float f) { return OnePole(f, true); }

// Input and output may be the same array, since each sample is read before its place is written.
void OnePoleBlock(PluginBase::OnePole& p, const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = OnePoleTick(p, in[i]);
}

void TriangleBlock(float& phase, float freq, float* out)
{
    // The phase wraps by a single subtraction, so the frequency has to stay below 48000 Hz.
    const float increment = freq / kVoiceRate;
    for (int i = 0; i < kEnvelopeBlock; ++i)
    {
        out[i] = phase <= 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
        AdvancePhase(phase, increment);
    }
}

float PolySine(float phase)
{
    // The scaled phase runs from 0 to 4, one unit per quarter cycle. At 3 pi / 2 it is 3, which
    // folds to -1 and yields about -1.
    float x = phase * kTwoOverPi;
    if (x > 3.0f)
        x -= 4.0f;
    else if (x > 1.0f)
        x = 2.0f - x;
    const float x2 = x * x;
    return 1.5703204f * x - 0.6421143f * x2 * x + 0.07186159f * x2 * x2 * x;
}
} // namespace vornax::rhythm

// A false result means a stop reached an idle voice and there is nothing to render. A hit on a
// sounding voice goes through states 2 to 6 with the fade running, then restarts on the sixth
// frame. A hit during a fade changes nothing.
bool PluginBase::RytmfxVoiceStateMachine(int slot)
{
    VoiceSlot& v = voiceSlots[slot];
    std::int16_t state = v.voiceSounding;
    v.newHit = 0;

    if (v.voiceTrigger == kVoiceTriggerHit)
    {
        if (state == kIdle)
        {
            // A finished stop leaves the fade at 0, so a hit from idle has to restore it.
            v.voiceHitFade = 1.0f;
            v.newHit = 1;
            state = kSounding;
        }
        else if (state == kSounding)
            state = kFadeStart; // fade the old sound out first
    }
    else if (v.voiceTrigger == kVoiceTriggerStop)
    {
        // A stop during a retrigger fade keeps the count and only adds the flag, so 4 becomes 0x14
        // and the fade ends in silence.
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
        // Setting the end value outright drops any rounding left by the steps. After a stop the
        // voice still runs this frame, multiplied by 0.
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

// The clamp keeps the index inside the level table whatever the command word holds; -5 reads entry
// 0.
int PluginBase::RytmfxHitLevelIndex(int slot) const
{
    return std::clamp(static_cast<int>(cmdWords.value[CMD_VOICE_HIT_LEVEL + slot]), 0, kLevelTableSize - 1);
}

void PluginBase::InitRytmfxLibraryGVariable()
{
    // The zero noise states are placeholders until a hit seeds them, as the snare voices do.
    kickVoice.noise = NoiseState{0, 0};
    std::fill(std::begin(slotNoise), std::end(slotNoise), NoiseState{0, 0});
    std::fill(std::begin(voiceScratch), std::end(voiceScratch), 0.0f);
    InitRytmfxKickVoices();
    InitRytmfxSnareVoice();
    InitRytmfxClapVoice();
    InitRytmfxHihatVoices();
}
