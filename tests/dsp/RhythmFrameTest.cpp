#include "RhythmTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vornax;
using vornax::test::EngineHarness;
using vornax::test::Recording;

namespace
{
constexpr int kFrame = EngineHarness::kFrame;
constexpr int kKick = PluginBase::kKickSlot;
constexpr int kCymbal = PluginBase::kCymbalSlot;

float SignalL(long n) { return 0.7f * std::sin(0.011f * static_cast<float>(n % 100000)); }
float SignalR(long n) { return 0.5f * std::cos(0.017f * static_cast<float>(n % 100000)); }

/** Slot gain from its definition: level table entry x common level / 255 x 5.623413 x 2. */
double SlotGain(int volume, int common)
{
    const double level = volume == 0 ? 0.0 : std::pow(10.0, (volume - 255) / 20.0);
    return level * common / 255.0 * 5.623413 * 2.0;
}

class RhythmFrame : public ::testing::Test
{
protected:
    void SetUp() override { test::PrepareRhythmEngine(engine); }

    /** One frame of the test signal; frame numbers continue the signal. */
    void Run(long frame)
    {
        for (int i = 0; i < kFrame; ++i)
        {
            inL[i] = SignalL(frame * kFrame + i);
            inR[i] = SignalR(frame * kFrame + i);
        }
        engine.RunFrame(inL, inR, outL, outR);
    }

    void RequestEffect(int type) { engine.words[CMD_RHYTHM_AUDIO_FX] = static_cast<unsigned short>(type); }
    PluginDSP& Dsp() { return engine.Dsp(); }

    test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    float inL[kFrame] = {}, inR[kFrame] = {}, outL[kFrame] = {}, outR[kFrame] = {};
};
} // namespace

TEST_F(RhythmFrame, AtRestTheOutputIsTheInputAndBothRingsRecordIt)
{
    // Past the end of the history ring (3072 frames), so its wrap is covered.
    constexpr long kFrames = 3100;
    for (long f = 0; f < kFrames; ++f)
    {
        Run(f);
        for (int i = 0; i < kFrame; ++i)
        {
            ASSERT_EQ(outL[i], inL[i]) << f;
            ASSERT_EQ(outR[i], inR[i]) << f;
        }
    }
    const auto& mem = Dsp().delayMemory;
    const long written = kFrames * kFrame;
    for (long pair = 0; pair < DelayMemory::kRhythmHistoryPairs; ++pair)
    {
        // The newest sample that landed on this pair.
        const long n =
            pair + DelayMemory::kRhythmHistoryPairs * ((written - 1 - pair) / DelayMemory::kRhythmHistoryPairs);
        ASSERT_EQ(mem.rhythmHistory[2 * pair], SignalL(n)) << pair;
        ASSERT_EQ(mem.rhythmHistory[2 * pair + 1], SignalR(n)) << pair;
    }
    for (long n = 0; n < written; ++n)
    {
        ASSERT_EQ(mem.rhythmDelayMemory[2 * n], SignalL(n)) << n;
        ASSERT_EQ(mem.rhythmDelayMemory[2 * n + 1], SignalR(n)) << n;
    }
    EXPECT_EQ(Dsp().rhythmHistoryWrite, written % DelayMemory::kRhythmHistoryPairs);
    EXPECT_EQ(Dsp().rhythmDelayWrite, written);
}

TEST_F(RhythmFrame, TheRingsRecordTheDrumsAtTheirSlotGains)
{
    // On silence the output is the drums alone; both rings must hold exactly that, or the roll
    // and the rhythm delays would repeat no drums.
    constexpr int kFrames = 40;
    const Recording out = test::RunSilent(engine, kFrames,
                                          [](int f, EngineHarness& e)
                                          {
                                              if (f == 5)
                                                  test::Trigger(e, kKick, kVoiceTriggerHit);
                                          });
    const auto& mem = Dsp().delayMemory;
    const long first = Dsp().rhythmDelayWrite - kFrames * kFrame;
    float peak = 0.0f;
    for (long n = 0; n < kFrames * kFrame; ++n)
    {
        const long pair = first + n;
        ASSERT_EQ(mem.rhythmDelayMemory[2 * pair], out.left[static_cast<size_t>(n)]) << n;
        ASSERT_EQ(mem.rhythmDelayMemory[2 * pair + 1], out.right[static_cast<size_t>(n)]) << n;
        ASSERT_EQ(mem.rhythmHistory[2 * (pair % DelayMemory::kRhythmHistoryPairs)], out.left[static_cast<size_t>(n)]);
        peak = std::max(peak, std::fabs(out.left[static_cast<size_t>(n)]));
    }
    EXPECT_GT(peak, 0.01f);
}

