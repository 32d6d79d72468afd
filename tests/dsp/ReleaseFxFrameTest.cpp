// The Release FX section: identity while off, the activity hold, and switching between effects.

#include "ReleaseFxFixture.h"

#include <random>

using namespace vornax::test;

namespace
{
// Runs one engine with a known input and compares the recorded output with that input, or with a
// gain computed by hand. The tests set the control words between calls to Run, which moves the
// engine on in whole frames, so a change of type or control can only take effect at a frame
// boundary. Now() taken just before a Run marks the first sample that can show the change. State
// fields are read through Dsp() after the frame they describe.
constexpr int kEcho = PluginBase::RELEASE_FX_ECHO;
constexpr int kBrake = PluginBase::RELEASE_FX_VINYL_BRAKE;
constexpr int kBackspin = PluginBase::RELEASE_FX_BACKSPIN;

Signal Noise(unsigned seed)
{
    // Shared because a Signal may be copied: copies then continue one sequence rather than each
    // restarting it. It also lets the const call operator advance the generator.
    auto rng = std::make_shared<std::mt19937>(seed);
    return [rng](long, float& l, float& r)
    {
        std::uniform_real_distribution<float> u(-0.9f, 0.9f);
        l = u(*rng);
        r = u(*rng);
    };
}

class ReleaseFxPerType : public ReleaseFx, public ::testing::WithParamInterface<int>
{
};
} // namespace

TEST_P(ReleaseFxPerType, OffIsTheIdentityBeforeAndAfterAPress)
{
    Select(GetParam(), 3);
    Run(100, Noise(1));
    EXPECT_TRUE(DryFrom(0));
    EXPECT_EQ(Dsp().releaseType, GetParam()) << "taken at once while off";

    Control(true);
    Run(400, Noise(2));
    Control(false);
    // Index of the first sample processed with the control off. The way back to dry may take 160
    // samples, so exact equality is required only from there.
    const long release = Now();
    Run(1000, Noise(3)); // longer than two echo delays
    EXPECT_TRUE(DryFrom(release + 160));
    EXPECT_EQ(Dsp().releaseGain, 1.0f);
}

TEST_P(ReleaseFxPerType, ANonFiniteInputFrameLeavesNoTrace)
{
    Select(GetParam(), 3);
    Control(true);
    Run(40, Noise(9));
    const long bad = Now();
    Run(1,
        [](long n, float& l, float& r)
        {
            l = n % 2 == 0 ? NAN : INFINITY;
            r = -INFINITY;
        });
    Run(800, Noise(10));
    // Starts one frame after the bad input, so the output of the bad frame itself is not examined.
    for (size_t j = static_cast<size_t>(bad + kFrame); j < outL.size(); ++j)
        ASSERT_TRUE(std::isfinite(outL[j]) && std::isfinite(outR[j])) << j - static_cast<size_t>(bad);
    Control(false);
    const long release = Now();
    Run(20, Noise(11));
    EXPECT_TRUE(DryFrom(release + 160));
}

INSTANTIATE_TEST_SUITE_P(Types, ReleaseFxPerType, ::testing::Values(kEcho, kBrake, kBackspin));

TEST_F(ReleaseFx, TheSectionStaysActiveWhileTheHoldCountsDown)
{
    Control(true);
    Run(3, Silence());
    EXPECT_EQ(Dsp().releaseActive, 1);
    EXPECT_EQ(Dsp().releaseControlState, 2);
    Control(false);
    // Four frames keep the section active though the control state is already 0; the fifth clears
    // it.
    for (int frame = 0; frame < 4; ++frame)
    {
        Run(1, Silence());
        EXPECT_EQ(Dsp().releaseControlState, 0);
        EXPECT_EQ(Dsp().releaseActive, 1) << "frame " << frame << " after the release";
    }
    Run(1, Silence());
    EXPECT_EQ(Dsp().releaseActive, 0);
}

