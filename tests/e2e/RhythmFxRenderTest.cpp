// The five rhythm effects through the built VST3 at 120 BPM, each held on a drum loop with the
// rhythm knob in each of its zones: where each repeats, echoes, gates or reverses the loop is
// the effect's own timing, found in the output sample for sample.

#include "AudioChecks.h"
#include "HostedRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace vornax::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr long kBeat = 24000; // samples at 120 BPM
constexpr long kHalfBeat = kBeat / 2;
constexpr long kQuarterBeat = kBeat / 4;
/** The plug-in's delay at 48 kHz once primed: one frame. */
constexpr long kLatency = 32;
/** Where the effect button is pressed: a little ahead of the second beat, which it waits for. */
constexpr long kPress = kBeat - 3 * 512;
/** Knob rotations inside zones 1..4, all past the full-mix point of 31. */
constexpr int kZoneRotation[] = {0, 50, 128, 200, 250};
/** A tap change or a jump fades out over 5 frames and back in over 5 more. */
constexpr long kFade = 160;
/** What a step change of the taps may take: a frame to be seen, the fade out and in. */
constexpr long kDip = kFrame + 2 * kFade;
/** A hit of the loop: a decaying tone burst this long, an eighth beat into its beat. */
constexpr long kHitLength = 2400;
constexpr long kHitAt = kBeat / 8;

/** A one-hit-a-beat loop whose every beat has a pitch of its own, so a repeat names its source. */
std::vector<float> DrumLoop(long length)
{
    std::vector<float> s(static_cast<size_t>(length), 0.0f);
    for (long beat = 0; beat * kBeat < length; ++beat)
    {
        const double frequency = 600.0 + 150.0 * static_cast<double>(beat % 12);
        for (long i = 0; i < kHitLength && beat * kBeat + kHitAt + i < length; ++i)
            s[static_cast<size_t>(beat * kBeat + kHitAt + i)] =
                static_cast<float>(0.3 * std::exp(-i / 600.0) * std::sin(2.0 * kPi * frequency * i / kRate));
    }
    return s;
}

double HitEnergy()
{
    const auto loop = DrumLoop(kBeat);
    double e = 0.0;
    for (float x : loop)
        e += static_cast<double>(x) * x;
    return e;
}

class RhythmFxRender : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;

    /** The loop through the plug-in with the rhythm knob at rotation and the named effect
        button held from kPress (none: the same render without it). */
    std::vector<float> Play(const std::vector<float>& in, int rotation, const char* effect, int push = 0)
    {
        auto plugin = LoadPrepared(VORNAX_VST3_BUNDLE, kRate, 512);
        if (plugin == nullptr)
            return {};
        vornax::host::RenderOptions options;
        auto index = [&](const char* name)
        {
            return vornax::host::FindParameter(*plugin, name);
        };
        options.changes = {{0, index("RytmKnobRot"), static_cast<float>(rotation) / 255.0f},
                           {0, index("RytmKnobPush"), static_cast<float>(push) / 255.0f}};
        if (effect != nullptr)
            options.changes.push_back({kPress, index(effect), 1.0f});
        return RenderMono(*plugin, in, options);
    }
};

/** Energy of out[j] - in[j - lag] over j in [begin, end) (in read as 0 outside it). */
double Mismatch(const std::vector<float>& out, const std::vector<float>& in, long begin, long end, long lag)
{
    double d = 0.0;
    for (long j = begin; j < end; ++j)
    {
        const long k = j - lag;
        const double x = k >= 0 && k < static_cast<long>(in.size()) ? in[static_cast<size_t>(k)] : 0.0;
        const double e = out[static_cast<size_t>(j)] - x;
        d += e * e;
    }
    return d;
}
} // namespace

