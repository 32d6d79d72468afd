// The Scene FX frame: selection, send and return ramps, tails, the release-end pulse and the
// dispatch table, with stub effects whose output is known.

#include "EngineHarness.h"
#include "scene/SceneFxTypes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace vornax;
using vornax::test::EngineHarness;

namespace
{
constexpr int kFrame = EngineHarness::kFrame;
constexpr int kRampSamples = 160;
constexpr int kStubA = SCENE_FX_HPF_TYPE1;     // no tail
constexpr int kStubB = SCENE_FX_LPF_TYPE1;     // no tail
constexpr int kStubTail = SCENE_FX_ECHO_TYPE1; // tail
constexpr float kTailRing = 0.25f;

void FollowContract(PluginBase& e)
{
    e.sceneFxStartFlag = 0;
    e.sceneRequestChanged = 0;
    std::fill(e.sceneDryCurve, e.sceneDryCurve + kFrame, 0.0f);
}

/** wet = input: the output is the input times the send and return gains. */
void StubA(PluginBase& e)
{
    FollowContract(e);
    std::copy(e.sceneFxInL, e.sceneFxInL + kFrame, e.sceneWetL);
    std::copy(e.sceneFxInR, e.sceneFxInR + kFrame, e.sceneWetR);
}

/** wet = 2 x input, to tell it from StubA. */
void StubB(PluginBase& e)
{
    FollowContract(e);
    for (int i = 0; i < kFrame; ++i)
    {
        e.sceneWetL[i] = 2.0f * e.sceneFxInL[i];
        e.sceneWetR[i] = 2.0f * e.sceneFxInR[i];
    }
}

/** wet = input + a constant that goes on ringing without input. */
void StubTail(PluginBase& e)
{
    FollowContract(e);
    for (int i = 0; i < kFrame; ++i)
    {
        e.sceneWetL[i] = e.sceneFxInL[i] + kTailRing;
        e.sceneWetR[i] = e.sceneFxInR[i] + kTailRing;
    }
}

/** Send (or rising return) gain at sample k of a ramp that starts at 0. */
double RampUp(int k) { return k >= kRampSamples ? 1.0 : (k + 1.0) / kRampSamples; }
double RampDown(int k) { return k >= kRampSamples ? 0.0 : 1.0 - (k + 1.0) / kRampSamples; }

class SceneFxFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.SkipSampleLoad();
        stubs.fill({});
        std::copy(PluginBase::SceneFxDispatchTable(), PluginBase::SceneFxDispatchTable() + kSceneFxDispatchCount,
                  stubs.begin());
        stubs[kStubA - 1].run = StubA;
        stubs[kStubB - 1].run = StubB;
        stubs[kStubTail - 1].run = StubTail;
        Dsp().sceneDispatchTable = stubs.data();
    }

    PluginDSP& Dsp() { return engine.Dsp(); }

    /** Runs one frame of noise; in and out hold it afterwards. */
    void Run()
    {
        for (int i = 0; i < kFrame; ++i)
        {
            inL[i] = noise(rng);
            inR[i] = noise(rng);
        }
        engine.RunFrame(inL, inR, outL, outR);
    }

    void Run(int frames)
    {
        for (int f = 0; f < frames; ++f)
            Run();
    }

    void Request(int number) { engine.words[CMD_SCENE_FX] = static_cast<unsigned short>(number); }

    /** One frame with the release-end pulse delivered. */
    void RunWithPulse()
    {
        engine.words[CMD_RELEASE_END] = 1;
        Run();
        engine.words[CMD_RELEASE_END] = 0;
    }

    /** Output sample i against gain x input (StubA/StubB) within float rounding. */
    void ExpectGain(int i, double gain)
    {
        EXPECT_NEAR(outL[i], gain * inL[i], 2e-6) << i;
        EXPECT_NEAR(outR[i], gain * inR[i], 2e-6) << i;
    }

    vornax::test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    std::array<PluginBase::SceneFxRow, kSceneFxDispatchCount> stubs{};
    std::mt19937 rng{7};
    std::uniform_real_distribution<float> noise{-0.5f, 0.5f};
    float inL[kFrame] = {}, inR[kFrame] = {}, outL[kFrame] = {}, outR[kFrame] = {};
};
} // namespace

