// The noise Scene FX through the engine frame against a model built from their definitions: the
// generator, the band-pass with output feedback, the loudness and level laws and the quarter-beat
// echo with its mute; the level word law; the unchanged dry signal; bounded output.

#include "SceneFxFixture.h"
#include "scene/NoiseFxState.h"
#include "scene/SceneFxTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace vornax;

namespace
{
constexpr int kFrame = vornax::test::SceneFxFixture::kFrame;
constexpr double kPi = 3.14159265358979323846;

/** The generator as defined: w is the output, then w := w + x and x := x XOR w. */
struct ModelGenerator
{
    std::uint32_t w = 0xEFCDAB89u;
    std::uint32_t x = 0xEFCDAB89u ^ 0x67452301u;

    float Next()
    {
        const float v = static_cast<float>(static_cast<std::int32_t>(w)) * 4.656613e-10f;
        w += x;
        x ^= w;
        return v;
    }
};

struct Variant
{
    int number;
    float factor;
    double fbBase, fbRise;
    bool clip;
    double slope;
};
constexpr Variant kNoise{3, 0.39810717f, 0.7, 0.1, false, 0.001948052};
constexpr Variant kDist{13, 0.2818383f, 0.9, 0.2, true, 0.0012987013};

double Level(int v, double factor)
{
    const double lo = 0.12589253 * factor, hi = 1.9952623 * factor;
    if (v <= 3)
        return lo;
    if (v <= 123)
        return lo + (hi - lo) * (v - 3) / 242.0;
    if (v <= 131)
        return lo + (hi - lo) * 0.5;
    if (v <= 251)
        return lo + (hi - lo) * (v - 10) / 242.0;
    return hi;
}

double Loudness(int s, double slope)
{
    if (s <= 3)
        return 0.0;
    if (s <= 50)
    {
        const double a = (51 - s) / 470.0;
        return 2.0 * (0.8 - 80.0 * a * a);
    }
    if (s <= 101)
        return 2.0 * ((102 - s) * 0.005134844 + 0.53812295);
    return 2.0 * std::pow(1.0 - (s - 101) * slope, 8.0) * (s - 3) * 0.005521043;
}

double DryShare(int k)
{
    const double x = k > 3 ? (k - 3) / 252.0 : 0.0;
    return x < 0.25 ? 1.0 - 4.0 * x : 0.0;
}

/** The band-pass at knob position c: b0 (b2 = -b0, b1 = 0), a1, a2 and the feedback gain. */
struct Band
{
    float b0, a1, a2, gain;
};
Band BandAt(const Variant& v, int c)
{
    double f = 80.0, q = 0.89215684;
    float gain = 0.7f;
    if (c >= 4)
    {
        f = 80.0 * std::pow(1.0157079, c - 4);
        if (c >= 234)
            q *= std::pow(0.9917689, c - 234);
        gain = static_cast<float>(v.fbBase + v.fbRise * std::pow((c - 3) / 252.0, 16.0));
    }
    const double w1 = std::tan(kPi * f / 48000.0), w2 = std::tan(kPi * f * (0.5 + q) / (q - 0.5) / 48000.0);
    const double bw = w2 - w1, s = w1 * w2, n = 1.0 / (1.0 + bw + s);
    return {static_cast<float>(bw * n), static_cast<float>((2.0 * s - 2.0) * n), static_cast<float>((1.0 - bw + s) * n),
            gain};
}

/** The whole effect at a constant knob without push, on a silent input: its wet output. */
class NoiseModel
{
public:
    NoiseModel(const Variant& v, int knob, int levelWord, int beatMs) : variant(v), beat(beatMs), ring(2 * 196608, 0.0f)
    {
        const Band band = BandAt(v, knob);
        b0 = band.b0;
        a1 = band.a1;
        a2 = band.a2;
        gain = band.gain;
        const double p = DryShare(knob);
        scale = static_cast<float>(Loudness(knob, v.slope) * Level(levelWord, v.factor) * (1.0 - p * p));
    }

