// The Scene FX (filters, jet, noise, pitch) through the built VST3, driven by host automation as a host does.

#include "AudioChecks.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace vornax::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kScnMod = 16;
constexpr int kScnNoise = 18;
constexpr int kScnHpf = 21;
constexpr int kScnLpf = 22;
constexpr int kScnZip = 23;
constexpr int kScnKnobRot = 26;
constexpr juce::int64 kSegment = 48000; // one knob position per second

class SceneFxRender : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;

    std::unique_ptr<juce::AudioPluginInstance> Load()
    {
        juce::String error;
        auto plugin = vornax::host::LoadPlugin(juce::File(VORNAX_VST3_BUNDLE), kRate, 512, error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin != nullptr)
            plugin->prepareToPlay(kRate, 512);
        return plugin;
    }

    /** Renders in (both channels) with the parameter changes; returns the left output. */
    std::vector<float> Render(const std::vector<float>& in, const std::vector<vornax::host::ParameterChange>& changes)
    {
        auto plugin = Load();
        if (plugin == nullptr)
            return {};
        vornax::host::RenderOptions options;
        options.changes = changes;
        juce::AudioBuffer<float> audio(2, static_cast<int>(in.size()));
        for (int c = 0; c < 2; ++c)
            audio.copyFrom(c, 0, in.data(), static_cast<int>(in.size()));
        vornax::host::Render(*plugin, audio, options);
        return {audio.getReadPointer(0), audio.getReadPointer(0) + in.size()};
    }

    /** Renders a tone with the button on at the start of segment 1, the knob at each position for
        one segment from segment 1 on, and the button off after them. Returns the tone's level in
        the second half of every segment, relative to the input. */
    std::vector<double> Levels(int button, double frequency, const std::vector<int>& knobs)
    {
        auto plugin = Load();
        if (plugin == nullptr)
            return {};
        const auto segments = static_cast<juce::int64>(knobs.size()) + 3;
        const auto in = Sine(frequency, kRate, static_cast<size_t>(segments * kSegment), 0.25);
        vornax::host::RenderOptions options;
        options.changes.push_back({kSegment, kScnKnobRot, static_cast<float>(knobs[0]) / 255.0f});
        options.changes.push_back({kSegment, button, 1.0f});
        for (size_t k = 1; k < knobs.size(); ++k)
            options.changes.push_back(
                {static_cast<juce::int64>(k + 1) * kSegment, kScnKnobRot, static_cast<float>(knobs[k]) / 255.0f});
        options.changes.push_back(
            {static_cast<juce::int64>(knobs.size() + 1) * kSegment, button, 0.0f}); // off for the last two

        juce::AudioBuffer<float> audio(2, static_cast<int>(in.size()));
        for (int c = 0; c < 2; ++c)
            audio.copyFrom(c, 0, in.data(), static_cast<int>(in.size()));
        vornax::host::Render(*plugin, audio, options);
        const std::vector<float> out(audio.getReadPointer(0), audio.getReadPointer(0) + in.size());

        std::vector<double> levels;
        for (juce::int64 s = 0; s < segments; ++s)
        {
            const auto begin = static_cast<size_t>(s * kSegment + kSegment / 2);
            const auto end = static_cast<size_t>((s + 1) * kSegment);
            levels.push_back(FitSine(out, frequency, kRate, begin, end).amplitude /
                             FitSine(in, frequency, kRate, begin, end).amplitude);
        }
        return levels;
    }
};
} // namespace

TEST_F(SceneFxRender, HighPassOnWithTheKnobRisingAttenuatesA100HzToneProgressively)
{
    const std::vector<int> knobs = {0, 24, 48, 96, 160};
    const auto levels = Levels(kScnHpf, 100.0, knobs);
    ASSERT_EQ(levels.size(), knobs.size() + 3);
    EXPECT_NEAR(levels[0], 1.0, 0.01) << "before the effect";
    EXPECT_NEAR(levels[1], 1.0, 0.01) << "knob 0 leaves the input";
    for (size_t k = 2; k <= knobs.size(); ++k)
        EXPECT_LT(levels[k], 0.8 * levels[k - 1]) << "knob " << knobs[k - 1];
    EXPECT_LT(levels[knobs.size()], 0.01) << "a 100 Hz tone far below the corner";
    EXPECT_NEAR(levels[knobs.size() + 1], 1.0, 0.01) << "switching off restores the input";
    EXPECT_NEAR(levels[knobs.size() + 2], 1.0, 0.01);
}

