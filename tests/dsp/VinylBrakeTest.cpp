// The vinyl brake: the speed recurrence, its timing from the beat and length, the level curve
// and the return to dry.

#include "ReleaseFxFixture.h"

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace vornax::test;

namespace
{
constexpr int kBrake = PluginBase::RELEASE_FX_VINYL_BRAKE;
constexpr float kFinalStep = 0.0000042874244f;
constexpr float kLengthFactors[] = {0.125f, 0.5f, 0.75f, 1.0f, 2.0f, 4.0f, 8.0f, 12.0f, 16.0f};

/** The brake's speed at the end of each frame: a linear fall of 1 / (beat pairs x factor) per
    sample, taken per frame, and below 0.125 the slow final step (except at the shortest). */
std::vector<float> SimulatedSpeed(int beatPairs, int length, int frames)
{
    std::vector<float> trace;
    float speed = 1.0f;
    for (int f = 0; f < frames; ++f)
    {
        float step = 0.0f;
        if (speed > 0.0f)
        {
            step = 1.0f / (static_cast<float>(beatPairs) * kLengthFactors[length]);
            if (speed < 0.125f && length != 0)
                step = kFinalStep;
        }
        for (int i = 0; i < kFrame; ++i)
            speed = std::max(0.0f, speed - step);
        trace.push_back(speed);
    }
    return trace;
}

float Level(float v)
{
    if (v <= 0.01f)
        return 0.0f;
    if (v <= 0.05f)
        return 12.5f * v - 0.125f;
    if (v <= 0.125f)
        return 0.5f;
    if (v < 1.0f)
        return 0.5714286f * v + 0.42857143f;
    return 1.0f;
}

struct BrakeCase
{
    int beatWord;
    int length;
    int beatPairs; // the beat in samples, at most 1500 ms
};

class BrakeTiming : public ReleaseFx, public ::testing::WithParamInterface<BrakeCase>
{
};

/** First sample index (from the press) at a frame end where pred(speed) holds, or -1. */
template <typename Pred> long FirstFrameEnd(const std::vector<float>& trace, Pred pred)
{
    for (size_t f = 0; f < trace.size(); ++f)
        if (pred(trace[f]))
            return static_cast<long>(f + 1) * kFrame;
    return -1;
}
} // namespace

TEST_P(BrakeTiming, TheSpeedFallsAsTheRecurrenceAndStopsOnTime)
{
    const BrakeCase c = GetParam();
    Beat(c.beatWord);
    Select(kBrake, c.length);
    Run(2, Silence());
    Control(true);
    const double linear = static_cast<double>(c.beatPairs) * kLengthFactors[c.length];
    const int frames = static_cast<int>((0.875 * linear + 40000.0) / kFrame);
    std::vector<float> trace;
    Run(frames, SineWave(1000.0, 0.5f),
        [&]
        {
            trace.push_back(Dsp().relfxBrake.brakeSpeed);
        });

    const auto expected = SimulatedSpeed(c.beatPairs, c.length, frames);
    for (int f = 0; f < frames; ++f)
        ASSERT_NEAR(trace[static_cast<size_t>(f)], expected[static_cast<size_t>(f)], 2e-6) << "frame " << f;

    const long slow = FirstFrameEnd(trace,
                                    [](float v)
                                    {
                                        return v < 0.125f;
                                    });
    const long stop = FirstFrameEnd(trace,
                                    [](float v)
                                    {
                                        return v == 0.0f;
                                    });
    ASSERT_GT(stop, 0);
    EXPECT_NEAR(static_cast<double>(slow), 0.875 * linear, kFrame);
    if (c.length == 0)
        EXPECT_NEAR(static_cast<double>(stop), linear, kFrame) << "linear all the way";
    else
    {
        // The slow step takes over at the first frame that starts below 0.125, so up to one
        // frame of the linear fall overshoots into the slow part.
        const double overshoot = kFrame / linear / static_cast<double>(kFinalStep);
        EXPECT_NEAR(static_cast<double>(stop), 0.875 * linear + 0.125 / kFinalStep, overshoot + kFrame);
    }
}

std::string BrakeName(const ::testing::TestParamInfo<BrakeCase>& info)
{
    return "beat" + std::to_string(info.param.beatWord) + "_length" + std::to_string(info.param.length);
}

