#include "EngineScenarios.h"

#include <cmath>

namespace vornax::bench
{
namespace
{
constexpr int kFrame = test::EngineHarness::kFrame;

void NoPreparation(test::EngineHarness&) {}

/** A 1 kHz sine at the given peak level, continuous across frames. */
void Sine(long frame, float peak, float* inL, float* inR)
{
    constexpr double kStep = 2.0 * 3.14159265358979323846 * 1000.0 / 48000.0;
    for (int i = 0; i < kFrame; ++i)
    {
        const auto x = static_cast<float>(peak * std::sin(kStep * static_cast<double>(frame * kFrame + i)));
        inL[i] = x;
        inR[i] = -x;
    }
}

void Idle(test::EngineHarness&, long frame, float* inL, float* inR) { Sine(frame, 0.5f, inL, inR); }

void FlowToggle(test::EngineHarness& engine, long frame, float* inL, float* inR)
{
    if (frame % 10 == 0)
        engine.words[CMD_SIGNAL_FLOW] = static_cast<unsigned short>((frame / 10) % 2);
    Sine(frame, 0.5f, inL, inR);
}

void LimiterDriven(test::EngineHarness&, long frame, float* inL, float* inR)
{
    Sine(frame, 3.981f, inL, inR); // +12 dB over full scale
}

/** Every drum slot struck on every 1/16 beat at 999.99 BPM (a beat of 60 ms: 180 samples, so a
    strike every 5 or 6 frames); the kick is in its retrigger fade or restarting all the time. */
void DrumsEverySixteenth(test::EngineHarness& engine, long frame, float* inL, float* inR)
{
    constexpr long kSixteenthSamples = 60 * 48 / 16;
    const bool strike = (frame * kFrame) / kSixteenthSamples != ((frame + 1) * kFrame) / kSixteenthSamples;
    engine.words[CMD_BEAT_MS] = 60;
    for (int k = 0; k < kVoiceSlotCount; ++k)
    {
        engine.words[static_cast<size_t>(CMD_VOICE_HIT_LEVEL + k)] = 255;
        engine.words[static_cast<size_t>(CMD_VOICE_TRIGGER + k)] = strike ? kVoiceTriggerHit : 0;
    }
    Sine(frame, 0.25f, inL, inR);
}
} // namespace

const std::vector<EngineScenario>& EngineScenarios()
{
    static const std::vector<EngineScenario> scenarios = {
        {"idle", NoPreparation, Idle},
        {"flow_toggle_every_10_frames", NoPreparation, FlowToggle},
        {"limiter_plus_12dB", NoPreparation, LimiterDriven},
        {"drums_every_sixteenth_999bpm", NoPreparation, DrumsEverySixteenth},
    };
    return scenarios;
}
} // namespace vornax::bench