TEST_F(SceneFxRender, LowPassOnAttenuatesA5kHzToneAndSwitchingOffRestoresIt)
{
    const std::vector<int> knobs = {0, 128, 200};
    const auto levels = Levels(kScnLpf, 5000.0, knobs);
    ASSERT_EQ(levels.size(), knobs.size() + 3);
    EXPECT_NEAR(levels[1], 1.0, 0.01);
    EXPECT_LT(levels[2], 0.25) << "corner near 1.5 kHz";
    EXPECT_LT(levels[3], 0.01) << "corner near 320 Hz";
    EXPECT_NEAR(levels[4], 1.0, 0.01);
    EXPECT_NEAR(levels[5], 1.0, 0.01);
}

namespace
{
double Rms(const std::vector<float>& s, size_t begin, size_t end)
{
    double e = 0.0;
    for (size_t i = begin; i < end; ++i)
        e += static_cast<double>(s[i]) * s[i];
    return std::sqrt(e / static_cast<double>(end - begin));
}
} // namespace

TEST_F(SceneFxRender, ScnModAtFullKnobCombFiltersAToneAsAJetOf250Samples)
{
    // 96 Hz: the 250-sample delay turns the tone over, so the comb nearly cancels it.
    const double f = 96.0;
    const auto levels = Levels(kScnMod, f, {255});
    ASSERT_EQ(levels.size(), 4u);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / kRate);
    const std::complex<double> comb = std::pow(z1, 250) / (1.0 - 0.678 * std::pow(z1, 251));
    const double expected = std::abs(0.7 + 0.7 * comb);
    EXPECT_NEAR(levels[1], expected, 0.02);
    EXPECT_LT(levels[1], 0.5);
    EXPECT_NEAR(levels[2], 1.0, 0.01) << "switching off restores the input";
}

TEST_F(SceneFxRender, ScnNoiseAddsNoiseWhileOnAndNothingOnceOff)
{
    const std::vector<float> silence(static_cast<size_t>(3 * kSegment), 0.0f);
    const auto out =
        Render(silence, {{0, kScnKnobRot, 66.0f / 255.0f}, {0, kScnNoise, 1.0f}, {2 * kSegment, kScnNoise, 0.0f}});
    ASSERT_EQ(out.size(), silence.size());
    EXPECT_GT(Rms(out, kSegment / 2, 2 * kSegment), 0.01);
    EXPECT_LT(Rms(out, 2 * kSegment + kSegment / 2, 3 * kSegment), 1e-6);
}

TEST_F(SceneFxRender, ScnZipLowersAToneByTheKnob)
{
    // Knob 128: the head reads at 1 - 130 x 121 / 32736 of real time.
    const double expected = 1000.0 * (1.0 - 130.0 * 121.0 / 32736.0);
    const auto in = Sine(1000.0, kRate, static_cast<size_t>(2 * kSegment), 0.25);
    const auto out = Render(in, {{0, kScnKnobRot, 128.0f / 255.0f}, {0, kScnZip, 1.0f}});
    ASSERT_EQ(out.size(), in.size());
    int crossings = 0;
    for (size_t i = static_cast<size_t>(kSegment) + 1; i < out.size(); ++i)
        crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f) ? 1 : 0;
    EXPECT_NEAR(crossings / 2.0, expected, 0.1 * expected);
    EXPECT_LT(FitSine(out, 1000.0, kRate, static_cast<size_t>(kSegment), out.size()).amplitude, 0.05);
    EXPECT_GT(Rms(out, static_cast<size_t>(kSegment), out.size()), 0.05);
}

namespace
{
constexpr int kScnReverbUp = 20;
constexpr int kScnReverbDown = 25;
/** The reverb's decay time, 49 x ((127 - 3) / 252)^3 + 1 seconds. */
const double kReverbDecaySeconds = 49.0 * std::pow(124.0 / 252.0, 3.0) + 1.0;

struct ReverbCase
{
    int button;
    const char* name;
};
} // namespace