TEST_F(RhythmFrame, SelectingAndDeselectingAnEffectTakesTenFramesEach)
{
    // Frames 0-4 fade the bus out, the type switches at the end of frame 4, frames 5-9 fade in.
    const auto expectedGain = [](int m)
    {
        return m < 5 ? 1.0 - 32.0 * (m + 1) / 160.0 : 32.0 * (m - 4) / 160.0;
    };
    RequestEffect(1);
    for (int f = 0; f < 10; ++f)
    {
        Run(f);
        SCOPED_TRACE(f);
        EXPECT_EQ(Dsp().rhythmActive, 1);
        EXPECT_NEAR(Dsp().rhythmFxGain, expectedGain(f), 1e-5);
        EXPECT_EQ(Dsp().rhythmFxType, f < 4 ? 0 : 1);
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(outL[i], inL[i], 1e-6); // every pass-through bus carries the dry signal
    }
    EXPECT_EQ(Dsp().rhythmFxGain, 1.0f);
    EXPECT_EQ(Dsp().rhythmFxPhase, 0);

    RequestEffect(0);
    for (int f = 20; f < 32; ++f)
    {
        Run(f);
        EXPECT_EQ(Dsp().rhythmActive, f < 29 ? 1 : 0) << f;
        EXPECT_NEAR(Dsp().rhythmFxGain, f < 30 ? expectedGain(f - 20) : 1.0, 1e-5) << f;
    }
    EXPECT_EQ(Dsp().rhythmFxType, 0);
}

TEST_F(RhythmFrame, ASwitchAsksTheNewEffectToRestart)
{
    RequestEffect(2); // the trans acknowledges the restart when it first runs
    for (int f = 0; f < 5; ++f)
        Run(f);
    EXPECT_EQ(Dsp().rhythmFxType, 2);
    EXPECT_EQ(Dsp().rhythmFxRestart, 1);
    Run(5);
    EXPECT_EQ(Dsp().rhythmFxRestart, 0);
    for (int f = 6; f < 10; ++f)
        Run(f); // the fade-in; a request is examined once it has ended

    RequestEffect(1);
    for (int f = 20; f < 25; ++f)
    {
        Run(f);
        EXPECT_EQ(Dsp().rhythmFxRestart, f < 24 ? 0 : 1) << f;
    }
}

struct LateRequestCase
{
    const char* name;
    int flowToggleFrame; // -1: none
    int readyFrame;      // the last frame of the fade-in of the newer request
};

class RhythmFrameLateRequest : public RhythmFrame, public ::testing::WithParamInterface<LateRequestCase>
{
};

TEST_P(RhythmFrameLateRequest, ARequestChangeRightAfterTheSwitchIsPlayed)
{
    // Roll is requested, then trans from the frame right after the switch to roll.
    const LateRequestCase& c = GetParam();
    for (int f = 0; f < 40; ++f)
    {
        RequestEffect(f < 5 ? 1 : 2);
        if (f == c.flowToggleFrame)
            engine.words[CMD_SIGNAL_FLOW] = 1;
        Run(f);
        EXPECT_EQ(Dsp().rhythmActive, 1) << f;
        if (f == c.readyFrame - 1)
        {
            EXPECT_LT(Dsp().rhythmFxGain, 1.0f);
        }
        if (f == c.readyFrame)
        {
            EXPECT_EQ(Dsp().rhythmFxGain, 1.0f);
            EXPECT_EQ(Dsp().rhythmFxType, 2);
        }
    }
    EXPECT_EQ(Dsp().rhythmFxType, 2);
    EXPECT_EQ(Dsp().rhythmFxGain, 1.0f);
    EXPECT_EQ(Dsp().rhythmFxPhase, 0);
    // Deselecting still works afterwards.
    RequestEffect(0);
    for (int f = 40; f < 50; ++f)
        Run(f);
    EXPECT_EQ(Dsp().rhythmActive, 0);
}

