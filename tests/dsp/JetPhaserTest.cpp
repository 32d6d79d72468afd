// The jet and the phaser through the engine frame: the jet's comb at full knob, the phaser against
// a model of its all-pass chain, the dry and wet laws with their ramps, and the unchanged input at
// the knob's rest.

#include "SceneFxFixture.h"
#include "scene/SceneFxTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vornax;

namespace
{
constexpr int kFrame = vornax::test::SceneFxFixture::kFrame;
constexpr double kPi = 3.14159265358979323846;

double X(int k) { return k > 3 ? (k - 3) / 252.0 : 0.0; }
double JetDry(int k) { return X(k) < 0.25 ? 1.0 - 1.2 * X(k) : 0.7; }
double PhaserDry(int k) { return X(k) < 0.25 ? 1.0 - 4.0 * X(k) : 0.0; }
double JetWet(int k) { return X(k) < 0.25 ? 2.8 * X(k) : 0.7; }
double PhaserWet(int k) { return X(k) < 0.25 ? 4.0 * X(k) : 1.0; }

using ModFx = vornax::test::SceneFxFixture;
} // namespace

TEST_F(ModFx, KnobZeroToThreeLeavesTheInputUnchanged)
{
    for (int number : {SCENE_FX_MOD_TYPE1, SCENE_FX_MOD_TYPE2})
        for (int knob = 0; knob <= 3; ++knob)
        {
            SCOPED_TRACE(number * 100 + knob);
            Restart();
            Select(number, knob, 200);
            ExpectInputUnchanged(200, 11);
        }
}

TEST_F(ModFx, JetAtFullKnobIsACombOf250SamplesWithFeedback0678)
{
    Select(SCENE_FX_MOD_TYPE1, 255);
    Run(std::vector<float>(20 * kFrame, 0.0f)); // the start's fades are over
    const int length = 1600;
    std::vector<float> in(static_cast<size_t>(length), 0.0f);
    in[3] = 1.0f;
    const auto out = Run(in);
    // The ring holds in + 0.678 x the last output; the output reads it 250 samples back. So the
    // taps come 250 samples after the impulse and then every 251 (the feedback is one sample late).
    std::vector<double> ring(static_cast<size_t>(length), 0.0), y(static_cast<size_t>(length), 0.0);
    for (int n = 0; n < length; ++n)
    {
        ring[static_cast<size_t>(n)] =
            in[static_cast<size_t>(n)] + (n > 0 ? 0.678 * y[static_cast<size_t>(n - 1)] : 0.0);
        y[static_cast<size_t>(n)] = n >= 250 ? ring[static_cast<size_t>(n - 250)] : 0.0;
        ASSERT_NEAR(out[static_cast<size_t>(n)], 0.7 * in[static_cast<size_t>(n)] + 0.7 * y[static_cast<size_t>(n)],
                    1e-6)
            << n;
    }
    EXPECT_NEAR(out[253], 0.7, 1e-6);
    EXPECT_NEAR(out[504], 0.7 * 0.678, 1e-6);
    EXPECT_NEAR(out[755], 0.7 * 0.678 * 0.678, 1e-6);
}

TEST_F(ModFx, PhaserFollowsItsAllPassChainFromTheStart)
{
    // From the start at the knob: the all-pass frequency 300 + 8600 xc^3 Hz and the output gain
    // 0.7 - 0.4 xc; the wet gain starts at its law, the dry ramps from 1 to its law over 5 frames;
    // the send ramp and the input fade both rise over 160 samples.
    for (int knob : {255, 130, 40})
    {
        SCOPED_TRACE(knob);
        Restart();
        Select(SCENE_FX_MOD_TYPE2, knob);
        const int frames = 60;
        std::vector<float> in(static_cast<size_t>(frames * kFrame));
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<float>(0.4 * std::sin(2.0 * kPi * 700.0 * static_cast<double>(i) / 48000.0) +
                                       0.2 * std::sin(2.0 * kPi * 5300.0 * static_cast<double>(i) / 48000.0));
        const auto out = Run(in);

        // In single precision: near 300 Hz the six stages and their feedback turn a coefficient
        // rounded otherwise into output errors of a few 1e-5.
        const float xc = static_cast<float>(X(knob));
        const float w = 2.0f * static_cast<float>(kPi) * (300.0f + 8600.0f * xc * xc * xc) / 48000.0f;
        const float target = (w - 2.0f) / (w + 2.0f);
        const float gain = 0.7f - 0.4f * xc;
        const float wetGain = static_cast<float>(PhaserWet(knob));
        const float dryLaw = static_cast<float>(PhaserDry(knob));
        float a = -0.96148628f;
        float s[6] = {}, lp = 0.0f, last = 0.0f;
        for (int n = 0; n < frames * kFrame; ++n)
        {
            const float ramp = std::min(1.0f, static_cast<float>(n + 1) / 160.0f);
            if (n < 16) // the first half frame moves the coefficient from its rest to the target
                a += (target - -0.96148628f) / 16.0f;
            const float x = in[static_cast<size_t>(n)] * ramp; // the send ramp
            lp = lp * 0.27009085f + last * 0.7299092f;
            float v = (0.7f * lp + x) * ramp; // the input fade
            for (float& st : s)
            {
                const float t = v - a * st;
                v = a * t + st;
                st = t;
            }
            last = v;
            const float wet = wetGain * (x + v) * gain;
            const float dry = 1.0f + (dryLaw - 1.0f) * ramp;
            ASSERT_NEAR(out[static_cast<size_t>(n)], wet + dry * in[static_cast<size_t>(n)], 2e-5) << n;
        }
        EXPECT_GT(engine.Dsp().phaserState.coef, -1.0f);
        EXPECT_LT(engine.Dsp().phaserState.coef, 0.0f);
        EXPECT_NEAR(engine.Dsp().phaserState.coef, target, 1e-6);
    }
}

