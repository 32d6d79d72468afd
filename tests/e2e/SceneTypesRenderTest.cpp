// The second and further types of the mod, noise, spiral, pitch and reverb buttons through the built VST3
// and LV2: a type is a setting a host cannot automate, so each is loaded from the instance's own
// saved state with the type changed, as a host loads an edited project; the host then plays the
// button and the knob by automation.

#include "AudioChecks.h"
#include "HostedRender.h"
#include "StateChunkEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

using namespace vornax::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr long kSecond = 48000;

// Internal parameter index of each button's type.
constexpr int kScnModCustom = 18;
constexpr int kScnNoiseCustom = 20;
constexpr int kScnSpiralUpCustom = 21;
constexpr int kScnReverbUpCustom = 22;
constexpr int kScnZipCustom = 25;
constexpr int kScnSpiralDownCustom = 26;
constexpr int kScnReverbDownCustom = 27;

/** The cymbal recordings loop over this many samples. */
constexpr long kCymbalLoop = 32768;
/** The space effect's feedback delays of the left and right side, in samples. */
constexpr long kLeftEcho = 9494;
constexpr long kRightEcho = 15110;

struct Format
{
    const char* name;
    const char* bundle;
    StateCarriage carriage;
};
const Format kFormats[] = {{"VST3", VORNAX_VST3_BUNDLE, {UnwrapVst3, WrapVst3}},
                           {"LV2", VORNAX_LV2_BUNDLE, {UnwrapLv2, WrapLv2}}};

double Energy(const std::vector<float>& s, long begin, long end)
{
    double e = 0.0;
    for (long i = begin; i < end; ++i)
        e += double(s[static_cast<size_t>(i)]) * s[static_cast<size_t>(i)];
    return e;
}

double Rms(const std::vector<float>& s, long begin, long end)
{
    return std::sqrt(Energy(s, begin, end) / static_cast<double>(end - begin));
}

/** Energy of s[i] - s[i - lag] over [begin, end), relative to the energy of s there. */
double LagResidual(const std::vector<float>& s, long lag, long begin, long end)
{
    double d = 0.0;
    for (long i = begin; i < end; ++i)
    {
        const double v = double(s[static_cast<size_t>(i)]) - s[static_cast<size_t>(i - lag)];
        d += v * v;
    }
    return d / Energy(s, begin, end);
}

/** Frequency from the zero crossings of s[begin, end). */
double CrossingFrequency(const std::vector<float>& s, long begin, long end)
{
    int crossings = 0;
    for (long i = begin + 1; i < end; ++i)
        crossings += (s[static_cast<size_t>(i - 1)] < 0.0f) != (s[static_cast<size_t>(i)] < 0.0f) ? 1 : 0;
    return crossings / 2.0 / (static_cast<double>(end - begin) / kRate);
}

std::vector<float> Noise(long length, long until)
{
    std::vector<float> in(static_cast<size_t>(length), 0.0f);
    juce::Random random(7);
    for (long i = 0; i < until; ++i)
        in[static_cast<size_t>(i)] = 0.25f * (2.0f * random.nextFloat() - 1.0f);
    return in;
}

/**
    The space effect's loop gain of the left side at knob u: 0.25504982 + sL (1 - y^2),
    y = (255 - u) / 251, sL of the button's variant.
*/
double SpaceLeftLoopGain(int knob, double leftScale)
{
    const double y = (255 - knob) * 0.003984064;
    return 0.25504982 + leftScale * (1.0 - y * y);
}

class SceneTypesRender : public ::testing::TestWithParam<Format>
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;

    /** Loads a project with the button's type, then plays in (on both channels) with the knob
        set and the button held from the start until release (or to the end when release is 0).
        The left output, or the right one. */
    std::vector<float> Play(int customIndex, int type, const char* button, int knob, const std::vector<float>& in,
                            long release = 0, int channel = 0)
    {
        auto plugin = LoadPrepared(GetParam().bundle, kRate, 512);
        if (plugin == nullptr || !LoadEditedState(*plugin, GetParam().carriage, customIndex, type))
            return {};
        const int buttonIndex = vornax::host::FindParameter(*plugin, button);
        vornax::host::RenderOptions options;
        options.changes = {{0, vornax::host::FindParameter(*plugin, "ScnKnobRot"), static_cast<float>(knob) / 255.0f},
                           {0, buttonIndex, 1.0f}};
        if (release > 0)
            options.changes.push_back({release, buttonIndex, 0.0f});
        juce::AudioBuffer<float> audio(2, static_cast<int>(in.size()));
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom(ch, 0, in.data(), static_cast<int>(in.size()));
        vornax::host::Render(*plugin, audio, options);
        return {audio.getReadPointer(channel), audio.getReadPointer(channel) + in.size()};
    }
};
} // namespace

