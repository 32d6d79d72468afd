// The Release FX played through the built VST3, as a host plays them: RlsFxSelect chooses the
// effect, RlsOn is pressed during the signal and released again. The lengths are the
// plug-in's defaults (brake 0.75 beat, echo half a beat, backspin one beat) at 120 BPM.

#include "AudioChecks.h"
#include "MessagePump.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vornax::test;

namespace
{
constexpr int kRlsFxSelect = 30;
constexpr int kRlsOn = 31;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
/** The plug-in's delay at 48 kHz once primed: one frame. */
constexpr long kLatency = 32;
/** The engine takes the press at the next frame boundary; times below allow for it. */
constexpr long kFraming = 64;
constexpr long kPressAt = 48000;
constexpr long kAfterRelease = 24000;

/** Host value of RlsFxSelect 1 (vinyl brake), 2 (echo) or 3 (backspin). */
float SelectValue(int select) { return static_cast<float>(select - 1) / 2.0f; }

/** Frequency from the zero crossings of s[begin, end). */
double CrossingFrequency(const std::vector<float>& s, long begin, long end)
{
    int crossings = 0;
    for (long j = begin + 1; j < end; ++j)
        if ((s[static_cast<size_t>(j - 1)] < 0.0f) != (s[static_cast<size_t>(j)] < 0.0f))
            ++crossings;
    return crossings / 2.0 / (static_cast<double>(end - begin) / kRate);
}

double Rms(const std::vector<float>& s, long begin, long end)
{
    double sum = 0.0;
    for (long j = begin; j < end; ++j)
        sum += static_cast<double>(s[static_cast<size_t>(j)]) * s[static_cast<size_t>(j)];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

class ReleaseFxRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = vornax::host::LoadPlugin(juce::File(VORNAX_VST3_BUNDLE), kRate, kBlock, error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->prepareToPlay(kRate, kBlock);
    }

    /**
        Plays `held` (the input from the start to the release) with the effect selected at once and
        RlsOn pressed at kPressAt and released at the end; lets the message thread deliver the
        release; then plays `after`. Returns the left output of both, end to end.
    */
    std::vector<float> Play(int select, const std::vector<float>& held, const std::vector<float>& after)
    {
        input = held;
        input.insert(input.end(), after.begin(), after.end());
        std::vector<float> out = input;

        vornax::host::RenderOptions options;
        options.blockSize = kBlock;
        const auto releaseAt = static_cast<juce::int64>(held.size()) - kBlock;
        options.changes = {{0, kRlsFxSelect, SelectValue(select)}, {kPressAt, kRlsOn, 1.0f}, {releaseAt, kRlsOn, 0.0f}};
        RenderPart(out, 0, static_cast<long>(held.size()), options);

        // The release falls on the message thread, 4 ms after its end; a host cannot see it, so
        // the wait allows for a busy machine many times over.
        PumpFor(500.0);
        options.changes.clear();
        options.startPpq = static_cast<double>(held.size()) / kRate * 2.0;
        RenderPart(out, static_cast<long>(held.size()), static_cast<long>(out.size()), options);
        return out;
    }

    /** Past the release, the output is the input one frame later, bit for bit. */
    ::testing::AssertionResult DryAfter(const std::vector<float>& out, long releaseEnd) const
    {
        for (long j = releaseEnd + kLatency + 160 + kFraming; j < static_cast<long>(out.size()); ++j)
            if (out[static_cast<size_t>(j)] != input[static_cast<size_t>(j - kLatency)])
                return ::testing::AssertionFailure() << "sample " << j - releaseEnd << " after the release";
        return ::testing::AssertionSuccess();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<float> input;

private:
    void RenderPart(std::vector<float>& out, long begin, long end, const vornax::host::RenderOptions& options)
    {
        float* channels[] = {out.data() + begin, nullptr};
        std::vector<float> right(out.begin() + begin, out.begin() + end);
        channels[1] = right.data();
        juce::AudioBuffer<float> view(channels, 2, static_cast<int>(end - begin));
        vornax::host::Render(*plugin, view, options);
    }
};
} // namespace

TEST_F(ReleaseFxRender, TheEchoRepeatsATonePlayedWhileHeldAndStopsOnRelease)
{
    // A 20 ms tone shortly after the press; the echo repeats it every 12,000 samples.
    constexpr long kDelay = 12000;
    constexpr long kTone = 2000;
    constexpr long kToneLength = 960;
    std::vector<float> held(static_cast<size_t>(kPressAt + 4 * kDelay + 4000), 0.0f);
    const auto tone = Sine(1000.0, kRate, kToneLength, 0.5);
    std::copy(tone.begin(), tone.end(), held.begin() + kPressAt + kTone);
    const auto out = Play(2, held, Sine(440.0, kRate, kAfterRelease, 0.5));

    const long start = kPressAt + kTone + kLatency;
    const double first = Rms(out, start, start + kToneLength);
    EXPECT_NEAR(first, 0.5 / std::sqrt(2.0), 0.01);
    for (int n = 1; n <= 3; ++n)
    {
        const long at = start + n * kDelay;
        EXPECT_NEAR(Rms(out, at, at + kToneLength) / first, std::pow(0.7, n), 0.01) << "repeat " << n;
        EXPECT_LT(Rms(out, at - 5000, at - 1000), 1e-6) << "silence between the repeats";
    }
    EXPECT_TRUE(DryAfter(out, static_cast<long>(held.size())));
}

TEST_F(ReleaseFxRender, TheVinylBrakeLowersThePitchAsItSlowsDown)
{
    // Length 0.75 beat: the speed falls by 1 / 18,000 per sample.
    const auto held = Sine(1000.0, kRate, static_cast<size_t>(kPressAt + 48000), 0.5);
    const auto out = Play(1, held, Sine(1000.0, kRate, kAfterRelease, 0.5));

    EXPECT_NEAR(CrossingFrequency(out, kPressAt - 4000, kPressAt), 1000.0, 10.0) << "dry before the press";
    double previous = 1000.0;
    for (long t : {1000L, 4000L, 7000L, 10000L, 13000L})
    {
        constexpr long kWindow = 1200;
        const long begin = kPressAt + kLatency + t;
        const double speed = 1.0 - static_cast<double>(t + kWindow / 2) / 18000.0;
        const double f = CrossingFrequency(out, begin, begin + kWindow);
        EXPECT_NEAR(f, 1000.0 * speed, 1000.0 * 0.03) << t << " samples after the press";
        EXPECT_LT(f, previous);
        previous = f;
    }
    EXPECT_TRUE(DryAfter(out, static_cast<long>(held.size())));
}

TEST_F(ReleaseFxRender, TheBackspinPlaysThePastBackwardsSpinningUp)
{
    // 300 Hz, then 600 Hz for the last 4,800 samples before the press: played backwards the
    // 600 Hz comes first. At speed F the output frequency is F times the source's, with F rising
    // by 8 / 7,680 per sample.
    constexpr long kHigh = 4800;
    auto held = Sine(300.0, kRate, static_cast<size_t>(kPressAt - kHigh), 0.5);
    const auto high = Sine(600.0, kRate, static_cast<size_t>(kHigh + 20000), 0.5);
    held.insert(held.end(), high.begin(), high.end());
    const auto out = Play(3, held, Sine(440.0, kRate, kAfterRelease, 0.5));

    struct Window
    {
        long from, to;
        double source;
    };
    // Played back: 4 t^2 / 7,680 pairs after t samples, so the 600 Hz part lasts about 3,000.
    const Window windows[] = {{1000, 2000, 600.0}, {2000, 2800, 600.0}, {3400, 4400, 300.0}, {4400, 5400, 300.0}};
    double previous = 0.0;
    for (const Window& w : windows)
    {
        const double speed = 8.0 / 7680.0 * 0.5 * static_cast<double>(w.from + w.to);
        const double f = CrossingFrequency(out, kPressAt + kLatency + w.from, kPressAt + kLatency + w.to);
        EXPECT_NEAR(f / speed, w.source, 0.06 * w.source) << w.from << " samples after the press";
        EXPECT_GT(f / w.source, previous) << "spinning up";
        previous = f / w.source;
    }
    EXPECT_TRUE(DryAfter(out, static_cast<long>(held.size())));
}
