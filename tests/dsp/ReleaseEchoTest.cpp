// The release echo: delay from the beat and length, capture window, feedback 0.7, the mute of
// the delayed path, length changes and the return to dry.

#include "ReleaseFxFixture.h"

#include <algorithm>
#include <cmath>

using namespace vornax::test;

namespace
{
constexpr int kEcho = PluginBase::RELEASE_FX_ECHO;
constexpr double kFeedback = 0.7;

class ReleaseEcho : public ReleaseFx
{
protected:
    // The base fixture is set up first, since the selection and the run work on it. Length 3 is
    // half a beat, which the tests that keep the default beat see as 250 ms, or 12000 samples. The
    // silent frames let the selection settle before a test presses the control.
    void SetUp() override
    {
        ReleaseFx::SetUp();
        Select(kEcho, 3);
        Run(10, Silence());
    }
};

struct DelayCase
{
    int beatWord;
    int length;
    long delay; // samples: max(64, beat) x factor x 48
};

class EchoDelay : public ReleaseEcho, public ::testing::WithParamInterface<DelayCase>
{
};
} // namespace

TEST_P(EchoDelay, AnImpulseRepeatsEveryDelayAtSevenTenthsOfTheLastLevel)
{
    const DelayCase c = GetParam();
    Beat(c.beatWord);
    Select(kEcho, c.length);
    Control(true);
    const long press = Now();
    // An offset of 1000 samples lies past the 160-sample on ramp and, even for the shortest delay
    // of 1536, ahead of the capture closing at 1536 - 160 = 1376. The impulse therefore enters the
    // line at full level in every case.
    const long impulse = press + 1000;
    constexpr float kLevel = 0.5f;
    Run(static_cast<int>((1000 + 5 * c.delay) / kFrame + 2),
        [&](long n, float& l, float& r)
        {
            // Opposite signs on the two channels make a swap or a mix of left and right show up in
            // the repeats.
            l = n == impulse ? kLevel : 0.0f;
            r = n == impulse ? -kLevel : 0.0f;
        });

    for (size_t j = static_cast<size_t>(press); j < outL.size(); ++j)
    {
        const long offset = static_cast<long>(j) - impulse;
        if (offset >= 0 && offset % c.delay == 0)
        {
            // Offset 0 is the dry impulse at 0.5, followed by 0.35, 0.245 and so on. The integer
            // division gives the repeat number.
            const double expected = kLevel * std::pow(kFeedback, static_cast<double>(offset / c.delay));
            ASSERT_NEAR(outL[j], expected, 1e-5) << "repeat " << offset / c.delay;
            ASSERT_NEAR(outR[j], -expected, 1e-5) << "repeat " << offset / c.delay;
        }
        else
        {
            // Exact zeros are required here, so a repeat that is one sample off or smeared over
            // its neighbours fails.
            ASSERT_EQ(outL[j], 0.0f) << j - static_cast<size_t>(press);
            ASSERT_EQ(outR[j], 0.0f) << j - static_cast<size_t>(press);
        }
    }
}

std::string DelayName(const ::testing::TestParamInfo<DelayCase>& info)
{
    return "beat" + std::to_string(info.param.beatWord) + "_length" + std::to_string(info.param.length);
}

INSTANTIATE_TEST_SUITE_P(Delays, EchoDelay,
                         ::testing::Values(DelayCase{500, 3, 12000},  // 120 BPM, half a beat
                                           DelayCase{60, 3, 1536},    // below 64 ms: timed as 64
                                           DelayCase{1000, 1, 6000},  // 60 BPM, an eighth
                                           DelayCase{451, 4, 16224}), // 133 BPM, 338 ms
                         DelayName);

TEST_F(ReleaseEcho, EveryLengthSettingRepeatsAfterItsShareOfTheBeat)
{
    // At a 500 ms beat each length setting 0-8 delays by 500 x its factor ms, whole ms.
    const double factors[] = {0.0625, 0.125, 0.25, 0.5, 0.75, 1.0, 2.0, 4.0, 8.0};
    Beat(500);
    for (int length = 0; length < 9; ++length)
    {
        SCOPED_TRACE(length);
        Control(false);
        Select(kEcho, length);
        Run(10, Silence());
        Control(true);
        const long impulse = Now() + 200;
        // The cast drops the fraction of a millisecond before scaling to samples: length 0 gives
        // 31.25, so 31 ms and 1488 samples, not 1500.
        const long delay = static_cast<long>(500.0 * factors[length]) * 48;
        Run(static_cast<int>((200 + delay + 100) / kFrame),
            [&](long n, float& l, float& r)
            {
                l = r = n == impulse ? 0.5f : 0.0f;
            });
        const auto at = static_cast<size_t>(impulse + delay);
        EXPECT_NEAR(outL[at], 0.5 * kFeedback, 1e-5);
        EXPECT_EQ(outL[at - 1], 0.0f);
        EXPECT_EQ(outL[at + 1], 0.0f);
    }
}

