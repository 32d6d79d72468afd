// The backspin: its speed curve, the filling of the spin area, the two-beat limit with the
// return to the mark, and the return to dry.

#include "ReleaseFxFixture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

using namespace vornax::test;

namespace
{
constexpr int kBackspin = PluginBase::RELEASE_FX_BACKSPIN;
constexpr int kSpinPairs = 196608;
constexpr int kHistoryFrames = kSpinPairs / kFrame;

class Backspin : public ReleaseFx
{
protected:
    void SetUp() override
    {
        ReleaseFx::SetUp();
        Select(kBackspin, 2); // factor 1
        Run(2, Silence());
    }
    /** Pairs between the playback position and the mark. */
    long BehindMark() { return static_cast<long>(Dsp().relfxSpin.mark - Dsp().relfxSpin.playPos) / 2; }
    float* Mark() { return Dsp().delayMemory.releaseWorkMemory + 2 * kSpinPairs; }
};

/** Distinct, exactly representable values: each pair names its sample. */
Signal Ramp()
{
    return [](long n, float& l, float& r)
    {
        l = static_cast<float>(n) / 262144.0f;
        r = -l;
    };
}
} // namespace

TEST_F(Backspin, TheSpeedRisesToEightInAThirdOfABeatThenFallsAtTheLengthsSlope)
{
    Control(true);
    std::vector<float> trace;
    Run(1100, SineWave(500.0, 0.5f),
        [&]
        {
            trace.push_back(Dsp().relfxSpin.spinSpeed);
        });
    const auto peakAt = std::max_element(trace.begin(), trace.end()) - trace.begin();
    EXPECT_NEAR(static_cast<double>((peakAt + 1) * kFrame), 7680.0, kFrame);

    const double up = 8.0 / 7680.0;
    const double down = 8.0 / (0.68 * 24000.0);
    const double peakSample = 8.0 / up;
    for (size_t f = 0; f < trace.size(); ++f)
    {
        const double t = static_cast<double>((f + 1) * kFrame);
        const double expected = t <= peakSample ? up * t : 8.0 - down * (t - peakSample);
        if (expected < 0.3)
            break;
        ASSERT_NEAR(trace[f], expected, 0.01) << "frame " << f;
    }
    // The last of the speed runs down at a fixed step per sample, then the spin stops.
    const auto slow = std::find_if(trace.begin() + peakAt, trace.end(),
                                   [](float v)
                                   {
                                       return v < 0.25f;
                                   });
    ASSERT_LT(slow + 1, trace.end());
    EXPECT_NEAR(*(slow + 1) - *slow, -32 * 0.000031609245, 1e-6);
    EXPECT_EQ(trace.back(), 0.0f);
    EXPECT_EQ(Dsp().relfxSpin.spinCopy, 0);
}

TEST_F(Backspin, EveryLengthSettingFallsOverItsFactorLessAThirdOfABeat)
{
    // At a 100 ms beat (4800 samples) the fall from 8 takes (factor - 0.32) beats.
    const double factors[] = {0.5, 0.75, 1.0, 2.0, 4.0, 8.0, 12.0, 16.0, 32.0};
    Beat(100);
    for (int length = 0; length < 9; ++length)
    {
        SCOPED_TRACE(length);
        Control(false);
        Select(kBackspin, length);
        Run(10, Silence());
        Control(true);
        std::vector<float> trace;
        Run(60, SineWave(500.0, 0.5f),
            [&]
            {
                trace.push_back(Dsp().relfxSpin.spinSpeed);
            });
        const auto peak = static_cast<size_t>(std::max_element(trace.begin(), trace.end()) - trace.begin());
        ASSERT_LT(peak + 2, trace.size());
        const double slope = (trace[peak + 2] - trace[peak + 1]) / kFrame;
        const double expected = -8.0 / ((factors[length] - 0.32) * 4800.0);
        EXPECT_NEAR(slope, expected, 0.01 * -expected);
    }
}

