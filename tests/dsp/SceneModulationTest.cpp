// The knob modulation against the closed-form envelope shapes, its rate zones, crossfade, depth
// and freezing during a switch.

#include "EngineHarness.h"
#include "scene/SceneFxTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace vornax;

namespace
{
constexpr int kFrame = PluginBase::kFrameSize;
constexpr double kAttack = 1.0 / 64.0;
constexpr double kAttackMs = 1.3333333;

/** Envelope value after sample t (t = 0 is the first sample after a start) of a channel with
    period T ms, each segment in closed form; 0 once it has ended. */
double Envelope(int shape, double T, long t)
{
    const double samples = 48.0 * T;
    const auto peakAt = [](double slope)
    {
        return static_cast<long>(std::floor(1.0 / slope));
    }; // first t whose value passes 1
    switch (shape)
    {
        case MOD_LFO_SHAPE_BIPOLAR:
        {
            const double s = 4.0 / samples;
            const long t0 = peakAt(s);
            const long t1 = static_cast<long>(std::floor(3.0 / s));
            if (t < t0)
                return (t + 1) * s;
            if (t < t1)
                return 2.0 - (t + 1) * s;
            const double v = (t1 + 1) * s - 4.0 + 2.0 * s * static_cast<double>(t - t1);
            return v > 0.0 ? 0.0 : v;
        }
        case MOD_LFO_SHAPE_DECAY:
        {
            const double d = 1.0 / (48.0 * (T - kAttackMs));
            if (t < 64)
                return (t + 1) * kAttack;
            return std::max(0.0, 2.0 - 65.0 * kAttack - static_cast<double>(t - 64) * d);
        }
        case MOD_LFO_SHAPE_TRIANGLE:
        {
            const double s = 2.0 / samples;
            return std::max(0.0, 1.0 - std::fabs(1.0 - (t + 1) * s));
        }
        case MOD_LFO_SHAPE_RISE:
        {
            const double d = 1.0 / (48.0 * (T - kAttackMs));
            const long t0 = peakAt(d);
            if (t < t0)
                return (t + 1) * d;
            return std::max(0.0, 2.0 - (t0 + 1) * d - static_cast<double>(t - t0) * kAttack);
        }
        case MOD_LFO_SHAPE_HOLD:
        {
            const double half = 0.5 * T;
            const double h = 1.0 / (48.0 * (half - kAttackMs));
            if (t < 64)
                return (t + 1) * kAttack;
            if (t == 64)
                return 2.0 - 65.0 * kAttack;
            const long holdEnd = 64 + static_cast<long>(std::floor((2.0 - 65.0 * kAttack) / h)) + 1;
            if (t <= holdEnd)
                return 1.0;
            return std::max(0.0, 1.0 - static_cast<double>(t - holdEnd) / (48.0 * half));
        }
        default: return 0.0;
    }
}

/** CalcModKnobLfo driven frame by frame, as an effect that has just started calls it. */
class Modulation
{
public:
    explicit Modulation(int beatMs, int push)
    {
        dsp.InitBuffer();
        dsp.cmdWords.value[CMD_SCENE_FX] = SCENE_FX_HPF_TYPE1;
        dsp.sceneRunningFx = SCENE_FX_HPF_TYPE1;
        dsp.cmdWords.value[CMD_BEAT_MS] = static_cast<std::int16_t>(beatMs);
        Push(push);
        dsp.modKnobLfo.resetFlag = 1;
    }

    void Push(int push) { dsp.cmdWords.value[CMD_SCN_KNOB_PUSH] = static_cast<std::int16_t>(push); }

    /** One frame; returns its 32 modulation samples. */
    std::vector<float> Frame(unsigned short shape, bool half = false, bool quarter = false)
    {
        dsp.cmdWords.halfBeatFlag = half ? 1 : 0;
        dsp.cmdWords.quarterBeatFlag = quarter ? 1 : 0;
        dsp.CalcModKnobLfo(shape);
        return {dsp.sceneModBuf, dsp.sceneModBuf + kFrame};
    }

private:
    std::unique_ptr<PluginDSP> owner = std::make_unique<PluginDSP>(); // before dsp: it initialises it

public:
    PluginDSP& dsp = *owner;
};

struct ShapeCase
{
    unsigned short shape;
    int beatMs; // 500: 120 BPM, 60: 999.99 BPM
};

class ModulationShape : public ::testing::TestWithParam<ShapeCase>
{
};

/** Expects frames [first, first + count) of the channel started at frame start to follow the
    closed form, in units of depth 1 and weight 1. */
void ExpectShape(Modulation& m, unsigned short shape, double T, long start, long first, long count)
{
    const double slope = std::max(4.0 / (48.0 * T), kAttack);
    const double tolerance = 4.0 * slope + 1e-4;
    for (long f = first; f < first + count; ++f)
    {
        const auto buf = m.Frame(shape);
        for (int i = 0; i < kFrame; ++i)
        {
            const long t = (f - start) * kFrame + i;
            ASSERT_NEAR(buf[static_cast<size_t>(i)], Envelope(shape, T, t), tolerance) << "t " << t;
        }
    }
}
} // namespace

