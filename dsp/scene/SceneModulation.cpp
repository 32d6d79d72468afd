#include "SceneFxTypes.h"

#include "core/PluginBase.h"

#include <algorithm>
#include <iterator>

// The scene knob push adds a beat-synced envelope to the running effect's main parameter. Three
// channels of one, a half and a quarter beat run all the time, each retriggered at its own beat
// division; the push zone only chooses, through crossfaded weights, which of them is heard.

using namespace vornax;

namespace
{
constexpr int kChannels = 3;
constexpr float kSamplesPerMs = 48.0f;
constexpr float kMinPeriodMs = 10.0f;
constexpr float kAttackStep = 0.015625f;         // a 64-sample attack
constexpr float kAttackMs = 1.3333333f;          // those 64 samples in ms
constexpr std::int16_t kEnded = 15;              // phase of an envelope that has run out
constexpr std::int16_t kCrossfadeFrames = 75;    // 2400 samples, 50 ms
constexpr float kCrossfadeStep = 0.00041666668f; // 1 / 2400
constexpr std::int16_t kCrossfadeLocked = 5;     // a rate change waits while so few frames are left
constexpr float kSilentWeight = 1.0f / 160.0f;
constexpr int kPushRate1 = 4;
constexpr int kPushRate2 = 155;
constexpr int kPushRate3 = 255;
constexpr int kPushFullDepth = 100;
constexpr float kResetPeriodMs[kChannels] = {500.0f, 250.0f, 125.0f};

std::int16_t RateOfPush(int push)
{
    if (push < kPushRate1)
        return MOD_LFO_RATE_OFF;
    if (push < kPushRate2)
        return MOD_LFO_RATE_1_BEAT;
    if (push < kPushRate3)
        return MOD_LFO_RATE_1_2_BEAT;
    return MOD_LFO_RATE_1_4_BEAT;
}

/** A segment of an envelope: v moves by step; passing the limit (upwards for a positive step)
    reflects v about it, or ends the envelope at 0 when end is set, and goes to the next phase. */
void Segment(float& v, std::int16_t& phase, float step, float limit, std::int16_t next, bool end)
{
    v += step;
    const bool passed = step > 0.0f ? v > limit : v < limit;
    if (!passed)
        return;
    v = end ? 0.0f : 2.0f * limit - v;
    phase = next;
}

/** One sample of an envelope shape; T is the channel's period in ms. */
float ShapeStep(unsigned short shape, float T, float v, std::int16_t& phase, float& saved)
{
    const float period = kSamplesPerMs * T;
    const float decay = 1.0f / (kSamplesPerMs * (T - kAttackMs)); // ends the shape one period in
    switch (shape)
    {
        case MOD_LFO_SHAPE_BIPOLAR: // +1 at a quarter, -1 at three quarters, 0 at seven eighths
        {
            const float s = 4.0f / period;
            if (phase == 0)
                Segment(v, phase, s, 1.0f, 1, false);
            else if (phase == 1)
                Segment(v, phase, -s, -1.0f, 2, false);
            else if (phase == 2)
                Segment(v, phase, 2.0f * s, 0.0f, kEnded, true);
            break;
        }
        case MOD_LFO_SHAPE_DECAY: // 64-sample attack, linear decay
            if (phase == 0)
                Segment(v, phase, kAttackStep, 1.0f, 1, false);
            else if (phase == 1)
                Segment(v, phase, -decay, 0.0f, kEnded, true);
            break;
        case MOD_LFO_SHAPE_TRIANGLE:
        {
            const float s = 2.0f / period;
            if (phase == 0)
                Segment(v, phase, s, 1.0f, 1, false);
            else if (phase == 1)
                Segment(v, phase, -s, 0.0f, kEnded, true);
            break;
        }
        case MOD_LFO_SHAPE_RISE: // linear rise, 64-sample release
            if (phase == 0)
                Segment(v, phase, decay, 1.0f, 1, false);
            else if (phase == 1)
                Segment(v, phase, -kAttackStep, 0.0f, kEnded, true);
            break;
        case MOD_LFO_SHAPE_HOLD: // attack, hold until half a period, fall over half a period
        {
            const float half = 0.5f * T;
            if (phase == 0)
            {
                const float before = v;
                Segment(v, phase, kAttackStep, 1.0f, 1, false);
                if (phase == 1)
                    saved = before + kAttackStep; // the hold counts on from the overshoot
            }
            else if (phase == 1)
            {
                saved += 1.0f / (kSamplesPerMs * (half - kAttackMs));
                v = 1.0f;
                if (saved > 2.0f)
                    phase = 2;
            }
            else if (phase == 2)
                Segment(v, phase, -1.0f / (kSamplesPerMs * half), 0.0f, kEnded, true);
            break;
        }
        default: break;
    }
    return phase == kEnded ? 0.0f : v;
}
} // namespace

void PluginBase::InitModKnobLfo()
{
    modKnobLfo = ModKnobLfo{};
    std::copy(std::begin(kResetPeriodMs), std::end(kResetPeriodMs), modKnobLfo.period);
    std::fill(std::begin(sceneModBuf), std::end(sceneModBuf), 0.0f);
}