    /** One frame of wet output, left and right. */
    void Frame(float* left, float* right)
    {
        float noise[2][kFrame];
        for (auto& side : noise)
            for (float& s : side)
                s = generator.Next();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kFrame; ++i)
            {
                float* st = state[c];
                const float x = noise[c][i] + gain * st[2];
                float y = b0 * x - b0 * st[1] - a1 * st[2] - a2 * st[3];
                st[1] = st[0];
                st[0] = x;
                st[3] = st[2];
                st[2] = y;
                if (variant.clip)
                    y = std::clamp(y, -0.2f, 0.2f) * 1.5f;
                noise[c][i] = y * scale;
            }
        const int pairs = 196608;
        const int delay = beat * 12;
        const float muteStep = muteCount < static_cast<std::uint32_t>(beat * 24) ? -1.0f / 160 : 1.0f / 160;
        if (muteCount < 1572864u)
            muteCount += 64;
        for (int i = 0; i < kFrame; ++i)
        {
            const int readPair = ((write - delay + i) % pairs + pairs) % pairs;
            fade = std::min(1.0f, fade + 1.0f / 160);
            mute = std::clamp(mute + muteStep, 0.0f, 1.0f);
            const float eL = ring[2 * readPair] * mute * fade;
            const float eR = ring[2 * readPair + 1] * mute * fade;
            const int writePair = (write + i) % pairs;
            ring[2 * writePair] = eL * 0.5f + noise[0][i];
            ring[2 * writePair + 1] = eR * 0.5f + noise[1][i];
            left[i] = noise[0][i] + 0.05f * eL;
            right[i] = noise[1][i] + 0.05f * eR;
        }
        write = (write + kFrame) % pairs;
    }

private:
    Variant variant;
    int beat;
    ModelGenerator generator;
    float b0, a1, a2, gain, scale;
    float state[2][4] = {};
    std::vector<float> ring;
    int write = 0;
    std::uint32_t muteCount = 0;
    float mute = 0.0f, fade = 0.0f;
};

class NoiseFx : public vornax::test::SceneFxFixture
{
protected:
    void Select(int number, int knob, int levelWord, int beatMs, int push = 0)
    {
        SceneFxFixture::Select(number, knob, push);
        engine.words[CMD_SCN_NOISE_VOL] = static_cast<unsigned short>(levelWord);
        engine.words[CMD_BEAT_MS] = static_cast<unsigned short>(beatMs);
    }

    float silence[kFrame] = {};
    float outL[kFrame] = {}, outR[kFrame] = {};
};
} // namespace

TEST(NoiseGenerator, FirstOutputsAfterTheSeedAreTheSeedWords)
{
    ModelGenerator g;
    EXPECT_FLOAT_EQ(g.Next(), -0.12653595f);
    EXPECT_FLOAT_EQ(g.Next(), 0.94013072f);
    // The engine's generator from the same seed (low word a, high word b) runs that sequence.
    NoiseState state{};
    SeedNoise(state, 0x67452301u, 0xEFCDAB89u);
    float out[64];
    NoiseBlock(state, out, 32);
    NoiseBlock(state, out + 32, 32);
    ModelGenerator model;
    for (float v : out)
        ASSERT_EQ(v, model.Next());
}

TEST(NoiseLevel, FollowsTheLevelWordLawWithMidRangeAt128)
{
    for (const float factor : {kNoise.factor, kDist.factor})
        for (int v = 0; v <= 255; ++v)
            ASSERT_NEAR(SceneNoiseLevel(v, factor), Level(v, factor), 1e-6) << v;
    const float lo = 0.12589253f * kNoise.factor, hi = 1.9952623f * kNoise.factor;
    EXPECT_FLOAT_EQ(SceneNoiseLevel(128, kNoise.factor), lo + (hi - lo) * 0.5f);
}

namespace
{
struct ModelCase
{
    Variant variant;
    int knob;
    int levelWord;
    int beatMs;
    int frames;
};
class NoiseAgainstModel : public NoiseFx, public ::testing::WithParamInterface<ModelCase>
{
};
} // namespace

