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

void HoldRelease(test::EngineHarness& engine, int type, int length, int beatMs)
{
    engine.words[CMD_RELEASE_FX_TYPE] = static_cast<unsigned short>(type);
    engine.words[CMD_RELEASE_CUSTOM] = static_cast<unsigned short>(length);
    engine.words[CMD_RELEASE_BEAT_MS] = static_cast<unsigned short>(beatMs);
    engine.words[CMD_RELEASE_ON] = 1;
}

/** The longest echo: 8 beats at 40 BPM, its ring read 12 s behind the writer. */
void EchoLongest(test::EngineHarness& engine) { HoldRelease(engine, PluginBase::RELEASE_FX_ECHO, 8, 1500); }
void BrakeHeld(test::EngineHarness& engine) { HoldRelease(engine, PluginBase::RELEASE_FX_VINYL_BRAKE, 8, 1500); }
void BackspinHeld(test::EngineHarness& engine) { HoldRelease(engine, PluginBase::RELEASE_FX_BACKSPIN, 3, 500); }

/** Pressed again every 620 frames, so the spin area is always being filled (615 frames). */
void BackspinFilling(test::EngineHarness& engine, long frame, float* inL, float* inR)
{
    constexpr long kRefillFrames = 620;
    engine.words[CMD_RELEASE_ON] = frame % kRefillFrames == kRefillFrames - 1 ? 0 : 1;
    Sine(frame, 0.5f, inL, inR);
}
} // namespace

const std::vector<EngineScenario>& EngineScenarios()
{
    static const std::vector<EngineScenario> scenarios = {
        {"idle", NoPreparation, Idle},
        {"flow_toggle_every_10_frames", NoPreparation, FlowToggle},
        {"limiter_plus_12dB", NoPreparation, LimiterDriven},
        {"release_echo_40bpm_length8_held", EchoLongest, Idle},
        {"release_vinyl_brake_held", BrakeHeld, Idle},
        {"release_backspin_filling", BackspinHeld, BackspinFilling},
    };
    return scenarios;
}
} // namespace vornax::bench
