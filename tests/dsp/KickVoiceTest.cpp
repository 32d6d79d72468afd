#include "RhythmTestSupport.h"
#include "rhythm/RytmfxLevelTable.h"
#include "rhythm/RytmfxVoiceLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace vornax;
using vornax::test::EngineHarness;
using vornax::test::Recording;

namespace
{
constexpr int kFrame = EngineHarness::kFrame;
constexpr int kKick = PluginBase::kKickSlot;
constexpr double kRate = 48000.0;
constexpr int kStrikeFrame = 10;

/** The kick slot struck at kStrikeFrame (and at the extra frames with the given trigger). */
Recording KickRun(int code, int frames, std::vector<std::pair<int, unsigned short>> extra = {}, int hitLevel = 255)
{
    test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    test::PrepareRhythmEngine(engine);
    engine.words[CMD_VOICE_TYPE + kKick] = static_cast<unsigned short>(code);
    engine.words[CMD_VOICE_HIT_LEVEL + kKick] = static_cast<unsigned short>(hitLevel);
    extra.emplace_back(kStrikeFrame, kVoiceTriggerHit);
    return test::RunSilent(engine, frames,
                           [&](int f, EngineHarness& e)
                           {
                               for (const auto& [frame, trigger] : extra)
                                   if (f == frame)
                                       test::Trigger(e, kKick, trigger);
                           });
}

/** The frame (counted from the strike) after which the kick slot is idle again, or -1. */
int IdleFrameAfterStrike(int code, int hitLevel, int maxFrames)
{
    test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    test::PrepareRhythmEngine(engine);
    engine.words[CMD_VOICE_TYPE + kKick] = static_cast<unsigned short>(code);
    engine.words[CMD_VOICE_HIT_LEVEL + kKick] = static_cast<unsigned short>(hitLevel);
    int idle = -1;
    test::RunSilent(engine, kStrikeFrame + maxFrames,
                    [&](int f, EngineHarness& e)
                    {
                        if (f == kStrikeFrame)
                            test::Trigger(e, kKick, kVoiceTriggerHit);
                        if (f > kStrikeFrame && idle < 0 && e.Dsp().voiceSlots[kKick].voiceSounding == 0)
                            idle = f - 1 - kStrikeFrame;
                    });
    return idle;
}

double SlotGain() { return std::pow(10.0, -15.0 / 20.0) * 127.0 / 255.0 * 5.623413 * 2.0; }

/** Upward zero crossings (interpolated sample positions) of x in [from, to). A crossing closer
    than 1 ms to the previous one is noise riding on the tone, not a period. */
std::vector<double> UpwardCrossings(const std::vector<float>& x, size_t from, size_t to)
{
    constexpr double kMinPeriod = 48.0;
    std::vector<double> c;
    for (size_t n = from + 1; n < to; ++n)
        if (x[n - 1] < 0.0f && x[n] >= 0.0f)
        {
            const double at = static_cast<double>(n - 1) + x[n - 1] / (x[n - 1] - x[n]);
            if (c.empty() || at - c.back() >= kMinPeriod)
                c.push_back(at);
        }
    return c;
}

/** The kick's pitch from its definition: P(E) x (f_high - f_low) + f_low, with E falling
    linearly from 1 after the 1 ms attack over the pitch decay time. */
double KickPitch(double t, double decay)
{
    constexpr double fLow = 49.91;
    const double v = std::clamp(1.0 - (t - 0.001) / decay, 0.0, 1.0);
    const double p =
        v < 0.66834 ? 0.0
                    : v * v * (264.47946 * v - 124.14239) + 21.773087 * v + std::pow(v, 4) * (89.1129 * v - 250.22426);
    return p * 5.0 * fLow + fLow;
}
} // namespace

TEST(RhythmVoiceLibrary, LevelTableFollowsItsFormula)
{
    EXPECT_EQ(g_rytmfx_osc_level_t[0], 0.0f);
    for (int i = 1; i < 256; ++i)
        EXPECT_NEAR(g_rytmfx_osc_level_t[static_cast<size_t>(i)], std::pow(10.0, (i - 255) / 20.0),
                    1e-6 * std::pow(10.0, (i - 255) / 20.0))
            << i;
}

