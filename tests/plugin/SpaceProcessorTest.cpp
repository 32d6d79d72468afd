// The second type of the reverb buttons (the space effect) through the processor: the type comes
// from the unit or the editor (an internal parameter), the button from the host.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vornax;

namespace
{
constexpr int kRate = 48000;

double Energy(const std::vector<float>& s, double fromSeconds, double toSeconds)
{
    double e = 0.0;
    for (auto i = static_cast<size_t>(fromSeconds * kRate); i < static_cast<size_t>(toSeconds * kRate); ++i)
        e += double(s[i]) * s[i];
    return e;
}

struct SpaceCase
{
    int button;
    InternalParamIndex_t custom;
    int number;
};

TEST(SpaceInProcessor, ReverbButtonsOfType2SoundAndRingOutAfterRelease)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const SpaceCase c : {SpaceCase{HOST_PARAM_SCN_REVERB_UP, INTERNAL_PARAM_SCN_REVERB_UP_CUSTOM, 15},
                              SpaceCase{HOST_PARAM_SCN_REVERB_DOWN, INTERNAL_PARAM_SCN_REVERB_DOWN_CUSTOM, 20}})
    {
        auto p = test::MakeProcessor();
        p->prepareToPlay(48000.0, 512);
        ParamManager& m = p->GetParamManager();
        m.SetInternalParamInt(c.custom, 2, false);
        p->setParameter(HOST_PARAM_SCN_KNOB_ROT, 128.0f / 255.0f);
        p->setParameter(c.button, 1.0f);
        ASSERT_EQ(m.GetCommandWord(CMD_SCENE_FX), c.number);

        juce::Random random(3);
        std::vector<float> held(static_cast<size_t>(2 * kRate));
        for (float& v : held)
            v = 0.25f * (2.0f * random.nextFloat() - 1.0f);
        const auto wet = test::ProcessMono(*p, held, {512});
        p->setParameter(c.button, 0.0f);
        const auto tail = test::ProcessMono(*p, std::vector<float>(static_cast<size_t>(3 * kRate), 0.0f), {512});

        // Held: the output carries more than the input once the echoes have started.
        double difference = 0.0;
        for (size_t i = kRate; i < held.size(); ++i)
            difference += std::fabs(wet[i] - held[i - 32]);
        EXPECT_GT(difference / kRate, 0.01) << c.number;
        // Released: the feedback delays ring on, falling.
        const double early = Energy(tail, 0.2, 0.7);
        const double late = Energy(tail, 2.0, 2.5);
        EXPECT_GT(late, 1e-6 * early) << c.number;
        EXPECT_LT(late, early) << c.number;
        EXPECT_GT(early, 1e-3) << c.number;
    }
}
} // namespace
