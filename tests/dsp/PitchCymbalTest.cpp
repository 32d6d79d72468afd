// The pitch Scene FX and the cymbal loop through the engine frame: the shift of a tone up an
// octave and unshifted at the knob's rest, the limiter, the cymbal loop against its definition
// (level law, loop period, low-pass) and the dry ramp at its start.

#include "AudioChecks.h"
#include "SceneFxFixture.h"
#include "scene/SceneFxTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace vornax;
using vornax::test::FitSine;

namespace
{
constexpr int kFrame = vornax::test::SceneFxFixture::kFrame;
constexpr double kPi = 3.14159265358979323846;

using PitchCymbal = vornax::test::SceneFxFixture;

// The length is given in frames, so a tone fills whole engine frames: 1500 frames are 48,000
// samples, one second.
std::vector<float> Tone(double f, double amplitude, int frames)
{
    return vornax::test::Sine(f, 48000.0, static_cast<size_t>(frames * kFrame), amplitude);
}
} // namespace

TEST_F(PitchCymbal, PitchUpAtFullKnobTurnsOneKilohertzIntoTwo)
{
    Select(SCENE_FX_ZIP_TYPE2, 255);
    const int frames = 1500;
    const auto out = Run(Tone(1000.0, 0.3, frames));
    // The first 500 frames (a third of a second) are left out, so the start of the effect does not
    // disturb the fit.
    const size_t begin = 500 * kFrame, end = static_cast<size_t>(frames * kFrame);
    const double at2k = FitSine(out, 2000.0, 48000.0, begin, end).amplitude;
    const double at1k = FitSine(out, 1000.0, 48000.0, begin, end).amplitude;
    EXPECT_GT(at2k, 0.05);
    // The original tone may remain at no more than a twentieth of the octave, which shows that the
    // pitch is replaced rather than doubled.
    EXPECT_LT(at1k, 0.05 * at2k);
    // The dominant frequency from the zero crossings.
    int crossings = 0;
    // A sine changes sign twice per period, so half the crossings divided by the window's seconds
    // is the frequency: about 2,667 crossings in 0.667 s give 2,000 Hz. This catches a wrong pitch
    // that the two fits at fixed frequencies could not name.
    for (size_t i = begin + 1; i < end; ++i)
        crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f) ? 1 : 0;
    EXPECT_NEAR(crossings / 2.0 / (static_cast<double>(end - begin) / 48000.0), 2000.0, 40.0);
}

TEST_F(PitchCymbal, PitchUpLimiterHoldsTheOutputToThePeakOfTheShiftedSignal)
{
    Select(SCENE_FX_ZIP_TYPE2, 255);
    const auto out = Run(Tone(1000.0, 0.5, 1500));
    float largest = 0.0f;
    for (size_t i = 600 * kFrame; i < out.size(); ++i)
        largest = std::max(largest, std::fabs(out[i]));
    // The shifted tone's peak is about the input's 0.5 (the shifter's filter is flat at 2 kHz);
    // the band-pass and a gain of 10 would take it well above without the limiter.
    EXPECT_LT(largest, 0.53f);
    // The lower bound keeps a silent or heavily damped output from passing as a limited one.
    EXPECT_GT(largest, 0.3f);
}

