#pragma once

// One Scene FX through the engine frame: its selection words, runs of frames and the check that
// the input passes unchanged.

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace vornax::test
{
class SceneFxFixture : public ::testing::Test
{
public:
    static constexpr int kFrame = EngineHarness::kFrame;

protected:
    void SetUp() override { engine.SkipSampleLoad(); }
    void Restart()
    {
        engine.Reset();
        engine.SkipSampleLoad();
    }
    void Select(int number, int knob, int push = 0)
    {
        engine.words[CMD_SCENE_FX] = static_cast<unsigned short>(number);
        engine.words[CMD_SCN_KNOB_ROT] = static_cast<unsigned short>(knob);
        engine.words[CMD_SCN_KNOB_PUSH] = static_cast<unsigned short>(push);
    }
    /** Runs the signal (both channels) through the engine; returns the left output. */
    std::vector<float> Run(const std::vector<float>& in)
    {
        std::vector<float> out(in.size());
        float right[kFrame];
        for (size_t f = 0; f + kFrame <= in.size(); f += kFrame)
            engine.RunFrame(&in[f], &in[f], &out[f], right);
        return out;
    }
    /** Runs frames of random stereo input and asserts that every output sample is its input. */
    void ExpectInputUnchanged(int frames, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (int f = 0; f < frames; ++f)
        {
            float inL[kFrame], inR[kFrame], outL[kFrame], outR[kFrame];
            for (int i = 0; i < kFrame; ++i)
            {
                inL[i] = u(rng);
                inR[i] = u(rng);
            }
            engine.RunFrame(inL, inR, outL, outR);
            ASSERT_EQ(std::memcmp(outL, inL, sizeof inL), 0) << "frame " << f;
            ASSERT_EQ(std::memcmp(outR, inR, sizeof inR), 0) << "frame " << f;
        }
    }

    ScopedFlushDenormals ftz;
    EngineHarness engine;
};
} // namespace vornax::test