TEST_F(Backspin, AtTheTwoBeatLimitTheOutputFadesOutAndInWithinOneFrameEach)
{
    // On DC the reversed playback is the DC at the level of the speed, which hardly moves
    // within a frame near full speed; the limit's gain falls by 1/32 per sample to 0, and
    // after the return to the mark rises the same way.
    Select(kBackspin, 4);
    Run(1600, Dc(0.5f, 0.5f)); // more than two beats of history
    Control(true);
    const long press = Now();
    std::vector<float> gain;
    Run(400, Dc(0.5f, 0.5f),
        [&]
        {
            gain.push_back(Dsp().relfxSpin.outputGain);
        });
    const auto fade = static_cast<size_t>(std::find(gain.begin() + 10, gain.end(), 0.0f) - gain.begin());
    ASSERT_LT(fade + 1, gain.size());
    const size_t first = static_cast<size_t>(press) + fade * kFrame;
    const double before = outL[first - 1];
    ASSERT_GT(before, 0.2);
    for (int i = 0; i < kFrame; ++i)
    {
        EXPECT_NEAR(outL[first + static_cast<size_t>(i)], before * (1.0 - (i + 1) / 32.0), 0.01 * before) << i;
        // The first sample back at the mark is interpolated towards the pair at the mark itself.
        if (i > 0)
            EXPECT_NEAR(outL[first + kFrame + static_cast<size_t>(i)], before * (i + 1) / 32.0, 0.01 * before) << i;
    }
}

TEST_F(Backspin, TheSpinAreaHoldsTheLastInputBeforeThePressInTimeOrder)
{
    Run(kHistoryFrames + 100, Ramp());
    Control(true);
    const long afterPress = Now() + kFrame; // the press frame itself is in the history
    Run(614, Ramp());
    EXPECT_EQ(Dsp().relfxSpin.spinCopy, 1) << "the copy takes 615 frames";
    Run(1, Ramp());
    EXPECT_EQ(Dsp().relfxSpin.spinCopy, 0);
    Run(10, Ramp());

    const float* area = Dsp().delayMemory.releaseWorkMemory;
    for (long k = 0; k < kSpinPairs; ++k)
    {
        const auto source = static_cast<size_t>(afterPress - kSpinPairs + k);
        ASSERT_EQ(area[2 * k], inL[source]) << k;
        ASSERT_EQ(area[2 * k + 1], inR[source]) << k;
    }
}

TEST_F(Backspin, AtTheTwoBeatLimitItFadesOutAndReturnsToTheMark)
{
    Select(kBackspin, 4); // factor 4: still fast at the limit
    constexpr long kLimit = 96 * 500 - 160;
    Control(true);
    std::vector<long> behind;
    std::vector<float> gain;
    Run(400, SineWave(500.0, 0.5f),
        [&]
        {
            behind.push_back(BehindMark());
            gain.push_back(Dsp().relfxSpin.outputGain);
        });
    const auto back = std::find(behind.begin() + 1, behind.end(), 0L);
    ASSERT_NE(back, behind.end()) << "returned to the mark";
    const auto r = static_cast<size_t>(back - behind.begin());
    ASSERT_GE(r, 2u);
    EXPECT_LT(behind[r - 2], kLimit) << "the frame before the fade started inside the limit";
    EXPECT_GE(behind[r - 1], kLimit) << "the fading frame started at or past it";
    EXPECT_LT(behind[r - 1], kLimit + 2 * 9 * kFrame);
    EXPECT_EQ(gain[r - 1], 1.0f);
    EXPECT_EQ(gain[r], 0.0f);
    EXPECT_EQ(gain[r + 1], 1.0f) << "and fades in again from the press point";
    EXPECT_GT(behind[r + 2], 0);
}