TEST_F(SceneFxFrame, IdleOutputIsBitIdenticalToTheInput)
{
    for (int f = 0; f < 300; ++f)
    {
        Run();
        ASSERT_EQ(std::memcmp(outL, inL, sizeof inL), 0) << f;
        ASSERT_EQ(std::memcmp(outR, inR, sizeof inR), 0) << f;
    }
    EXPECT_EQ(Dsp().sceneActive, 0);
}

TEST_F(SceneFxFrame, SelectingAnEffectRampsItsInputInLinearlyOver160SamplesAtFullReturn)
{
    Run(3);
    Request(kStubA);
    for (int f = 0; f < 8; ++f)
    {
        Run();
        SCOPED_TRACE(f);
        EXPECT_EQ(Dsp().sceneRunningFx, kStubA);
        EXPECT_EQ(Dsp().sceneActive, 1);
        for (int i = 0; i < kFrame; ++i)
            ExpectGain(i, RampUp(f * kFrame + i));
    }
}

TEST_F(SceneFxFrame, SwitchingFadesTheFirstOutOverFiveFramesAndStartsTheSecondOnTheSixth)
{
    Request(kStubA);
    Run(10);
    Request(kStubB);
    for (int f = 0; f < 12; ++f)
    {
        Run();
        SCOPED_TRACE(f);
        EXPECT_EQ(Dsp().sceneRunningFx, f < 5 ? (f == 4 ? 0 : kStubA) : kStubB);
        for (int i = 0; i < kFrame; ++i)
            ExpectGain(i, f < 5 ? RampDown(f * kFrame + i) : 2.0 * RampUp((f - 5) * kFrame + i));
    }
}

TEST_F(SceneFxFrame, SwitchingOffAnEffectWithoutTailFadesItOverFiveFrames)
{
    Request(kStubA);
    Run(10);
    Request(0);
    for (int f = 0; f < 5; ++f)
    {
        Run();
        for (int i = 0; i < kFrame; ++i)
            ExpectGain(i, RampDown(f * kFrame + i));
    }
    EXPECT_EQ(Dsp().sceneRunningFx, 0);
    EXPECT_EQ(Dsp().sceneActive, 0);
    EXPECT_EQ(Dsp().sceneLastRequest, 0);
}

TEST_F(SceneFxFrame, ATailStaysUpUntilTheReleaseEndPulse)
{
    Request(kStubTail);
    Run(10);
    Request(0);
    for (int f = 0; f < 200; ++f)
    {
        Run();
        SCOPED_TRACE(f);
        EXPECT_EQ(Dsp().sceneFxState, SCENE_FX_STATE_TAIL);
        for (int i = 0; i < kFrame; ++i)
            EXPECT_NEAR(outL[i], kTailRing + RampDown(f * kFrame + i) * inL[i], 2e-6) << i;
    }
    EXPECT_EQ(Dsp().sceneActive, 0);
    EXPECT_EQ(Dsp().sceneRunningFx, kStubTail);

    Dsp().addEchoFadeRequest = 0;
    RunWithPulse();
    EXPECT_EQ(Dsp().addEchoFadeRequest, 1);
    for (int f = 1; f <= 5; ++f)
    {
        for (int i = 0; i < kFrame; ++i)
            EXPECT_NEAR(outL[i], kTailRing * RampDown((f - 1) * kFrame + i), 2e-6) << i;
        Run();
    }
    EXPECT_EQ(Dsp().sceneRunningFx, 0);
    EXPECT_EQ(std::memcmp(outL, inL, sizeof inL), 0);
}

TEST_F(SceneFxFrame, ANewSelectionEndsARingingTailAndStartsAfterItsFade)
{
    Request(kStubTail);
    Run(10);
    Request(0);
    Run(50);
    Request(kStubA);
    for (int f = 0; f < 5; ++f)
    {
        Run();
        for (int i = 0; i < kFrame; ++i)
            EXPECT_NEAR(outL[i], kTailRing * RampDown(f * kFrame + i), 2e-6) << i;
    }
    Run();
    EXPECT_EQ(Dsp().sceneRunningFx, kStubA);
    for (int i = 0; i < kFrame; ++i)
        ExpectGain(i, RampUp(i));
}

