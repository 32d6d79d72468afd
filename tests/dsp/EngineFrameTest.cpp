/*
 * Drives whole audio frames through the engine harness and compares outputs, meters and limiter
 * state with exact or modelled values. The fixture keeps the engine and its four channel buffers
 * together, and each test starts with a fresh set. After a reset the engine spends one frame
 * loading samples and yields no audio, so the tests that need sound or meters from the first frame
 * call SkipSampleLoad beforehand.
 */
#include "EngineHarness.h"

#include "core/CymbalSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using vornax::test::EngineHarness;

namespace
{
constexpr int kFrame = EngineHarness::kFrame;

class EngineFrame : public ::testing::Test
{
protected:
    bool Run(float left, float right)
    {
        std::fill(std::begin(inL), std::end(inL), left);
        std::fill(std::begin(inR), std::end(inR), right);
        return engine.RunFrame(inL, inR, outL, outR);
    }

    // Declared ahead of the engine, so it is constructed first and destroyed last, and the
    // engine's whole lifetime falls inside its scope.
    vornax::test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    float inL[kFrame] = {}, inR[kFrame] = {}, outL[kFrame] = {}, outR[kFrame] = {};
};

// The order must match the layout of sampleMemory, because the test compares the two byte for
// byte: crash body, crash attack, ride body.
std::vector<std::int16_t> StoredSamples()
{
    std::vector<std::int16_t> all(cymbal_crash_data, cymbal_crash_data + kCymbalBodyLength);
    all.insert(all.end(), cymbal_crash_atk, cymbal_crash_atk + kCymbalAttackLength);
    all.insert(all.end(), cymbal_ride_data, cymbal_ride_data + kCymbalBodyLength);
    return all;
}
} // namespace

TEST_F(EngineFrame, TheFirstFrameAfterAResetOnlyLoadsTheSamples)
{
    // The second round starts with sample memory and meters already filled, so it shows that Reset
    // clears them and that loading happens again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        engine.Reset();
        auto& dsp = engine.Dsp();
        EXPECT_TRUE(std::all_of(dsp.delayMemory.sampleMemory, dsp.delayMemory.sampleMemory + kCymbalSampleTotal,
                                [](std::int16_t s)
                                {
                                    return s == 0;
                                }));

        // 7.0 is neither silence nor the input, so an output buffer that was written at all shows
        // up.
        std::fill(std::begin(outL), std::end(outL), 7.0f);
        EXPECT_FALSE(Run(0.5f, -0.5f));
        EXPECT_TRUE(std::all_of(std::begin(outL), std::end(outL),
                                [](float x)
                                {
                                    return x == 7.0f;
                                }))
            << "no audio in the loading frame";
        EXPECT_EQ(dsp.inputPeak, 0.0f) << "no meters in the loading frame";
        EXPECT_EQ(dsp.meterCount, 0);
        EXPECT_EQ(dsp.sampleCopyRequest, 0);

        const auto expected = StoredSamples();
        // Must stop the test on a mismatch, since the size sets how many bytes memcmp reads from
        // both sides.
        ASSERT_EQ(expected.size(), static_cast<size_t>(kCymbalSampleTotal));
        EXPECT_EQ(std::memcmp(dsp.delayMemory.sampleMemory, expected.data(), expected.size() * sizeof(std::int16_t)),
                  0);

        EXPECT_TRUE(Run(0.5f, -0.25f));
        for (int i = 0; i < kFrame; ++i)
        {
            ASSERT_EQ(outL[i], 0.5f);
            ASSERT_EQ(outR[i], -0.25f);
        }
        EXPECT_EQ(dsp.inputPeak, 0.5f);
        EXPECT_EQ(dsp.meterCount, 1);
    }
}

TEST_F(EngineFrame, MetersPublishTheWindowPeakOnEverySixteenthCall)
{
    struct Case
    {
        float left, right, published;
    };
    // Largest magnitude, the positive side on a tie, capped at 1.0 when published.
    const Case cases[] = {
        {-0.5f, -0.5f, 0.5f}, {0.25f, -0.75f, 0.75f}, {0.5f, -0.5f, 0.5f}, {1.5f, 0.0f, 1.0f}, {-3.0f, 2.0f, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.published);
        engine.Reset();
        engine.SkipSampleLoad();
        auto& dsp = engine.Dsp();
        Run(c.left, c.right);
        // The running peak is not capped: the -3.0 and 2.0 case holds 3.0 here and publishes 1.0.
        EXPECT_EQ(dsp.inputPeak, std::max(std::fabs(c.left), std::fabs(c.right)));
        for (int call = 2; call <= 16; ++call)
        {
            // Checked before each run, so at call 16 the meter is still zero after 15 frames.
            EXPECT_EQ(dsp.inputMeter, 0.0f) << "call " << call;
            Run(0.0f, 0.0f); // an all-zero frame leaves the peak as it is
        }
        EXPECT_EQ(dsp.inputMeter, c.published);
        EXPECT_EQ(dsp.outputMeter, c.published) << "measured before the limiter";
        EXPECT_EQ(dsp.inputPeak, 0.0f);
        EXPECT_EQ(dsp.outputPeak, 0.0f);
        EXPECT_EQ(dsp.meterCount, 0);
    }
}

TEST_F(EngineFrame, NonFiniteInputEntersAsSilence)
{
    engine.SkipSampleLoad();
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int i = 0; i < kFrame; ++i)
    {
        // Even samples on the left cycle through NaN, -inf and +inf; the finite 0.25 between them
        // must survive.
        inL[i] = i % 2 == 0 ? bad[i % 3] : 0.25f;
        inR[i] = bad[(i + 1) % 3];
    }
    ASSERT_TRUE(engine.RunFrame(inL, inR, outL, outR));
    for (int i = 0; i < kFrame; ++i)
    {
        EXPECT_EQ(outL[i], i % 2 == 0 ? 0.0f : 0.25f) << i;
        EXPECT_EQ(outR[i], 0.0f) << i;
    }
    // An infinity reaching the meter or limiter would raise this peak or pull the gain below 1.
    EXPECT_EQ(engine.Dsp().inputPeak, 0.25f);
    EXPECT_EQ(engine.Dsp().limiterState.gain, 1.0f);
}

TEST_F(EngineFrame, ALoudFrameIsLimitedBeforeTheClip)
{
    // One frame at 2.0, then a steady 0.9: the gain falls linearly from 1 to 1/2 over 192
    // samples and rises back to 1 over 4800, so the quiet frames come out at 0.9 times it.
    engine.SkipSampleLoad();
    Run(2.0f, -2.0f);
    // n counts from the first loud sample, so frame 1 starts at n = 32. The fall ends at n = 191
    // with 1 - 0.5 * 192 / 192 = 0.5, and the loop stops at n = 1279, where the gain has risen to
    // about 0.613.
    const auto gain = [](int n)
    {
        return n < 192 ? 1.0 - 0.5 * (n + 1) / 192.0 : 0.5 + 0.5 * (n - 191) / 4800.0;
    };
    for (int f = 1; f < 40; ++f)
    {
        Run(0.9f, -0.9f);
        for (int i = 0; i < kFrame; ++i)
        {
            ASSERT_NEAR(outL[i], 0.9 * gain(kFrame * f + i), 1e-4) << f << " " << i;
            ASSERT_NEAR(outR[i], -0.9 * gain(kFrame * f + i), 1e-4) << f << " " << i;
        }
    }
}