TEST_P(SceneTypesRender, ScnModTypeTwoIsThePhaser)
{
    // At knob 255: processed = 0.3 (x + v), v = A (x + 0.7 L v), A six all-pass stages at 8.9 kHz
    // and L the one-pole low-pass of the feedback.
    const double f = 3000.0;
    const auto in = Sine(f, kRate, kSecond, 0.25);
    const auto out = Play(kScnModCustom, 2, "ScnMod", 255, in);
    ASSERT_EQ(out.size(), in.size());
    const double w = 2.0 * kPi * 8900.0 / kRate, a = (w - 2.0) / (w + 2.0);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / kRate);
    const auto chain = std::pow((a + z1) / (1.0 + a * z1), 6);
    const auto lowPass = 0.7299092 * z1 / (1.0 - 0.27009085 * z1);
    const double expected = std::abs(0.3 * (1.0 + chain / (1.0 - 0.7 * lowPass * chain)));
    const double level = FitSine(out, f, kRate, kSecond / 2, kSecond).amplitude / 0.25;
    EXPECT_NEAR(level, expected, 0.01);
    EXPECT_GT(std::fabs(level - 1.0), 0.1) << "the tone is shaped";
}

TEST_P(SceneTypesRender, ScnNoiseTypeTwoAddsClippedNoiseWhileHeldAndNothingOnceReleased)
{
    // Type 2 clips the band-passed noise that type 1 adds as it is: its peaks stand far less
    // above its level.
    double crest[2] = {};
    for (int type : {1, 2})
    {
        const auto out =
            Play(kScnNoiseCustom, type, "ScnNoise", 200, std::vector<float>(3 * kSecond, 0.0f), 2 * kSecond);
        ASSERT_EQ(out.size(), static_cast<size_t>(3 * kSecond));
        const double rms = Rms(out, kSecond / 2, 2 * kSecond);
        EXPECT_GT(rms, 0.01) << type;
        EXPECT_LT(Rms(out, 2 * kSecond + kSecond / 2, 3 * kSecond), 1e-6) << type;
        float peak = 0.0f;
        for (long i = kSecond / 2; i < 2 * kSecond; ++i)
            peak = std::max(peak, std::fabs(out[static_cast<size_t>(i)]));
        crest[type - 1] = peak / rms;
    }
    EXPECT_LT(crest[1], 0.6 * crest[0]) << crest[0] << " " << crest[1];
}

TEST_P(SceneTypesRender, ScnNoiseTypesThreeAndFourLoopTheirOwnCymbalEvery32768Samples)
{
    const long length = kSecond + 2 * kCymbalLoop;
    std::vector<float> loops[2];
    for (int type : {3, 4})
    {
        auto& out = loops[type - 3];
        out = Play(kScnNoiseCustom, type, "ScnNoise", 255, std::vector<float>(static_cast<size_t>(length), 0.0f));
        ASSERT_EQ(out.size(), static_cast<size_t>(length)) << type;
        const long from = kSecond + kCymbalLoop;
        EXPECT_GT(Rms(out, from, length), 0.005) << type;
        EXPECT_LT(LagResidual(out, kCymbalLoop, from, length), 1e-6) << type << ": the loop repeats";
        EXPECT_GT(LagResidual(out, kCymbalLoop / 2, from, length), 0.1) << type << ": and not sooner";
    }
    double difference = 0.0;
    for (long i = kSecond; i < length; ++i)
        difference = std::max(difference,
                              double(std::fabs(loops[0][static_cast<size_t>(i)] - loops[1][static_cast<size_t>(i)])));
    EXPECT_GT(difference, 0.01) << "ride and crash differ";
}

TEST_P(SceneTypesRender, ScnZipTypeTwoPlaysAToneAnOctaveHigher)
{
    const auto out = Play(kScnZipCustom, 2, "ScnZip", 255, Sine(1000.0, kRate, kSecond, 0.25));
    ASSERT_EQ(out.size(), static_cast<size_t>(kSecond));
    EXPECT_NEAR(CrossingFrequency(out, kSecond / 2, kSecond), 2000.0, 40.0);
    EXPECT_GT(Rms(out, kSecond / 2, kSecond), 0.05);
}

namespace
{
struct SpaceCase
{
    const char* button;
    int customIndex;
    double leftScale; // sL of the variant
};
const SpaceCase kSpaceCases[] = {{"ScnReverbUp", kScnReverbUpCustom, 0.6789166},
                                 {"ScnReverbDown", kScnReverbDownCustom, 0.6631011}};
constexpr int kSpaceKnob = 200;
} // namespace

