// The mechanisms the Scene FX share: counted ramps, the ring over a delay-memory area, the
// delay-switch fade, the start crossfade and knob-push laws of a pitch-shifted feedback path,
// fractional-delay reads, the two dry policies and the ring-owning pitch channels.

#include "scene/SceneShared.h"
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace vornax;

namespace
{
// Each test drives one shared building block by hand, a frame of 32 samples at a time, and
// compares it with a closed form computed in double precision. Most ramps span five frames, which
// is where the recurring divisor 160 comes from. A frame has a fixed order: set the targets, run
// the samples, then close the frame, since the frame end is what counts down and settles a ramp.
// The first group works on standalone objects with local buffers. The SceneSharedEngine group runs
// the same kind of check on a full engine, whose gains, curves and pitch channels persist between
// calls.
constexpr int kFrame = 32;
constexpr float kStep = 1.0f / 160.0f;

TEST(CountedRamp, ReachesItsTargetLinearlyOverItsFramesAndSnaps)
{
    for (const int frames : {1, 5})
    {
        // One frame checks the shortest ramp and five the usual one. From 0.25 to 1.25 the step is
        // 1/32 or 1/160, so the first tick of the long ramp returns 0.25625: Tick advances before
        // it returns.
        CountedRamp r{};
        r.Set(0.25f);
        r.Start(1.25f, frames);
        const double span = frames * kFrame;
        for (int f = 0; f < frames; ++f)
        {
            for (int i = 0; i < kFrame; ++i)
            {
                const double k = f * kFrame + i + 1;
                EXPECT_NEAR(r.Tick(), 0.25 + k / span, 1e-5) << frames << " " << k;
            }
            // Ticking through the last sample does not finish the ramp. The frame count drops in
            // EndFrame, so a caller that omits it would leave the ramp running past its target.
            EXPECT_FALSE(r.Idle());
            r.EndFrame();
        }
        EXPECT_TRUE(r.Idle());
        // Exact equality is intended: the end of the last frame copies the target, which removes
        // the rounding error gathered over up to 160 additions.
        EXPECT_EQ(r.current, 1.25f);
        EXPECT_EQ(r.step, 0.0f);
        r.EndFrame(); // an idle ramp stays where it is
        EXPECT_EQ(r.Tick(), 1.25f);
    }
}

/** A ring whose length is not a multiple of a frame, so writes and reads split at its end. */
class SceneRingTest : public ::testing::Test
{
protected:
    // 100 is 3 * 32 + 4, so the fourth frame written splits after 4 pairs and later splits fall at
    // other offsets.
    static constexpr int kPairs = 100;

    void SetUp() override { ring.Place(area.data(), kPairs); }

    /** Writes frame after frame of pairs numbered by their write order. */
    void WriteFrames(int frames)
    {
        for (int f = 0; f < frames; ++f)
        {
            float frame[2 * kFrame];
            for (int i = 0; i < kFrame; ++i)
            {
                frame[2 * i] = static_cast<float>(written);
                // The right side is the negated left side, so swapped sides or a pointer off by
                // one float show up as a wrong sign.
                frame[2 * i + 1] = -static_cast<float>(written);
                ++written;
            }
            ring.Write(copy, frame, kFrame);
        }
    }