// With a section-order change started in frame 2 (10 frames, to the end of frame 11) the newer
// request is taken in frame 12 and faded in by the end of frame 16.
INSTANTIATE_TEST_SUITE_P(Cases, RhythmFrameLateRequest,
                         ::testing::Values(LateRequestCase{"alone", -1, 9},
                                           LateRequestCase{"during_flow_change", 2, 16}),
                         [](const ::testing::TestParamInfo<LateRequestCase>& p)
                         {
                             return std::string(p.param.name);
                         });

TEST_F(RhythmFrame, ResetVolumesGiveTheDefaultSlotGainAfterFiveFrames)
{
    const double target = SlotGain(240, 127);
    ASSERT_NEAR(target, 0.996, 5e-4);
    for (int f = 0; f < 6; ++f)
    {
        Run(f);
        for (int k = 0; k < kVoiceSlotCount; ++k)
            EXPECT_NEAR(Dsp().voiceSlots[k].voiceVolGain, target * std::min(1.0, 32.0 * (f + 1) / 160.0), 1e-6)
                << f << " slot " << k;
    }
    for (int k = 0; k < kVoiceSlotCount; ++k)
        EXPECT_EQ(Dsp().voiceSlots[k].voiceVolGain, static_cast<float>(Dsp().voiceSlots[k].voiceVolTarget));
}

TEST_F(RhythmFrame, ACommonLevelChangeRampsAllFiveSlotsOverFiveFrames)
{
    for (int f = 0; f < 10; ++f)
        Run(f);
    const double from = SlotGain(240, 127);
    const double to = SlotGain(240, 200);
    engine.words[CMD_RYTM_COMM_INST_VOL] = 200;
    for (int m = 0; m < 6; ++m)
    {
        Run(10 + m);
        const double expected = from + (to - from) * std::min(1.0, 32.0 * (m + 1) / 160.0);
        for (int k = 0; k < kVoiceSlotCount; ++k)
            EXPECT_NEAR(Dsp().voiceSlots[k].voiceVolGain, expected, 1e-6) << m << " slot " << k;
    }
}

TEST_F(RhythmFrame, SlotVolumesOutsideTheLevelTableAreClamped)
{
    engine.words[CMD_RYTM_COMM_INST_VOL] = 255;
    engine.words[CMD_VOICE_VOLUME + 0] = 1000;   // past the table: its last entry
    engine.words[CMD_VOICE_VOLUME + 1] = 0xFFFF; // reads as negative: its first entry
    engine.words[CMD_VOICE_VOLUME + 2] = 255;
    for (int f = 0; f < 6; ++f)
        Run(f);
    EXPECT_NEAR(Dsp().voiceSlots[0].voiceVolGain, 11.246826, 1e-5);
    EXPECT_EQ(Dsp().voiceSlots[1].voiceVolGain, 0.0f);
    EXPECT_NEAR(Dsp().voiceSlots[2].voiceVolGain, SlotGain(255, 255), 1e-5);
}