TEST_P(NoiseAgainstModel, WetOutputIsTheBandPassedNoiseWithItsQuarterBeatEcho)
{
    const ModelCase c = GetParam();
    Select(c.variant.number, c.knob, c.levelWord, c.beatMs);
    NoiseModel model(c.variant, c.knob, c.levelWord, c.beatMs);
    float expL[kFrame], expR[kFrame];
    double largest = 0.0;
    for (int f = 0; f < c.frames; ++f)
    {
        engine.RunFrame(silence, silence, outL, outR);
        model.Frame(expL, expR);
        for (int i = 0; i < kFrame; ++i)
        {
            ASSERT_NEAR(outL[i], expL[i], 2e-5) << "frame " << f << " sample " << i;
            ASSERT_NEAR(outR[i], expR[i], 2e-5) << "frame " << f << " sample " << i;
            largest = std::max(largest, static_cast<double>(std::fabs(outL[i])));
        }
    }
    EXPECT_GT(largest, 0.01);
}

// 6,000 pairs of echo delay at 120 BPM (the mute opens after 187.5 frames), 5,412 at 133 BPM; the
// last case runs past the ring's wrap at 4.096 s.
INSTANTIATE_TEST_SUITE_P(Cases, NoiseAgainstModel,
                         ::testing::Values(ModelCase{kNoise, 66, 128, 500, 420}, ModelCase{kDist, 200, 40, 451, 400},
                                           ModelCase{kNoise, 30, 255, 250, 300},
                                           ModelCase{kNoise, 255, 250, 451, 6144 + 300}),
                         [](const ::testing::TestParamInfo<ModelCase>& p)
                         {
                             return "Fx" + std::to_string(p.param.variant.number) + "Knob" +
                                    std::to_string(p.param.knob) + "Beat" + std::to_string(p.param.beatMs);
                         });

TEST_F(NoiseFx, EchoRepeatsTheNoiseAfter6000SamplesAt120Bpm)
{
    Select(SCENE_FX_NOISE_TYPE1, 66, 128, 500);
    std::vector<float> wet;
    for (int f = 0; f < 600; ++f)
    {
        engine.RunFrame(silence, silence, outL, outR);
        wet.insert(wet.end(), outL, outL + kFrame);
    }
    // The ring holds echo x 0.5 + noise: once open, the echo is the noise of 6,000 samples ago.
    const auto* ring = engine.Dsp().delayMemory.sceneDelayMemory;
    const int at = 500 * kFrame; // the mute is fully open
    for (int n = at; n < at + 64; ++n)
    {
        const float echo = ring[2 * (n - 6000)];
        const float noise = ring[2 * n] - 0.5f * echo;
        EXPECT_NEAR(wet[static_cast<size_t>(n)], noise + 0.05f * echo, 1e-6) << n;
    }
}

TEST_F(NoiseFx, NothingStaleIsReadAcrossTheRingWrapAt133Bpm)
{
    // Everything of the delay memory beyond the echo ring holds a loud stale signal.
    auto& memory = engine.Dsp().delayMemory.sceneDelayMemory;
    std::fill(std::begin(memory), std::end(memory), 1000.0f);
    Select(SCENE_FX_NOISE_TYPE2, 255, 255, 451);
    double largest = 0.0;
    for (int f = 0; f < 6144 + 400; ++f)
    {
        engine.RunFrame(silence, silence, outL, outR);
        for (int i = 0; i < kFrame; ++i)
            largest =
                std::max({largest, static_cast<double>(std::fabs(outL[i])), static_cast<double>(std::fabs(outR[i]))});
    }
    EXPECT_LT(largest, 1.0);
}

TEST_F(NoiseFx, KnobZeroToThreeLeavesTheInputUnchanged)
{
    for (const Variant& v : {kNoise, kDist})
        for (int knob = 0; knob <= 3; ++knob)
        {
            SCOPED_TRACE(v.number * 100 + knob);
            Restart();
            Select(v.number, knob, 255, 500, 255);
            ExpectInputUnchanged(300, 7);
        }
}