    // The 8 floats after the ring are guards. They keep the value 7 unless a split copy runs past
    // the end.
    std::vector<float> area = std::vector<float>(2 * kPairs + 8, 7.0f);
    SceneRing ring{};
    BlockCopyParams copy{};
    int written = 0;
};

TEST_F(SceneRingTest, ReadsBehindTheWriterAcrossTheEndAndNeverOutsideTheArea)
{
    WriteFrames(7); // 224 pairs: the writer has wrapped twice
    // 224 % 100 is 24, so the writer stands at float 48. The pointer counts floats while positions
    // and delays count pairs, hence the factor 2.
    EXPECT_EQ(ring.write, area.data() + 2 * (224 % kPairs));
    // Delay 32 starts at slot 92 and 40 at slot 84, so both reads split at the end, while 57
    // covers slots 67 to 98 in one piece. Delay 100 is the full ring: its oldest pair lies exactly
    // where the writer will write next.
    for (const int delay : {32, 40, 57, 99, 100})
    {
        float got[2 * kFrame];
        ring.Read(copy, ring.Behind(delay), got, kFrame);
        for (int i = 0; i < kFrame; ++i)
        {
            const int index = written - delay + i;
            if (index >= written)
                continue; // not written yet
            EXPECT_EQ(got[2 * i], static_cast<float>(index)) << delay << " " << i;
            EXPECT_EQ(got[2 * i + 1], -static_cast<float>(index)) << delay << " " << i;
        }
    }
    // Past the area nothing was touched, and an over-long delay reads the oldest pair.
    for (int k = 2 * kPairs; k < static_cast<int>(area.size()); ++k)
        EXPECT_EQ(area[k], 7.0f);
    // Behind limits the delay to the ring length instead of wrapping it. A plain modulo would give
    // the same slot for 5000, but the limit is also what the 100-pair read above relies on as the
    // longest delay.
    EXPECT_EQ(ring.Behind(5000), ring.Behind(kPairs));
}

TEST_F(SceneRingTest, SideBuffersGoInAndOutAsPairs)
{
    WriteFrames(3); // the writer at pair 96: the next frame splits at the end
    float left[kFrame], right[kFrame];
    for (int i = 0; i < kFrame; ++i)
    {
        left[i] = 1000.0f + i;
        right[i] = 2000.0f + i;
    }
    // Taken before the write, because WriteSides moves ring.write on by a frame. Reading from the
    // new position would return older pairs.
    const float* frameStart = ring.write;
    ring.WriteSides(copy, left, right, kFrame);
    EXPECT_EQ(ring.write, area.data() + 2 * (128 % kPairs));
    float gotL[kFrame], gotR[kFrame];
    ring.ReadSides(copy, frameStart, gotL, gotR, kFrame);
    for (int i = 0; i < kFrame; ++i)
    {
        EXPECT_EQ(gotL[i], left[i]);
        EXPECT_EQ(gotR[i], right[i]);
    }
    EXPECT_EQ(area[2 * 99], left[3]); // the last pair of the area, then its first
    EXPECT_EQ(area[2 * 0], left[4]);
    EXPECT_EQ(area[2 * 0 + 1], right[4]);
}

/** One frame of pairs at 1.0 through the fade; returns the gains applied. */
std::vector<float> FadeFrame(DelayFade& d, std::int16_t target, std::int32_t mute, bool latch)
{
    std::vector<float> pairs(2 * kFrame, 1.0f);
    // Prepare settles the delay, mute and latch for the whole frame, and Apply then scales the
    // pairs in place. With the input at 1, the output is the gain itself.
    d.Prepare(target, mute, latch);
    d.Apply(pairs.data(), kFrame);
    std::vector<float> gains(kFrame);
    for (int i = 0; i < kFrame; ++i)
        gains[i] = pairs[2 * i];
    return gains;
}

TEST(DelayFade, StaysMutedForItsSamplesThenFadesIn)
{
    DelayFade d{};
    // Matching the requested delay keeps the switch fade out of this test, so the mute alone
    // shapes the gain.
    d.delayInUse = 250;
    const std::int32_t mute = 3 * kFrame;
    for (int f = 0; f < 3; ++f)
        for (const float g : FadeFrame(d, 250, mute, false))
            EXPECT_EQ(g, 0.0f) << f;
    // The mute covers 96 samples, then the gain climbs by 1/160 per sample: 0.2 after the first of
    // these frames and 1 after the fifth. The sixth checks that it stays at 1.
    for (int f = 0; f < 6; ++f)
    {
        const auto gains = FadeFrame(d, 250, mute, false);
        for (int i = 0; i < kFrame; ++i)
            EXPECT_NEAR(gains[i], std::min(1.0, (f * kFrame + i + 1) / 160.0), 1e-5) << f << " " << i;
    }
    // The count stops at the mute length, which is why a longer mute can later find it too small:
    // 96 is below 192.
    EXPECT_EQ(d.muteCount, mute);
    // A longer mute re-mutes without the latch, not with it.
    DelayFade latched = d;
    EXPECT_EQ(FadeFrame(d, 250, 2 * mute, false)[0], 0.0f);
    EXPECT_EQ(FadeFrame(latched, 250, mute, true)[0], 1.0f);
    // Latching moves the count to the largest value, so no later mute length can exceed it and
    // silence the path again.
    EXPECT_EQ(latched.muteCount, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(FadeFrame(latched, 250, 2 * mute, true)[0], 1.0f);
}

TEST(DelayFade, ANewDelayFadesOutSwitchesWhileSilentAndFadesIn)
{
    DelayFade d{};
    d.delayInUse = 250;
    // Start fully open with no mute, so the first gain change comes from the new delay alone.
    d.fade = 1.0f;
    std::vector<float> gains;
    for (int f = 0; f < 10; ++f)
    {
        const auto frame = FadeFrame(d, 125, 0, true);
        gains.insert(gains.end(), frame.begin(), frame.end());
        if (f < 4)
        {
            EXPECT_EQ(d.delayInUse, 250) << f;
        }
        else
        {
            // The fade-out ends with sample 159, inside the frame with f = 4. The delay changes at
            // the end of that same frame, and sample 160 already rises to 1/160.
            EXPECT_EQ(d.delayInUse, 125) << "switched at the end of the fade-out";
        }
    }
    for (int k = 0; k < 160; ++k)
        EXPECT_NEAR(gains[k], std::max(0.0, 1.0 - (k + 1) / 160.0), 1e-5) << k;
    for (int k = 160; k < 320; ++k)
        EXPECT_NEAR(gains[k], (k - 160 + 1) / 160.0, 1e-5) << k;
}

TEST(PitchStartXfade, HoldsThePlainSignalThenCrossfadesOverFiveFrames)
{
    PitchStartXfade x{};
    x.Start(48);
    float plainL[kFrame], plainR[kFrame];
    std::fill(plainL, plainL + kFrame, 1.0f);
    std::fill(plainR, plainR + kFrame, -1.0f);
    for (int frame = 0; frame < 50; ++frame)
    {
        const int countdown = 48 - frame;
        // The word is held for frames 0 to 39 and released at countdown 8. The crossfade starts at
        // countdown 5, so three frames pass between the release and the first audible shifted
        // sample.
        EXPECT_EQ(x.WordHeld(), countdown > 8) << frame;
        float shiftedL[kFrame], shiftedR[kFrame];
        // With the shifted input at zero, what Blend leaves in these buffers is purely the weight
        // of the plain signal.
        std::fill(shiftedL, shiftedL + kFrame, 0.0f);
        std::fill(shiftedR, shiftedR + kFrame, 0.0f);
        // Blend mixes into the shifted buffers and returns the state that EndFrame takes over, so
        // it must run before the countdown moves on.
        x.EndFrame(x.Blend(plainL, plainR, shiftedL, shiftedR));
        for (int i = 0; i < kFrame; ++i)
        {
            // Weight of the plain signal: 1 down to countdown 6, then 1/160 less per sample.
            double plain = 1.0;
            // At countdown 5 the first sample gives 1 - 1/160. At countdown 1 the last one gives 1
            // - (4 * 32 + 32) / 160 = 0, so the next frame continues without a step.
            if (countdown <= 5 && countdown > 0)
                plain = 1.0 - ((5 - countdown) * kFrame + i + 1) / 160.0;
            else if (countdown <= 0)
                plain = 0.0;
            EXPECT_NEAR(shiftedL[i], plain, 1e-5) << frame << " " << i;
            EXPECT_NEAR(shiftedR[i], -plain, 1e-5) << frame << " " << i;
        }
    }
    // 50 frames exceed the start value of 48, so this also shows that the countdown stops at zero
    // and does not go negative.
    EXPECT_EQ(x.countdown, 0);
}

TEST(PitchPushLaws, WordShiftAmountAndFeedbackFollowThePush)
{
    // 15, 16 and 17 surround the push where the shift amount reaches 1 and the feedback starts to
    // rise.
    for (const int u : {0, 4, 8, 15, 16, 17, 100, 200, 255})
    {
        // Both conversions truncate, so the word moves in stairs: a push of 100 gives 19.6, hence
        // 19 steps and a word of 2441, and a push of 4 still gives 0.
        const int steps = static_cast<int>(static_cast<float>(u) * 0.196f);
        const int word = static_cast<int>(static_cast<float>(steps) * 32767.0f / 255.0f);
        EXPECT_NEAR(PitchPushWord(static_cast<std::int16_t>(u)), word, 1) << u;
        EXPECT_NEAR(PitchPushShiftMix(static_cast<std::int16_t>(u)), u < 16 ? u / 16.0 : 1.0, 1e-6) << u;
        const double rest = 1.0 - (u - 16) / 239.0;
        // The rise is steep first and flat near the end: a push of 100 gives rest 0.649 and
        // feedback 0.782, over 80 percent of the way to 0.8. Up to 16 it must be held at 0.7, as
        // rest above 1 would pull it lower.
        const double feedback = u <= 16 ? 0.7 : 0.7 + 0.1 * (1.0 - std::pow(rest, 4));
        EXPECT_NEAR(PitchPushFeedback(static_cast<std::int16_t>(u)), feedback, 1e-5) << u;
    }
    EXPECT_NEAR(PitchPushFeedback(255), 0.8, 1e-6);
    EXPECT_EQ(PitchPushWord(255), 6296); // 49 steps of 32767 / 255
}

TEST(PitchFeedback, APushChangeRampsAmountAndFeedbackOverFiveFrames)
{
    PitchFeedback p{};
    p.Reset();
    EXPECT_EQ(p.feedback.current, 0.7f);
    EXPECT_EQ(p.Word(255), 0) << "held at the start";
    p.FollowPush(255);
    for (int f = 0; f < 5; ++f)
    {
        for (int i = 0; i < kFrame; ++i)
        {
            p.shiftMix.Tick();
            p.feedback.Tick();
        }
        p.shiftMix.EndFrame();
        p.feedback.EndFrame();
        // The push is reported every frame, so an equal value must leave the ramps alone.
        // Restarting them here would keep them from becoming idle.
        p.FollowPush(255); // unchanged: no restart
    }
    EXPECT_EQ(p.shiftMix.current, 1.0f);
    EXPECT_NEAR(p.feedback.current, 0.8f, 1e-6);
    EXPECT_TRUE(p.feedback.Idle());
}

TEST(MixShifted, MovesTheAmountPerSampleAndLeavesTheCallersRampAlone)
{
    CountedRamp m{};
    m.Set(0.0f);
    // Without a frame count the ramp takes the five-frame default, 160 samples.
    m.Start(1.0f);
    float echoL[kFrame], echoR[kFrame], shL[kFrame], shR[kFrame];
    std::fill(echoL, echoL + kFrame, 1.0f);
    std::fill(echoR, echoR + kFrame, 2.0f);
    std::fill(shL, shL + kFrame, 0.0f);
    std::fill(shR, shR + kFrame, 0.0f);
    // The mix replaces the echo buffers, and the advanced ramp comes back as the result. A caller
    // that drops it would repeat the same 0 to 0.2 stretch in the next frame.
    const CountedRamp after = MixShifted(m, echoL, echoR, shL, shR);
    for (int i = 0; i < kFrame; ++i)
    {
        EXPECT_NEAR(echoL[i], 1.0 - (i + 1) / 160.0, 1e-6);
        EXPECT_NEAR(echoR[i], 2.0 * (1.0 - (i + 1) / 160.0), 1e-6);
    }
    EXPECT_EQ(m.current, 0.0f);
    EXPECT_NEAR(after.current, 32.0 / 160.0, 1e-6);
}

TEST(ReadFractionalDelay, InterpolatesBetweenNeighbouringPairsAcrossTheRingStart)
{
    constexpr int kPairs = 16;
    std::vector<float> ring(2 * kPairs);
    for (int p = 0; p < kPairs; ++p)
    {
        ring[2 * p] = static_cast<float>(p);
        ring[2 * p + 1] = static_cast<float>(100 + p);
    }
    struct Case
    {
        // Index of the pair that a delay of 0 reads; larger delays count back from it.
        int newest;
        float delay;
        double left; // the pair index read, fractional
    };
    // Pair index p - d with wrap; between pairs linear in the fraction.
    const Case cases[] = {{5, 0.0f, 5.0}, {5, 2.25f, 2.75}, {1, 1.5f, 0.5 * 0 + 0.5 * 15}, {0, 3.0f, 13.0}};
    // Delay 2.25 from pair 5 weighs pair 3 by 0.75 and pair 2 by 0.25, giving 2.75. Delay 1.5 from
    // pair 1 lies between pair 0 and pair 15, giving 7.5, so each of the two neighbours has to
    // wrap on its own.
    for (const Case& c : cases)
    {
        const StereoSample s = ReadFractionalDelay(ring.data(), kPairs, c.newest, c.delay);
        EXPECT_NEAR(s.left, c.left, 1e-6) << c.newest << " " << c.delay;
        EXPECT_NEAR(s.right, c.left + 100.0, 1e-5) << c.newest << " " << c.delay;
    }
    // A delay that is not a number must still give a valid index; it reads the newest pair, as a
    // delay of 0 does.
    const StereoSample nan = ReadFractionalDelay(ring.data(), kPairs, 3, std::nanf(""));
    EXPECT_EQ(nan.left, 3.0f);
}

class SceneSharedEngine : public ::testing::Test
{
protected:
    void SetUp() override { engine.SkipSampleLoad(); }
    PluginDSP& E() { return engine.Dsp(); }
    vornax::test::EngineHarness engine;
};

TEST_F(SceneSharedEngine, MixPolicyRampsOverFiveFramesAfterARequestChangeElseWithinTheFrame)
{
    PluginDSP& e = E();
    e.sceneDryGain = PluginBase::SceneRamp{1.0f, 1.0f, 0.0f};
    e.sceneWetGain = PluginBase::SceneRamp{0.0f, 0.0f, 0.0f};
    e.SceneMixRequestChange();
    float src[kFrame];
    std::fill(src, src + kFrame, 1.0f);
    float wetL[kFrame], wetR[kFrame];
    for (int f = 0; f < 5; ++f)
    {
        // The targets are given anew each frame, yet the step stays that of the five-frame ramp
        // while a request change is in progress. Dry falls by 0.5/160 and wet rises by 0.75/160
        // per sample.
        e.SceneMixTargets(0.5f, 0.75f);
        e.SceneMixDryCurve();
        e.SceneMixWet(src, src, wetL, wetR);
        for (int i = 0; i < kFrame; ++i)
        {
            const double k = f * kFrame + i + 1;
            EXPECT_NEAR(e.sceneDryCurve[i], 1.0 - 0.5 * k / 160.0, 1e-5);
            EXPECT_NEAR(wetL[i], 0.75 * k / 160.0, 1e-5);
        }
        e.SceneMixFrameEnd();
    }
    EXPECT_EQ(e.sceneDryRampMode, 0);
    EXPECT_EQ(e.sceneDryGain.current, 0.5f);
    EXPECT_EQ(e.sceneWetGain.current, 0.75f);
    // Following the knob: the next targets are reached within one frame.
    e.SceneMixTargets(0.0f, 1.0f);
    e.SceneMixDryCurve();
    e.SceneMixWet(src, src, wetL, wetR);
    e.SceneMixFrameEnd();
    for (int i = 0; i < kFrame; ++i)
    {
        // The mode is now 0, so the same distance of 0.5 takes 32 samples instead of 160.
        EXPECT_NEAR(e.sceneDryCurve[i], 0.5 - 0.5 * (i + 1) / 32.0, 1e-5);
        EXPECT_NEAR(wetL[i], 0.75 + 0.25 * (i + 1) / 32.0, 1e-5);
    }
    EXPECT_EQ(e.sceneDryGain.current, 0.0f);
}

TEST_F(SceneSharedEngine, TargetPolicyRampsOverFiveFramesAndThenFollowsANewTarget)
{
    PluginDSP& e = E();
    e.sceneDryGain = PluginBase::SceneRamp{1.0f, 1.0f, 0.0f};
    e.SceneTargetRequestChange();
    for (int f = 0; f < 5; ++f)
    {
        // This policy does a whole frame in one call: it takes the target, fills the curve and
        // closes the frame.
        e.SceneTargetDryFrame(0.0f);
        for (int i = 0; i < kFrame; ++i)
            EXPECT_NEAR(e.sceneDryCurve[i], 1.0 - (f * kFrame + i + 1) / 160.0, 1e-5);
    }
    EXPECT_EQ(e.sceneDryGain.current, 0.0f);
    e.SceneTargetDryFrame(1.0f);
    // Sample 31 has reached only 0.2, so a new target starts another five-frame ramp here, without
    // a request change. The mix policy would already be at its target.
    EXPECT_NEAR(e.sceneDryCurve[31], 32.0 / 160.0, 1e-5);
}

TEST_F(SceneSharedEngine, ARingChannelWritesItsRingAndRestoresTheHeadSwitchValues)
{
    PluginDSP& e = E();
    // The ring starts 1000 pairs into the scene memory, and each pair takes two floats.
    float* ring = e.delayMemory.sceneDelayMemory + 2 * 1000;
    e.StartPitchRingChannel(2, ring, PitchFeedback::kReadOffsetPairs);
    e.pitchSwitch.pitchLagLimit = 1; // as another owner may leave it
    // A wrong size is planted on purpose: the frame call must set the ring bounds itself and not
    // rely on what the channel holds.
    e.pitchChannels[2].pitchRingSize = 12;
    float left[kFrame], right[kFrame];
    for (int i = 0; i < kFrame; ++i)
    {
        left[i] = 0.01f * i;
        right[i] = -0.01f * i;
    }
    e.PitchFeedbackFrame(2, left, right, 0);
    const PitchChannel& c = e.pitchChannels[2];
    EXPECT_EQ(c.pitchRingSize, 8192);
    // The size counts floats, so 8192 is 4096 stereo pairs, and the end pointer is one past the
    // last float.
    EXPECT_EQ(c.pitchRingEnd, ring + 8192);
    EXPECT_EQ(c.pitchWritePos, ring + 2 * kFrame);
    EXPECT_EQ(e.pitchSwitch.pitchLagLimit, kDefaultPitchSwitch.pitchLagLimit);
    for (int i = 0; i < kFrame; ++i)
    {
        EXPECT_EQ(ring[2 * i], left[i]);
        EXPECT_EQ(ring[2 * i + 1], right[i]);
    }
    // At unity the head keeps its distance: 640 pairs behind the writer after the frame.
    EXPECT_EQ((c.pitchWritePos - c.pitchReadPos + 8192) % 8192, 2 * 640);
}
TEST_F(SceneSharedEngine, TheAddFxInputHighPassIsASecondOrderButterworthAt284Hz)
{
    // Bilinear design with pre-warping: K = tan(pi f / fs), Q = 1 / sqrt(2).
    const double k = std::tan(3.14159265358979323846 * 284.0 / 48000.0);
    // Dividing by the leading denominator term makes that coefficient 1, so it need not be stored.
    // Here k is about 0.0186 and n about 0.974.
    const double n = 1.0 / (1.0 + std::sqrt(2.0) * k + k * k);
    // The three terms sum to zero, which is what blocks a constant input.
    const double b[3] = {n, -2.0 * n, n};
    const double a[2] = {2.0 * (k * k - 1.0) * n, (1.0 - std::sqrt(2.0) * k + k * k) * n};
    const auto& f = E().addEchoInputFilter;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(f.b[i], b[i], 2e-6) << i;
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(f.a[i], a[i], 2e-6) << i;
}
} // namespace
