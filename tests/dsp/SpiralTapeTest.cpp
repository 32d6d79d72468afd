// The spiral and the tape echo Scene FX through the engine frame: the spiral's first repeat from
// the input history, its delay glide, its loop limit and the limit's fall on silence; the tape
// echo's delay laws and glide; the start of the pitch output stage they share.

#include "EngineHarness.h"
#include "scene/SceneFxTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace vornax;
using vornax::test::EngineHarness;

namespace
{
constexpr int kFrame = EngineHarness::kFrame;
constexpr double kPi = 3.14159265358979323846;
constexpr int kBeatMs = 500;
constexpr int kBeat = kBeatMs * 48;

class SpiralTape : public ::testing::Test
{
protected:
    void SetUp() override { engine.SkipSampleLoad(); }

    PluginDSP& Dsp() { return engine.Dsp(); }
    void Word(int w, int value) { engine.words[static_cast<size_t>(w)] = static_cast<unsigned short>(value); }

    /** Runs the signal (both channels) through the engine; returns the left output. */
    std::vector<float> Run(const std::vector<float>& in)
    {
        std::vector<float> out(in.size());
        float outR[kFrame];
        for (size_t f = 0; f + kFrame <= in.size(); f += kFrame)
            engine.RunFrame(&in[f], &in[f], &out[f], outR);
        return out;
    }
    void RunSilence(int frames) { Run(std::vector<float>(static_cast<size_t>(frames) * kFrame)); }

    /** Selects number n at knob k and runs frames until its start frame has run. */
    void Start(int n, int k)
    {
        Word(CMD_SCN_KNOB_ROT, k);
        Word(CMD_SCENE_FX, n);
        for (int f = 0; f < 4 && Dsp().sceneRunningFx != n; ++f)
            RunSilence(1);
        ASSERT_EQ(Dsp().sceneRunningFx, n);
    }

    static std::vector<float> Noise(int frames, float amplitude, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(-amplitude, amplitude);
        std::vector<float> s(static_cast<size_t>(frames) * kFrame);
        for (float& v : s)
            v = d(rng);
        return s;
    }