TEST_P(SceneTypesRender, ReverbTypeTwoEchoesAtItsTwoDelays)
{
    // An impulse once every line is active (frame 474 on), then 1.5 s of its echoes.
    const long impulse = 16000;
    const long length = impulse + 3 * kSecond / 2;
    std::vector<float> in(static_cast<size_t>(length), 0.0f);
    in[static_cast<size_t>(impulse)] = 1.0f;
    for (const SpaceCase& c : kSpaceCases)
    {
        const auto left = Play(c.customIndex, 2, c.button, kSpaceKnob, in);
        const auto right = Play(c.customIndex, 2, c.button, kSpaceKnob, in, 0, 1);
        ASSERT_EQ(left.size(), in.size()) << c.button;
        ASSERT_EQ(right.size(), in.size()) << c.button;
        // Each side's output best matches itself one feedback delay later.
        const long end = length - kRightEcho - 500;
        EXPECT_NEAR(BestLag(left, left, impulse, end, kLeftEcho - 500, kLeftEcho + 500), kLeftEcho, 1) << c.button;
        EXPECT_NEAR(BestLag(right, right, impulse, end, kRightEcho - 500, kRightEcho + 500), kRightEcho, 1) << c.button;
    }
}

TEST_P(SceneTypesRender, ReverbTypeTwoRingsOutAfterReleaseAtTheKnobsLoopGain)
{
    // Held on noise for 1 s, released into silence: the left side then circulates in its
    // feedback delay alone, losing the loop gain (and a little damping) every 9,494 samples: at
    // knob 200 it takes about 13 s (up) and 11 s (down) to fall by 60 dB. The damping low-pass takes up to a tenth
    // more energy per pass in the heard band than the loop gain alone.
    const long release = kSecond;
    const long tail = release + kSecond / 2;
    const int periods = 4;
    const long length = tail + periods * kLeftEcho;
    for (const SpaceCase& c : kSpaceCases)
    {
        const auto out = Play(c.customIndex, 2, c.button, kSpaceKnob, Noise(length, release), release);
        ASSERT_EQ(out.size(), static_cast<size_t>(length)) << c.button;
        const double g = SpaceLeftLoopGain(kSpaceKnob, c.leftScale);
        EXPECT_GT(Energy(out, tail, tail + kLeftEcho), 1e-3) << c.button << " rings on after release";
        for (int p = 1; p < periods; ++p)
        {
            const long at = tail + p * kLeftEcho;
            const double ratio = Energy(out, at, at + kLeftEcho) / Energy(out, at - kLeftEcho, at);
            EXPECT_LT(ratio, g * g * 1.01) << c.button << " period " << p;
            EXPECT_GT(ratio, g * g * 0.9) << c.button << " period " << p;
        }
    }
}

TEST_P(SceneTypesRender, SpiralTypeTwoIsTheTapeEchoRepeatingAtItsShareOfTheBeat)
{
    // At 120 BPM the tape delay is a quarter beat at knob 129 (number 14) and three quarters at
    // knob 204 (number 19); with the push at 0 the pitch output stage delays the wet by 640
    // samples. The repeat of an impulse: input gain 1, the 60 Hz high-pass twice, feedback 0.93,
    // wet gain 0.5 and the stage's band-pass.
    struct TapeCase
    {
        int customIndex;
        const char* button;
        int knob;
        long delay;
    };
    constexpr long kBeat = 24000;
    constexpr long kLatency = 32;
    constexpr long kStageDelay = 640;
    const double expected = 0.5 * 0.99446177 * 0.93 * 0.99446177 * 0.5 * 0.7878031;
    for (const TapeCase c : {TapeCase{kScnSpiralUpCustom, "ScnSpiralUp", 129, kBeat / 4},
                             TapeCase{kScnSpiralDownCustom, "ScnSpiralDown", 204, 3 * kBeat / 4}})
    {
        const long at = kSecond / 4;
        const long release = at + c.delay + kSecond / 2;
        std::vector<float> in(static_cast<size_t>(release + 4 * c.delay + kSecond), 0.0f);
        in[static_cast<size_t>(at)] = 0.5f;
        const auto out = Play(c.customIndex, 2, c.button, c.knob, in, release);
        ASSERT_EQ(out.size(), in.size()) << c.button;
        const long repeat = at + kLatency + kStageDelay + c.delay;
        EXPECT_NEAR(out[static_cast<size_t>(repeat)], expected, 1e-3) << c.button;
        for (long i = repeat - 200; i < repeat; ++i)
            ASSERT_LT(std::fabs(out[static_cast<size_t>(i)]), 0.05 * expected) << c.button << " at " << i - repeat;
        // Released, it rings on, dying away.
        const double first = Energy(out, release, release + 2 * c.delay);
        EXPECT_GT(first, 0.1 * expected * expected) << c.button;
        EXPECT_LT(Energy(out, release + 2 * c.delay, release + 4 * c.delay), first) << c.button;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SceneTypesRender, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& format)
                         {
                             return std::string(format.param.name);
                         });
