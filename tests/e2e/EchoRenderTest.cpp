// The beat echo Scene FX and the Add FX echo through the built VST3 at 120 BPM, driven by host
// automation as a host does.

#include "AudioChecks.h"
#include "HostedRender.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vornax::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kScnEcho = 17;
constexpr int kScnKnobRot = 26;
constexpr int kAddFxBeat = 28;
constexpr int kAddFxOn = 29;
constexpr long kBeat = 24000; // samples at 120 BPM
/** The plug-in's delay at 48 kHz once primed: one frame. */
constexpr long kLatency = 32;

class EchoRender : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;

    std::vector<float> Render(const std::vector<float>& in, const std::vector<vornax::host::ParameterChange>& changes)
    {
        auto plugin = LoadPrepared(VORNAX_VST3_BUNDLE, kRate, 512);
        if (plugin == nullptr)
            return {};
        vornax::host::RenderOptions options;
        options.changes = changes;
        return RenderMono(*plugin, in, options);
    }
};

/** A decaying tone burst, as a drum hit, added at sample at. */
void AddHit(std::vector<float>& s, long at, double frequency)
{
    for (long i = 0; i < 2400 && at + i < static_cast<long>(s.size()); ++i)
        s[static_cast<size_t>(at + i)] +=
            static_cast<float>(0.3 * std::exp(-i / 400.0) * std::sin(2.0 * kPi * frequency * i / kRate));
}

} // namespace

TEST_F(EchoRender, ScnEchoRepeatsADrumLoopInTimeAndRingsOutAfterRelease)
{
    // A one-beat pattern of hits played for two beats from one second on, the echo on from the
    // start at the one-beat tap (knob 255); the button is released when the loop ends.
    const long start = 2 * kBeat;
    std::vector<float> loop(static_cast<size_t>(start + 6 * kBeat), 0.0f);
    for (long bar = 0; bar < 2; ++bar)
        for (const double at : {0.0, 0.375, 0.625})
            AddHit(loop, start + bar * kBeat + static_cast<long>(at * kBeat), 1000.0);
    const auto loopEnd = static_cast<juce::int64>(start + 2 * kBeat);
    const auto out = Render(loop, {{0, kScnKnobRot, 1.0f}, {0, kScnEcho, 1.0f}, {loopEnd, kScnEcho, 0.0f}});
    ASSERT_EQ(out.size(), loop.size());

    // After the loop its echo plays the pattern again, a whole number of beats later.
    const long repeat = BestLag(loop, out, start + kBeat, start + 2 * kBeat, kBeat - 2000, kBeat + 2000);
    EXPECT_NEAR(repeat, kBeat + kLatency, 4);

    // The tail rings on after the release: the echo of the last beat, a beat and two beats on.
    auto energy = [&](long from, long to)
    {
        double e = 0.0;
        for (long i = from; i < to; ++i)
            e += static_cast<double>(out[static_cast<size_t>(i)]) * out[static_cast<size_t>(i)];
        return e;
    };
    const double loopBeat = energy(start + kBeat, start + 2 * kBeat);
    const double firstRepeat = energy(start + 2 * kBeat, start + 3 * kBeat);
    const double secondRepeat = energy(start + 3 * kBeat, start + 4 * kBeat);
    EXPECT_GT(firstRepeat, 0.2 * loopBeat);
    EXPECT_GT(secondRepeat, 0.2 * firstRepeat);
    EXPECT_LT(secondRepeat, firstRepeat);
}

TEST_F(EchoRender, AddFxEchoesAtEveryAddFxBeatLength)
{
    // The beat echo hands its signal to the Add FX echo; knob 192 gives the Add FX full level and,
    // for AddFxBeat 1, a delay of a quarter beat less 124 x 192 / 255 ms.
    const long delaysMs[] = {125 - 124 * 192 / 255, 500 / 8, 500 / 4, 500 / 2, 3 * 500 / 4, 500};
    for (int beat = 1; beat <= 6; ++beat)
    {
        std::vector<float> in(static_cast<size_t>(5 * kBeat), 0.0f);
        const long hitAt = 2 * kBeat;
        AddHit(in, hitAt, 3000.0);
        const auto out = Render(in, {{0, kAddFxBeat, static_cast<float>(beat - 1) / 5.0f},
                                     {0, kAddFxOn, 1.0f},
                                     {0, kScnKnobRot, 192.0f / 255.0f},
                                     {0, kScnEcho, 1.0f}});
        ASSERT_EQ(out.size(), in.size());
        const long expected = delaysMs[beat - 1] * 48;
        const long lag = BestLag(in, out, hitAt, hitAt + 2400, 600, kBeat + 2000);
        EXPECT_NEAR(lag, expected + kLatency, 4) << "AddFxBeat " << beat;
        EXPECT_NEAR(BestLag(in, out, hitAt, hitAt + 2400, 0, 100), kLatency, 1) << "the direct signal";
    }
}
