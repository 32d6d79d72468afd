/*
 * Drives the DSP's output stage with hand-built work buffers and checks the limiter's gain curve,
 * its counters and the final clip. Stage sets one left sample as the peak, then selects, limits
 * and clips in that order, so one call advances the limiter by one frame. Limiter state carries
 * over between calls, which lets a test follow an attack into its release. Tests that loop over
 * cases call InitBuffer first, so no gain reduction leaks in from the previous case.
 */
#include "core/PluginDSP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr int kFrame = PluginBase::kFrameSize;
// Both lengths are in samples. With 32-sample frames they make 6 frames of attack and 150 of
// release, and a countdown read after the first frame is one less: 5 or 149.
constexpr int kAttack = 192;
constexpr int kRelease = 4800;

class Limiter : public ::testing::Test
{
protected:
    void SetUp() override { dsp->InitBuffer(); }

    /** The output stage on one frame whose every sample is x, except sample 0 = first. */
    void Stage(float first, float x)
    {
        std::fill(std::begin(dsp->workBufL), std::end(dsp->workBufL), x);
        std::fill(std::begin(dsp->workBufR), std::end(dsp->workBufR), x);
        // Only the left channel gets the peak, so a constant right channel shows the gain that the
        // left one caused.
        dsp->workBufL[0] = first;
        dsp->SelectOutData();
        dsp->MasterLimiter();
        dsp->ClipOutputBuf();
    }

    std::unique_ptr<PluginDSP> dsp = std::make_unique<PluginDSP>();
};
} // namespace

TEST_F(Limiter, APeakOfExactlyOnePassesUntouched)
{
    Stage(1.0f, -1.0f);
    for (int i = 0; i < kFrame; ++i)
        ASSERT_EQ(dsp->outR[i], -1.0f);
    EXPECT_EQ(dsp->outL[0], 1.0f);
    EXPECT_EQ(dsp->limiterCountdown, 0);
    EXPECT_EQ(dsp->limiterState.gain, 1.0f);

    // The literal rounds to the next float above 1, so even the smallest excess must start an
    // attack.
    Stage(1.0000001f, 0.5f);
    EXPECT_EQ(dsp->limiterCountdown, 5) << "a 6-frame attack, one frame done";
}

TEST_F(Limiter, ASinglePeakAttacksOver192SamplesAndReleasesOver4800)
{
    // Frame 0 peaks at 2.0; every other sample is 0.25, so output / 0.25 is the gain.
    constexpr float x = 0.25f;
    std::vector<double> gain;
    Stage(2.0f, x);
    for (int i = 1; i < kFrame; ++i)
        gain.push_back(dsp->outR[i] / x);
    for (int f = 1; f < 170; ++f)
    {
        Stage(x, x);
        for (int i = 0; i < kFrame; ++i)
            gain.push_back(dsp->outR[i] / x);
    }
    // gain[j] is the gain at sample k = j + 1 of the run.
    auto at = [&](int k)
    {
        return gain[static_cast<size_t>(k - 1)];
    };
    // Sample 0 already takes the first of the 192 steps, hence k + 1: sample 95 stands at 0.75 and
    // sample 191 reaches 0.5.
    for (int k = 1; k < kAttack; ++k)
        ASSERT_NEAR(at(k), 1.0 - 0.5 * (k + 1) / kAttack, 1e-5) << k;
    EXPECT_NEAR(at(kAttack - 1), 0.5, 1e-5);
    for (int k = kAttack; k < kAttack + kRelease; ++k)
        ASSERT_NEAR(at(k), 0.5 + 0.5 * (k - kAttack + 1) / kRelease, 2e-4) << k;
    // From sample 4992 on the gain must be exactly 1, not merely close, so that quiet signals pass
    // bit for bit.
    for (int k = kAttack + kRelease; k <= static_cast<int>(gain.size()); ++k)
        ASSERT_EQ(at(k), 1.0) << k;
    EXPECT_EQ(dsp->limiterPhase, 0);
    EXPECT_EQ(dsp->limiterCountdown, 0);
}