TEST_F(ReleaseFx, AnOrderChangeFreezesTheControlState)
{
    Control(true);
    Run(3, Silence());
    // The change starts in the frame that also brings the release: the section keeps the
    // control on until the change (10 frames) is complete.
    engine.words[vornax::CMD_SIGNAL_FLOW] = 1;
    Control(false);
    for (int frame = 0; frame < 10; ++frame)
    {
        Run(1, Silence());
        // Compares two truth values: the countdown must be nonzero in frames 0 to 8 and zero in
        // frame 9, where the control state still reads 2.
        EXPECT_EQ(Dsp().flowFade.countdown == 0, frame == 9) << "the change ends with frame 9";
        EXPECT_EQ(Dsp().releaseControlState, 2) << frame;
        EXPECT_EQ(Dsp().releaseActive, 1) << frame;
    }
    Run(1, Silence());
    EXPECT_EQ(Dsp().flowFade.countdown, 0);
    EXPECT_EQ(Dsp().releaseControlState, 0);
}

TEST_F(ReleaseFx, ASwitchWhileHeldDipsToSilenceAndFadesInTheNewEffectFromItsReset)
{
    constexpr float kDc = 0.5f;
    Select(kEcho, 3);
    Control(true);
    Run(20, Dc(kDc, kDc));
    for (long j = Now() - kFrame; j < Now(); ++j)
        ASSERT_EQ(outL[static_cast<size_t>(j)], kDc) << "the echo passes the live input while capturing";

    Select(kBrake, 3);
    const long start = Now();
    // 320 samples: 160 down and 160 up, so both ramps are complete when the fade state is read.
    Run(10, Dc(kDc, kDc));
    EXPECT_EQ(Dsp().releaseType, kBrake);
    for (int k = 0; k < 160; ++k)
    {
        // The gain steps before it is applied: k = 0 expects 0.5 x 159/160 = 0.496875 and k = 159
        // expects 0.
        const float gain = std::max(0.0f, 1.0f - static_cast<float>(k + 1) * kRamp);
        ASSERT_NEAR(outL[static_cast<size_t>(start + k)], kDc * gain, 1e-5) << k;
    }
    for (int k = 0; k < 160; ++k)
    {
        // The brake from its press: dry fading out, the recording at speed 1 fading in.
        const float gain = static_cast<float>(k + 1) * kRamp;
        ASSERT_NEAR(outL[static_cast<size_t>(start + 160 + k)], kDc * gain, 3e-3) << k;
    }
    // Only the 160 samples of the fade-in have slowed the brake, giving 0.99333. A start at the
    // beginning of the dip would give 0.98667.
    EXPECT_NEAR(Dsp().relfxBrake.brakeSpeed, 1.0f - 160.0f / 24000.0f, 1e-5) << "pressed at the switch";
    EXPECT_EQ(Dsp().releaseGain, 1.0f);
    EXPECT_EQ(Dsp().releaseFadeState, 0);
}

TEST_F(ReleaseFx, ASwitchWhileOffIsImmediateAndSilent)
{
    Select(kEcho, 3);
    Run(10, Noise(4));
    // The order begins away from the selected echo, so each pass is a real change of type.
    for (int type : {kBackspin, kBrake, kEcho})
    {
        Select(type, 2);
        Run(1, Noise(5));
        EXPECT_EQ(Dsp().releaseType, type);
        EXPECT_EQ(Dsp().releaseRestart, 0) << "the new effect has taken its reset";
        Run(1, Noise(6));
        EXPECT_EQ(Dsp().releaseLength, 2);
    }
    EXPECT_TRUE(DryFrom(0));
}

TEST_F(ReleaseFx, AnUnknownTypeIsIgnored)
{
    Select(kBrake, 3);
    Run(2, Noise(7));
    Select(7, 3);
    Control(true);
    Run(20, Noise(8));
    EXPECT_EQ(Dsp().releaseType, kBrake);
    EXPECT_EQ(Dsp().releaseFadeState, 0);
}
