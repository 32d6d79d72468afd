#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vornax;
using vornax::test::EngineHarness;

namespace
{
constexpr int kFrame = EngineHarness::kFrame;
constexpr int kRampSamples = 160;

/** The crossfade gain at sample i of frame f of a change that starts in frame 0: down from 1 to 0
    over frames 0-4, up from 0 to 1 over frames 5-9, 1 afterwards. */
double RampGain(int f, int i)
{
    if (f < 5)
        return 1.0 - (32.0 * f + i + 1) / kRampSamples;
    if (f < 10)
        return (32.0 * (f - 5) + i + 1) / kRampSamples;
    return 1.0;
}

class SignalFlow : public ::testing::Test
{
protected:
    void SetUp() override { engine.SkipSampleLoad(); }

    /** Runs a frame of a fixed test signal; returns the order in force after it. */
    int Run(int f)
    {
        for (int i = 0; i < kFrame; ++i)
        {
            inL[i] = 0.8f * std::sin(0.37f * static_cast<float>(f * kFrame + i));
            inR[i] = 0.6f * std::cos(0.23f * static_cast<float>(f * kFrame + i));
        }
        engine.RunFrame(inL, inR, outL, outR);
        return engine.Dsp().flowFade.currentOrder;
    }

    void Request(int order) { engine.words[CMD_SIGNAL_FLOW] = static_cast<unsigned short>(order); }

    vornax::test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    float inL[kFrame] = {}, inR[kFrame] = {}, outL[kFrame] = {}, outR[kFrame] = {};
};
} // namespace

TEST_F(SignalFlow, WithEverySectionIdleTheOrderSwitchesAfterFiveFramesAndTheMainPathIsUntouched)
{
    Request(1);
    for (int f = 0; f < 14; ++f)
    {
        SCOPED_TRACE(f);
        EXPECT_EQ(Run(f), f < 4 ? 0 : 1);
        for (int i = 0; i < kFrame; ++i)
        {
            ASSERT_EQ(outL[i], inL[i]);
            ASSERT_EQ(outR[i], inR[i]);
            // The copy the sections record is faded down and up instead.
            const auto& rec = engine.Dsp().sectionInput;
            ASSERT_NEAR(rec[2 * i], inL[i] * RampGain(f, i), 2e-6) << i;
            ASSERT_NEAR(rec[2 * i + 1], inR[i] * RampGain(f, i), 2e-6) << i;
        }
    }
    EXPECT_EQ(engine.Dsp().flowFade.gain, 1.0f);
    EXPECT_EQ(engine.Dsp().flowFade.countdown, 0);
}

TEST_F(SignalFlow, ARequestDuringAChangeWaitsForItsEnd)
{
    // Toggled and withdrawn within three frames: the first change still completes (10 frames),
    // then a change back starts.
    std::vector<int> order;
    for (int f = 0; f < 22; ++f)
    {
        if (f == 0)
            Request(1);
        if (f == 2)
            Request(0);
        order.push_back(Run(f));
    }
    for (int f = 0; f < 22; ++f)
        EXPECT_EQ(order[static_cast<size_t>(f)], (f >= 4 && f < 14) ? 1 : 0) << "frame " << f;
}

TEST_F(SignalFlow, WithASectionActiveTheMainPathFollowsTheRamp)
{
    // The gain is applied at the input of each section and at the output of the second; any
    // one of the three sections being active is enough.
    std::int16_t PluginDSP::*const flags[] = {&PluginDSP::rhythmActive, &PluginDSP::sceneActive,
                                              &PluginDSP::releaseActive};
    for (auto flag : flags)
    {
        engine.Reset();
        engine.SkipSampleLoad();
        Request(1);
        engine.Dsp().*flag = 1; // read when the change starts
        for (int f = 0; f < 12; ++f)
        {
            SCOPED_TRACE(f);
            Run(f);
            for (int i = 0; i < kFrame; ++i)
            {
                const double g = RampGain(f, i);
                ASSERT_NEAR(outL[i], inL[i] * g * g * g, 1e-5) << i;
                ASSERT_NEAR(outR[i], inR[i] * g * g * g, 1e-5) << i;
            }
        }
        for (int i = 0; i < kFrame; ++i)
            EXPECT_EQ(outL[i], inL[i]) << "unity again after the change";
    }
}

TEST_F(SignalFlow, OtherStepCodesDoNothing)
{
    auto& dsp = engine.Dsp();
    float l[kFrame], r[kFrame];
    std::fill(std::begin(l), std::end(l), 0.5f);
    std::fill(std::begin(r), std::end(r), 0.5f);
    dsp.flowFade.fadeAudio = 1;
    dsp.flowFade.step = -0.1f;
    dsp.flowFade.countdown = 3;
    const auto before = dsp.flowFade;
    for (short step : {0, 5, 14, 16, -1})
        dsp.SignalFlowChange(step, l, r);
    EXPECT_TRUE(std::all_of(std::begin(l), std::end(l),
                            [](float x)
                            {
                                return x == 0.5f;
                            }));
    EXPECT_EQ(dsp.flowFade.gain, before.gain);
    EXPECT_EQ(dsp.flowFade.countdown, before.countdown);
}
