// Every effect at every length at 40, 120 and 999.99 BPM, held long enough for its longest
// course (the echo's ring wraps, the brake stops, the backspin fills and passes its limit),
// released, pressed again and released. Run under AddressSanitizer this checks every ring
// access; in every build it checks that the output stays finite and returns to dry.

#include "ReleaseFxFixture.h"

#include <algorithm>
#include <cmath>

using namespace vornax::test;

namespace
{
struct SweepCase
{
    int type;
    int beatMs;
};

constexpr float kBrakeFactors[] = {0.125f, 0.5f, 0.75f, 1.0f, 2.0f, 4.0f, 8.0f, 12.0f, 16.0f};
/** One full turn of the echo ring, which is the whole release work memory. */
constexpr int kEchoRingFrames = 589824 / kFrame;
constexpr int kBackspinFrames = 3000;

int HoldFrames(const SweepCase& c, int length)
{
    switch (c.type)
    {
        case PluginBase::RELEASE_FX_ECHO: return kEchoRingFrames + 200;
        case PluginBase::RELEASE_FX_VINYL_BRAKE:
        {
            const double linear = 48.0 * std::min(c.beatMs, 1500) * kBrakeFactors[length];
            return static_cast<int>((0.875 * linear + 29156.0) / kFrame) + 20;
        }
        default: return kBackspinFrames;
    }
}

class ReleaseFxSweep : public ReleaseFx, public ::testing::WithParamInterface<SweepCase>
{
};
} // namespace

TEST_P(ReleaseFxSweep, EveryLengthRunsItsCourseAndReturnsToDry)
{
    const SweepCase c = GetParam();
    Beat(c.beatMs);
    for (int length = 0; length <= 8; ++length)
    {
        SCOPED_TRACE(length);
        engine.Reset();
        engine.SkipSampleLoad();
        inL.clear();
        inR.clear();
        outL.clear();
        outR.clear();
        Beat(c.beatMs);
        Select(c.type, length);
        Run(10, SineWave(220.0, 0.5f));
        Control(true);
        Run(HoldFrames(c, length), SineWave(220.0, 0.5f));
        Control(false);
        Run(3, SineWave(220.0, 0.5f));
        Control(true);
        Run(700, SineWave(330.0, 0.5f));
        Control(false);
        const long release = Now();
        Run(20, SineWave(330.0, 0.5f));

        EXPECT_TRUE(std::all_of(outL.begin(), outL.end(),
                                [](float x)
                                {
                                    return std::isfinite(x) && std::fabs(x) <= 1.0f;
                                }));
        EXPECT_TRUE(DryFrom(release + 160));
    }
}

std::string SweepName(const ::testing::TestParamInfo<SweepCase>& info)
{
    static const char* const kTypeNames[] = {"none", "echo", "brake", "backspin"};
    return std::string(kTypeNames[info.param.type]) + "_beat" + std::to_string(info.param.beatMs);
}

INSTANTIATE_TEST_SUITE_P(
    TypesAndTempi, ReleaseFxSweep,
    ::testing::Values(SweepCase{PluginBase::RELEASE_FX_ECHO, 1500}, SweepCase{PluginBase::RELEASE_FX_ECHO, 500},
                      SweepCase{PluginBase::RELEASE_FX_ECHO, 60}, SweepCase{PluginBase::RELEASE_FX_VINYL_BRAKE, 1500},
                      SweepCase{PluginBase::RELEASE_FX_VINYL_BRAKE, 500},
                      SweepCase{PluginBase::RELEASE_FX_VINYL_BRAKE, 60},
                      SweepCase{PluginBase::RELEASE_FX_BACKSPIN, 1500}, SweepCase{PluginBase::RELEASE_FX_BACKSPIN, 500},
                      SweepCase{PluginBase::RELEASE_FX_BACKSPIN, 60}),
    SweepName);
