// The spiral Scene FX through the built VST3 at 120 BPM, driven by host automation as a host
// does: its repeats at the knob's delay, then ringing out after the button is released.

#include "AudioChecks.h"
#include "HostedRender.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vornax::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kScnSpiralUp = 19;
constexpr int kScnSpiralDown = 24;
constexpr int kScnKnobRot = 26;
constexpr long kLatency = 32;
constexpr long kSecond = 48000;

/** A decaying noise burst, as a drum hit, added at sample at: broadband, so that a repeat shows
    as one sharp correlation peak. */
void AddHit(std::vector<float>& s, long at, unsigned seed)
{
    unsigned state = seed;
    for (long i = 0; i < 2400 && at + i < static_cast<long>(s.size()); ++i)
    {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
        s[static_cast<size_t>(at + i)] += static_cast<float>(0.3 * std::exp(-i / 400.0) * noise);
    }
}

double Energy(const std::vector<float>& s, long from, long to)
{
    double e = 0.0;
    for (long i = from; i < to; ++i)
        e += static_cast<double>(s[static_cast<size_t>(i)]) * s[static_cast<size_t>(i)];
    return e;
}

struct SpiralCase
{
    int button;
    const char* name;
    /** The delay at knob 128 in samples, and the delay of the pitch output stage. */
    long delay;
    long stage;
};
} // namespace

TEST(SpiralRender, ScnSpiralUpAndDownRepeatAtTheKnobDelayAndRingOutAfterRelease)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Knob 128: number 4 gives trunc(127 x 0.003968254 x 95 + 5) = 52 ms, number 9
    // trunc(490 x 125 x 0.003968254 + 10) = 253 ms; with the push at 0 the pitch stage delays the
    // wet by its read offset, 1,792 and 640 samples.
    for (const SpiralCase c : {SpiralCase{kScnSpiralUp, "ScnSpiralUp", 52 * 48, 1792},
                               SpiralCase{kScnSpiralDown, "ScnSpiralDown", 253 * 48, 640}})
    {
        std::vector<float> in(static_cast<size_t>(8 * kSecond), 0.0f);
        const long hits[] = {kSecond / 2, 13 * kSecond / 10, 21 * kSecond / 10, 29 * kSecond / 10};
        unsigned seed = 1;
        for (const long at : hits)
            AddHit(in, at, ++seed);
        const long release = 7 * kSecond / 2;
        // The knob is set before the button, so the delay starts where it stays.
        const auto out = RenderMono(VORNAX_VST3_BUNDLE, in,
                                    {{0, kScnKnobRot, 128.4f / 255.0f},
                                     {kSecond / 5, c.button, 1.0f},
                                     {static_cast<juce::int64>(release), c.button, 0.0f}});
        ASSERT_EQ(out.size(), in.size()) << c.name;

        // Each later hit comes back through the loop one delay after the heard wet.
        const long wet = c.stage + kLatency;
        for (const long at : {hits[1], hits[2]})
        {
            const long lag = BestLag(in, out, at, at + 2400, wet + c.delay - 1200, wet + c.delay + 1200);
            EXPECT_NEAR(lag, wet + c.delay, 40) << c.name << " hit at " << at;
        }
        // The repeats build up and fill the time between the hits.
        const double hit = Energy(in, hits[2], hits[2] + 2400);
        EXPECT_GT(Energy(out, hits[2] + 6000, hits[3]), 0.05 * hit) << c.name;

        // After the release the loop rings out on silence, dying away.
        const double first = Energy(out, release + kSecond / 4, release + kSecond);
        const double later = Energy(out, release + 3 * kSecond, release + 4 * kSecond);
        EXPECT_GT(first, 0.01 * hit) << c.name;
        EXPECT_LT(later, first) << c.name;
        for (const float v : out)
            ASSERT_TRUE(std::isfinite(v));
    }
}