TEST_F(NoiseFx, ClippedNoiseStaysWithinItsClipAndBothStayBoundedUnderSweepsAndPush)
{
    // The clipped band is at most 0.3; with the loudest loudness (1.6), the top level and an echo
    // of at most twice the noise at 0.05, the output stays below 0.3 x 1.6 x level x 1.1.
    for (const Variant& v : {kDist, kNoise})
    {
        Restart();
        double largest = 0.0;
        for (int f = 0; f < 4000; ++f)
        {
            const int knob = f < 2000 ? f * 255 / 1999 : (3999 - f) * 255 / 1999;
            Select(v.number, knob, 255, 300, f % 1000 < 500 ? 255 : 120);
            engine.words[CMD_BEAT_TICKS] = static_cast<unsigned short>((f % 112 == 0 ? kBeatTickQuarter : 0u) |
                                                                       (f % 225 == 0 ? kBeatTickHalf : 0u));
            engine.RunFrame(silence, silence, outL, outR);
            for (int i = 0; i < kFrame; ++i)
            {
                ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i]));
                largest = std::max(
                    {largest, static_cast<double>(std::fabs(outL[i])), static_cast<double>(std::fabs(outR[i]))});
            }
        }
        if (v.clip)
            EXPECT_LT(largest, 0.3 * 1.6 * Level(255, v.factor) * 1.1);
        else
            EXPECT_LT(largest, 4.0);
        EXPECT_GT(largest, 0.05);
    }
}

TEST_F(NoiseFx, PushModulationMovesTheBandUpWithTheEnvelopeAndTheSlewFollowsTheKnob)
{
    // Bipolar: c = slew + int(50 m) for each half frame, so the band rises and falls around the knob.
    // A beat of 200 ms: the half-beat flag every 150 frames.
    Select(SCENE_FX_NOISE_TYPE2, 120, 128, 200, 120);
    const PluginDSP& d = engine.Dsp();
    bool above = false, below = false;
    for (int f = 0; f < 600; ++f)
    {
        engine.words[CMD_SCN_KNOB_ROT] = static_cast<unsigned short>(f < 300 ? 120 : 200);
        engine.words[CMD_BEAT_TICKS] = static_cast<unsigned short>(f % 150 == 0 ? kBeatTickHalf : 0u);
        const std::int16_t slewBefore = d.sceneKnobSlew;
        engine.RunFrame(silence, silence, outL, outR);
        if (f == 0)
            continue; // the start takes the knob as it is
        EXPECT_EQ(d.sceneKnobMoved, d.sceneKnobSlew != slewBefore ? 1 : 0) << f;
        int slew = slewBefore;
        for (int j = 0; j < 2; ++j)
        {
            // The slew steps once towards the knob before each half.
            const int knob = engine.words[CMD_SCN_KNOB_ROT];
            slew += slew < knob ? 1 : (slew > knob ? -1 : 0);
            const int c = std::clamp(slew + static_cast<int>(50.0f * d.sceneModBuf[16 * j]), 0, 255);
            const Band band = BandAt(kDist, c);
            ASSERT_FLOAT_EQ(d.sceneFilterCoefs.biquad[j][0], band.b0) << f << " " << j;
            ASSERT_FLOAT_EQ(d.sceneFilterCoefs.biquad[j][2], -band.b0) << f << " " << j;
            ASSERT_FLOAT_EQ(d.sceneFilterCoefs.biquad[j][3], band.a1) << f << " " << j;
            ASSERT_FLOAT_EQ(d.sceneFilterCoefs.biquad[j][4], band.a2) << f << " " << j;
            ASSERT_FLOAT_EQ(d.sceneFilterCoefs.gain[j], band.gain) << f << " " << j;
            above = above || c > slew;
            below = below || c < slew;
        }
    }
    EXPECT_TRUE(above && below);
    EXPECT_EQ(d.sceneKnobSlew, 200);
}

TEST_F(NoiseFx, ATempoChangeFadesTheEchoOutSwitchesItsDelayAndFadesItIn)
{
    Select(SCENE_FX_NOISE_TYPE1, 66, 128, 500);
    for (int f = 0; f < 400; ++f)
        engine.RunFrame(silence, silence, outL, outR);
    const DelayFade& fade = engine.Dsp().noiseFx.echoDelay;
    EXPECT_EQ(fade.delayInUse, 500);
    EXPECT_FLOAT_EQ(fade.fade, 1.0f);
    engine.words[CMD_BEAT_MS] = 400;
    for (int f = 1; f <= 10; ++f)
    {
        engine.RunFrame(silence, silence, outL, outR);
        if (f < 5)
        {
            EXPECT_EQ(fade.delayInUse, 500) << f;
            EXPECT_NEAR(fade.fade, 1.0f - f / 5.0f, 1e-4) << f;
        }
        else
            EXPECT_EQ(fade.delayInUse, 400) << f;
    }
    EXPECT_NEAR(fade.fade, 1.0f, 1e-4);
}