TEST_F(ModFx, PhaserCoefficientStaysInsideTheStableRangeUnderPushAndSweeps)
{
    engine.words[CMD_SCN_KNOB_PUSH] = 255;
    engine.words[CMD_BEAT_MS] = 100;
    std::vector<float> in(kFrame, 0.3f);
    for (int f = 0; f < 3000; ++f)
    {
        Select(SCENE_FX_MOD_TYPE2, (f / 7) % 2 == 0 ? 255 : 0);
        engine.words[CMD_BEAT_TICKS] = static_cast<unsigned short>(f % 20 == 0 ? kBeatTickHalf | kBeatTickQuarter : 0u);
        const auto out = Run(in);
        const float a = engine.Dsp().phaserState.coef;
        ASSERT_TRUE(a > -1.0f && a < 0.0f) << f << " " << a;
        ASSERT_LT(std::fabs(out[0]), 10.0f) << f;
    }
}

TEST_F(ModFx, KnobMovesTheGainsWithinAFrameAndASelectionOverFive)
{
    for (int number : {SCENE_FX_MOD_TYPE1, SCENE_FX_MOD_TYPE2})
    {
        SCOPED_TRACE(number);
        Restart();
        auto dryLaw = [number](int k)
        {
            return number == SCENE_FX_MOD_TYPE1 ? JetDry(k) : PhaserDry(k);
        };
        auto wetLaw = [number](int k)
        {
            return number == SCENE_FX_MOD_TYPE1 ? JetWet(k) : PhaserWet(k);
        };
        const std::vector<float> in(kFrame, 0.0f);
        Select(number, 255);
        const PluginDSP& d = engine.Dsp();
        for (int f = 1; f <= 5; ++f)
        {
            Run(in);
            EXPECT_NEAR(d.sceneDryCurve[kFrame - 1], 1.0 + (dryLaw(255) - 1.0) * f / 5.0, 1e-5) << f;
        }
        // The knob jumps to 20: the slewed knob moves two steps a frame, and the gains reach its
        // law at the end of every frame.
        Select(number, 20);
        for (int f = 0; f < 130; ++f)
        {
            Run(in);
            EXPECT_NEAR(d.sceneDryCurve[kFrame - 1], dryLaw(d.sceneKnobSlew), 1e-5) << f;
            EXPECT_NEAR(d.sceneWetGain.current, wetLaw(d.sceneKnobSlew), 1e-5) << f;
        }
        EXPECT_EQ(d.sceneKnobSlew, 20);
    }
}

TEST_F(ModFx, PushModulationShortensTheJetDelayByUpTo50KnobSteps)
{
    // Decay shape: c = slew - int(50 m) for each half frame; delay 250 x (c - 3) / 252.
    Select(SCENE_FX_MOD_TYPE1, 200, 100);
    const PluginDSP& d = engine.Dsp();
    float shortest = 250.0f;
    for (int f = 0; f < 400; ++f)
    {
        engine.words[CMD_BEAT_TICKS] = static_cast<unsigned short>(f % 375 == 0 ? kBeatTickHalf : 0u);
        Run(std::vector<float>(kFrame, 0.1f));
        for (int j = 0; j < 2; ++j)
        {
            const int c = std::clamp(200 - static_cast<int>(50.0f * d.sceneModBuf[16 * j]), 0, 255);
            ASSERT_FLOAT_EQ(d.jetState.delay[j], 250.0f * static_cast<float>(X(c))) << f << " " << j;
            shortest = std::min(shortest, d.jetState.delay[j]);
        }
    }
    EXPECT_NEAR(shortest, 250.0 * X(150), 1.0);
}
