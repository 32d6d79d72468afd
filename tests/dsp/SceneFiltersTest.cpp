// The resonant filter and crush Scene FX through the engine frame: the dry laws, the magnitude
// response against the analytic design, the knob slew, the sample-and-hold and long random
// automation.

#include "EngineHarness.h"
#include "scene/ResonantDesign.h"
#include "scene/SceneFxTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace vornax;
using vornax::test::EngineHarness;

namespace
{
constexpr int kFrame = EngineHarness::kFrame;
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

/** The analytic response of the filter core: biquad B/A whose input receives its output through
    C(z) = (c0 + c1 z^-1) / (1 + c2 z^-1), one sample late, times g. */
struct Design
{
    double b[3], a[2], c[3], g;

    std::complex<double> Response(double f) const
    {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / kRate);
        const auto h = (b[0] + b[1] * z1 + b[2] * z1 * z1) / (1.0 + a[0] * z1 + a[1] * z1 * z1);
        const auto c0 = (c[0] + c[1] * z1) / (1.0 + c[2] * z1);
        return h / (1.0 - g * z1 * c0 * h);
    }
};

/** The designs as the corner-frequency and resonance laws give them, in double precision. */
Design Analytic(bool lowPass, int knob)
{
    double f, g;
    if (lowPass)
    {
        f = knob < 4 ? 23500.0 : 23500.0 * std::pow(0.97832441, knob - 4);
        g = knob < 4 ? 1.4 : (1.0 - std::pow((knob - 3) / 252.0, 16.0)) * 1.4;
    }
    else
    {
        f = knob < 4 ? 60.0 : 60.0 * std::pow(1.0205916, knob - 4);
        g = knob < 4 ? 0.0 : (1.0 - std::pow((255 - knob) / 252.0, 16.0)) * 1.299829;
    }
    const double w = std::tan(kPi * f / kRate);
    const double n = 1.0 / (1.0 + std::sqrt(2.0) * w + w * w);
    Design d{};
    d.a[0] = 2.0 * (w * w - 1.0) * n;
    d.a[1] = (1.0 - std::sqrt(2.0) * w + w * w) * n;
    d.c[2] = (w - 1.0) / (w + 1.0);
    if (lowPass)
    {
        d.b[0] = d.b[2] = w * w * n;
        d.b[1] = 2.0 * w * w * n;
        d.c[0] = 1.0 / (1.0 + w);
        d.c[1] = -1.0 / (1.0 + w);
    }
    else
    {
        d.b[0] = d.b[2] = n;
        d.b[1] = -2.0 * n;
        d.c[0] = d.c[1] = w / (1.0 + w);
    }
    d.g = g;
    return d;
}

double CornerHz(bool lowPass, int knob)
{
    return lowPass ? 23500.0 * std::pow(0.97832441, knob - 4) : 60.0 * std::pow(1.0205916, knob - 4);
}

double FilterDry(int knob)
{
    const double x = knob > 3 ? (knob - 3) / 252.0 : 0.0;
    return x < 0.25 ? 1.0 - 4.0 * x : 0.0;
}

class SceneFilter : public ::testing::Test
{
protected:
    void SetUp() override { engine.SkipSampleLoad(); }

    void Select(int number, int knob, int push = 0)
    {
        engine.words[CMD_SCENE_FX] = static_cast<unsigned short>(number);
        engine.words[CMD_SCN_KNOB_ROT] = static_cast<unsigned short>(knob);
        engine.words[CMD_SCN_KNOB_PUSH] = static_cast<unsigned short>(push);
    }

    void Frame(const float* inL, const float* inR) { engine.RunFrame(inL, inR, outL, outR); }