TEST_P(ModulationShape, FollowsTheClosedFormAndRestartsEveryBeat)
{
    const auto [shape, beatMs] = GetParam();
    const double T = beatMs;
    const long cycle = static_cast<long>(std::ceil(48.0 * T / kFrame));
    Modulation m(beatMs, 100); // one-beat channel, depth 1

    // From the reset the channel runs at once; its weight reaches 1 after 75 frames.
    for (long f = 0; f < 75; ++f)
        m.Frame(shape);
    ExpectShape(m, shape, T, 0, 75, cycle - 75);

    // Two half-beat ticks restart the one-beat channel; the envelope has ended, so it starts at
    // once. One tick alone does not.
    for (long f = cycle; f < cycle + 10; ++f)
        m.Frame(shape);
    m.Frame(shape, true);
    for (int f = 0; f < 9; ++f)
        m.Frame(shape);
    const long start = cycle + 20;
    m.Frame(shape, true); // frame `start`, checked through the following ones
    const double firstValue = m.dsp.sceneModBuf[0];
    EXPECT_NEAR(firstValue, Envelope(shape, T, 0), 1e-6);
    ExpectShape(m, shape, T, start, start + 1, cycle - 1);

    // A restart while the envelope runs falls linearly to 0 within that frame first.
    m.Frame(shape, true);
    m.Frame(shape, true); // a clean restart: the last envelope has ended
    for (int f = 0; f < 10; ++f)
        m.Frame(shape);
    m.Frame(shape, true);
    const float before = m.dsp.modKnobLfo.value[0];
    ASSERT_GT(std::fabs(before), 0.01f) << "the envelope is running";
    const auto down = m.Frame(shape, true);
    for (int i = 0; i < kFrame; ++i)
        EXPECT_NEAR(down[static_cast<size_t>(i)], before - (i + 1) * before / 32.0f, 1e-6) << i;
    ExpectShape(m, shape, T, 0, 0, 40);
}

INSTANTIATE_TEST_SUITE_P(ShapesAndTempos, ModulationShape,
                         ::testing::Values(ShapeCase{0, 500}, ShapeCase{1, 500}, ShapeCase{2, 500}, ShapeCase{3, 500},
                                           ShapeCase{4, 500}, ShapeCase{0, 60}, ShapeCase{1, 60}, ShapeCase{2, 60},
                                           ShapeCase{3, 60}, ShapeCase{4, 60}));

TEST(ModulationRate, EachPushZoneHearsItsChannel)
{
    struct Case
    {
        int push;
        int channel; // -1: none
        double periodMs;
    };
    const Case cases[] = {{0, -1, 0},    {3, -1, 0},    {4, 0, 500},  {154, 0, 500},
                          {155, 1, 250}, {254, 1, 250}, {255, 2, 125}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.push);
        Modulation m(500, c.push);
        std::vector<float> last;
        for (int f = 0; f < 80; ++f)
            last = m.Frame(MOD_LFO_SHAPE_DECAY);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(m.dsp.modKnobLfo.weight[k], k == c.channel ? 1.0f : 0.0f) << k;
        const double depth = std::min(c.push, 100) * 0.01;
        const long t = 79 * kFrame + 31;
        const double expected = c.channel < 0 ? 0.0 : depth * Envelope(MOD_LFO_SHAPE_DECAY, c.periodMs, t);
        EXPECT_NEAR(last[31], expected, 1e-3);
    }
}

TEST(ModulationRate, PushHalfwayToFullDepthGivesHalfTheEnvelope)
{
    Modulation half(500, 50), full(500, 100);
    for (int f = 0; f < 300; ++f)
    {
        const auto a = half.Frame(MOD_LFO_SHAPE_TRIANGLE, f % 40 == 0);
        const auto b = full.Frame(MOD_LFO_SHAPE_TRIANGLE, f % 40 == 0);
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(a[static_cast<size_t>(i)], 0.5f * b[static_cast<size_t>(i)], 1e-6) << f;
    }
}