TEST_F(Backspin, WhatLiesAtTheMarkNeverReachesTheOutput)
{
    // A second engine plays the same with the pair at the mark poisoned whenever the playback
    // is away from it (and once before the press).
    EngineHarness poisoned;
    poisoned.SkipSampleLoad();
    poisoned.words = engine.words;
    float l[kFrame], r[kFrame], ol[kFrame], orr[kFrame];
    for (int i = 0; i < kFrame; ++i)
        l[i] = r[i] = 0.0f;
    for (int f = 0; f < 2; ++f)
        poisoned.RunFrame(l, r, ol, orr);
    auto poison = [&]
    {
        float* mark = poisoned.Dsp().delayMemory.releaseWorkMemory + 2 * kSpinPairs;
        mark[0] = 1000.0f;
        mark[1] = NAN;
    };
    poison();

    Control(true);
    poisoned.words[vornax::CMD_RELEASE_ON] = 1;
    Run(1200, SineWave(700.0, 0.4f),
        [&]
        {
            const size_t at = outL.size() - kFrame;
            poisoned.RunFrame(&inL[at], &inR[at], ol, orr);
            for (int i = 0; i < kFrame; ++i)
            {
                ASSERT_EQ(ol[i], outL[at + static_cast<size_t>(i)]) << at + static_cast<size_t>(i);
                ASSERT_EQ(orr[i], outR[at + static_cast<size_t>(i)]) << at + static_cast<size_t>(i);
            }
            if (poisoned.Dsp().relfxSpin.playPos != poisoned.Dsp().relfxSpin.mark)
                poison();
        });
    EXPECT_EQ(Mark()[0], 0.0f);
}

TEST_F(Backspin, ReleasingReturnsToDryAndAPressRefillsFromTheCurrentHistory)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        Run(50, Ramp());
        Control(true);
        const long afterPress = Now() + kFrame;
        Run(300, Ramp());
        const float* top = Dsp().delayMemory.releaseWorkMemory + 2 * (kSpinPairs - 1);
        EXPECT_EQ(top[0], inL[static_cast<size_t>(afterPress - 1)]) << "the press frame tops the spin area";
        Control(false);
        const long release = Now();
        Run(20, Ramp());
        EXPECT_TRUE(DryFrom(release + 160));
        EXPECT_EQ(Dsp().relfxSpin.spinSpeed, 0.0f);
    }
}

namespace
{
/** The backspin's level curve against the spin speed F. */
double LevelCurve(double f)
{
    double g;
    if (f < 0.28348485)
        g = (1.0 - 2.0 * f) * 18.1651513899117 * f * f;
    else if (f < 1.0)
        g = 1.0 - std::pow(1.0 - f, 3.0);
    else
        g = 0.02 * f + 0.98;
    return 0.559801 * g;
}
} // namespace

TEST_F(Backspin, OnDcTheOutputFollowsTheLevelCurveOfTheSpinSpeed)
{
    const float dc = 0.5f;
    Run(2000, Dc(dc, dc)); // the history is all DC before the press
    Control(true);
    float previous = Dsp().relfxSpin.spinSpeed;
    float gainAtStart = Dsp().relfxSpin.outputGain;
    int checked = 0;
    Run(1100, Dc(dc, dc),
        [&]
        {
            const auto& spin = Dsp().relfxSpin;
            const long first = Now() - kFrame;
            const double step = (spin.spinSpeed - previous) / kFrame;
            // Frames in one straight stretch of the speed, at full wet gain and output gain.
            const bool steady = Dsp().releaseVoice.wetGain == 1.0f && gainAtStart == 1.0f && spin.outputGain == 1.0f &&
                                previous > 0.3f && spin.spinSpeed > 0.3f && spin.spinSpeed < 7.99f &&
                                (previous < 1.0f) == (spin.spinSpeed < 1.0f);
            if (steady && first > 200 * kFrame)
                for (int i = 0; i < kFrame; i += 2)
                {
                    // Above speed 1 the low-pass is transparent. Below it its DC gain is 1, but the
                    // state carries a decaying Nyquist ripple from the transparent stretch: compare
                    // the mean of each pair of samples.
                    const auto at = static_cast<size_t>(first + i);
                    const double f0 = previous + i * step, f1 = previous + (i + 1) * step;
                    const double expected = dc * 0.5 * (LevelCurve(f0) + LevelCurve(f1));
                    const double tolerance = f1 >= 1.0 ? 1e-4 : 0.005 * dc;
                    ASSERT_NEAR(0.5 * (outL[at] + outL[at + 1]), expected, tolerance) << "speed " << f0;
                    ++checked;
                }
            previous = spin.spinSpeed;
            gainAtStart = spin.outputGain;
        });
    EXPECT_GT(checked, 2500);
}