TEST_F(RhythmFxRender, RollRepeatsWhatFollowsItsStartOnEveryKnobPeriod)
{
    // The roll starts recording on the beat its press waited for and jumps back to that start
    // on every later strike of the knob's period (1, 3/4, 1/2 or 1/4 beat for zones 1..4),
    // fading out over 5 frames in the frame the period ends in and back in over 5 more.
    const auto in = DrumLoop(8 * kBeat);
    const long periods[] = {0, kBeat, 3 * kBeat / 4, kBeat / 2, kBeat / 4};
    for (int zone = 1; zone <= 4; ++zone)
    {
        const auto out = Play(in, kZoneRotation[zone], "RytmRoll");
        ASSERT_EQ(out.size(), in.size());
        const long start = kBeat;
        auto jumpFrame = [&](int k)
        {
            return (start + k * periods[zone]) / kFrame * kFrame;
        };
        for (int k = 1; k <= 4; ++k)
        {
            const long begin = jumpFrame(k) + kLatency + 2 * kFade, end = jumpFrame(k + 1) + kLatency;
            const long lag = kLatency + jumpFrame(k) + kFade - start;
            EXPECT_LT(Mismatch(out, in, begin, end, lag), 1e-6 * HitEnergy()) << "zone " << zone << ", repeat " << k;
            EXPECT_GT(Mismatch(out, in, begin, end, kLatency), 0.1 * HitEnergy())
                << "zone " << zone << ", repeat " << k << " differs from the loop";
        }
    }
}

TEST_F(RhythmFxRender, TransGatesTheSecondHalfOfEveryBeatWithTheKnobsMix)
{
    // Zone 1, push 0: gate steps of 100 % for the first half of each beat from the strike, then
    // 0 %, which the knob's mix of 9 / 20 at rotation 20 lifts to 100 - 100 x 9 / 20 = 55 %;
    // each step glides over 5 frames.
    constexpr int kRotation = 20;
    const double low = 1.0 - (kRotation - 11) / 20.0;
    const auto in = Sine(1000.0, kRate, 8 * kBeat, 0.3);
    const auto out = Play(in, kRotation, "RytmTrans");
    ASSERT_EQ(out.size(), in.size());
    // The gain over [begin, end): the output against the input a frame before.
    auto gain = [&](long begin, long end)
    {
        double o = 0.0, i = 0.0;
        for (long j = begin; j < end; ++j)
        {
            o += static_cast<double>(out[static_cast<size_t>(j)]) * in[static_cast<size_t>(j - kLatency)];
            i += static_cast<double>(in[static_cast<size_t>(j - kLatency)]) * in[static_cast<size_t>(j - kLatency)];
        }
        return o / i;
    };
    // A tick that falls on a frame boundary may be taken by the frame before it.
    for (long beat = 2; beat < 7; ++beat)
    {
        const long at = beat * kBeat + kLatency, half = at + kHalfBeat;
        EXPECT_NEAR(gain(at + kFade + 2 * kFrame, half - kFrame), 1.0, 1e-4) << "first half of beat " << beat;
        EXPECT_NEAR(gain(half + kFade + 2 * kFrame, at + kBeat - kFrame), low, 1e-4) << "second half of beat " << beat;
        EXPECT_NEAR(gain(half - 2 * kFrame, half - kFrame), 1.0, 1e-4) << "open until the half beat " << beat;
    }
}

TEST_F(RhythmFxRender, AddEchoesEveryHitAtTheTapsOfItsZone)
{
    // Zone 2 at 120 BPM: taps at a quarter, a half and an eighth of the 500 ms beat (125, 250,
    // 62 ms), added to the full dry signal through the -3 dB sum; push 0 sounds the first two at
    // 67 %, push 128 the first three at 65 %.
    struct Case
    {
        int push;
        double levels[3];
    };
    const Case cases[] = {{0, {0.67, 0.67, 0.0}}, {128, {0.65, 0.65, 0.65}}};
    const long taps[] = {500 / 4 * 48, 500 / 2 * 48, 500 / 8 * 48};
    constexpr double kSum = 0.70794576;
    const auto in = DrumLoop(8 * kBeat);
    const auto dry = Play(in, kZoneRotation[2], nullptr);
    ASSERT_EQ(dry.size(), in.size());
    for (const auto& c : cases)
    {
        const auto out = Play(in, kZoneRotation[2], "RytmAdd", c.push);
        ASSERT_EQ(out.size(), in.size());
        // Gain of the added signal at lag after the hit of each beat.
        auto added = [&](long beat, long lag)
        {
            const long hit = beat * kBeat + kHitAt;
            double a = 0.0, e = 0.0;
            for (long i = 0; i < kHitLength; ++i)
            {
                const auto j = static_cast<size_t>(hit + kLatency + lag + i);
                a += (static_cast<double>(out[j]) - dry[j]) * in[static_cast<size_t>(hit + i)];
                e += static_cast<double>(in[static_cast<size_t>(hit + i)]) * in[static_cast<size_t>(hit + i)];
            }
            return a / e;
        };
        for (long beat = 2; beat < 7; ++beat)
        {
            EXPECT_NEAR(added(beat, 0), 0.0, 0.01) << "push " << c.push << ": the dry hit stays as it is";
            for (int t = 0; t < 3; ++t)
                EXPECT_NEAR(added(beat, taps[t]), c.levels[t] * kSum, 0.015)
                    << "push " << c.push << ", beat " << beat << ", tap at " << taps[t];
        }
    }
}