TEST(ModulationRate, APushChangeCrossfadesTheChannelsOver2400Samples)
{
    Modulation m(500, 100);
    for (int f = 0; f < 100; ++f)
        m.Frame(MOD_LFO_SHAPE_DECAY);
    m.Push(200);
    for (int f = 1; f <= 75; ++f)
    {
        m.Frame(MOD_LFO_SHAPE_DECAY);
        const double done = std::min(1.0, 32.0 * f / 2400.0);
        EXPECT_NEAR(m.dsp.modKnobLfo.weight[0], 1.0 - done, 1e-4) << f;
        EXPECT_NEAR(m.dsp.modKnobLfo.weight[1], done, 1e-4) << f;
    }
    EXPECT_EQ(m.dsp.modKnobLfo.weight[0], 0.0f);
    EXPECT_EQ(m.dsp.modKnobLfo.weight[1], 1.0f);
}

TEST(ModulationRate, AChangeNearTheEndOfACrossfadeFollowsWithoutAJump)
{
    Modulation m(500, 100);
    for (int f = 0; f < 100; ++f)
        m.Frame(MOD_LFO_SHAPE_DECAY);
    m.Push(200);
    const double maxStep = 32.0 / 2400.0 + 1e-5;
    float last[3] = {1.0f, 0.0f, 0.0f};
    for (int f = 0; f < 200; ++f)
    {
        if (f == 72)
            m.Push(255); // three frames of the first crossfade left
        m.Frame(MOD_LFO_SHAPE_DECAY);
        for (int k = 0; k < 3; ++k)
        {
            ASSERT_LE(std::fabs(m.dsp.modKnobLfo.weight[k] - last[k]), maxStep) << "frame " << f << " channel " << k;
            last[k] = m.dsp.modKnobLfo.weight[k];
        }
    }
    EXPECT_EQ(m.dsp.modKnobLfo.weight[2], 1.0f);
}

TEST(ModulationRate, DuringASwitchRateDepthAndPeriodsFreezeButTheEnvelopesGoOn)
{
    Modulation m(500, 100);
    for (int f = 0; f < 80; ++f)
        m.Frame(MOD_LFO_SHAPE_DECAY);
    m.dsp.cmdWords.value[CMD_SCENE_FX] = SCENE_FX_LPF_TYPE1; // requested, not yet running
    m.dsp.cmdWords.value[CMD_BEAT_MS] = 300;
    m.Push(20);
    const float valueBefore = m.dsp.modKnobLfo.value[0];
    for (int f = 0; f < 4; ++f)
        m.Frame(MOD_LFO_SHAPE_DECAY, true, true);
    EXPECT_EQ(m.dsp.modKnobLfo.depth, 1.0f);
    EXPECT_EQ(m.dsp.modKnobLfo.rateIndex, MOD_LFO_RATE_1_BEAT);
    EXPECT_EQ(m.dsp.modKnobLfo.period[0], 500.0f);
    EXPECT_LT(m.dsp.modKnobLfo.value[0], valueBefore) << "the decay goes on, not restarted";
    EXPECT_GT(m.dsp.modKnobLfo.value[0], 0.0f);
}

TEST(ModulationRate, PeriodsFollowTheBeatWithATenMillisecondFloor)
{
    Modulation m(60, 255); // the shortest beat the engine accepts
    m.Frame(MOD_LFO_SHAPE_DECAY);
    EXPECT_EQ(m.dsp.modKnobLfo.period[0], 60.0f);
    EXPECT_EQ(m.dsp.modKnobLfo.period[1], 30.0f);
    EXPECT_EQ(m.dsp.modKnobLfo.period[2], 15.0f);
    m.dsp.cmdWords.value[CMD_BEAT_MS] = 24; // below any decoded beat: the floor applies
    m.Frame(MOD_LFO_SHAPE_DECAY);
    EXPECT_EQ(m.dsp.modKnobLfo.period[0], 24.0f);
    EXPECT_EQ(m.dsp.modKnobLfo.period[1], 12.0f);
    EXPECT_EQ(m.dsp.modKnobLfo.period[2], 10.0f);
}

