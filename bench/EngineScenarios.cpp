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
} // namespace

const std::vector<EngineScenario>& EngineScenarios()
{
    static const std::vector<EngineScenario> scenarios = {
        {"idle", NoPreparation, Idle},
        {"flow_toggle_every_10_frames", NoPreparation, FlowToggle},
        {"limiter_plus_12dB", NoPreparation, LimiterDriven},
    };
    return scenarios;
}
} // namespace vornax::bench