TEST(RhythmVoiceLibrary, TheEngineReadsTheLevelTableItPublishes)
{
    EngineHarness engine;
    EXPECT_EQ(engine.Dsp().voiceLevelTable, g_rytmfx_osc_level_t.data());
    EXPECT_EQ(engine.Dsp().tablePointers.g_rytmfx_osc_level_t, g_rytmfx_osc_level_t.data());
}

TEST(RhythmVoiceLibrary, NoiseContinuesOneSequenceAcrossBlocks)
{
    PluginBase::NoiseState state{};
    rhythm::SeedNoise(state, 0x1F9F4541u, 0x93A6FF6Cu);
    float out[48];
    rhythm::NoiseBlock(state, out, 16);
    rhythm::NoiseBlock(state, out + 16, 32);

    std::uint32_t x = 0x1F9F4541u ^ 0x93A6FF6Cu;
    std::uint32_t y = 0x93A6FF6Cu;
    for (int n = 0; n < 48; ++n)
    {
        EXPECT_EQ(out[n], static_cast<float>(static_cast<std::int32_t>(y)) * 4.656613e-10f) << n;
        y = x + y;
        x = x ^ y;
    }
}

TEST(RhythmVoiceLibrary, FilterPolynomialsFollowSineAndCosine)
{
    for (float f : {20.0f, 49.91f, 150.0f, 299.46f, 1000.0f})
    {
        const double w = 2.0 * 3.14159265358979 * f / kRate;
        EXPECT_NEAR(rhythm::SinOfFreq(f), std::sin(w), 5e-4 * std::sin(w)) << f;
        EXPECT_NEAR(rhythm::CosOfFreq(f), std::cos(w), 5e-5) << f;
    }
}

TEST(KickVoice, AHitFromIdleSoundsInItsTriggerFrame)
{
    const Recording out = KickRun(0, 20);
    for (int f = 0; f < kStrikeFrame; ++f)
        for (int i = 0; i < kFrame; ++i)
            ASSERT_EQ(out.At(f, i), 0.0f);
    float peak = 0.0f;
    for (int i = 0; i < kFrame; ++i)
        peak = std::max(peak, std::fabs(out.At(kStrikeFrame, i)));
    EXPECT_GT(peak, 1e-4f);
    EXPECT_EQ(out.left, out.right);
}

TEST(KickVoice, ARetriggerFadesFiveFramesAndStartsTheNewHitInTheSixth)
{
    constexpr int kRetrigger = kStrikeFrame + 10;
    const Recording ref = KickRun(0, 80);
    const Recording out = KickRun(0, 80, {{kRetrigger, kVoiceTriggerHit}});
    for (int m = 0; m < 5; ++m)
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(out.At(kRetrigger + m, i), ref.At(kRetrigger + m, i) * (1.0 - (32.0 * m + i + 1) / 160.0), 1e-6)
                << m << " " << i;
    // 160 samples late, the new hit is the first one again.
    for (int m = 0; m < 40; ++m)
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(out.At(kRetrigger + 5 + m, i), ref.At(kStrikeFrame + m, i), 1e-7) << m << " " << i;
}

TEST(KickVoice, AStopFadesFiveFramesThenTheVoiceIsIdle)
{
    constexpr int kStop = kStrikeFrame + 10;
    const Recording ref = KickRun(0, 40);
    const Recording out = KickRun(0, 40, {{kStop, kVoiceTriggerStop}});
    for (int m = 0; m < 5; ++m)
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(out.At(kStop + m, i), ref.At(kStop + m, i) * (1.0 - (32.0 * m + i + 1) / 160.0), 1e-6);
    for (int f = kStop + 5; f < 40; ++f)
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(out.At(f, i), 0.0f, 1e-9f) << f;
}

TEST(KickVoice, AStopOnAnIdleKickStaysSilent)
{
    test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    test::PrepareRhythmEngine(engine);
    const Recording out = test::RunSilent(engine, 20,
                                          [](int f, EngineHarness& e)
                                          {
                                              if (f == 10)
                                                  test::Trigger(e, kKick, kVoiceTriggerStop);
                                          });
    for (float x : out.left)
        ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(engine.Dsp().voiceSlots[kKick].voiceSounding, 0);
}