TEST_F(SceneFxFrame, ReselectingATailEffectOpensItsInputWithoutARestart)
{
    Request(kStubTail);
    Run(10);
    Request(0);
    Run(20);
    Dsp().sceneFxStartFlag = 0;
    Request(kStubTail);
    for (int f = 0; f < 6; ++f)
    {
        Run();
        EXPECT_EQ(Dsp().sceneFxState, SCENE_FX_STATE_PLAYING);
        for (int i = 0; i < kFrame; ++i)
            EXPECT_NEAR(outL[i], kTailRing + RampUp(f * kFrame + i) * inL[i], 2e-6) << i;
    }
    EXPECT_EQ(Dsp().sceneFxStartFlag, 0) << "no restart";
}

TEST_F(SceneFxFrame, AReleasePulseWithAnEffectPlayingChangesNothing)
{
    Request(kStubA);
    Run(10);
    RunWithPulse();
    for (int f = 0; f < 10; ++f)
    {
        for (int i = 0; i < kFrame; ++i)
            ExpectGain(i, 1.0);
        Run();
    }
    EXPECT_EQ(Dsp().sceneRunningFx, kStubA);
}

TEST_F(SceneFxFrame, ARequestArrivingWithTheReleasePulseIsServed)
{
    Request(kStubA);
    RunWithPulse();
    EXPECT_EQ(Dsp().sceneRunningFx, kStubA);
    for (int i = 0; i < kFrame; ++i)
        ExpectGain(i, RampUp(i));
}

TEST_F(SceneFxFrame, ATailEffectReselectedWithTheReleasePulseOpensItsInput)
{
    Request(kStubTail);
    Run(10);
    Request(0);
    Run(20);
    Request(kStubTail);
    RunWithPulse();
    Run(5);
    EXPECT_FLOAT_EQ(Dsp().sceneSendGain.current, 1.0f);
    EXPECT_EQ(Dsp().sceneFxState, SCENE_FX_STATE_PLAYING);
}

TEST_F(SceneFxFrame, AReleasePulseDuringASwitchDoesNotBringTheOldEffectBack)
{
    Request(kStubA);
    Run(10);
    Request(kStubB);
    Run(2);
    RunWithPulse();
    // The old effect keeps fading (a repeated switch ramps from where it is over 5 frames).
    float last = Dsp().sceneRetGain.current;
    EXPECT_LT(last, 1.0f);
    int frames = 0;
    while (Dsp().sceneRunningFx == kStubA && frames < 10)
    {
        Run();
        ++frames;
        EXPECT_LE(Dsp().sceneRetGain.current, last);
        last = Dsp().sceneRetGain.current;
    }
    EXPECT_EQ(Dsp().sceneRunningFx, 0) << "the old effect has faded out";
    Run();
    EXPECT_EQ(Dsp().sceneRunningFx, kStubB);
}

TEST_F(SceneFxFrame, ARequestDuringASectionOrderChangeIsServedAfterTheCountdown)
{
    engine.words[CMD_SIGNAL_FLOW] = 1;
    Request(kStubA);
    // Five frames down, five up: the countdown is 0 again when the eleventh frame starts.
    for (int f = 0; f < 10; ++f)
    {
        Run();
        EXPECT_EQ(Dsp().sceneRunningFx, 0) << f;
    }
    Run();
    EXPECT_EQ(Dsp().sceneRunningFx, kStubA);
}

TEST_F(SceneFxFrame, AReleasePulseDuringASectionOrderChangeStillEndsTheTail)
{
    Request(kStubTail);
    Run(10);
    Request(0);
    Run(10);
    engine.words[CMD_SIGNAL_FLOW] = 1;
    RunWithPulse();
    Run(9);
    EXPECT_EQ(Dsp().sceneRunningFx, kStubTail) << "waits for the countdown";
    Run(5);
    EXPECT_EQ(Dsp().sceneRunningFx, 0);
}

TEST_F(SceneFxFrame, AnUnknownNumberPassesTheInputWithoutStaleWetSignal)
{
    Request(kStubA);
    Run(10);
    Request(21);
    Run(8);
    for (int f = 0; f < 20; ++f)
    {
        Run();
        ASSERT_EQ(std::memcmp(outL, inL, sizeof inL), 0) << f;
    }
    EXPECT_EQ(Dsp().sceneRunningFx, 0);
}