TEST_F(Limiter, OnlyALouderPeakRestartsTheAttack)
{
    struct Case
    {
        float second;
        bool restarts;
        float target;
    };
    // The goal is 1 / peak: 1.5 asks for 0.667 and 2.0 for 0.5, neither below the running goal of
    // 0.5, while 4.0 asks for 0.25.
    const Case cases[] = {{1.5f, false, 0.5f}, {2.0f, false, 0.5f}, {4.0f, true, 0.25f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.second);
        dsp->InitBuffer();
        Stage(2.0f, 0.0f);
        Stage(0.0f, 0.0f);
        const float gainBefore = dsp->limiterState.gain;
        const float stepBefore = dsp->limiterState.step;
        Stage(c.second, 0.0f);
        EXPECT_EQ(dsp->limiterState.target, c.target);
        if (c.restarts)
        {
            // The new slope starts from the gain already reached: two frames in, that is 1 - 0.5 *
            // 64 / 192 = 0.833.
            EXPECT_FLOAT_EQ(dsp->limiterState.step, (0.25f - gainBefore) / kAttack);
            EXPECT_EQ(dsp->limiterCountdown, 5);
        }
        else
        {
            EXPECT_EQ(dsp->limiterState.step, stepBefore);
            EXPECT_EQ(dsp->limiterCountdown, 3);
        }
        // Stops on the frame that ends the attack, before the release can lift the gain off its
        // goal.
        for (int f = 0; f < 6 && dsp->limiterPhase == 0; ++f)
            Stage(0.0f, 0.0f);
        EXPECT_EQ(dsp->limiterPhase, 1);
        EXPECT_NEAR(dsp->limiterState.gain, c.target, 1e-5) << "the attack ends on its goal";
    }
}

TEST_F(Limiter, DuringTheReleaseAPeakAttacksOnlyWhenTheReleaseWouldCrossItsGoal)
{
    struct Case
    {
        float peak;
        bool attacks;
    };
    // At the start of the release the gain is 0.5 and rises by 0.02 over 192 samples.
    const Case cases[] = {{1.5f, false}, {1.9f, false}, {2.0f, true}, {3.0f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.peak);
        dsp->InitBuffer();
        for (int f = 0; f < 6; ++f)
            Stage(f == 0 ? 2.0f : 0.0f, 0.0f);
        ASSERT_EQ(dsp->limiterPhase, 1);
        Stage(c.peak, 0.0f);
        EXPECT_EQ(dsp->limiterPhase, c.attacks ? 0 : 1);
        EXPECT_EQ(dsp->limiterCountdown, c.attacks ? 5 : 149);
    }
}

TEST_F(Limiter, OutputStaysWithinUnityForAnyInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf, 1e30f, -1e30f, 3.0f})
    {
        SCOPED_TRACE(bad);
        dsp->InitBuffer();
        for (int f = 0; f < 200; ++f)
        {
            Stage(f % 7 == 0 ? bad : 0.5f, f % 3 == 0 ? bad : -0.5f);
            for (int i = 0; i < kFrame; ++i)
            {
                // Comparisons with NaN are false, so this range check rejects a NaN output too.
                ASSERT_TRUE(dsp->outL[i] >= -1.0f && dsp->outL[i] <= 1.0f) << f << " " << i;
                ASSERT_TRUE(dsp->outR[i] >= -1.0f && dsp->outR[i] <= 1.0f) << f << " " << i;
            }
            ASSERT_TRUE(std::isfinite(dsp->limiterState.gain));
        }
        // Clean input afterwards comes back to unity gain.
        for (int f = 0; f < 170; ++f)
            Stage(0.5f, 0.5f);
        // The 170 frames outlast a full attack and release (156), so the sample must come back
        // exactly.
        EXPECT_EQ(dsp->outL[5], 0.5f);
    }
}

TEST_F(Limiter, ClipMapsNanToSilenceAndLimitsToUnity)
{
    const float in[] = {1.5f, -1.5f, std::numeric_limits<float>::quiet_NaN(), 0.25f, 1.0f, -1.0f};
    const float expected[] = {1.0f, -1.0f, 0.0f, 0.25f, 1.0f, -1.0f};
    std::fill(std::begin(dsp->outL), std::end(dsp->outL), 0.0f);
    std::copy(std::begin(in), std::end(in), dsp->outL);
    std::copy(std::begin(in), std::end(in), dsp->outR);
    // The clip runs alone here, because the limiter would scale the 1.5 down first.
    dsp->ClipOutputBuf();
    for (size_t i = 0; i < std::size(in); ++i)
    {
        EXPECT_EQ(dsp->outL[i], expected[i]) << i;
        EXPECT_EQ(dsp->outR[i], expected[i]) << i;
    }
}