TEST_F(ReleaseEcho, TheInputIsCapturedForOneDelayAndRepeatsFromThePressOn)
{
    constexpr float kDc = 0.25f;
    constexpr long kDelay = 12000;
    Control(true);
    const long press = Now();
    Run(static_cast<int>(3 * kDelay / kFrame), Dc(kDc, kDc));

    // The line as the press shapes it: the on ramp (applied to the input and to the line) and
    // the capture, which closes over the last 160 samples of the delay.
    auto line = [&](long j)
    {
        // The ramp is squared because the line receives an input that was already ramped and ramps
        // it again. At j = 79 it is 0.5, so the line holds a quarter of the level.
        const double on = std::min(1.0, static_cast<double>(j + 1) / 160.0);
        // The capture gain is still 1 at j = 11839, 0.5 at 11919 and reaches 0 at 11999, the last
        // sample of the delay.
        const double capture =
            j < kDelay - 160 ? 1.0 : std::max(0.0, 1.0 - static_cast<double>(j - (kDelay - 161)) / 160.0);
        return kDc * capture * on * on;
    };
    // Between the end of the ramp and the start of the capture's close, the first repeat is not
    // yet due, so the output is the input alone.
    for (long j = 160; j < kDelay - 160; ++j)
        ASSERT_NEAR(outL[static_cast<size_t>(press + j)], kDc, 1e-6) << j;
    // The input is still playing here, but only the captured stretch may be heard: once at 0.7 and
    // a delay later at 0.49, with the same ramps at its edges.
    for (long j = 0; j < kDelay; ++j)
    {
        ASSERT_NEAR(outL[static_cast<size_t>(press + kDelay + j)], kFeedback * line(j), 1e-5) << j;
        ASSERT_NEAR(outL[static_cast<size_t>(press + 2 * kDelay + j)], kFeedback * kFeedback * line(j), 1e-5) << j;
    }
}

TEST_F(ReleaseEcho, ReleasingReturnsToPureDryWithin160Samples)
{
    Control(true);
    Run(1000, SineWave(440.0, 0.5f));
    Control(false);
    const long release = Now();
    Run(1200, SineWave(440.0, 0.5f));
    EXPECT_NE(outL[static_cast<size_t>(release)], inL[static_cast<size_t>(release)]) << "still wet at the release";
    EXPECT_TRUE(DryFrom(release + 160));
    EXPECT_EQ(Dsp().relfxEcho.echoFeedback, 0.0f) << "the repeats are stopped";
}

TEST_F(ReleaseEcho, AQuickRePressLeaksNoStaleRepeats)
{
    // The gaps cover a re-press almost at once as well as one after a longer pause.
    for (int offFrames : {1, 3, 20})
    {
        SCOPED_TRACE(offFrames);
        Control(true);
        Run(700, SineWave(300.0, 0.5f)); // the ring is full of echoes
        Control(false);
        Run(offFrames, Silence());
        Control(true);
        const long press = Now();
        // Three full delays give anything left in the ring time to come round. The peak is taken
        // from the press on, so the tail of the release before it does not count.
        Run(3 * 12000 / kFrame, Silence());
        float worst = 0.0f;
        for (size_t j = static_cast<size_t>(press); j < outL.size(); ++j)
            worst = std::max({worst, std::fabs(outL[j]), std::fabs(outR[j])});
        EXPECT_EQ(worst, 0.0f) << "silence in, silence out after the re-press";
        Control(false);
        Run(10, Silence());
    }
}

TEST_F(ReleaseEcho, ALengthChangeWhileHeldFadesTheRepeatsOutAndTakesTheNewDelay)
{
    Control(true);
    Run(100, SineWave(440.0, 0.5f));
    EXPECT_EQ(Dsp().relfxEcho.echoDelayMs, 250.0f);
    Select(kEcho, 5);
    float lowest = 1.0f;
    // The gain is sampled during the run because it may dip to zero and rise again before the run
    // ends. Length 5 is a whole beat, hence 500 ms afterwards.
    Run(6, SineWave(440.0, 0.5f),
        [&]
        {
            lowest = std::min(lowest, Dsp().relfxEcho.lengthGain);
        });
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_EQ(Dsp().relfxEcho.echoDelayMs, 500.0f);
    Run(6, SineWave(440.0, 0.5f));
    EXPECT_EQ(Dsp().relfxEcho.lengthGain, 1.0f);
}

TEST_F(ReleaseEcho, ANonFiniteInputDoesNotCirculate)
{
    Control(true);
    Run(50, SineWave(440.0, 0.5f));
    const long bad = Now();
    Run(1,
        [](long n, float& l, float& r)
        {
            l = n % 2 == 0 ? NAN : INFINITY;
            r = -INFINITY;
        });
    Run(3 * 12000 / kFrame, SineWave(440.0, 0.5f));
    // The bad frame itself is exempt. The following three delays would bring back any NaN or
    // infinity that had entered the line.
    for (size_t j = static_cast<size_t>(bad + kFrame); j < outL.size(); ++j)
        ASSERT_TRUE(std::isfinite(outL[j]) && std::isfinite(outR[j])) << j - static_cast<size_t>(bad);
    Control(false);
    const long release = Now();
    Run(20, SineWave(440.0, 0.5f));
    EXPECT_TRUE(DryFrom(release + 160));
}