TEST_F(PitchCymbal, PitchAtTheKnobsRestAndBelowItsShiftLeavesTheToneUnshifted)
{
    struct Case
    {
        int number;
        int knob;
        double dry;
    };
    // Knob 2 lies in the range where the dry passes alone, while at knob 7 the dry is gone and the
    // shifter runs with a pitch word of 0. The dry column only decides whether the bit-exact
    // comparison applies.
    for (const Case c :
         {Case{SCENE_FX_ZIP_TYPE1, 2, 1.0}, Case{SCENE_FX_ZIP_TYPE1, 7, 0.0}, Case{SCENE_FX_ZIP_TYPE2, 7, 0.0}})
    {
        SCOPED_TRACE(c.number * 1000 + c.knob);
        Restart();
        Select(c.number, c.knob);
        const auto in = Tone(1000.0, 0.3, 600);
        const auto out = Run(in);
        EXPECT_EQ(engine.Dsp().pitchChannels[c.number == SCENE_FX_ZIP_TYPE1 ? 0 : 1].pitchWord, 0);
        // After the head switches of the start: a 1 kHz tone of the input's level, nothing else.
        const size_t begin = 100 * kFrame, end = in.size();
        EXPECT_NEAR(FitSine(out, 1000.0, 48000.0, begin, end).amplitude, 0.3, 0.01);
        // The residual is what remains after the fitted sine is removed, so it catches echoes or
        // modulation that leave the amplitude right.
        EXPECT_LT(vornax::test::SineResidual(out, 1000.0, 48000.0, begin, end), 0.01);
        if (c.dry == 1.0)
        {
            // With the dry at unity the samples must match bit for bit; the shifted path at knob 7
            // can only be held to level and purity.
            EXPECT_EQ(std::memcmp(out.data() + begin, in.data() + begin, (end - begin) * sizeof(float)), 0);
        }
    }
}

TEST_F(PitchCymbal, PitchOffTheKnobsRestHandsTheDryToTheShiftedSignalOverFiveFrames)
{
    for (int number : {SCENE_FX_ZIP_TYPE1, SCENE_FX_ZIP_TYPE2})
    {
        Restart();
        // Knob 4 is the first position off the rest, so it starts the handover while the pitch
        // word is still 0.
        Select(number, 4);
        const PluginDSP& d = engine.Dsp();
        for (int f = 1; f <= 6; ++f)
        {
            Run(std::vector<float>(kFrame, 0.0f));
            // The last sample of the curve is the dry level at the end of the frame: 0.8 after the
            // first, 0 after the fifth. The sixth frame checks that both ramps stop at their ends
            // instead of overshooting.
            EXPECT_NEAR(d.sceneDryCurve[kFrame - 1], std::max(0.0, 1.0 - f / 5.0), 1e-5) << number << " " << f;
            EXPECT_NEAR(d.pitchUpDownState.wet.current, std::min(1.0, f / 5.0), 1e-5) << number << " " << f;
        }
    }
}

