#include "FramePeak.h"
#include "PluginBase.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr int kAttackFrames = 6;
constexpr int kReleaseFrames = 150;
constexpr float kAttackSamples = 192.0f;   // 6 frames, 4 ms
constexpr float kReleaseSamples = 4800.0f; // 150 frames, 100 ms
} // namespace

void PluginBase::SelectOutData()
{
    std::copy(std::begin(workBufL), std::end(workBufL), outL);
    std::copy(std::begin(workBufR), std::end(workBufR), outR);
    // Measured before the limiter and the clip: the meter shows what the sections produced.
    outputPeak = std::max(outputPeak, FramePeak(outL, outR, kFrameSize));
}

void PluginBase::StartLimiterAttack(float goal)
{
    limiterState.step = (goal - limiterState.gain) / kAttackSamples;
    limiterState.target = goal;
    limiterCountdown = kAttackFrames;
}

void PluginBase::MasterLimiter()
{
    LimiterState& s = limiterState;

    // No look-ahead: a peak above the threshold starts the attack in its own frame. NaN never
    // counts as a peak; an infinite one aims for a gain of 0.
    float peak = 0.0f;
    for (int i = 0; i < kFrameSize; ++i)
        peak = std::max({peak, std::fabs(outL[i]), std::fabs(outR[i])});

    if (peak > s.threshold)
    {
        const float goal = (1.0f / peak) * s.threshold;
        if (limiterPhase == 1)
        {
            // A release that would pass the new goal within the attack time restarts the attack.
            if (s.target > goal && s.gain + kAttackSamples * s.step > goal)
            {
                limiterPhase = 0;
                StartLimiterAttack(goal);
            }
        }
        else if (s.target > goal)
            StartLimiterAttack(goal);
    }

    // At unity with no ramp the gain pass would multiply by exactly 1.
    if (s.gain != 1.0f || s.step != 0.0f || runSettledWork != 0)
        for (int i = 0; i < kFrameSize; ++i)
        {
            s.gain += s.step;
            outL[i] *= s.gain;
            outR[i] *= s.gain;
        }

    if (limiterCountdown > 0 && --limiterCountdown == 0)
    {
        if (limiterPhase == 1)
        {
            s.gain = 1.0f;
            s.step = 0.0f;
        }
        else
        {
            s.step = (1.0f - s.gain) / kReleaseSamples;
            limiterCountdown = kReleaseFrames;
        }
        s.target = 1.0f;
        limiterPhase = static_cast<std::int16_t>(1 - limiterPhase);
    }
}

void PluginBase::ClipOutputBuf()
{
    // NaN becomes silence so that the host never sees it.
    auto clip = [](float x)
    {
        return std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f);
    };
    std::transform(std::begin(outL), std::end(outL), outL, clip);
    std::transform(std::begin(outR), std::end(outR), outR, clip);
}