    vornax::test::ScopedFlushDenormals ftz;
    EngineHarness engine;
};

// --- Spiral ---------------------------------------------------------------------------------------

TEST_F(SpiralTape, SpiralFirstRepeatComesFromTheHistoryOneDelayLessAFrameLater)
{
    // Number 4 at knob 128: D = trunc(127 x 0.003968254 x 95 + 5) = 52 ms, 2,496 samples; the
    // history repeat arrives 2,464 samples after the input, before the line read opens
    // (D x 48 + 484) and while the output is still the plain wet (117 frames).
    Start(SCENE_FX_SPIRAL_UP_TYPE1, 128);
    const int delay = static_cast<int>(127 * 0.003968254f * 95.0f + 5.0f) * 48;
    ASSERT_EQ(Dsp().spiral.spiralDelayMs * 48, delay);
    RunSilence(5);                  // the send ramp into the effect
    Dsp().spiral.spiralHold = 1.0f; // a loop limit well above the impulse
    const int at = 40;
    std::vector<float> in(static_cast<size_t>(90 * kFrame), 0.0f);
    in[static_cast<size_t>(at)] = 0.5f;
    auto out = Run(in);
    out[static_cast<size_t>(at)] -= 0.5f; // the dry signal at unity
    const int lag = delay - kFrame;
    // The direct signal passes the input low-pass (12 kHz, Q 0.707) before the loop, the repeat
    // from the history does not: the repeat, low-passed, is the direct response lag samples on.
    const double b[3] = {0.2928749, 0.5857498, 0.2928749};
    const double a2 = 0.17149958;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    double peak = 0.0;
    for (int i = at - 10; i < at + 200; ++i)
    {
        const double x = out[static_cast<size_t>(i + lag)];
        const double y = b[0] * x + b[1] * x1 + b[2] * x2 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        peak = std::max(peak, std::fabs(static_cast<double>(out[static_cast<size_t>(i)])));
        EXPECT_NEAR(y, out[static_cast<size_t>(i)], 0.01 * std::max(peak, 0.02)) << i;
    }
    ASSERT_GT(peak, 0.01);
    for (int i = at + 200 + 60; i < at + lag - 10; ++i)
        EXPECT_LT(std::fabs(out[static_cast<size_t>(i)]), 0.05 * peak) << "no other repeat before, at " << i;
}

TEST_F(SpiralTape, SpiralAtKnobZeroToThreeTakesNoInputAndItsWetIsSilent)
{
    // Input gain 0: neither the input nor its first repeat from the history enters.
    for (const int knob : {0, 3})
    {
        engine.Reset();
        engine.SkipSampleLoad();
        Start(SCENE_FX_SPIRAL_UP_TYPE1, knob);
        const auto in = Noise(1, 0.8f, 5);
        for (int f = 0; f < 400; ++f)
        {
            Run(in);
            for (int j = 0; j < kFrame; ++j)
                ASSERT_TRUE(Dsp().sceneWetL[j] == 0.0f && Dsp().sceneWetR[j] == 0.0f) << knob << " frame " << f;
        }
    }
}

TEST_F(SpiralTape, SpiralRepeatsGrowByTheLoopFactorThroughTheLoopFilters)
{
    // Number 9 at knob 255: one beat of delay and loop factor 1.5. A 1 kHz burst comes back into
    // the line every beat, each time times 1.5 and the gains of the 150 Hz high-pass and the
    // 12.1 kHz low-pass at 1 kHz.
    Start(SCENE_FX_SPIRAL_DOWN_TYPE1, 255);
    Dsp().spiral.spiralWobbleStep = 0.0f; // the read exactly one delay back
    constexpr int kBurst = 9600;
    std::vector<float> in(static_cast<size_t>(kBurst), 0.0f);
    for (int i = 0; i < kBurst; ++i)
        in[static_cast<size_t>(i)] = 0.05f * static_cast<float>(std::sin(2.0 * kPi * 1000.0 * i / 48000.0));
    in.resize(static_cast<size_t>(4 * kBeat), 0.0f);
    std::vector<float> out(kFrame), outR(kFrame);
    for (size_t f = 0; f < in.size(); f += kFrame)
    {
        Dsp().spiral.spiralHold = 1.0f; // a loop limit well above the repeats
        engine.RunFrame(&in[f], &in[f], out.data(), outR.data());
    }
    const float* line = Dsp().delayMemory.sceneDelayMemory; // interleaved pairs from the start
    int onset = 0;
    while (std::fabs(line[2 * onset]) < 1e-4f)
        ++onset;
    auto rms = [&](int repeat)
    {
        double sum = 0.0;
        for (int t = onset + repeat * kBeat + 2000; t < onset + repeat * kBeat + 9000; ++t)
            sum += double(line[2 * t]) * line[2 * t];
        return std::sqrt(sum);
    };
    auto gainAt1k = [](const double* c)
    {
        const std::complex<double> z = std::polar(1.0, -2.0 * kPi * 1000.0 / 48000.0);
        return std::abs((c[0] + c[1] * z + c[2] * z * z) / (1.0 + c[3] * z + c[4] * z * z));
    };
    const double hp150[5] = {0.9682207, -1.9364414, 0.9682207, -1.9362547, 0.93662804};
    const double lp12100[5] = {0.295495, 0.59099, 0.295495, 0.01527174, 0.16670832};
    const double perRepeat = 1.5 * gainAt1k(hp150) * gainAt1k(lp12100);
    for (int repeat = 1; repeat <= 2; ++repeat)
        EXPECT_NEAR(rms(repeat + 1) / rms(repeat), perRepeat, 0.002 * perRepeat) << repeat;
}

TEST_F(SpiralTape, SpiralLevelFollowsItsLawOfLoopFactorDelayAndKnob)
{
    struct Case
    {
        int number, knob;
    };
    // Knob 255 of number 4 (5 ms), and number 9 at knob 30 (62 ms), scaled by 30 x 0.0198 + 0.01.
    for (const Case c : {Case{SCENE_FX_SPIRAL_UP_TYPE1, 255}, Case{SCENE_FX_SPIRAL_DOWN_TYPE1, 30}})
    {
        engine.Reset();
        engine.SkipSampleLoad();
        Start(c.number, c.knob);
        RunSilence(3);
        const float x = (c.knob - 3) * 0.003968254f;
        const int ms = c.number == SCENE_FX_SPIRAL_UP_TYPE1
                           ? static_cast<int>((255 - c.knob) * 0.003968254f * 95.0f + 5.0f)
                           : static_cast<int>((kBeatMs - 10) * x + 10.0f);
        const double f = std::min(10.0 * x, 1.0) * 0.7 + 0.8;
        const double a = std::min(ms * 48 / 96000.0, 1.0);
        double level = std::min(1.0 - ((1.0 - a) * 0.181 + 0.32) * f, 0.3) * 1.4125375 * 1.2589254;
        if (c.knob < 50)
            level *= c.knob * 0.02 * 0.99 + 0.01;
        EXPECT_NEAR(Dsp().spiral.spiralLevel[0], level, 1e-6) << c.number;
    }
}

struct GlideCase
{
    int number;
    int fromKnob;
    int toKnob;
    /** The glide speed factor of the direction. */
    float factor;
    int sign;
};

TEST_F(SpiralTape, SpiralGlidesToANewDelayEasesCreepsAndStopsOnTheTarget)
{
    // Number 4 at 120 BPM: knob 4 gives 99 ms, knob 255 5 ms, 4,512 samples apart; number 9: knob
    // 255 gives one beat, knob 130 256 ms.
    for (const GlideCase c : {GlideCase{SCENE_FX_SPIRAL_UP_TYPE1, 4, 255, 0.7019171f, -1},
                              GlideCase{SCENE_FX_SPIRAL_UP_TYPE1, 255, 4, 0.1f, 1},
                              GlideCase{SCENE_FX_SPIRAL_DOWN_TYPE1, 255, 130, 0.17001048f, -1}})
    {
        engine.Reset();
        engine.SkipSampleLoad();
        Start(c.number, c.fromKnob);
        auto delayMs = [&](int k)
        {
            if (c.number == SCENE_FX_SPIRAL_UP_TYPE1)
                return static_cast<int>((255 - k) * 0.003968254f * 95.0f + 5.0f);
            return static_cast<int>((kBeatMs - 10) * (k - 3) * 0.003968254f + 10.0f);
        };
        const int target = delayMs(c.toKnob) * 48;
        const int distance = std::abs(target - delayMs(c.fromKnob) * 48);
        ASSERT_EQ(distance, c.number == SCENE_FX_SPIRAL_UP_TYPE1 ? 4512 : 11712);
        const double r = 1.0 - static_cast<double>(distance) / kBeat;
        const double opening = c.sign * ((1.0 - r * r * r) * c.factor + 0.01);

        Word(CMD_SCN_KNOB_ROT, c.toKnob);
        double fastest = 0.0;
        bool creeping = false;
        int frames = 0;
        for (; frames < 20000 && (Dsp().spiral.spiralSpeed != 0.0f || frames == 0); ++frames)
        {
            const double before = Dsp().spiral.spiralDelay;
            RunSilence(1);
            const SpiralState& s = Dsp().spiral;
            if (frames == 0)
            {
                EXPECT_NEAR(s.spiralSpeedTarget, opening, 1e-6) << c.number << " to " << c.toKnob;
            }
            if (std::fabs(s.spiralSpeed) > std::fabs(fastest))
                fastest = s.spiralSpeed;
            const double left = target - before;
            if (std::fabs(left) <= 32.0 && s.spiralSpeed != 0.0f)
            {
                creeping = true;
                EXPECT_NEAR(std::fabs(s.spiralSpeed), 0.01, 0.003) << "frame " << frames;
            }
        }
        EXPECT_NEAR(fastest, opening, 0.02 * std::fabs(opening) + 0.002) << c.toKnob;
        EXPECT_TRUE(creeping);
        EXPECT_EQ(Dsp().spiral.spiralDelay, static_cast<double>(target));
        RunSilence(10);
        EXPECT_EQ(Dsp().spiral.spiralDelay, static_cast<double>(target));
        EXPECT_EQ(Dsp().sceneKnobMoved, 0);
    }
}

TEST_F(SpiralTape, SpiralOutputStaysWithinOneAndAHalfTimesTheLoopLimit)
{
    // Loop factor 1.5 (knob 255) with the repeats building up on a loud input, for both numbers.
    for (const int n : {SCENE_FX_SPIRAL_UP_TYPE1, SCENE_FX_SPIRAL_DOWN_TYPE1})
    {
        engine.Reset();
        engine.SkipSampleLoad();
        Start(n, 255);
        const auto in = Noise(1, 0.9f, 7);
        double worst = 0.0;
        for (int f = 0; f < 3000; ++f)
        {
            Run(in);
            const float hold = Dsp().spiral.spiralHold;
            for (int j = 0; j < kFrame; ++j)
                for (const float v : {Dsp().sceneWetL[j], Dsp().sceneWetR[j]})
                {
                    ASSERT_LE(std::fabs(v), 1.5f * hold) << "number " << n << " frame " << f;
                    worst = std::max(worst, static_cast<double>(std::fabs(v)) / hold);
                }
        }
        EXPECT_GT(worst, 0.3) << "the repeats build up towards the limit";
        EXPECT_EQ(Dsp().pitchWindowFaults, 0u);
    }
}

TEST_F(SpiralTape, SpiralLoopLimitFallsOneDecibelPerQuietStretch)
{
    // Knob 4: loop factor 0.83, so the repeats die away once the input stops.
    Start(SCENE_FX_SPIRAL_UP_TYPE1, 4);
    Run(Noise(600, 0.8f, 3));
    // A fall comes in the first frame whose quiet count passes 4,800 samples.
    const int stretchFrames = 4800 / kFrame + 1;
    std::vector<int> falls;
    float hold = Dsp().spiral.spiralHold;
    ASSERT_GT(hold, 0.1f);
    for (int f = 0; f < 4000; ++f)
    {
        RunSilence(1);
        const float now = Dsp().spiral.spiralHold;
        if (now != hold)
        {
            EXPECT_EQ(now, hold * 0.8912509f) << "frame " << f;
            falls.push_back(f);
        }
        hold = now;
    }
    ASSERT_GE(falls.size(), 10u);
    for (size_t i = 1; i < falls.size(); ++i)
        EXPECT_EQ(falls[i] - falls[i - 1], stretchFrames) << i;
}

// --- Tape echo -------------------------------------------------------------------------------------

struct TapeCase
{
    int number;
    int knob;
    /** The delay as a share of the beat. */
    double beats;
};

TEST_F(SpiralTape, TapeDelayFollowsTheKnobLawOfEachNumber)
{
    const double m125 = 125 * 0.00176 + 0.03; // the stepped law's top of the continuous part
    for (const TapeCase c :
         {TapeCase{SCENE_FX_SPIRAL_UP_TYPE2, 4, 1.0}, TapeCase{SCENE_FX_SPIRAL_UP_TYPE2, 129, 0.25},
          TapeCase{SCENE_FX_SPIRAL_UP_TYPE2, 255, 0.03}, TapeCase{SCENE_FX_SPIRAL_UP_TYPE2, 0, 1.0},
          TapeCase{SCENE_FX_SPIRAL_UP_TYPE2, 67, 1.0 - 0.75 * 0.008 * 63},
          TapeCase{SCENE_FX_SPIRAL_DOWN_TYPE2, 0, 0.03}, TapeCase{SCENE_FX_SPIRAL_DOWN_TYPE2, 4, 0.03},
          TapeCase{SCENE_FX_SPIRAL_DOWN_TYPE2, 129, m125}, TapeCase{SCENE_FX_SPIRAL_DOWN_TYPE2, 130, 1.0 / 3.0},
          TapeCase{SCENE_FX_SPIRAL_DOWN_TYPE2, 164, 1.0 / 3.0}, TapeCase{SCENE_FX_SPIRAL_DOWN_TYPE2, 165, 0.5},
          TapeCase{SCENE_FX_SPIRAL_DOWN_TYPE2, 203, 0.5}, TapeCase{SCENE_FX_SPIRAL_DOWN_TYPE2, 204, 0.75},
          TapeCase{SCENE_FX_SPIRAL_DOWN_TYPE2, 241, 0.75}, TapeCase{SCENE_FX_SPIRAL_DOWN_TYPE2, 242, 1.0},
          TapeCase{SCENE_FX_SPIRAL_DOWN_TYPE2, 255, 1.0}})
    {
        engine.Reset();
        engine.SkipSampleLoad();
        Start(c.number, c.knob);
        EXPECT_NEAR(Dsp().tape.tapeDelayTarget, c.beats * kBeat, 0.01) << c.number << " knob " << c.knob;
        EXPECT_EQ(Dsp().tape.tapeDelayInt, static_cast<int>(Dsp().tape.tapeDelayTarget));
    }
}

TEST_F(SpiralTape, TapeDelayGlidesWithATwoHundredMillisecondTimeConstant)
{
    Start(SCENE_FX_SPIRAL_UP_TYPE2, 4);
    RunSilence(10);
    ASSERT_EQ(Dsp().tape.tapeDelayInt, kBeat);
    Word(CMD_SCN_KNOB_ROT, 129);
    const double from = kBeat;
    const double to = kBeat / 4.0;
    int samples = 0;
    auto delay = [&]
    {
        return Dsp().tape.tapeDelayInt + static_cast<double>(Dsp().tape.tapeDelayFrac);
    };
    while (samples < 5 * 9600 && (from - delay()) < (1.0 - std::exp(-1.0)) * (from - to))
    {
        RunSilence(1);
        samples += kFrame;
        EXPECT_EQ(Dsp().sceneKnobMoved, 1);
    }
    EXPECT_NEAR(samples, 9600, 100);
    // The glide ends on the target and the knob counts as still.
    RunSilence(3000);
    EXPECT_EQ(Dsp().tape.tapeDelayInt, static_cast<int>(to));
    EXPECT_EQ(Dsp().sceneKnobMoved, 0);
}

TEST_F(SpiralTape, TapeEchoRepeatsAtTheDelayWithFeedback)
{
    // Number 14 at knob 129: 6,000 samples; feedback 0.93, input gain 1 until the knob moves,
    // the plain wet at 0.5 before the pitch stage takes over.
    Start(SCENE_FX_SPIRAL_UP_TYPE2, 129);
    RunSilence(10);
    const int at = 5;
    std::vector<float> in(static_cast<size_t>(2 * kFrame), 0.0f);
    in[static_cast<size_t>(at)] = 0.5f;
    Run(in);
    // Through the 60 Hz high-pass an impulse stays almost an impulse.
    std::vector<float> wet;
    for (int f = 0; f < 6800 / kFrame; ++f)
    {
        RunSilence(1);
        wet.insert(wet.end(), Dsp().sceneWetL, Dsp().sceneWetL + kFrame);
    }
    // The pitch stage at push 0 delays by its read offset of 640 samples, through its band-pass.
    const int repeatAt = at + 6000 + 640 - 2 * kFrame;
    ASSERT_LT(static_cast<size_t>(repeatAt), wet.size());
    const double hp = 0.99446177;
    const double bandPass = 0.7878031;
    EXPECT_NEAR(wet[static_cast<size_t>(repeatAt)], 0.5 * hp * 0.93 * hp * 0.5 * bandPass, 1e-3);
    EXPECT_NEAR(wet[static_cast<size_t>(repeatAt - 1)], 0.0, 1e-3);
}

TEST_F(SpiralTape, PitchStageTakesOverAfterItsStartCountdown)
{
    struct Case
    {
        int number;
        int frames;
    };
    for (const Case c : {Case{SCENE_FX_SPIRAL_UP_TYPE2, 48}, Case{SCENE_FX_SPIRAL_DOWN_TYPE2, 48},
                         Case{SCENE_FX_SPIRAL_DOWN_TYPE1, 48}, Case{SCENE_FX_SPIRAL_UP_TYPE1, 117}})
    {
        engine.Reset();
        engine.SkipSampleLoad();
        Word(CMD_SCN_KNOB_PUSH, 255);
        Start(c.number, 200);
        const auto in = Noise(1, 0.5f, 11);
        for (int f = 2; f <= c.frames + 3; ++f)
        {
            Run(in);
            // Plain until 5 frames before the end of the countdown, then a 5-frame crossfade.
            const int rampFrame = f - (c.frames - 5);
            const float expected = rampFrame <= 0 ? 0.0f : std::min(1.0f, rampFrame * kFrame / 160.0f);
            EXPECT_NEAR(Dsp().shiftStage.shifted, expected, 1e-5) << c.number << " frame " << f;
            EXPECT_NEAR(Dsp().shiftStage.plain, 1.0f - expected, 1e-5) << c.number << " frame " << f;
            // The shifter runs at unity until 8 frames are left.
            const bool held = c.frames - f + 1 > 8;
            EXPECT_EQ(Dsp().pitchChannels[4].pitchWord, held ? 0 : 255) << c.number << " frame " << f;
        }
        EXPECT_NE(Dsp().pitchRate4, 0.0f) << "the push shifts the pitch";
        EXPECT_EQ(Dsp().pitchRate4 > 0.0f,
                  c.number == SCENE_FX_SPIRAL_UP_TYPE1 || c.number == SCENE_FX_SPIRAL_UP_TYPE2);
        EXPECT_EQ(Dsp().pitchWindowFaults, 0u);
    }
}

TEST_F(SpiralTape, PitchStageRateFollowsThePushTheKnobAndTheModulation)
{
    struct Case
    {
        int number;
        int knob;
        int push;
    };
    const Case cases[] = {{SCENE_FX_SPIRAL_UP_TYPE1, 200, 128},
                          {SCENE_FX_SPIRAL_DOWN_TYPE1, 100, 255},
                          {SCENE_FX_SPIRAL_UP_TYPE2, 60, 200},
                          {SCENE_FX_SPIRAL_DOWN_TYPE2, 255, 64}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.number);
        engine.Reset();
        engine.SkipSampleLoad();
        Word(CMD_BEAT_MS, kBeatMs);
        Word(CMD_SCN_KNOB_PUSH, c.push);
        Start(c.number, c.knob);
        RunSilence(130); // past the start countdown
        bool modulated = false;
        for (int f = 0; f < 200; ++f)
        {
            // Quarter-beat ticks drive the push modulation.
            Word(CMD_BEAT_TICKS, f % (kBeat / 4 / kFrame) == 0 ? kBeatTickQuarter : 0);
            RunSilence(1);
            const double v = Dsp().sceneKnobSlew * 0.0039215684;
            const double m0 = Dsp().sceneModBuf[0];
            modulated = modulated || m0 != 0.0;
            const bool up = c.number == SCENE_FX_SPIRAL_UP_TYPE1 || c.number == SCENE_FX_SPIRAL_UP_TYPE2;
            const double rate = up ? c.push * v * v * 0.43348947 * 0.0039215684 + (1 - 0.4 * v) * m0 * 0.5
                                   : c.push * v * 0.75 * -0.0039215684 + (1 - 0.4 * v) * m0 * -0.23348948;
            ASSERT_NEAR(Dsp().pitchRate4, rate, 1e-6) << "frame " << f;
        }
        EXPECT_TRUE(modulated);
        EXPECT_EQ(Dsp().sceneKnobSlew, c.knob);
    }
}

