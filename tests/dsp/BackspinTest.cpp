// The backspin: its speed curve, the filling of the spin area, the two-beat limit with the
// return to the mark, and the return to dry.

#include "ReleaseFxFixture.h"

#include <algorithm>
#include <cmath>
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