TEST_F(SceneFxFrame, AfterAResetARequestAlreadyPresentStartsOnTheFirstFrame)
{
    engine.Reset();
    Request(kStubA);
    engine.SkipSampleLoad();
    Dsp().sceneDispatchTable = stubs.data();
    Run();
    EXPECT_EQ(Dsp().sceneRunningFx, kStubA);
}

TEST_F(SceneFxFrame, TheHistoryRingHoldsEveryFrameAndWrapsAfter4096Ms)
{
    const int ringFrames = DelayMemory::kSceneInputHistoryPairs / kFrame;
    float* ring = Dsp().delayMemory.sceneInputHistory;
    Run();
    for (int i = 0; i < kFrame; ++i)
    {
        EXPECT_EQ(ring[2 * i], inL[i]);
        EXPECT_EQ(ring[2 * i + 1], inR[i]);
    }
    Run(ringFrames - 1);
    const float* last = ring + 2 * (ringFrames - 1) * kFrame;
    EXPECT_EQ(last[2 * (kFrame - 1)], inL[kFrame - 1]);
    Run();
    EXPECT_EQ(ring[0], inL[0]) << "wrapped to the start";
    EXPECT_EQ(Dsp().sceneHistoryPointers.write, ring + 2 * kFrame);
}

namespace
{
struct DispatchCase
{
    int number;
    int mixMode; // 255: no effect
    int tail;
};

// The dispatch and tail tables, numbers 1..33 and beyond.
const DispatchCase kDispatchCases[] = {
    {1, 2, 0},    {2, 0, 1},    {3, 1, 0},    {4, 1, 1},    {5, 1, 1},    {6, 2, 0},    {7, 2, 0},
    {8, 2, 0},    {9, 1, 1},    {10, 1, 1},   {11, 2, 0},   {12, 3, 1},   {13, 1, 0},   {14, 1, 1},
    {15, 1, 1},   {16, 2, 0},   {17, 2, 0},   {18, 2, 0},   {19, 1, 1},   {20, 1, 1},   {21, 255, 1},
    {22, 255, 1}, {23, 1, 1},   {24, 255, 1}, {25, 255, 1}, {26, 255, 1}, {27, 255, 1}, {28, 255, 1},
    {29, 255, 1}, {30, 255, 1}, {31, 255, 1}, {32, 255, 1}, {33, 1, 1},   {34, 255, 1}, {0, 255, 1},
};
} // namespace

TEST(SceneFxDispatch, EveryNumberHasItsMixModeAndTailFlagAndEveryEffectKeepsTheContract)
{
    vornax::test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float in[kFrame], out[kFrame];
    for (int i = 0; i < kFrame; ++i)
        in[i] = 0.3f * std::sin(0.1f * static_cast<float>(i));

    for (const DispatchCase& c : kDispatchCases)
    {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(SceneFxTailFlag(c.number), c.tail);
        engine.Reset();
        engine.SkipSampleLoad();
        engine.words[CMD_SCENE_FX] = static_cast<unsigned short>(c.number);
        engine.words[CMD_SCN_KNOB_ROT] = 200;
        PluginDSP& d = engine.Dsp();
        for (int f = 0; f < 12; ++f)
        {
            if (f == 8)
                engine.words[CMD_SCN_KNOB_ROT] = 90; // a knob move between request changes
            std::fill(d.sceneWetL, d.sceneWetL + kFrame, nan);
            std::fill(d.sceneWetR, d.sceneWetR + kFrame, nan);
            std::fill(d.sceneDryCurve, d.sceneDryCurve + kFrame, nan);
            engine.RunFrame(in, in, out, out);
            for (int i = 0; i < kFrame; ++i)
                ASSERT_TRUE(std::isfinite(d.sceneWetL[i]) && std::isfinite(d.sceneWetR[i]) &&
                            std::isfinite(d.sceneDryCurve[i]))
                    << "frame " << f << " sample " << i;
            EXPECT_EQ(d.sceneFxStartFlag, 0);
            if (c.mixMode != 255)
            {
                EXPECT_EQ(d.sceneRequestChanged, 0) << "an effect takes every request change";
            }
        }
        EXPECT_EQ(d.sceneRunningFx, c.mixMode == 255 ? 0 : c.number);
        EXPECT_EQ(d.addEchoMixMode, c.mixMode);
        EXPECT_EQ(d.sceneTailRunning, c.tail);
    }
}