TEST(KickVoice, PitchFallsFromSixTimesTheBaseToTheBase)
{
    // Medium kick (code 0): pitch decay 0.343 s. The first 2 ms hold the attack and the noise
    // click; from then on every period is compared with the mean pitch of its definition.
    const Recording out = KickRun(0, 800);
    const size_t start = static_cast<size_t>(kStrikeFrame * kFrame);
    const auto crossings = UpwardCrossings(out.left, start + 96, out.left.size());
    ASSERT_GT(crossings.size(), 10u);
    const auto meanPitch = [&](double from, double to)
    {
        double sum = 0.0;
        constexpr int kSteps = 64;
        for (int s = 0; s < kSteps; ++s)
            sum += KickPitch((from + (to - from) * (s + 0.5) / kSteps - static_cast<double>(start)) / kRate, 0.343);
        return sum / kSteps;
    };
    for (size_t j = 0; j < 4; ++j)
    {
        const double measured = kRate / (crossings[j + 1] - crossings[j]);
        const double expected = meanPitch(crossings[j], crossings[j + 1]);
        EXPECT_NEAR(measured, expected, 0.08 * expected) << j;
    }
    EXPECT_GT(kRate / (crossings[1] - crossings[0]), 230.0); // near the top of the sweep
    // Late in the sound the pitch has settled on the base.
    const auto late =
        UpwardCrossings(out.left, start + static_cast<size_t>(0.25 * kRate), start + static_cast<size_t>(0.40 * kRate));
    ASSERT_GE(late.size(), 5u);
    const double lateHz = (static_cast<double>(late.size()) - 1.0) / ((late.back() - late.front()) / kRate);
    EXPECT_NEAR(lateHz, 49.91, 0.01 * 49.91);
}

TEST(KickVoice, The808HoldsFullLevelThenDecays)
{
    // Code 5: hold 30, decay 0.99974996 per sample, gain -2 dB. Dividing out the envelope as it
    // is defined (it acts once 30 d^n has fallen below 1) leaves a sine of constant level.
    constexpr double kDecay = 0.99974996;
    const Recording out = KickRun(5, 1400);
    const double plateau = 0.31622776 * 0.7943282 * SlotGain();
    const size_t start = static_cast<size_t>(kStrikeFrame * kFrame);
    constexpr size_t kPeriod = 962; // one period of 49.91 Hz
    for (size_t w = 1000; w + kPeriod < 40000; w += kPeriod)
    {
        double peak = 0.0;
        double rawPeak = 0.0;
        for (size_t n = w; n < w + kPeriod; ++n)
        {
            const double env = std::min(1.0, 30.0 * std::pow(kDecay, static_cast<double>(n)));
            peak = std::max(peak, std::fabs(out.left[start + n]) / env);
            rawPeak = std::max(rawPeak, static_cast<double>(std::fabs(out.left[start + n])));
        }
        EXPECT_NEAR(peak, plateau, 0.01 * plateau) << w;
        if (w + kPeriod < 13400)
        {
            EXPECT_NEAR(rawPeak, plateau, 0.01 * plateau) << w; // full level for about 13,600 samples
        }
        else if (w > 14000)
        {
            EXPECT_LT(rawPeak, 0.97 * plateau) << w;
        }
    }
}

struct Kick808Decay
{
    int code;
    double hold;
    double decay;
};

class Kick808DecayTime : public ::testing::TestWithParam<Kick808Decay>
{
};

TEST_P(Kick808DecayTime, TheVoiceIsIdleWhenItsEnvelopeFallsBelowOneBillionth)
{
    const Kick808Decay& c = GetParam();
    const double samples = std::log(c.hold / 1e-9) / -std::log(c.decay);
    const int expected = static_cast<int>(std::ceil(samples / kFrame)) - 1;
    const int idle = IdleFrameAfterStrike(c.code, 255, expected + 20);
    EXPECT_NEAR(idle, expected, 1);
}

// Code 3 (user type 5) takes about 1.38 s, code 4 about 0.89 s, code 5 (hold 30) about 2.0 s.
INSTANTIATE_TEST_SUITE_P(Codes, Kick808DecayTime,
                         ::testing::Values(Kick808Decay{3, 4.0, 0.99966675}, Kick808Decay{4, 2.0, 0.9995},
                                           Kick808Decay{5, 30.0, 0.99974996}));