    /** Gain of the section for a sine of frequency f, measured after the effect has settled. */
    double MeasuredGain(double f)
    {
        const int settle = 1500, measure = 1500;
        double si = 0, ci = 0, so = 0, co = 0;
        float in[kFrame];
        for (int frame = 0; frame < settle + measure; ++frame)
        {
            for (int i = 0; i < kFrame; ++i)
                in[i] = static_cast<float>(0.05 * std::sin(2.0 * kPi * f * (frame * kFrame + i) / kRate));
            Frame(in, in);
            if (frame < settle)
                continue;
            for (int i = 0; i < kFrame; ++i)
            {
                // The section works in place: input and output samples are aligned.
                const double ph = 2.0 * kPi * f * (frame * kFrame + i) / kRate;
                si += in[i] * std::sin(ph);
                ci += in[i] * std::cos(ph);
                so += outL[i] * std::sin(ph);
                co += outL[i] * std::cos(ph);
            }
        }
        return std::hypot(so, co) / std::hypot(si, ci);
    }

    vornax::test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    float outL[kFrame] = {}, outR[kFrame] = {};
};
} // namespace

TEST_F(SceneFilter, KnobBelowFourLeavesTheInputUnchanged)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int number : {SCENE_FX_HPF_TYPE1, SCENE_FX_LPF_TYPE1, SCENE_FX_HPF_TYPE2, SCENE_FX_LPF_TYPE2})
        for (int knob = 0; knob <= 3; ++knob)
        {
            SCOPED_TRACE(number * 1000 + knob);
            engine.Reset();
            engine.SkipSampleLoad();
            Select(number, knob, 120);
            for (int f = 0; f < 200; ++f)
            {
                float inL[kFrame], inR[kFrame];
                for (int i = 0; i < kFrame; ++i)
                {
                    inL[i] = noise(rng);
                    inR[i] = noise(rng);
                }
                Frame(inL, inR);
                ASSERT_EQ(std::memcmp(outL, inL, sizeof inL), 0) << f;
                ASSERT_EQ(std::memcmp(outR, inR, sizeof inR), 0) << f;
            }
            EXPECT_EQ(engine.Dsp().sceneRunningFx, number);
        }
}

namespace
{
struct ResponseCase
{
    bool lowPass;
    int knob;
};

class FilterResponse : public SceneFilter, public ::testing::WithParamInterface<ResponseCase>
{
};

std::string ResponseName(const ::testing::TestParamInfo<ResponseCase>& p)
{
    return std::string(p.param.lowPass ? "Lpf" : "Hpf") + std::to_string(p.param.knob);
}
} // namespace