TEST_F(SpiralTape, DryCurvesOfTheDownEffectsAndTheTapeEchoesFollowTheirLaws)
{
    struct Case
    {
        int number;
        int knob;
        double dry;
    };
    // Spiral and reverb down: 1 up to x = 0.5, then 2 - 2x with x = (u - 3) / 252. Tape 14:
    // 0.6 above y = 0.5, else 1 - 0.8 y (1 at knob 4 or less), y = (k - 4) / 251; tape 19:
    // 1 - y (1 at knob 4 or less).
    const auto down = [](int u)
    {
        return 2.0 - 2.0 * (u - 3) / 252.0;
    };
    const auto y = [](int k)
    {
        return (k - 4) * 0.003984064;
    };
    const Case cases[] = {
        {SCENE_FX_SPIRAL_DOWN_TYPE1, 129, 1.0},
        {SCENE_FX_SPIRAL_DOWN_TYPE1, 200, down(200)},
        {SCENE_FX_REVERB_DOWN_TYPE1, 150, down(150)},
        {SCENE_FX_REVERB_DOWN_TYPE1, 255, 0.0},
        {SCENE_FX_SPIRAL_UP_TYPE2, 4, 1.0},
        {SCENE_FX_SPIRAL_UP_TYPE2, 100, 1.0 - 0.8 * y(100)},
        {SCENE_FX_SPIRAL_UP_TYPE2, 200, 0.6},
        {SCENE_FX_SPIRAL_DOWN_TYPE2, 4, 1.0},
        {SCENE_FX_SPIRAL_DOWN_TYPE2, 100, 1.0 - y(100)},
        {SCENE_FX_SPIRAL_DOWN_TYPE2, 230, 1.0 - y(230)},
    };
    for (const Case& c : cases)
    {
        engine.Reset();
        engine.SkipSampleLoad();
        Word(CMD_BEAT_MS, kBeatMs);
        Start(c.number, c.knob);
        RunSilence(20);
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(Dsp().sceneDryCurve[i], c.dry, 1e-5) << c.number << " knob " << c.knob;
    }
}

