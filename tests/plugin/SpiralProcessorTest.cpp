// The second types of the spiral buttons, the tape echo, through the processor: the type comes
// from the unit or the editor (an internal parameter), the button and the knob from the host.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace vornax;

namespace
{
constexpr int kBeat = 24000; // samples at the default 120 BPM
constexpr int kLatency = 32;
/** With the push at 0 the pitch output stage delays the wet by its read offset. */
constexpr int kStageDelay = 640;

struct TapeCase
{
    HostParamIndex_t button;
    InternalParamIndex_t type;
    int number;
    int knob;
    /** The delay at the knob as a share of the beat. */
    double beats;
};

TEST(SpiralInProcessor, TapeEchoTypesRepeatAtTheirDelayAndRingOutAfterRelease)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const TapeCase c :
         {TapeCase{HOST_PARAM_SCN_SPIRAL_UP, INTERNAL_PARAM_SCN_SPIRAL_UP_CUSTOM, 14, 129, 0.25},
          TapeCase{HOST_PARAM_SCN_SPIRAL_DOWN, INTERNAL_PARAM_SCN_SPIRAL_DOWN_CUSTOM, 19, 204, 0.75}})
    {
        auto p = test::MakeProcessor();
        p->prepareToPlay(48000.0, 512);
        ParamManager& m = p->GetParamManager();
        m.SetInternalParamInt(c.type, 2, false);
        p->setParameter(HOST_PARAM_SCN_KNOB_ROT, (static_cast<float>(c.knob) + 0.4f) / 255.0f);
        ASSERT_EQ(m.GetCommandWord(CMD_SCN_KNOB_ROT), c.knob);
        p->setParameter(c.button, 1.0f);
        ASSERT_EQ(m.GetCommandWord(CMD_SCENE_FX), c.number);

        const int delay = static_cast<int>(c.beats * kBeat);
        const int at = 12000;
        std::vector<float> in(static_cast<size_t>(at + delay + 4000), 0.0f);
        in[static_cast<size_t>(at)] = 0.5f;
        auto out = test::ProcessMono(*p, in, {512});
        // The repeat: the input gain 1 of a start with the knob at 129 or 204, the 60 Hz high-pass
        // twice, the feedback 0.93, the wet gain 0.5 and the stage's band-pass.
        const double hp = 0.99446177;
        const double expected = 0.5 * hp * 0.93 * hp * 0.5 * 0.7878031;
        const int repeat = at + kLatency + kStageDelay + delay;
        EXPECT_NEAR(out[static_cast<size_t>(repeat)], expected, 1e-3) << c.number;
        // Nothing comes early (after it, the band-pass rings on briefly).
        for (int i = repeat - 200; i < repeat; ++i)
            EXPECT_LT(std::fabs(out[static_cast<size_t>(i)]), 0.05 * expected) << c.number << " at " << i - repeat;

        // Switched off, the echo rings on with the feedback at 0.8, dying away.
        p->setParameter(c.button, 0.0f);
        const int stretch = 4 * delay;
        const auto tail = test::ProcessMono(*p, std::vector<float>(static_cast<size_t>(2 * stretch), 0.0f), {512});
        auto energy = [&](int from, int to)
        {
            double e = 0.0;
            for (int i = from; i < to; ++i)
                e += static_cast<double>(tail[static_cast<size_t>(i)]) * tail[static_cast<size_t>(i)];
            return e;
        };
        const double first = energy(0, stretch);
        EXPECT_GT(first, 0.1 * expected * expected) << c.number;
        EXPECT_LT(energy(stretch, 2 * stretch), first) << c.number;
    }
}
} // namespace
