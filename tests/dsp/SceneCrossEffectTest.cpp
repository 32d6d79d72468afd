// Every Scene FX that rings on after it is switched off, followed by every other: a loud tone
// through the first, then the second with silent input. Once the first has faded and the Add FX
// echo's one-beat mute is over, nothing of the first may sound through the second: the effects
// share the Scene FX delay memory and the pitch rings.

#include "EngineHarness.h"
#include "scene/SceneFxTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vornax;
using vornax::test::EngineHarness;

namespace
{
constexpr int kFrame = EngineHarness::kFrame;
constexpr int kBeatMs = 250;
constexpr int kBeatFrames = kBeatMs * 48 / kFrame;
constexpr int kToneFrames = 300;
constexpr int kCheckFrames = 200;

/** The numbers of the dispatch table that have an effect and a tail. */
std::vector<int> TailEffects()
{
    std::vector<int> numbers;
    const PluginBase::SceneFxRow* table = PluginBase::SceneFxDispatchTable();
    for (int n = 1; n <= kSceneFxDispatchCount; ++n)
        if (table[n - 1].run != nullptr && SceneFxTailFlag(n) == 1)
            numbers.push_back(n);
    return numbers;
}

/** The cymbal loops play a stored recording of their own: silent input does not make them silent. */
bool SoundsOnItsOwn(int number) { return number == SCENE_FX_NOISE_TYPE3 || number == SCENE_FX_NOISE_TYPE4; }

TEST(SceneCrossEffect, AfterTheSwitchNothingOfTheFirstEffectSoundsThroughTheSecond)
{
    vornax::test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    const std::vector<int> numbers = TailEffects();
    ASSERT_GE(numbers.size(), 4u);
    std::vector<float> tone(static_cast<size_t>(kFrame));
    std::vector<float> silence(static_cast<size_t>(kFrame), 0.0f);
    float outL[kFrame];
    float outR[kFrame];
    for (const int addFx : {0, 1})
        for (const int a : numbers)
            for (const int b : numbers)
            {
                if (a == b || SoundsOnItsOwn(b))
                    continue;
                engine.Reset();
                engine.SkipSampleLoad();
                auto& w = engine.words;
                w[CMD_BEAT_MS] = kBeatMs;
                w[CMD_ADD_FX_DELAY_MS] = kBeatMs;
                w[CMD_ADD_FX_ON] = static_cast<unsigned short>(addFx);
                w[CMD_SCN_KNOB_ROT] = 128;
                w[CMD_SCN_KNOB_PUSH] = 128;
                w[CMD_SCENE_FX] = static_cast<unsigned short>(a);
                for (int f = 0; f < kToneFrames; ++f)
                {
                    for (int j = 0; j < kFrame; ++j)
                        tone[static_cast<size_t>(j)] = 0.9f * static_cast<float>(std::sin(0.07 * (f * kFrame + j)));
                    engine.RunFrame(tone.data(), tone.data(), outL, outR);
                }
                w[CMD_SCENE_FX] = static_cast<unsigned short>(b);
                int fade = 0;
                while (engine.Dsp().sceneRunningFx != b && fade < 20)
                {
                    engine.RunFrame(silence.data(), silence.data(), outL, outR);
                    ++fade;
                }
                ASSERT_EQ(engine.Dsp().sceneRunningFx, b) << a << " to " << b << ", Add FX " << addFx;
                for (int f = 0; f < kBeatFrames + 2; ++f)
                    engine.RunFrame(silence.data(), silence.data(), outL, outR);
                for (int f = 0; f < kCheckFrames; ++f)
                {
                    engine.RunFrame(silence.data(), silence.data(), outL, outR);
                    for (int j = 0; j < kFrame; ++j)
                    {
                        ASSERT_EQ(outL[j], 0.0f) << a << " to " << b << ", Add FX " << addFx << ", frame " << f;
                        ASSERT_EQ(outR[j], 0.0f) << a << " to " << b << ", Add FX " << addFx << ", frame " << f;
                    }
                }
            }
}
} // namespace