TEST_F(SceneFxRender, ReverbTypeOneSoundsAndRingsOutAfterReleaseForItsDecayTime)
{
    for (const ReverbCase c : {ReverbCase{kScnReverbUp, "ScnReverbUp"}, ReverbCase{kScnReverbDown, "ScnReverbDown"}})
    {
        auto plugin = Load();
        ASSERT_NE(plugin, nullptr);
        // 2 s of noise with the button held from 0.5 s, then silence and the button released.
        const juce::int64 release = 2 * 48000;
        const auto length = static_cast<size_t>(release + 7 * 48000);
        std::vector<float> in(length, 0.0f);
        juce::Random random(5);
        for (juce::int64 i = 0; i < release; ++i)
            in[static_cast<size_t>(i)] = 0.25f * (2.0f * random.nextFloat() - 1.0f);
        vornax::host::RenderOptions options;
        options.changes.push_back({0, kScnKnobRot, 128.0f / 255.0f});
        options.changes.push_back({kSegment / 2, c.button, 1.0f});
        options.changes.push_back({release, c.button, 0.0f});
        juce::AudioBuffer<float> audio(2, static_cast<int>(length));
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom(ch, 0, in.data(), static_cast<int>(length));
        vornax::host::Render(*plugin, audio, options);
        const float* out = audio.getReadPointer(0);

        // While held (after the lines have primed), the output is no longer the input.
        double difference = 0.0;
        for (size_t i = 60000; i < 90000; ++i)
            difference += std::fabs(out[i] - in[i - 32]);
        EXPECT_GT(difference / 30000.0, 0.01) << c.name;

        // After release: 6 s of tail in blocks of 10 ms, falling by 60 dB in the decay time.
        constexpr int kBlock = 480;
        std::vector<double> energies;
        for (auto b = static_cast<size_t>(release + 4800); b + kBlock <= length; b += kBlock)
        {
            double e = 0.0;
            for (size_t i = b; i < b + kBlock; ++i)
                e += double(out[i]) * out[i];
            energies.push_back(e);
        }
        EXPECT_GT(energies.front(), 1e-3) << c.name << " rings on after release";
        EXPECT_NEAR(DecayTime60(energies, kBlock / kRate), kReverbDecaySeconds, 0.05 * kReverbDecaySeconds) << c.name;
    }
}

TEST_F(SceneFxRender, ReverbUpHearsAHitPlayedJustBeforeItsPrimingEnds)
{
    // ScnReverbUp at knob 255 (shortest line 0.3 x 1032 = 309 samples), pressed on a block and
    // frame boundary after the start-up: the engine primes from the press for 388 frames. A hit
    // within the shortest line before that comes out of it 309 samples later, behind the one
    // frame of framing delay, and rings on.
    constexpr juce::int64 kPress = 48 * 512;
    constexpr int kPrimed = 388 * 32;
    constexpr int kShortestLine = 309;
    constexpr int kDelay = 32;
    for (const int before : {16, 300})
    {
        SCOPED_TRACE(::testing::Message() << "hit " << before << " samples before the priming ends");
        const auto hit = static_cast<size_t>(kPress + kPrimed - before);
        std::vector<float> in(hit + 48000, 0.0f);
        in[hit] = 1.0f;
        const auto out = Render(in, {{0, kScnKnobRot, 1.0f}, {kPress, kScnReverbUp, 1.0f}});
        ASSERT_EQ(out.size(), in.size());
        EXPECT_NEAR(out[hit + kDelay], 1.0f, 1e-6f) << "the dry hit";
        const size_t arrival = hit + kDelay + kShortestLine;
        for (size_t i = hit + kDelay + 1; i < arrival; ++i)
            ASSERT_EQ(out[i], 0.0f) << i - hit;
        EXPECT_GT(std::fabs(out[arrival]), 1e-4f);
        EXPECT_GT(Rms(out, arrival, arrival + 24000), 1e-3) << "it rings on";
    }
}