TEST_F(PitchCymbal, PitchWordAndBandFollowTheKnobLessTheModulation)
{
    // Number 8: c = knob - int(50 m), word 0x8000 | min(130 (c - 7), 32226) above 7. Number 18:
    // c = knob - int(smoothed), the smoothed value moving by 1.0 a frame towards 120 m; word
    // 132 (c - 7) from 8, and the band-pass at 100 + 900 c / 255 Hz with the width factor
    // 100 ((248 - max(0, c - 7)) / 248)^4 + 0.1.
    struct Case
    {
        int number;
        int knob;
        int push;
    };
    for (const Case row :
         {Case{SCENE_FX_ZIP_TYPE1, 255, 0}, Case{SCENE_FX_ZIP_TYPE1, 100, 0}, Case{SCENE_FX_ZIP_TYPE1, 200, 100},
          Case{SCENE_FX_ZIP_TYPE2, 100, 0}, Case{SCENE_FX_ZIP_TYPE2, 200, 100}})
    {
        SCOPED_TRACE(row.number * 10000 + row.knob * 10 + row.push / 100);
        Restart();
        Select(row.number, row.knob, row.push);
        const bool up = row.number == SCENE_FX_ZIP_TYPE2;
        const PluginDSP& d = engine.Dsp();
        // The smoothed value is carried from frame to frame and must restart at 0 with each row,
        // as the engine does after Restart.
        float smoothed = 0.0f, lag = 0.0f;
        int deepest = 0;
        for (int f = 0; f < 400; ++f)
        {
            // A half-beat flag every 150 frames is one every 100 ms; the 400 frames contain three,
            // at 0, 150 and 300.
            engine.words[CMD_BEAT_TICKS] = static_cast<unsigned short>(f % 150 == 0 ? kBeatTickHalf : 0u);
            Run(std::vector<float>(kFrame, 0.0f));
            const float m = d.sceneModBuf[0] * (up ? 120.0f : 50.0f);
            // Moves by at most 1 and never past the target: from 5.0 towards 5.4 it lands on 5.4,
            // not on 6.0.
            smoothed = m > smoothed ? std::min(m, smoothed + 1.0f) : std::max(m, smoothed - 1.0f);
            lag = std::max(lag, std::fabs(m - smoothed));
            // The cast drops the fraction before the subtraction, so a modulation of 20.9 lowers
            // knob 200 to 180, not 179.
            const int c = std::clamp(row.knob - static_cast<int>(up ? smoothed : m), 0, 255);
            // At knob 255 without push, number 8 would reach 130 * 248 = 32240 and is held at
            // 32226 before the top bit is set. At knob 100 number 18 gives 132 * 93 = 12276.
            const unsigned expected =
                up ? (c < 8 ? 0u : 132u * static_cast<unsigned>(c - 7))
                   : (c <= 7 ? 0u : 0x8000u | std::min(130u * static_cast<unsigned>(c - 7), 32226u));
            deepest = std::max(deepest, row.knob - c);
            // Compared as unsigned 16-bit patterns, since a word with its top bit set would not
            // match as a negative number.
            ASSERT_EQ(static_cast<std::uint16_t>(d.pitchChannels[up ? 1 : 0].pitchWord), expected) << f;
            if (!up)
                continue;
            const double wt = 2.0 * kPi * (100.0 + 900.0 * c / 255.0) / 48000.0;
            const double rest = (248.0 - std::max(0, c - 7)) / 248.0;
            // The width factor falls steeply as the knob rises: 100.1 up to c = 7, about 15.4 at c
            // = 100 and 0.1 at c = 255, where only a narrow band around 1 kHz remains.
            const double q = 100.0 * rest * rest * rest * rest + 0.1;
            const double w2 = wt * wt, band = 2.0 * q * wt, n = 1.0 / (w2 + band + 4.0);
            // Order is b0, b1, b2, a1, a2, all divided by the same leading term. The corner enters
            // as wt itself, without tangent prewarping, so a prewarped design would not match.
            const double coefficients[5] = {band * n, 0.0, -band * n, (2.0 * w2 - 8.0) * n, (w2 - band + 4.0) * n};
            for (int k = 0; k < 5; ++k)
                ASSERT_NEAR(d.pitchUpDownState.bandPass[k], coefficients[k], 1e-6) << f << " " << k;
        }
        // Without these bounds a push that never modulated would pass, since the model reads the
        // engine's own modulation buffer.
        if (row.push > 0) // the push reaches the word, and for number 18 the smoothing lags behind it
        {
            EXPECT_GT(deepest, 20);
            if (up)
                EXPECT_GT(lag, 20.0f);
        }
    }
}