namespace
{
constexpr int kStubTailWriter = SCENE_FX_ECHO_TYPE2;

/** Rings a constant 1 on the tail buses only, as the beat echo writes its tail. */
void StubTailWriter(PluginBase& e)
{
    FollowContract(e);
    std::fill(e.sceneWetL, e.sceneWetL + kFrame, 0.0f);
    std::fill(e.sceneWetR, e.sceneWetR + kFrame, 0.0f);
    std::fill(e.sceneTailL, e.sceneTailL + kFrame, 1.0f);
    std::fill(e.sceneTailR, e.sceneTailR + kFrame, 1.0f);
}
} // namespace

TEST_F(SceneFxFrame, TheTailGainIsHandedOverWhenTheOldEffectHasFadedOut)
{
    stubs[kStubTailWriter - 1].run = StubTailWriter;
    auto expectTail = [&](int frame, double gain)
    {
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(outL[i], gain, 1e-6) << "frame " << frame << " sample " << i;
    };

    Request(kStubTailWriter); // from idle: its tail sounds at once at full gain
    Run();
    expectTail(0, 1.0);

    Request(kStubA); // the tail writer fades out with its tail gain still up
    for (int f = 0; f < 5; ++f)
    {
        Run();
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(outL[i], RampDown(f * kFrame + i), 1e-5) << f << " " << i;
    }
    EXPECT_EQ(Dsp().sceneTailGain.gain, 0.0f) << "handed over from the pending gain of the switch";

    Run(10); // StubA plays
    Request(kStubTailWriter);
    Run(5); // StubA fades out; the pending tail gain for the echo is 1
    EXPECT_EQ(Dsp().sceneTailGain.gain, 1.0f);
    Run();
    expectTail(1, 1.0);

    Request(0); // a tail effect switched off keeps ringing at full gain
    Run(20);
    expectTail(2, 1.0);
    RunWithPulse(); // the release-end pulse fades the ringing tail out
    for (int i = 0; i < kFrame; ++i)
        ASSERT_NEAR(outL[i], RampDown(i), 1e-5) << i;
    Run(4);
    EXPECT_EQ(Dsp().sceneRetGain.current, 0.0f);
    Run(10); // idle again: the dry signal alone, no tail left
    for (int i = 0; i < kFrame; ++i)
        ExpectGain(i, 1.0);
}

TEST_F(SceneFxFrame, TheAddFxFadeIsAskedForOnlyWhenADifferentEffectStarts)
{
    Request(kStubA);
    Run(10);
    Request(0);
    Run(20); // faded out; idle frames keep the last effect that ran
    EXPECT_EQ(Dsp().sceneLastRunningFx, kStubA);
    Dsp().addEchoFadeRequest = 0;
    Request(kStubA); // the same effect again: its echo goes on
    Run();
    EXPECT_EQ(Dsp().sceneRunningFx, kStubA);
    EXPECT_EQ(Dsp().addEchoFadeRequest, 0);
    Request(0);
    Run(20);
    Request(kStubB);
    Run();
    EXPECT_EQ(Dsp().sceneRunningFx, kStubB);
    EXPECT_EQ(Dsp().addEchoFadeRequest, 1);
}

TEST_F(SceneFxFrame, ReselectingTheOldEffectDuringASwitchLetsItFadeOutAndStartAgain)
{
    Request(kStubA);
    Run(10);
    Request(kStubB);
    Run(2); // 64 of the 160 samples of the fade-out
    Request(kStubA);
    Dsp().sceneFxStartFlag = 0;
    const double from = RampDown(2 * kFrame - 1);
    // The return target stays 0: the fade goes on from where it is, now over 5 frames.
    for (int f = 0; f < 5; ++f)
    {
        Run();
        for (int i = 0; i < kFrame; ++i)
            ExpectGain(i, from * RampDown(f * kFrame + i));
    }
    EXPECT_EQ(Dsp().sceneRunningFx, 0);
    Run(); // then it starts afresh, its input fading in
    EXPECT_EQ(Dsp().sceneRunningFx, kStubA);
    EXPECT_EQ(Dsp().sceneFxStartFlag, 0) << "the stub takes the start";
    for (int i = 0; i < kFrame; ++i)
        ExpectGain(i, RampUp(i));
}
