#include "AllocationCounter.h"
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

using namespace vornax;

TEST(EngineRealtime, NoHeapAllocationPerFrame)
{
    test::ScopedFlushDenormals ftz;
    test::EngineHarness engine;
    constexpr int kFrame = test::EngineHarness::kFrame;
    float inL[kFrame], inR[kFrame], outL[kFrame], outR[kFrame];

    test::AllocationCounter counter;
    for (int f = 0; f < 100000; ++f)
    {
        // Flow toggles, beat ticks, the rhythm effects in turn and a limiter driven well past full scale.
        if (f % 10 == 0)
            engine.words[CMD_SIGNAL_FLOW] = static_cast<unsigned short>((f / 10) % 2);
        engine.words[CMD_BEAT_TICKS] = static_cast<unsigned short>(f % 4 == 0 ? 0x87 : 0);
        engine.words[CMD_RHYTHM_AUDIO_FX] = static_cast<unsigned short>((f / 200) % 6); // every rhythm effect
        engine.words[CMD_ROLL_COMMAND] = static_cast<unsigned short>(f % 50 == 0 ? 68 : 0);
        // Both beat echoes, a tail, a filter, both spirals and both tape echoes in turn, the knob
        // moving, the push full, the Add FX switching on and off.
        constexpr unsigned short kSceneCycle[] = {2, 12, 0, 6, 4, 9, 0, 14, 19};
        engine.words[CMD_SCENE_FX] = kSceneCycle[(f / 300) % std::size(kSceneCycle)];
        engine.words[CMD_ADD_FX_ON] = static_cast<unsigned short>((f / 700) % 2);
        engine.words[CMD_SCN_KNOB_PUSH] = 255;
        engine.words[CMD_SCN_KNOB_ROT] = static_cast<unsigned short>(f % 256);
        const float level = f % 500 < 250 ? 4.0f : 0.5f;
        for (int i = 0; i < kFrame; ++i)
        {
            inL[i] = level * std::sin(0.05f * static_cast<float>(i + f));
            inR[i] = -inL[i];
        }
        engine.RunFrame(inL, inR, outL, outR);
        ASSERT_TRUE(std::isfinite(outL[0]) && std::isfinite(outR[kFrame - 1])) << f;
    }
    EXPECT_EQ(counter.Count(), 0u);
}