TEST_P(FilterResponse, MatchesTheAnalyticDesignWithinHalfADecibel)
{
    const auto [lowPass, knob] = GetParam();
    Select(lowPass ? SCENE_FX_LPF_TYPE1 : SCENE_FX_HPF_TYPE1, knob);
    const Design d = Analytic(lowPass, knob);
    const double p2 = FilterDry(knob) * FilterDry(knob);
    const double corner = CornerHz(lowPass, knob);
    for (double ratio : {0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0})
    {
        const double f = corner * ratio;
        if (f < 30.0 || f > 20000.0)
            continue;
        const double expected = std::abs(p2 + (1.0 - p2) * d.Response(f));
        if (20.0 * std::log10(expected) < -60.0)
            continue;
        const double measured = MeasuredGain(f);
        EXPECT_NEAR(20.0 * std::log10(measured), 20.0 * std::log10(expected), 0.5) << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(KnobPositions, FilterResponse,
                         ::testing::Values(ResponseCase{false, 4}, ResponseCase{false, 128}, ResponseCase{false, 255},
                                           ResponseCase{true, 4}, ResponseCase{true, 128}, ResponseCase{true, 255}),
                         ResponseName);

TEST(SceneFilterLaws, TheSweepEndsWhereTheKnobLawsPutThem)
{
    EXPECT_NEAR(CornerHz(false, 255), 10000.0, 5.0);
    EXPECT_NEAR(CornerHz(true, 255), 96.0, 0.5);
    float b[5], c[3], g;
    DesignSweptHighPass(255, b, c, g);
    EXPECT_FLOAT_EQ(g, 1.299829f);
    DesignSweptHighPass(4, b, c, g);
    EXPECT_FLOAT_EQ(g, static_cast<float>((1.0 - std::pow(251.0 / 252.0, 16.0)) * 1.299829));
    DesignSweptLowPass(255, b, c, g);
    EXPECT_EQ(g, 0.0f);
    DesignSweptLowPass(2, b, c, g);
    EXPECT_FLOAT_EQ(g, 1.4f);
}

TEST_F(SceneFilter, TheKnobSlewReaches255In128Frames)
{
    float silence[kFrame] = {};
    for (int number : {SCENE_FX_HPF_TYPE1, SCENE_FX_LPF_TYPE1, SCENE_FX_LPF_TYPE2})
    {
        SCOPED_TRACE(number);
        engine.Reset();
        engine.SkipSampleLoad();
        Select(number, 0);
        Frame(silence, silence);
        engine.words[CMD_SCN_KNOB_ROT] = 255;
        for (int f = 1; f <= 130; ++f)
        {
            Frame(silence, silence);
            ASSERT_EQ(engine.Dsp().sceneKnobSlew, std::min(255, 2 * f)) << f;
        }
    }
}

TEST_F(SceneFilter, ModulationMovesTheHighPassDownByAHundredSteps)
{
    float silence[kFrame] = {};
    Select(SCENE_FX_HPF_TYPE1, 200, 100);
    engine.words[CMD_BEAT_TICKS] = kBeatTickHalf;
    Frame(silence, silence);
    PluginDSP& d = engine.Dsp();
    for (int f = 0; f < 200; ++f)
    {
        if (f % 20 == 0)
            engine.words[CMD_BEAT_TICKS] = kBeatTickHalf;
        Frame(silence, silence);
        for (int j = 0; j < 2; ++j)
        {
            const int c = std::clamp(200 - static_cast<int>(100.0f * d.sceneModBuf[16 * j]), 0, 255);
            float b[5], fb[3], g;
            DesignSweptHighPass(c, b, fb, g);
            ASSERT_EQ(std::memcmp(b, d.sceneFilterCoefs.biquad[j], sizeof b), 0) << f;
            ASSERT_EQ(g, d.sceneFilterCoefs.gain[j]);
        }
    }
}

TEST(SceneCrushTables, RowsAreTheHighPassAtTheRoundedSweepFrequencies)
{
    const float* hpf = SceneCrushHpfTable();
    const float* fb = SceneCrushHpfFbTable();
    for (int c = 0; c < 4; ++c)
    {
        const float identity[5] = {1, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(hpf + 5 * c, identity, sizeof identity), 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(fb[3 * c + k], 0.0f);
    }
    const std::pair<int, double> rows[] = {{4, 60},    {5, 61},     {11, 68},    {50, 130},   {100, 303},
                                           {150, 703}, {200, 1634}, {250, 3795}, {254, 4060}, {255, 4129}};
    for (const auto& [row, hz] : rows)
    {
        SCOPED_TRACE(row);
        const double w = std::tan(kPi * hz / kRate);
        const double n = 1.0 / (1.0 + std::sqrt(2.0) * w + w * w);
        const double expected[5] = {n, -2.0 * n, n, 2.0 * (w * w - 1.0) * n, (1.0 - std::sqrt(2.0) * w + w * w) * n};
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(hpf[5 * row + k], static_cast<float>(expected[k])) << k;
        EXPECT_EQ(fb[3 * row], static_cast<float>(w / (1.0 + w)));
        EXPECT_EQ(fb[3 * row + 2], static_cast<float>((w - 1.0) / (w + 1.0)));
    }
}

namespace
{
/** The crush sample-and-hold alone on a ramp whose every sample is distinct. */
class CrushHold : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dsp->InitBuffer();
        dsp->crushHold.counter = 1;
        dsp->crushHold.holdFactor = 24;
    }

    /** Runs frames at the knob and returns the indices of the samples taken. */
    std::vector<long> Takes(int knob, int frames)
    {
        dsp->cmdWords.value[CMD_SCN_KNOB_ROT] = static_cast<std::int16_t>(knob);
        std::vector<long> taken;
        float in[kFrame], out[kFrame];
        for (int f = 0; f < frames; ++f)
        {
            for (int i = 0; i < kFrame; ++i)
                in[i] = static_cast<float>(++index);
            dsp->CrushSampleHold(in, in, out, out);
            for (int i = 0; i < kFrame; ++i)
                if (out[i] == in[i])
                {
                    taken.push_back(static_cast<long>(in[i]));
                    held = out[i];
                }
                else
                    EXPECT_EQ(out[i], held) << "holds the last sample taken";
        }
        return taken;
    }

    static double MeanInterval(const std::vector<long>& taken)
    {
        return static_cast<double>(taken.back() - taken.front()) / static_cast<double>(taken.size() - 1);
    }

    std::unique_ptr<PluginDSP> dsp = std::make_unique<PluginDSP>();
    long index = 0;
    float held = 0.0f;
};
} // namespace

TEST_F(CrushHold, AtFullKnobANewSampleEvery24Samples)
{
    const auto taken = Takes(255, 30);
    ASSERT_GT(taken.size(), 30u);
    for (size_t k = 1; k < taken.size(); ++k)
        EXPECT_EQ(taken[k] - taken[k - 1], 24) << k;
}

TEST_F(CrushHold, AtKnobZeroEverySamplePasses)
{
    const auto taken = Takes(0, 10);
    EXPECT_EQ(taken.size(), 320u);
}

TEST_F(CrushHold, AFractionalHoldAveragesItsLengthEvenAfterAStretchBelowOneSample)
{
    const int knob = 112;
    const double r = knob * 24.0 / 255.0;
    Takes(5, 200); // R below 1: every sample passes
    const auto taken = Takes(knob, 100);
    EXPECT_NEAR(MeanInterval(taken), r, 0.05);
}

TEST_F(SceneFilter, SixtySecondsOfRandomKnobAndPushAutomationStayFiniteAndBounded)
{
    std::mt19937 rng(19);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    std::uniform_int_distribution<int> word(0, 255);
    const int frames = 60 * 48000 / kFrame;
    for (int number : {SCENE_FX_HPF_TYPE1, SCENE_FX_LPF_TYPE1, SCENE_FX_HPF_TYPE2, SCENE_FX_LPF_TYPE2})
    {
        SCOPED_TRACE(number);
        engine.Reset();
        engine.SkipSampleLoad();
        Select(number, 128, 0);
        const PluginDSP& d = engine.Dsp();
        for (int f = 0; f < frames; ++f)
        {
            if (f % 37 == 0)
                engine.words[CMD_SCN_KNOB_ROT] = static_cast<unsigned short>(word(rng));
            if (f % 101 == 0)
                engine.words[CMD_SCN_KNOB_PUSH] = static_cast<unsigned short>(word(rng));
            if (f % 94 == 0)
                engine.words[CMD_BEAT_TICKS] = static_cast<unsigned short>(kBeatTickHalf | kBeatTickQuarter);
            else if (f % 47 == 0)
                engine.words[CMD_BEAT_TICKS] = static_cast<unsigned short>(kBeatTickQuarter);
            float in[kFrame];
            for (float& x : in)
                x = noise(rng);
            Frame(in, in);
            for (int i = 0; i < kFrame; ++i)
            {
                ASSERT_TRUE(std::isfinite(d.sceneWetL[i]) && std::isfinite(d.sceneWetR[i])) << f;
                ASSERT_TRUE(std::fabs(outL[i]) <= 1.0f && std::fabs(outR[i]) <= 1.0f) << f;
            }
        }
        // The resonance rings down: nothing is left oscillating or growing.
        float silence[kFrame] = {};
        for (int f = 0; f < 1500; ++f)
            Frame(silence, silence);
        for (int i = 0; i < kFrame; ++i)
            EXPECT_LT(std::fabs(d.sceneWetL[i]) + std::fabs(d.sceneWetR[i]), 1e-6f);
    }
}

TEST_F(SceneFilter, StrayKnobWordsAreReadWithinTheKnobRange)
{
    float in[kFrame];
    for (int i = 0; i < kFrame; ++i)
        in[i] = (i % 2 == 0) ? 0.5f : -0.5f;
    for (int number : {SCENE_FX_HPF_TYPE1, SCENE_FX_LPF_TYPE1, SCENE_FX_HPF_TYPE2, SCENE_FX_LPF_TYPE2})
        for (unsigned short knob : {300, 0x8000, 0xFFFF})
        {
            SCOPED_TRACE(number * 100000 + knob);
            engine.Reset();
            engine.SkipSampleLoad();
            Select(number, knob, knob);
            for (int f = 0; f < 400; ++f)
            {
                Frame(in, in);
                for (int i = 0; i < kFrame; ++i)
                    ASSERT_TRUE(std::isfinite(engine.Dsp().sceneWetL[i]) && std::fabs(engine.Dsp().sceneWetL[i]) < 4.0f)
                        << f;
            }
            EXPECT_GE(engine.Dsp().sceneKnobSlew, 0);
            EXPECT_LE(engine.Dsp().sceneKnobSlew, 255);
        }
}

namespace
{
/** The dry amplitude p of each effect's law: 1 - 4x for the filters and the crush with low-pass,
    1 - 2x for the crush; x = (k - 3) / 252 above knob 3. */
double DryAmplitude(int number, int knob)
{
    const double x = knob > 3 ? (knob - 3) / 252.0 : 0.0;
    if (number == SCENE_FX_HPF_TYPE2)
        return x < 0.5 ? 1.0 - 2.0 * x : 0.0;
    return x < 0.25 ? 1.0 - 4.0 * x : 0.0;
}

struct ShareCase
{
    int number, knob;
};

class DryWetShare : public SceneFilter, public ::testing::WithParamInterface<ShareCase>
{
};
} // namespace

TEST_P(DryWetShare, TheDryShareIsPSquaredAndTheWetShareTheRest)
{
    const auto c = GetParam();
    const double p = DryAmplitude(c.number, c.knob);
    Select(c.number, c.knob);
    // DC: the high-pass effects pass none of it, so their output is the dry share alone.
    float dc[kFrame];
    std::fill(dc, dc + kFrame, 0.5f);
    for (int f = 0; f < 400; ++f)
        Frame(dc, dc);
    const auto& d = engine.Dsp();
    for (int i = 0; i < kFrame; ++i)
        ASSERT_NEAR(d.sceneDryCurve[i], p * p, 1e-6) << i;
    EXPECT_NEAR(d.sceneMixAmp.current, p, 1e-6) << "the wet scale is 1 - p^2";
    if (c.number == SCENE_FX_HPF_TYPE1 || c.number == SCENE_FX_HPF_TYPE2)
    {
        EXPECT_NEAR(outL[kFrame - 1], 0.5 * p * p, 2e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(KnobsAtTheLawsEdges, DryWetShare,
                         ::testing::Values(ShareCase{SCENE_FX_HPF_TYPE1, 20}, ShareCase{SCENE_FX_HPF_TYPE1, 40},
                                           ShareCase{SCENE_FX_LPF_TYPE1, 20}, ShareCase{SCENE_FX_LPF_TYPE1, 40},
                                           ShareCase{SCENE_FX_HPF_TYPE2, 65}, ShareCase{SCENE_FX_HPF_TYPE2, 66},
                                           ShareCase{SCENE_FX_HPF_TYPE2, 128}, ShareCase{SCENE_FX_HPF_TYPE2, 129},
                                           ShareCase{SCENE_FX_LPF_TYPE2, 65}, ShareCase{SCENE_FX_LPF_TYPE2, 66},
                                           ShareCase{SCENE_FX_LPF_TYPE2, 128}, ShareCase{SCENE_FX_LPF_TYPE2, 129}));

TEST_F(SceneFilter, TheSharedDryRampsRunFiveFramesDownAfterSelectionAndFiveBackAfterTheFadeOut)
{
    float dc[kFrame];
    std::fill(dc, dc + kFrame, 0.5f);
    Select(SCENE_FX_HPF_TYPE1, 128); // dry law 0: the dry gain ramps from 1 to 0
    for (int f = 0; f < 5; ++f)
    {
        Frame(dc, dc);
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(engine.Dsp().sceneDryCurve[i], 1.0 - (f * kFrame + i + 1) / 160.0, 1e-5) << f << " " << i;
    }
    for (int f = 0; f < 20; ++f)
        Frame(dc, dc);
    ASSERT_EQ(engine.Dsp().sceneDryCurve[0], 0.0f);

    Select(0, 128); // no tail: the output fades over 5 frames, then the idle branch restores dry
    for (int f = 0; f < 5; ++f)
        Frame(dc, dc);
    for (int f = 0; f < 5; ++f)
    {
        Frame(dc, dc);
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(engine.Dsp().sceneDryCurve[i], (f * kFrame + i + 1) / 160.0, 1e-5) << f << " " << i;
    }
    Frame(dc, dc);
    EXPECT_EQ(engine.Dsp().sceneDryCurve[kFrame - 1], 1.0f);
    EXPECT_EQ(outL[kFrame - 1], 0.5f);
}

TEST_F(SceneFilter, TheCrushWithLowPassHoldsItsOutputIn24SampleSteps)
{
    Select(SCENE_FX_LPF_TYPE2, 255);
    std::vector<float> wet;
    float in[kFrame];
    for (int f = 0; f < 300; ++f)
    {
        for (int i = 0; i < kFrame; ++i)
            in[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 40.0 * (f * kFrame + i) / kRate));
        Frame(in, in);
        if (f >= 100)
            wet.insert(wet.end(), engine.Dsp().sceneWetL, engine.Dsp().sceneWetL + kFrame);
    }
    std::vector<size_t> changes;
    for (size_t i = 1; i < wet.size(); ++i)
        if (wet[i] != wet[i - 1])
            changes.push_back(i);
    ASSERT_GT(changes.size(), 100u);
    for (size_t k = 1; k < changes.size(); ++k)
        ASSERT_EQ(changes[k] - changes[k - 1], 24u) << k;
}

TEST_F(SceneFilter, TheCrushTakesEachHalfFramesRowFromItsModulatedKnobAndTheGainFromTheRawKnob)
{
    const int knob = 200;
    Select(SCENE_FX_HPF_TYPE2, knob, 200);
    float in[kFrame] = {};
    const double gain = (1.0 - std::pow((255.0 - knob) / 252.0, 16.0)) * 1.299829;
    int modulated = 0;
    for (int f = 0; f < 400; ++f)
    {
        Frame(in, in);
        const auto& d = engine.Dsp();
        for (int j = 0; j < 2; ++j)
        {
            const int c = std::clamp(knob - static_cast<int>(80.0f * d.sceneModBuf[16 * j]), 0, 255);
            modulated += c != knob ? 1 : 0;
            for (int t = 0; t < 5; ++t)
                ASSERT_EQ(d.sceneFilterCoefs.biquad[j][t], SceneCrushHpfTable()[c * 5 + t]) << f << " " << j;
            for (int t = 0; t < 3; ++t)
                ASSERT_EQ(d.sceneFilterCoefs.feedback[j][t], SceneCrushHpfFbTable()[c * 3 + t]) << f << " " << j;
            ASSERT_NEAR(d.sceneFilterCoefs.gain[j], gain, 1e-6);
        }
    }
    EXPECT_GT(modulated, 100) << "the push modulates the rows";
}

TEST(SceneFilterCore, SamplesSixteenToThirtyOneRunOnTheSecondSet)
{
    // Two different sets and a resonance on each; the core's recurrence in double precision.
    auto dsp = std::make_unique<PluginDSP>();
    float biquad[2][5] = {{0.2f, 0.1f, 0.05f, -0.3f, 0.1f}, {0.6f, -0.2f, 0.1f, 0.2f, -0.05f}};
    float feedback[2][3] = {{0.3f, 0.3f, -0.4f}, {0.5f, -0.5f, 0.1f}};
    float gain[2] = {0.5f, -0.7f};
    float state[10] = {};
    float inL[kFrame], inR[kFrame], outL[kFrame], outR[kFrame];
    for (int i = 0; i < kFrame; ++i)
    {
        inL[i] = static_cast<float>(std::sin(0.7 * i));
        inR[i] = static_cast<float>(std::cos(0.3 * i));
    }
    dsp->ScnfxIirFilter21Fb11(biquad, feedback, gain, state, inL, inR, outL, outR);
    const float* ins[2] = {inL, inR};
    const float* outs[2] = {outL, outR};
    for (int ch = 0; ch < 2; ++ch)
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, fb = 0;
        for (int i = 0; i < kFrame; ++i)
        {
            const int j = i / 16;
            const double x = ins[ch][i] + gain[j] * fb;
            const double y =
                biquad[j][0] * x + biquad[j][1] * x1 + biquad[j][2] * x2 - biquad[j][3] * y1 - biquad[j][4] * y2;
            fb = feedback[j][0] * y + feedback[j][1] * y1 - feedback[j][2] * fb;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            ASSERT_NEAR(outs[ch][i], y, 1e-5) << ch << " " << i;
        }
    }
}

TEST_F(SceneFilter, TheCrushWithLowPassTakesEachHalfFramesDesignFromItsKnobLessEightyTimesTheModulation)
{
    const int knob = 160;
    Select(SCENE_FX_LPF_TYPE2, knob, 200);
    float in[kFrame] = {};
    int modulated = 0;
    for (int f = 0; f < 400; ++f)
    {
        Frame(in, in);
        const auto& d = engine.Dsp();
        for (int j = 0; j < 2; ++j)
        {
            const int c = std::clamp(d.sceneKnobSlew - static_cast<int>(80.0f * d.sceneModBuf[16 * j]), 0, 255);
            modulated += c != knob ? 1 : 0;
            const Design a = Analytic(true, c);
            ASSERT_NEAR(d.sceneFilterCoefs.biquad[j][0], a.b[0], 1e-5 * std::max(1.0, a.b[0])) << f << " " << j;
            ASSERT_NEAR(d.sceneFilterCoefs.biquad[j][3], a.a[0], 1e-5) << f << " " << j;
            ASSERT_NEAR(d.sceneFilterCoefs.gain[j], a.g, 1e-5) << f << " " << j;
        }
    }
    EXPECT_GT(modulated, 100) << "the push modulates the designs";
}

TEST_F(SceneFilter, EachEffectModulatesWithItsOwnShape)
{
    // The high-pass and low-pass decay; the crush effects hold. A generator of the given shape
    // run alongside on the same beat flags gives the modulation frame by frame.
    struct Case
    {
        int number;
        unsigned short shape;
    };
    const Case cases[] = {{SCENE_FX_HPF_TYPE1, MOD_LFO_SHAPE_DECAY},
                          {SCENE_FX_LPF_TYPE1, MOD_LFO_SHAPE_DECAY},
                          {SCENE_FX_HPF_TYPE2, MOD_LFO_SHAPE_HOLD},
                          {SCENE_FX_LPF_TYPE2, MOD_LFO_SHAPE_HOLD}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.number);
        EngineHarness e;
        e.SkipSampleLoad();
        e.words[CMD_SCENE_FX] = static_cast<unsigned short>(c.number);
        e.words[CMD_SCN_KNOB_ROT] = 128;
        e.words[CMD_SCN_KNOB_PUSH] = 100;
        auto reference = std::make_unique<PluginDSP>();
        reference->InitBuffer();
        reference->cmdWords.value[CMD_SCENE_FX] = static_cast<std::int16_t>(c.number);
        reference->sceneRunningFx = static_cast<std::int16_t>(c.number);
        reference->cmdWords.value[CMD_BEAT_MS] = 500;
        reference->cmdWords.value[CMD_SCN_KNOB_PUSH] = 100;
        reference->modKnobLfo.resetFlag = 1;
        float in[kFrame] = {}, l[kFrame], r[kFrame];
        for (int f = 0; f < 1200; ++f)
        {
            const bool half = f % 375 == 0;
            e.words[CMD_BEAT_TICKS] = half ? 0x80 : 0;
            e.RunFrame(in, in, l, r);
            reference->cmdWords.halfBeatFlag = half ? 1 : 0;
            reference->CalcModKnobLfo(c.shape);
            for (int i = 0; i < kFrame; ++i)
                ASSERT_EQ(e.Dsp().sceneModBuf[i], reference->sceneModBuf[i]) << f << " " << i;
        }
    }
}

TEST_F(SceneFilter, TheCrushWithLowPassKeepsItsResonantOutputAtTheInputsLevel)
{
    // At knob 200 the resonant low-pass lifts its peak (near 210 Hz) about threefold; the level
    // follower scales the held output until its gained peak no longer exceeds the input's.
    const int knob = 200;
    Select(SCENE_FX_LPF_TYPE2, knob);
    double f = 50.0, lift = 0.0;
    for (double fr = 50.0; fr < 2000.0; fr *= 1.01)
        if (const double m = std::abs(Analytic(true, knob).Response(fr)); m > lift)
            lift = m, f = fr;
    ASSERT_GT(lift, 2.0);
    float in[kFrame];
    double inPeak = 0.0, outPeak = 0.0;
    for (int frame = 0; frame < 6000; ++frame)
    {
        for (int i = 0; i < kFrame; ++i)
            in[i] = static_cast<float>(0.2 * std::sin(2.0 * kPi * f * (frame * kFrame + i) / kRate));
        Frame(in, in);
        if (frame < 4500)
            continue;
        for (int i = 0; i < kFrame; ++i)
        {
            inPeak = std::max(inPeak, static_cast<double>(std::fabs(in[i])));
            outPeak = std::max(outPeak, static_cast<double>(std::fabs(outL[i])));
        }
    }
    EXPECT_NEAR(outPeak, inPeak, 0.1 * inPeak);
}

TEST_F(SceneFilter, EveryFilterAndCrushStartsFromAClearedState)
{
    // After another filter has run on a loud signal, the effect's output is the one it gives
    // when it starts in a fresh engine.
    for (int number : {SCENE_FX_HPF_TYPE1, SCENE_FX_LPF_TYPE1, SCENE_FX_HPF_TYPE2, SCENE_FX_LPF_TYPE2})
    {
        SCOPED_TRACE(number);
        const int previous = number == SCENE_FX_LPF_TYPE1 ? SCENE_FX_HPF_TYPE1 : SCENE_FX_LPF_TYPE1;
        EngineHarness used, fresh;
        used.SkipSampleLoad();
        fresh.SkipSampleLoad();
        float in[kFrame], l[kFrame], r[kFrame];
        auto signal = [&](int n)
        {
            for (int i = 0; i < kFrame; ++i)
                in[i] = static_cast<float>(0.8 * std::sin(0.05 * (n * kFrame + i)) + 0.1 * std::sin(2.9 * i));
        };
        for (auto* e : {&used, &fresh})
            e->words[CMD_SCN_KNOB_ROT] = 200;
        used.words[CMD_SCENE_FX] = static_cast<unsigned short>(previous);
        int n = 0;
        for (; n < 200; ++n)
        {
            signal(n);
            used.RunFrame(in, in, l, r);
        }
        used.words[CMD_SCENE_FX] = static_cast<unsigned short>(number);
        while (used.Dsp().sceneRunningFx != number)
        {
            signal(n++);
            used.RunFrame(in, in, l, r);
        }
        fresh.words[CMD_SCENE_FX] = static_cast<unsigned short>(number);
        fresh.RunFrame(in, in, l, r); // its start frame, on the same input
        for (int f = 0; f < 20; ++f)
        {
            for (int i = 0; i < kFrame; ++i)
                ASSERT_NEAR(used.Dsp().sceneWetL[i], fresh.Dsp().sceneWetL[i], 1e-6) << f << " " << i;
            signal(n++);
            used.RunFrame(in, in, l, r);
            fresh.RunFrame(in, in, l, r);
        }
    }
}