INSTANTIATE_TEST_SUITE_P(Beats, BrakeTiming,
                         ::testing::Values(BrakeCase{500, 3, 24000},  // 21,000 and about 50,155
                                           BrakeCase{2000, 3, 72000}, // timed as 1500 ms
                                           BrakeCase{1501, 0, 72000}, BrakeCase{1500, 3, 72000},
                                           BrakeCase{1499, 0, 71952}, BrakeCase{500, 0, 24000},
                                           BrakeCase{250, 5, 12000},
                                           // the other lengths, at a short beat
                                           BrakeCase{100, 1, 4800}, BrakeCase{100, 2, 4800}, BrakeCase{100, 4, 4800},
                                           BrakeCase{100, 6, 4800}, BrakeCase{100, 7, 4800}, BrakeCase{75, 8, 3600}),
                         BrakeName);

TEST_F(ReleaseFx, TheBrakeLevelFollowsItsSpeed)
{
    // A small constant input, so that the low-pass passes it at unity gain at every speed.
    constexpr float kDc = 0.01f;
    Select(kBrake, 3);
    Run(2, Silence());
    Control(true);
    float before = 1.0f;
    int checked = 0;
    Run(1600, Dc(kDc, -kDc),
        [&]
        {
            const float after = Dsp().relfxBrake.brakeSpeed;
            const auto frame = outL.end() - kFrame;
            const float mean = std::accumulate(frame, outL.end(), 0.0f) / static_cast<float>(kFrame);
            const float middle = 0.5f * (before + after);
            const bool clear = (middle > 0.015f && middle < 0.045f) || (middle > 0.06f && middle < 0.12f) ||
                               (middle > 0.15f && middle < 0.98f);
            if (Now() > 10 * kFrame && clear)
            {
                EXPECT_NEAR(mean / kDc, Level(middle), 0.01) << "speed " << middle;
                ++checked;
            }
            if (before <= 0.01f)
            {
                EXPECT_EQ(*std::max_element(frame, outL.end()), 0.0f) << "silent below speed 0.01";
            }
            before = after;
        });
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(Dsp().relfxBrake.brakeSpeed, 0.0f);
}

TEST_F(ReleaseFx, ReleasingTheBrakeReturnsToDryAndAPressRestartsIt)
{
    Select(kBrake, 3);
    Run(2, Silence());
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        Control(true);
        Run(1, SineWave(1000.0, 0.5f));
        EXPECT_NEAR(Dsp().relfxBrake.brakeSpeed, 1.0f - 32.0f / 24000.0f, 1e-6) << "a fresh start";
        Run(300, SineWave(1000.0, 0.5f));
        Control(false);
        const long release = Now();
        Run(50, SineWave(1000.0, 0.5f));
        EXPECT_TRUE(DryFrom(release + 160));
        EXPECT_EQ(Dsp().relfxBrake.brakeSpeed, 0.0f);
        EXPECT_EQ(Dsp().relfxBrake.recording, 0);
    }
}

TEST_F(ReleaseFx, TheBrakeRecordsFromThePressAndPlaysItBackAtItsSpeed)
{
    Select(kBrake, 0); // linear to a stop in 3,000 samples
    Run(2, Silence());
    Control(true);
    const long press = Now();
    constexpr int kFrames = 60;
    Run(kFrames,
        [&](long n, float& l, float& r)
        {
            l = 0.2f + static_cast<float>(n - press) / 20000.0f;
            r = -l;
        });
    const float* rec = Dsp().delayMemory.releaseWorkMemory;
    for (int k = 0; k < kFrames * kFrame; ++k)
    {
        ASSERT_EQ(rec[2 * k], inL[static_cast<size_t>(press + k)]) << k;
        ASSERT_EQ(rec[2 * k + 1], inR[static_cast<size_t>(press + k)]) << k;
    }
    // The playback has advanced by the sum of the speeds: n - n^2 / 6000 pairs after n samples.
    const double n = kFrames * kFrame;
    const double played = static_cast<double>(Dsp().relfxBrake.playPos - rec) / 2.0;
    EXPECT_NEAR(played, n - n * n / 6000.0, 2.0);
}