namespace
{
/** The cymbal loop as defined, on a silent input: its output at knob k, with the modulation m of
    every sample (none when empty) pulling the low-pass corner down from 20 kHz. */
std::vector<float> CymbalModel(const std::int16_t* loop, int knob, int levelWord, double factor, int samples,
                               const std::vector<float>& m = {})
{
    const double lo = 0.12589253 * 0.2818383, hi = 1.9952623 * 0.2818383;
    double level = lo;
    // The offsets 3 and 10 make the law continuous around its flat middle: word 123 gives 120/242,
    // words 124 to 131 give half (121/242), and 132 gives 122/242. Word 251 reaches 241/242 and
    // anything higher the top.
    if (levelWord > 251)
        level = hi;
    else if (levelWord >= 132)
        level = lo + (hi - lo) * (levelWord - 10) / 242.0;
    else if (levelWord >= 124)
        level = lo + (hi - lo) * 0.5;
    else if (levelWord >= 4)
        level = lo + (hi - lo) * (levelWord - 3) / 242.0;
    const double gain = 2.0 * factor * level;
    // Knobs up to 7 give kk of at most 3 and thus silence. Knob 8 starts at about 0.01, knob 130
    // gives about 0.26 and knob 255 exactly 1.
    const int kk = std::clamp(knob - 4, 0, 251);
    const double target = kk > 3 ? 0.01 + 0.99 * (kk / 251.0) * (kk / 251.0) : 0.0;
    double z1 = 0.0, z2 = 0.0;
    std::vector<float> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
    {
        const double rest = 1.0 - (m.empty() ? 0.0 : m[static_cast<size_t>(i)]);
        // The corner falls with the square of the rest: 20 kHz at m = 0, 8 kHz at m = 0.5 and 4
        // kHz at m = 1. It is worked out for every sample because the modulation moves within a
        // frame.
        const double corner = 20000.0 - 16000.0 * (1.0 - rest * rest);
        const double wt = 2.0 * kPi * corner / 48000.0, w2 = wt * wt, n = 1.0 / (w2 + wt + 4.0);
        // The level climbs from silence over the first frame, starting at target / 32, so the loop
        // does not enter with a click.
        const double lv = i < kFrame ? target * (i + 1) / kFrame : target;
        const double s = loop[i % 32768] / 32768.0 * lv * gain;
        // Both channels of history are the filter's inner value v, not its output. The numerator
        // 1, 2, 1 times w2 * n gives unity gain at 0 Hz, so the corner does not change the level
        // of the lows.
        const double v = s - (2.0 * w2 - 8.0) * n * z1 - (w2 - wt + 4.0) * n * z2;
        out[static_cast<size_t>(i)] = static_cast<float>((v + 2.0 * z1 + z2) * w2 * n);
        // The older value must be shifted before z1 is overwritten, or both delays would hold v.
        z2 = z1;
        z1 = v;
    }
    return out;
}
} // namespace

TEST_F(PitchCymbal, CymbalLoopFollowsItsLevelLawAndLoopsEvery32768Samples)
{
    struct Case
    {
        int number;
        int knob;
        int levelWord;
    };
    for (const Case c : {Case{SCENE_FX_NOISE_TYPE3, 255, 128}, Case{SCENE_FX_NOISE_TYPE4, 255, 255},
                         Case{SCENE_FX_NOISE_TYPE3, 8, 200}, Case{SCENE_FX_NOISE_TYPE4, 130, 20}})
    {
        SCOPED_TRACE(c.number * 1000 + c.knob);
        Restart();
        Select(c.number, c.knob);
        engine.words[CMD_SCN_NOISE_VOL] = static_cast<unsigned short>(c.levelWord);
        const bool ride = c.number == SCENE_FX_NOISE_TYPE3;
        const std::int16_t* loop =
            engine.Dsp().delayMemory.sampleMemory + (ride ? kCymbalRideBodyOffset : kCymbalCrashBodyOffset);
        // Two whole loops plus ten frames, so the comparison crosses the loop's seam twice.
        const int samples = 2 * 32768 + 320;
        const auto out = Run(std::vector<float>(static_cast<size_t>(samples), 0.0f));
        const auto expected = CymbalModel(loop, c.knob, c.levelWord, ride ? 0.30578321 : 0.34330839, samples);
        double largest = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_NEAR(out[i], expected[i], 1e-5) << i;
            largest = std::max(largest, static_cast<double>(std::fabs(out[i])));
        }
        EXPECT_GT(largest, 1e-4);
        // By sample 40000 the opening ramp and the filter's start are long past in both windows,
        // so only the loop period is tested.
        for (size_t i = 40000; i < 40100; ++i)
            EXPECT_NEAR(out[i], out[i - 32768], 1e-6) << i;
    }
}