namespace
{
struct LowpassCase
{
    float speed;
    double frequency;
};

class SpeedLowpass : public ::testing::TestWithParam<LowpassCase>
{
};
} // namespace

TEST_P(SpeedLowpass, EachStageIsCTimesOnePlusZOverOnePlusBZ)
{
    const auto c = GetParam();
    const double v = c.speed;
    const double b = v <= 0.0 ? -1.0 : v < 1.0 ? 2.0 * v - 1.0 : 1.0;
    const double k = v <= 0.0 ? 0.0 : v < 1.0 ? v : 1.0;
    const std::complex<double> z1 = std::polar(1.0, -2.0 * 3.14159265358979323846 * c.frequency / 48000.0);
    const double stage = std::abs(k * (1.0 + z1) / (1.0 + b * z1));

    float state[4] = {};
    float speed[kFrame];
    std::fill(speed, speed + kFrame, c.speed);
    double sumIn = 0.0, sumOut = 0.0;
    for (int frame = 0; frame < 400; ++frame)
    {
        float l[kFrame], r[kFrame];
        for (int i = 0; i < kFrame; ++i)
            l[i] = r[i] = 0.1f * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * c.frequency *
                                                             (frame * kFrame + i) / 48000.0));
        float in[kFrame];
        std::copy(l, l + kFrame, in);
        PluginBase::RelfxLowpass(l, r, speed, state);
        if (frame < 200)
            continue;
        for (int i = 0; i < kFrame; ++i)
        {
            sumIn += in[i] * in[i];
            sumOut += l[i] * l[i];
            ASSERT_EQ(l[i], r[i]);
        }
    }
    EXPECT_NEAR(std::sqrt(sumOut / sumIn), stage * stage, 1e-3 + 0.01 * stage * stage);
}

INSTANTIATE_TEST_SUITE_P(SpeedsAndFrequencies, SpeedLowpass,
                         ::testing::Values(LowpassCase{1.0f, 5000.0}, LowpassCase{3.0f, 12000.0},
                                           LowpassCase{0.5f, 100.0}, LowpassCase{0.5f, 6000.0},
                                           LowpassCase{0.2f, 2000.0}, LowpassCase{0.05f, 300.0},
                                           LowpassCase{0.05f, 3000.0}, LowpassCase{0.0f, 1000.0}));

TEST(SpeedLowpassState, AtSmallSpeedsTheStateIsHeldWithinTwo)
{
    float state[4] = {};
    float speed[kFrame];
    std::fill(speed, speed + kFrame, 0.01f);
    for (int frame = 0; frame < 100; ++frame)
    {
        float l[kFrame], r[kFrame];
        std::fill(l, l + kFrame, 5.0f);
        std::fill(r, r + kFrame, -5.0f);
        PluginBase::RelfxLowpass(l, r, speed, state);
        for (float s : state)
            ASSERT_LE(std::abs(s), 2.0f);
    }
    EXPECT_EQ(state[0], 2.0f);
    EXPECT_EQ(state[2], -2.0f);
}