TEST_F(RhythmFxRender, OffsetReplaysEarlierBeatsOnItsFourBeatPattern)
{
    // From the first half-beat tick after the switch the pattern runs in quarter-beat steps from
    // step 2; each step plays the loop from this many quarter beats earlier.
    const int shifts[5][16] = {
        {},
        {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0},
        {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 0, 0},
        {0, 0, 2, 2, 0, 0, 6, 6, 0, 0, 10, 10, 0, 0, 14, 14},
        {0, 1, 2, 3, 0, 1, 6, 7, 0, 1, 10, 11, 0, 1, 6, 7},
    };
    const long patternStart = kBeat + kHalfBeat;
    const auto in = DrumLoop(patternStart + 5 * kBeat);
    for (int zone = 1; zone <= 4; ++zone)
    {
        const auto out = Play(in, kZoneRotation[zone], "RytmOffset");
        ASSERT_EQ(out.size(), in.size());
        double moved = 0.0;
        for (int q = 0; q < 16; ++q)
        {
            const long begin = patternStart + q * kQuarterBeat + kLatency + kDip;
            const long end = patternStart + (q + 1) * kQuarterBeat + kLatency;
            const int shift = shifts[zone][(2 + q) % 16];
            EXPECT_LT(Mismatch(out, in, begin, end, kLatency + shift * kQuarterBeat), 1e-6 * HitEnergy())
                << "zone " << zone << ", step " << (2 + q) % 16;
            moved += Mismatch(out, in, begin, end, kLatency);
        }
        EXPECT_GT(moved, HitEnergy()) << "zone " << zone;
    }
}

TEST_F(RhythmFxRender, RevDelayPlaysTheLoopBackwardsFromEveryEventOfItsZone)
{
    // Events every 2, 1, 1/2 or 1/4 beat on the half-beat (zone 4: quarter-beat) ticks; each
    // fades the taps out over 5 frames and from there plays the signal backwards from that
    // moment: output j carries input 2 (E + 160) + 31 - j for an event at E.
    const long periods[] = {0, 2 * kBeat, kBeat, kHalfBeat, kQuarterBeat};
    const long from = 3 * kBeat;
    const auto in = DrumLoop(from + 6 * kBeat);
    for (int zone = 1; zone <= 4; ++zone)
    {
        const auto out = Play(in, kZoneRotation[zone], "RytmRevDelay");
        ASSERT_EQ(out.size(), in.size());
        const long period = periods[zone], grid = zone == 4 ? kQuarterBeat : kHalfBeat;
        // An event is seen in the frame its tick falls in, or in the frame before when the tick
        // falls on a frame boundary.
        auto mismatch = [&](long tick)
        {
            double best = 1e30;
            for (long event : {tick / kFrame * kFrame, (tick - 1) / kFrame * kFrame})
            {
                const long mirror = 2 * (event + kFade) + kLatency - 1;
                double d = 0.0;
                for (long j = event + kLatency + kDip; j < tick + period + kLatency - kFrame; ++j)
                {
                    const double e = out[static_cast<size_t>(j)] - in[static_cast<size_t>(mirror - j)];
                    d += e * e;
                }
                best = std::min(best, d);
            }
            return best;
        };
        // The events' phase within the period is the output's; their spacing and grid are the zone's.
        long first = from;
        for (long t = from; t < from + period; t += grid)
            if (mismatch(t) < mismatch(first))
                first = t;
        double reversed = 0.0;
        for (long event = first; event + period < from + 6 * kBeat - kBeat; event += period)
        {
            EXPECT_LT(mismatch(event), 1e-6 * HitEnergy()) << "zone " << zone << ", event at " << event;
            reversed += Mismatch(out, in, event + kLatency + kDip, event + period + kLatency, kLatency);
        }
        EXPECT_GT(reversed, HitEnergy()) << "zone " << zone;
    }
}