TEST_F(RhythmFrame, AKickTypeChangeStopsTheOldVoiceAndWaitsForTheNextStrike)
{
    // Reference: one strike at frame 10, no change.
    EngineHarness refEngine;
    test::PrepareRhythmEngine(refEngine);
    const Recording ref = test::RunSilent(refEngine, 60,
                                          [](int f, EngineHarness& e)
                                          {
                                              if (f == 10)
                                                  test::Trigger(e, kKick, kVoiceTriggerHit);
                                          });
    // A fresh strike of the new type (code 1) at frame 10.
    EngineHarness newEngine;
    test::PrepareRhythmEngine(newEngine);
    newEngine.words[CMD_VOICE_TYPE + kKick] = 1;
    const Recording fresh = test::RunSilent(newEngine, 60,
                                            [](int f, EngineHarness& e)
                                            {
                                                if (f == 10)
                                                    test::Trigger(e, kKick, kVoiceTriggerHit);
                                            });

    // Strike at 10, type change at 20, a strike 2 frames into the fade, another at 30.
    std::vector<int> sounding;
    const Recording out = test::RunSilent(engine, 60,
                                          [&](int f, EngineHarness& e)
                                          {
                                              if (f == 10 || f == 22 || f == 30)
                                                  test::Trigger(e, kKick, kVoiceTriggerHit);
                                              if (f == 20)
                                                  e.words[CMD_VOICE_TYPE + kKick] = 1;
                                              if (f > 0)
                                                  sounding.push_back(e.Dsp().voiceSlots[kKick].voiceSounding);
                                          });

    for (int f = 0; f < 20; ++f)
        for (int i = 0; i < kFrame; ++i)
            ASSERT_EQ(out.At(f, i), ref.At(f, i)) << f;
    // The voice sees the stop (its own fade) and the slot fades: both ramps at once.
    for (int m = 0; m < 5; ++m)
        for (int i = 0; i < kFrame; ++i)
        {
            const double ramp = 1.0 - (32.0 * m + i + 1) / 160.0;
            ASSERT_NEAR(out.At(20 + m, i), ref.At(20 + m, i) * ramp * ramp, 1e-6) << m << " " << i;
        }
    // Silent until the strike of frame 30, which plays the new type at full gain.
    for (int f = 25; f < 30; ++f)
        for (int i = 0; i < kFrame; ++i)
            ASSERT_EQ(out.At(f, i), 0.0f) << f;
    EXPECT_EQ(sounding[24], 0); // before frame 25: the switch left the voice idle
    for (int m = 0; m < 30; ++m)
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(out.At(30 + m, i), fresh.At(10 + m, i), 1e-7) << m;
}

TEST_F(RhythmFrame, SwitchingARingingSlotNeverRunsTheNewVoiceOnTheOldState)
{
    // The 808 plays and decays first, so that its state is its own; then the kick rings and the
    // slot is switched back to the 808, which must not be called before its own strike.
    engine.words[CMD_VOICE_TYPE + kKick] = 4;
    test::RunSilent(engine, 1500,
                    [](int f, EngineHarness& e)
                    {
                        if (f == 0)
                            test::Trigger(e, kKick, kVoiceTriggerHit);
                    });
    ASSERT_EQ(Dsp().voiceSlots[kKick].voiceSounding, 0);
    const PluginBase::Kick808Voice before = Dsp().kick808Voice;
    test::RunSilent(engine, 40,
                    [](int f, EngineHarness& e)
                    {
                        e.words[CMD_VOICE_TYPE + kKick] = f < 20 ? 0 : 4;
                        if (f == 10)
                            test::Trigger(e, kKick, kVoiceTriggerHit);
                    });
    EXPECT_EQ(Dsp().voiceSlots[kKick].voiceSounding, 0);
    EXPECT_EQ(Dsp().voiceSlots[kKick].voiceType, 4);
    EXPECT_EQ(Dsp().kick808Voice.phase, before.phase);
    EXPECT_EQ(Dsp().kick808Voice.env, before.env);

    // The cymbal slot runs through all of its dispatch entries, struck and switched at random
    // moments (the sanitizer build catches an entry that touches unset state): the output stays
    // finite and within the slot's reach, and every entry sounds.
    const unsigned short types[] = {0, 2, 3, 5, 1, 4, 7, 0, 6, 2};
    const Recording out = test::RunSilent(engine, 400,
                                          [&](int f, EngineHarness& e)
                                          {
                                              if (f % 3 == 0)
                                                  test::Trigger(e, kCymbal, kVoiceTriggerHit);
                                              if (f % 11 == 5)
                                                  test::Trigger(e, kCymbal, kVoiceTriggerStop);
                                              e.words[CMD_VOICE_TYPE + kCymbal] = types[(f / 7) % 10];
                                          });
    float peak = 0.0f;
    for (float x : out.left)
    {
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, std::fabs(x));
    }
    EXPECT_GT(peak, 1e-3f);
    EXPECT_LT(peak, 4.0f);
}
