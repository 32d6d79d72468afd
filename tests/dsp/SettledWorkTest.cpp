#include "EngineHarness.h"
#include "scene/SceneFxTypes.h"

#include <gtest/gtest.h>

#include <random>

using namespace vornax;

namespace
{
constexpr int kFrame = test::EngineHarness::kFrame;

/** Equal as numbers or both NaN: a skipped pass may leave +0 where the full one left -0. */
bool Same(float a, float b) { return a == b || (a != a && b != b); }

/** The words of one frame of a random performance: presses and releases, type and length
    changes, drums struck and retyped, knob sweeps, flow toggles, every Scene FX and rhythm effect,
    with long stretches of each so that sections settle between the changes. */
void RandomWords(std::mt19937& rng, long frame, std::array<unsigned short, kCommandWordCount>& w)
{
    auto pick = [&rng](int n)
    {
        return static_cast<int>(rng() % static_cast<unsigned>(n));
    };
    auto sometimes = [&](int oneIn)
    {
        return pick(oneIn) == 0;
    };
    w[CMD_BEAT_TICKS] = static_cast<unsigned short>(frame % 375 == 0 ? kBeatTickHalf : 0);
    if (sometimes(700))
        w[CMD_SIGNAL_FLOW] = static_cast<unsigned short>(1 - w[CMD_SIGNAL_FLOW]);
    if (sometimes(400))
        w[CMD_RELEASE_ON] = static_cast<unsigned short>(1 - w[CMD_RELEASE_ON]);
    if (sometimes(900))
        w[CMD_RELEASE_FX_TYPE] = static_cast<unsigned short>(pick(5));
    if (sometimes(500))
        w[CMD_RELEASE_CUSTOM] = static_cast<unsigned short>(pick(PluginBase::kReleaseLengthCount));
    if (sometimes(1200))
        w[CMD_SCENE_FX] = static_cast<unsigned short>(sometimes(3) ? 0 : 1 + pick(kSceneFxDispatchCount));
    if (sometimes(1500))
        w[CMD_ADD_FX_ON] = static_cast<unsigned short>(1 - w[CMD_ADD_FX_ON]);
    if (sometimes(6000))
        w[CMD_ADD_FX_DELAY_MS] = static_cast<unsigned short>(pick(300));
    if (sometimes(1300))
        w[CMD_RHYTHM_AUDIO_FX] = static_cast<unsigned short>(sometimes(2) ? 0 : pick(6));
    if (sometimes(300))
        w[CMD_SCN_KNOB_PUSH] = static_cast<unsigned short>(pick(2) * 255);
    if (frame % 3000 < 600)
        w[CMD_SCN_KNOB_ROT] = static_cast<unsigned short>(frame % 256);
    if (sometimes(2000))
        w[CMD_RYTM_COMM_INST_VOL] = static_cast<unsigned short>(pick(256));
    for (int k = 0; k < kVoiceSlotCount; ++k)
    {
        const auto slot = static_cast<size_t>(k);
        w[CMD_VOICE_TRIGGER + slot] = static_cast<unsigned short>(frame % 4000 < 1500 && sometimes(40) ? 1 : 0);
        if (sometimes(3000))
            w[CMD_VOICE_TYPE + slot] = static_cast<unsigned short>(pick(6));
        if (sometimes(2500))
            w[CMD_VOICE_VOLUME + slot] = static_cast<unsigned short>(pick(PluginBase::kLevelTableSize));
        w[CMD_VOICE_HIT_LEVEL + slot] = 255;
    }
}

/** The same random performance through an engine that skips the passes whose result is known
    and one that runs them all; music with silences of silentFrames in every period frames, so
    sections settle, tails come to rest and wake. */
void ExpectSameOutput(unsigned seed, long frames, long period, long silentFrames)
{
    test::ScopedFlushDenormals ftz;
    test::EngineHarness skipping, full;
    skipping.SkipSampleLoad();
    full.SkipSampleLoad();
    full.Dsp().runSettledWork = 1;
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    float inL[kFrame], inR[kFrame], aL[kFrame], aR[kFrame], bL[kFrame], bR[kFrame];
    for (long f = 0; f < frames; ++f)
    {
        RandomWords(rng, f, skipping.words);
        full.words = skipping.words;
        const bool silent = f % period >= period - silentFrames;
        for (int i = 0; i < kFrame; ++i)
        {
            inL[i] = silent ? 0.0f : noise(rng);
            inR[i] = silent ? 0.0f : noise(rng);
        }
        skipping.RunFrame(inL, inR, aL, aR);
        full.RunFrame(inL, inR, bL, bR);
        for (int i = 0; i < kFrame; ++i)
            ASSERT_TRUE(Same(aL[i], bL[i]) && Same(aR[i], bR[i])) << "frame " << f << " sample " << i;
    }
}
} // namespace

TEST(SettledWork, SkippingItGivesTheFullFramesOutput) { ExpectSameOutput(2701, 120000, 9000, 4000); }

TEST(SettledWork, TailsThatRestWakeAsTheFullFrame)
{
    // Silences longer than the Add FX echo's ring, so that it rests and then wakes with the music.
    ExpectSameOutput(4242, 90000, 15000, 8000);
}