TEST(ModulationRate, SilenceKeepsTheOneBeatCountInStepWithTheHalfBeats)
{
    // One half beat at rate 1 leaves the count at 1; silence (push 0) re-arms it on every half
    // beat, so after the push comes back the one-beat channel restarts on the second half beat.
    Modulation m(500, 100);
    m.Frame(MOD_LFO_SHAPE_DECAY, true);
    ASSERT_EQ(m.dsp.modKnobLfo.halfBeatCount, 1);
    m.Push(0);
    for (int f = 0; f < 80; ++f)
        m.Frame(MOD_LFO_SHAPE_DECAY);
    m.Frame(MOD_LFO_SHAPE_DECAY, true); // every weight is silent: the count is re-armed
    EXPECT_EQ(m.dsp.modKnobLfo.halfBeatCount, 0);
    m.Push(100);
    for (int f = 0; f < 80; ++f)
        m.Frame(MOD_LFO_SHAPE_DECAY);
    const float running = m.dsp.modKnobLfo.value[0];
    m.Frame(MOD_LFO_SHAPE_DECAY, true);
    EXPECT_EQ(m.dsp.modKnobLfo.halfBeatCount, 1);
    EXPECT_LT(m.dsp.modKnobLfo.value[0], running) << "the first half beat does not restart it";
    m.Frame(MOD_LFO_SHAPE_DECAY, true);
    EXPECT_EQ(m.dsp.modKnobLfo.halfBeatCount, 0);
    EXPECT_EQ(m.dsp.modKnobLfo.phase[0], 0) << "the second one does";
}

TEST(ModulationRate, TheHalfBeatChannelRestartsOnHalfBeatsOnly)
{
    Modulation plain(500, 200), quarters(500, 200);
    for (int f = 0; f < 300; ++f)
    {
        const bool half = f % 100 == 0;
        plain.Frame(MOD_LFO_SHAPE_DECAY, half);
        quarters.Frame(MOD_LFO_SHAPE_DECAY, half, f % 25 == 0);
        ASSERT_EQ(quarters.dsp.modKnobLfo.value[1], plain.dsp.modKnobLfo.value[1]) << f;
        ASSERT_EQ(quarters.dsp.modKnobLfo.value[0], plain.dsp.modKnobLfo.value[0]) << f;
    }
    EXPECT_GT(plain.dsp.modKnobLfo.weight[1], 0.99f);
}

TEST(ModulationRate, ARateChangeWaitsWhileFiveFramesOrFewerOfACrossfadeAreLeft)
{
    for (const int left : {6, 5, 1})
    {
        SCOPED_TRACE(left);
        Modulation m(500, 100);
        for (int f = 0; f < 100; ++f)
            m.Frame(MOD_LFO_SHAPE_DECAY);
        m.Push(200);
        while (m.dsp.modKnobLfo.crossfadeCount != left)
            m.Frame(MOD_LFO_SHAPE_DECAY);
        m.Push(255);
        const int waits = left > 5 ? 0 : left;
        for (int f = 0; f < waits; ++f)
        {
            m.Frame(MOD_LFO_SHAPE_DECAY);
            EXPECT_EQ(m.dsp.modKnobLfo.lastRateIndex, MOD_LFO_RATE_1_2_BEAT) << f;
        }
        m.Frame(MOD_LFO_SHAPE_DECAY);
        EXPECT_EQ(m.dsp.modKnobLfo.lastRateIndex, MOD_LFO_RATE_1_4_BEAT);
        EXPECT_EQ(m.dsp.modKnobLfo.crossfadeCount, 74);
    }
}

TEST(ModulationRate, ASwitchToAnotherEffectFadesTheModulationInAgain)
{
    // The real high-pass, then the real low-pass, with the push left at 100 and a half beat
    // every 375 frames (120 BPM): each start resets the generator and fades it in afresh.
    vornax::test::ScopedFlushDenormals ftz;
    vornax::test::EngineHarness engine;
    engine.SkipSampleLoad();
    engine.words[CMD_SCN_KNOB_ROT] = 128;
    engine.words[CMD_SCN_KNOB_PUSH] = 100;
    float in[kFrame] = {}, outL[kFrame], outR[kFrame];
    auto run = [&](int frames)
    {
        double peak = 0.0;
        for (int f = 0; f < frames; ++f)
        {
            engine.words[CMD_BEAT_TICKS] = f % 375 == 0 ? 0x80 : 0;
            engine.RunFrame(in, in, outL, outR);
            peak = std::max(peak, static_cast<double>(*std::max_element(std::begin(engine.Dsp().sceneModBuf),
                                                                        std::end(engine.Dsp().sceneModBuf))));
        }
        return peak;
    };
    engine.words[CMD_SCENE_FX] = SCENE_FX_HPF_TYPE1;
    EXPECT_GT(run(800), 0.5);
    engine.words[CMD_SCENE_FX] = SCENE_FX_LPF_TYPE1;
    run(10);
    ASSERT_EQ(engine.Dsp().sceneRunningFx, SCENE_FX_LPF_TYPE1);
    EXPECT_GT(run(800), 0.5);
    EXPECT_EQ(engine.Dsp().modKnobLfo.weight[0], 1.0f);
}