struct KickDecay
{
    int code;
    double decay; // amplitude envelope, seconds
};

class KickDecayTime : public ::testing::TestWithParam<KickDecay>
{
};

TEST_P(KickDecayTime, ASilentHitRunsItsAmplitudeEnvelopeToTheEnd)
{
    // At hit level 0 the output is 0, so the voice is idle as soon as its amplitude envelope
    // (1 ms attack, then the variant's decay) has ended.
    const KickDecay& c = GetParam();
    const double expected = (0.001 + c.decay) * kRate / kFrame;
    const int idle = IdleFrameAfterStrike(c.code, 0, static_cast<int>(expected) + 20);
    EXPECT_NEAR(idle, expected, 2.0);

    const Recording silent = KickRun(c.code, kStrikeFrame + 10, {}, 0);
    for (float x : silent.left)
        ASSERT_EQ(x, 0.0f);
}

TEST_P(KickDecayTime, AFullHitRingsOutSoonAfterItsAmplitudeEnvelope)
{
    const KickDecay& c = GetParam();
    const double end = (0.001 + c.decay) * kRate / kFrame;
    const int idle = IdleFrameAfterStrike(c.code, 255, static_cast<int>(end) + 400);
    EXPECT_GE(idle, static_cast<int>(end) - 1);
    EXPECT_LE(idle, static_cast<int>(end + 0.15 * kRate / kFrame));
}

// Code 1 (user type 1) short, code 0 (user type 2, the default) medium, code 2 long.
INSTANTIATE_TEST_SUITE_P(Codes, KickDecayTime,
                         ::testing::Values(KickDecay{1, 0.18}, KickDecay{0, 0.44}, KickDecay{2, 0.76}));

namespace
{
/** Slot gain at a volume index with the default common level (127). */
double SlotGainAt(int volume) { return std::pow(10.0, (volume - 255) / 20.0) * 127.0 / 255.0 * 5.623413 * 2.0; }

/** A strike of the kick code at the hit level, with the slot at the volume index. */
Recording KickAt(int code, int hitLevel, int volume, int frames, float* hitGain = nullptr)
{
    test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    test::PrepareRhythmEngine(engine);
    engine.words[CMD_VOICE_TYPE + kKick] = static_cast<unsigned short>(code);
    engine.words[CMD_VOICE_HIT_LEVEL + kKick] = static_cast<unsigned short>(hitLevel);
    engine.words[CMD_VOICE_VOLUME + kKick] = static_cast<unsigned short>(volume);
    auto out = test::RunSilent(engine, frames,
                               [](int f, EngineHarness& e)
                               {
                                   if (f == kStrikeFrame)
                                       test::Trigger(e, kKick, kVoiceTriggerHit);
                               });
    if (hitGain != nullptr)
        *hitGain = engine.Dsp().voiceSlots[kKick].voiceHitGain;
    return out;
}

double Level(int index) { return std::pow(10.0, (index - 255) / 20.0); }

/** The 808's polynomial sine of a phase: the triangle fold of phase x 2/pi, then the odd
    polynomial, at -10 dB. */
double PolySine808(double phase)
{
    double x = phase * 0.63661975;
    if (x > 3.0)
        x -= 4.0;
    else if (x > 1.0)
        x = 2.0 - x;
    return (1.5703204 * x - 0.6421143 * x * x * x + 0.07186159 * std::pow(x, 5)) * 0.31622776;
}
} // namespace

