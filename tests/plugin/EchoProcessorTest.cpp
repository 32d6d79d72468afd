// The beat echo's second type through the processor: the type comes from the unit or the editor
// (an internal parameter), the button from the host.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vornax;

namespace
{
constexpr int kBeat = 24000; // samples at the default 120 BPM
constexpr int kLatency = 32;

TEST(EchoInProcessor, EchoType2RepeatsEveryBeatAtItsLevelWithoutTheHighPass)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = test::MakeProcessor();
    p->prepareToPlay(48000.0, 512);
    ParamManager& m = p->GetParamManager();
    m.SetInternalParamInt(INTERNAL_PARAM_SCN_ECHO_CUSTOM, 2, false);
    p->setParameter(HOST_PARAM_SCN_KNOB_ROT, 1.0f);
    p->setParameter(HOST_PARAM_SCN_ECHO, 1.0f);
    ASSERT_EQ(m.GetCommandWord(CMD_SCENE_FX), 12);

    std::vector<float> in(static_cast<size_t>(4 * kBeat), 0.0f);
    const int at = kBeat + 100; // after the tap's first beat of silence
    in[static_cast<size_t>(at)] = 0.5f;
    const auto out = test::ProcessMono(*p, in, {512});
    // The impulse itself, then repeats at the feedback 0.7 per beat times the level 0.7.
    for (int i = at + kLatency + 1; i < static_cast<int>(out.size()); ++i)
    {
        const int k = i - at - kLatency;
        const double expected = k == kBeat ? 0.5 * 0.49 : k == 2 * kBeat ? 0.5 * 0.343 : 0.0;
        ASSERT_NEAR(out[static_cast<size_t>(i)], expected, 1e-4) << k;
    }
    EXPECT_NEAR(out[static_cast<size_t>(at + kLatency)], 0.5, 1e-5);
}
} // namespace