void PluginBase::CalcModKnobLfo(unsigned short shape)
{
    ModKnobLfo& m = modKnobLfo;

    // 1. An effect has just started: the modulation begins from silence.
    if (m.resetFlag != 0)
    {
        for (int k = 0; k < kChannels; ++k)
        {
            m.value[k] = m.weight[k] = m.weightTarget[k] = m.weightStep[k] = 0.0f;
            m.phase[k] = m.retrigger[k] = 0;
        }
        m.crossfadeCount = m.rateIndex = m.lastRateIndex = m.resetFlag = 0;
    }

    // 2. Rate, depth and retriggers, frozen while the running effect is being switched.
    if (sceneRunningFx == cmdWords.value[CMD_SCENE_FX])
    {
        const float beatMs = cmdWords.value[CMD_BEAT_MS];
        m.period[0] = beatMs > kMinPeriodMs ? beatMs : kMinPeriodMs;
        m.period[1] = std::max(beatMs * 0.5f, kMinPeriodMs);
        m.period[2] = std::max(beatMs * 0.25f, kMinPeriodMs);

        const int push = SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_PUSH]);
        m.rateIndex = RateOfPush(push);
        const std::int16_t half = cmdWords.halfBeatFlag;
        const std::int16_t quarter = cmdWords.quarterBeatFlag;
        if (m.rateIndex == MOD_LFO_RATE_OFF)
        {
            // Silent: keep the channels re-armed so that they start in phase with the beat.
            if (m.weight[0] < kSilentWeight && m.weight[1] < kSilentWeight && m.weight[2] < kSilentWeight)
            {
                if (half != 0)
                {
                    m.halfBeatCount = 0;
                    m.value[0] = m.value[1] = 0.0f;
                    m.phase[0] = m.phase[1] = 0;
                }
                if (quarter != 0)
                {
                    m.value[2] = 0.0f;
                    m.phase[2] = 0;
                }
                m.retrigger[0] = m.retrigger[1] = half;
                m.retrigger[2] = quarter;
            }
        }
        else
        {
            if (half != 0 && ++m.halfBeatCount == 2)
            {
                m.retrigger[0] = 1; // the one-beat channel restarts every second half beat
                m.halfBeatCount = 0;
            }
            m.retrigger[1] = half;
            m.retrigger[2] = quarter;
        }

        if (m.rateIndex != m.lastRateIndex && (m.crossfadeCount == 0 || m.crossfadeCount > kCrossfadeLocked))
        {
            // The targets belong to the crossfade they start, so a crossfade that is about to
            // end lands where it was heading and the next change follows from there.
            for (int k = 0; k < kChannels; ++k)
            {
                m.weightTarget[k] = m.rateIndex == k + 1 ? 1.0f : 0.0f;
                m.weightStep[k] = (m.weightTarget[k] - m.weight[k]) * kCrossfadeStep;
            }
            m.crossfadeCount = kCrossfadeFrames;
            m.lastRateIndex = m.rateIndex;
        }
        m.depth = push < kPushFullDepth ? static_cast<float>(push) * 0.01f : 1.0f;
    }

    // 3. A restart of a running envelope first falls to 0 within this frame.
    bool rampDown[kChannels] = {};
    for (int k = 0; k < kChannels; ++k)
        if (m.retrigger[k] == 1)
        {
            m.saved[k] = m.value[k];
            rampDown[k] = m.phase[k] != kEnded;
            m.phase[k] = 0;
            m.retrigger[k] = 0;
        }

    // 4-5.
    std::fill(std::begin(sceneModBuf), std::end(sceneModBuf), 0.0f);
    const bool knownShape = shape <= MOD_LFO_SHAPE_HOLD;
    for (int k = 0; k < kChannels; ++k)
    {
        float v = m.value[k];
        for (int i = 0; i < kFrameSize; ++i)
        {
            float vi = 0.0f;
            if (rampDown[k])
                vi = v - static_cast<float>(i + 1) * v / static_cast<float>(kFrameSize);
            else if (knownShape)
                vi = m.value[k] = ShapeStep(shape, m.period[k], m.value[k], m.phase[k], m.saved[k]);
            m.scratch[i] = vi * m.depth;
        }
        if (rampDown[k])
            m.value[k] = 0.0f;
        for (int i = 0; i < kFrameSize; ++i)
        {
            m.weight[k] += m.weightStep[k];
            sceneModBuf[i] += m.weight[k] * m.scratch[i];
        }
    }

    // 6.
    if (m.crossfadeCount != 0 && --m.crossfadeCount == 0)
        for (int k = 0; k < kChannels; ++k)
        {
            m.weight[k] = m.weightTarget[k];
            m.weightStep[k] = 0.0f;
        }
}

void PluginBase::StepSceneKnobSlew()
{
    const std::int16_t knob = SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]);
    if (sceneKnobSlew > knob)
        --sceneKnobSlew;
    else if (sceneKnobSlew < knob)
        ++sceneKnobSlew;
}

std::int16_t PluginBase::SceneModulatedKnob(std::int16_t knob, float depth, int set) const
{
    const int c = knob - static_cast<int>(depth * sceneModBuf[set * (kFrameSize / 2)]);
    return static_cast<std::int16_t>(std::clamp(c, 0, 255));
}