TEST_F(PitchCymbal, CymbalLowPassCornerFollowsTheTriangleModulationDownTo4kHz)
{
    Select(SCENE_FX_NOISE_TYPE4, 255, 255);
    engine.words[CMD_SCN_NOISE_VOL] = 255;
    engine.words[CMD_BEAT_MS] = 200;
    const int frames = 1200;
    std::vector<float> out, mod;
    for (int f = 0; f < frames; ++f)
    {
        // A quarter beat is 50 ms: 75 frames.
        engine.words[CMD_BEAT_TICKS] = static_cast<unsigned short>(f % 75 == 0 ? kBeatTickQuarter : 0u);
        // Runs one frame at a time, so each beat flag lasts one frame and the modulation buffer is
        // copied before the next frame overwrites it.
        const auto o = Run(std::vector<float>(kFrame, 0.0f));
        out.insert(out.end(), o.begin(), o.end());
        mod.insert(mod.end(), engine.Dsp().sceneModBuf, engine.Dsp().sceneModBuf + kFrame);
    }
    // The modulation has to come near 1, or the corner would never approach 4 kHz and the
    // comparison would prove little.
    EXPECT_GT(*std::max_element(mod.begin(), mod.end()), 0.99f);
    // The model is fed the engine's own modulation, so a mismatch points to the corner law or the
    // filter, not to the shape of the triangle.
    const auto expected = CymbalModel(engine.Dsp().delayMemory.sampleMemory + kCymbalCrashBodyOffset, 255, 255,
                                      0.34330839, frames * kFrame, mod);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected[i], 1e-5) << i;
}

TEST_F(PitchCymbal, ReleasedTheCymbalLoopFallsSilentWithinAFrame)
{
    for (int number : {SCENE_FX_NOISE_TYPE3, SCENE_FX_NOISE_TYPE4})
    {
        SCOPED_TRACE(number);
        Restart();
        Select(number, 255);
        engine.words[CMD_SCN_NOISE_VOL] = 255;
        const auto playing = Run(std::vector<float>(static_cast<size_t>(50 * kFrame), 0.0f));
        ASSERT_GT(*std::max_element(playing.begin(), playing.end()), 0.05f);
        engine.words[CMD_SCENE_FX] = 0; // released: the tail runs on with the level at 0
        Run(std::vector<float>(static_cast<size_t>(3 * kFrame), 0.0f));
        // The effect must still be in its tail; once it had stopped, silence would say nothing
        // about the level.
        ASSERT_EQ(engine.Dsp().sceneFxState, SCENE_FX_STATE_TAIL);
        for (float v : Run(std::vector<float>(static_cast<size_t>(100 * kFrame), 0.0f)))
            ASSERT_NEAR(v, 0.0f, 1e-6);
    }
}

TEST_F(PitchCymbal, CymbalIsSilentAtKnobZeroToSevenAndItsDryStaysAtUnity)
{
    for (int number : {SCENE_FX_NOISE_TYPE3, SCENE_FX_NOISE_TYPE4})
        for (int knob = 0; knob <= 7; ++knob)
        {
            SCOPED_TRACE(number * 100 + knob);
            Restart();
            Select(number, knob, 255);
            // The level word is at its top, so the silence can only come from the knob.
            engine.words[CMD_SCN_NOISE_VOL] = 255;
            ExpectInputUnchanged(100, 5);
        }
}

TEST_F(PitchCymbal, SwitchingFromAFullHighPassToTheCymbalRampsTheDryWithoutAStep)
{
    Select(SCENE_FX_HPF_TYPE1, 255);
    Run(std::vector<float>(40 * kFrame, 0.1f));
    // No Restart before this, since the switch has to start from the running high-pass.
    Select(SCENE_FX_NOISE_TYPE4, 255);
    const PluginDSP& d = engine.Dsp();
    std::vector<float> dry;
    for (int f = 0; f < 20; ++f)
    {
        Run(std::vector<float>(kFrame, 0.1f));
        dry.insert(dry.end(), d.sceneDryCurve, d.sceneDryCurve + kFrame);
    }
    // The high-pass fades out with its dry at 0; the cymbal's dry then rises linearly to 1.
    EXPECT_NEAR(dry.front(), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(dry.back(), 1.0f);
    // A rise from 0 to 1 may take no fewer than 160 samples, or five frames. The small allowance
    // covers float rounding.
    for (size_t i = 1; i < dry.size(); ++i)
        ASSERT_LE(dry[i] - dry[i - 1], 1.0f / 160.0f + 1e-6f) << i;
}