TEST(KickVoice, EveryCodeScalesByItsTypeGainTheHitLevelAndTheSlotGain)
{
    struct Case
    {
        int code;
        double typeGain;
    };
    const Case cases[] = {{1, 0.63095737}, {0, 0.70794576}, {2, 0.56234133}, {4, 1.1220185}, {3, 1.0}, {5, 0.7943282}};
    constexpr size_t kSineSpan = 1300; // samples after the strike the sine's peak is read over
    constexpr int kFrames = kStrikeFrame + static_cast<int>(kSineSpan) / kFrame + 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        float fullGain = 0.0f, hitGain = 0.0f;
        const Recording full = KickAt(c.code, 255, 240, kFrames, &fullGain);
        const Recording soft = KickAt(c.code, 215, 250, kFrames, &hitGain);
        EXPECT_NEAR(fullGain, c.typeGain, 1e-6 * c.typeGain);
        EXPECT_NEAR(hitGain, c.typeGain * Level(215), 1e-6 * c.typeGain);
        const double scale = Level(215) * SlotGainAt(250) / SlotGainAt(240);
        double peak = 0.0;
        for (size_t n = static_cast<size_t>(kStrikeFrame * kFrame); n < full.left.size(); ++n)
        {
            ASSERT_NEAR(soft.left[n], full.left[n] * scale, 1e-6) << n;
            peak = std::max(peak, static_cast<double>(std::fabs(full.left[n])));
        }
        EXPECT_GT(peak, 0.01);
        if (c.code >= 3)
        {
            // The sine's own peak, before its envelope acts (hold 2 or more: the first 1386 samples).
            double sinePeak = 0.0;
            ASSERT_GE(full.left.size(), kStrikeFrame * kFrame + kSineSpan);
            for (size_t n = 200; n < kSineSpan; ++n)
                sinePeak = std::max(sinePeak, static_cast<double>(std::fabs(full.left[kStrikeFrame * kFrame + n])));
            EXPECT_NEAR(sinePeak, 0.31622776 * c.typeGain * SlotGainAt(240), 0.005 * sinePeak);
        }
    }
}

TEST(KickVoice, The808SweepsDownFrom400HzToTheBase)
{
    // Phase steps of pi/60 (400 Hz) that shrink by 0.99 per sample, on top of 49.91 Hz.
    const Recording out = KickAt(5, 255, 240, kStrikeFrame + 40);
    const double gain = 0.7943282 * SlotGainAt(240);
    const size_t start = static_cast<size_t>(kStrikeFrame * kFrame);
    double phase = 0.0, sweep = 3.14159265358979 / 60.0;
    for (size_t n = 0; n < 1200; ++n)
    {
        ASSERT_NEAR(out.left[start + n], gain * PolySine808(phase), 2e-3 * gain) << n;
        phase += sweep + 0.0065332036;
        if (phase > 2.0 * 3.14159265358979)
            phase -= 2.0 * 3.14159265358979;
        sweep *= 0.99;
    }
}

TEST(KickVoice, TheNoiseClickFollowsItsOwnEnvelope)
{
    // The click is the seeded noise times P of envelope C (1 ms attack, 0.15859 s decay, once
    // per 16 samples), x 0.04, x -4 dB. Second differences leave the low tone out; the click's
    // level per window is its projection on the same differences of the noise itself.
    const Recording out = KickAt(0, 255, 240, kStrikeFrame + 40);
    const double gain = 0.70794576 * SlotGainAt(240) * 0.04 * 0.63095737;
    const size_t start = static_cast<size_t>(kStrikeFrame * kFrame);
    constexpr int kBlocks = 80;
    PluginBase::NoiseState state{};
    rhythm::SeedNoise(state, 0x1F9F4541u, 0x93A6FF6Cu);
    std::vector<float> noise(kBlocks * 16);
    for (int b = 0; b < kBlocks; ++b)
        rhythm::NoiseBlock(state, noise.data() + 16 * b, 16);
    auto second = [](const float* x, size_t n)
    {
        return static_cast<double>(x[n]) - 2.0 * x[n - 1] + x[n - 2];
    };
    const auto curve = [](double v)
    {
        return v < 0.66834
                   ? 0.0
                   : v * v * (264.47946 * v - 124.14239) + 21.773087 * v + std::pow(v, 4) * (89.1129 * v - 250.22426);
    };
    const double decayPerBlock = 16.0 / (0.15859 * kRate);
    for (int w = 1; w < kBlocks / 4; ++w)
    {
        double num = 0.0, den = 0.0, expected = 0.0;
        for (int b = 4 * w; b < 4 * w + 4; ++b)
        {
            for (size_t n = static_cast<size_t>(16 * b); n < static_cast<size_t>(16 * b + 16); ++n)
            {
                const double dn = second(noise.data(), n);
                num += second(out.left.data() + start, n) * dn;
                den += dn * dn;
            }
            expected += curve(1.0 - (b - 2) * decayPerBlock) / 4.0; // the decay starts in block 2
        }
        EXPECT_NEAR(num / den / gain, expected, 0.03) << "samples from " << 64 * w;
    }
}