TEST_F(SpiralTape, ReleasedTheTapeEchoFeedsBackAtTheLowerFeedback)
{
    for (const int number : {SCENE_FX_SPIRAL_UP_TYPE2, SCENE_FX_SPIRAL_DOWN_TYPE2})
    {
        engine.Reset();
        engine.SkipSampleLoad();
        Word(CMD_BEAT_MS, kBeatMs);
        Start(number, 200);
        RunSilence(800); // the line filled: the feedback follows its target
        EXPECT_NEAR(Dsp().tape.tapeFeedback[0], 0.93f, 1e-6) << number;
        Word(CMD_SCENE_FX, 0);
        RunSilence(5);
        EXPECT_NEAR(Dsp().tape.tapeFeedback[0], 0.8f, 1e-6) << number;
    }
}

TEST_F(SpiralTape, NonFiniteInputDoesNotPoisonTheLoops)
{
    for (const int n :
         {SCENE_FX_SPIRAL_UP_TYPE1, SCENE_FX_SPIRAL_DOWN_TYPE1, SCENE_FX_SPIRAL_UP_TYPE2, SCENE_FX_SPIRAL_DOWN_TYPE2})
    {
        engine.Reset();
        engine.SkipSampleLoad();
        Start(n, 200);
        Run(Noise(100, 0.5f, 5));
        std::vector<float> bad(static_cast<size_t>(kFrame), std::nanf(""));
        bad[3] = INFINITY;
        Run(bad);
        Run(Noise(400, 0.5f, 6));
        for (const float v : Dsp().sceneWetL)
            ASSERT_TRUE(std::isfinite(v)) << n;
        EXPECT_TRUE(std::isfinite(Dsp().spiral.spiralHold));
    }
}
} // namespace
