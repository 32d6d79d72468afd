#include "RhythmEffectsFixture.h"

#include <algorithm>
#include <array>

using namespace vornax;

namespace
{
constexpr int kTapWord = CMD_RHYTHM_DELAY + 1;
constexpr int kLevelWord = CMD_RHYTHM_DELAY + 7;
constexpr int kReverseStartWord = CMD_RHYTHM_DELAY + 13;
constexpr int kBeatMs = 500;
constexpr long kHalfBeatFrames = 375; // 120 BPM

class RhythmDelay : public test::RhythmEffectsFixture
{
protected:
    void Knob(int zone, int push, int rotation)
    {
        engine.words[CMD_RYTM_KNOB_ZONE] = static_cast<unsigned short>(zone);
        engine.words[CMD_RYTM_KNOB_PUSH] = static_cast<unsigned short>(push);
        engine.words[CMD_RYTM_KNOB_ROT] = static_cast<unsigned short>(rotation);
    }
    std::array<int, 6> Taps()
    {
        std::array<int, 6> t{};
        for (int k = 0; k < 6; ++k)
            t[static_cast<size_t>(k)] = engine.Dsp().cmdWords.value[kTapWord + k];
        return t;
    }
    std::array<int, 6> Levels()
    {
        std::array<int, 6> t{};
        for (int k = 0; k < 6; ++k)
            t[static_cast<size_t>(k)] = engine.Dsp().cmdWords.value[kLevelWord + k];
        return t;
    }
    float Fade() { return Dsp().rhythmDelay.rhythmDelayFade; }
};

/** The 100 Hz high-pass of the tap sum, run over a whole signal in double precision. */
std::vector<double> HighPass(const std::vector<double>& x)
{
    const double b0 = 0.9907867, b1 = -1.9815733, b2 = 0.9907867, a1 = -1.9814885, a2 = 0.9816583;
    std::vector<double> y(x.size());
    double s0 = 0, s1 = 0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        y[n] = b0 * x[n] + s0;
        s0 = b1 * x[n] - a1 * y[n] + s1;
        s1 = b2 * x[n] - a2 * y[n];
    }
    return y;
}
} // namespace

TEST_F(RhythmDelay, AddTapTimesAreBeatFractionsAndLevelsFollowThePush)
{
    struct Case
    {
        int zone;
        int push;
        std::array<int, 6> levels;
    };
    const Case cases[] = {
        {0, 255, {0, 0, 0, 0, 0, 0}},     {1, 86, {80, 0, 0, 0, 0, 0}},       {1, 87, {67, 67, 0, 0, 0, 0}},
        {1, 254, {67, 67, 0, 0, 0, 0}},   {1, 255, {65, 65, 65, 0, 0, 0}},    {2, 0, {67, 67, 0, 0, 0, 0}},
        {3, 87, {65, 65, 65, 0, 0, 0}},   {4, 171, {65, 65, 65, 0, 0, 0}},    {2, 172, {60, 60, 60, 60, 0, 0}},
        {3, 254, {60, 60, 60, 60, 0, 0}}, {4, 255, {55, 55, 55, 55, 55, 55}},
    };
    // Taps as fractions of a beat (b = 500 ms), integer parts.
    const double fractions[5][6] = {{0, 0, 0, 0, 0, 0},
                                    {1. / 2, 1. / 4, 3. / 4, 0, 0, 0},
                                    {1. / 4, 1. / 2, 1. / 8, 3. / 8, 5. / 8, 3. / 4},
                                    {1. / 8, 1. / 4, 1. / 16, 3. / 16, 5. / 16, 3. / 8},
                                    {1. / 16, 1. / 8, 1. / 32, 3. / 32, 5. / 32, 3. / 16}};
    Select(AUDIO_RHYTHM_FX_ADD);
    for (const Case& c : cases)
    {
        Knob(c.zone, c.push, 128);
        Run();
        std::array<int, 6> taps{};
        for (int t = 0; t < 6; ++t)
            taps[static_cast<size_t>(t)] = static_cast<int>(500 * fractions[c.zone][t]);
        EXPECT_EQ(Taps(), taps) << c.zone << " " << c.push;
        EXPECT_EQ(Levels(), c.levels) << c.zone << " " << c.push;
    }
    Knob(2, 0, 128);
    Run();
    EXPECT_EQ(Taps(), (std::array<int, 6>{125, 250, 62, 187, 312, 375}));
}

TEST_F(RhythmDelay, AddEchoesAnImpulseBehindTheFullDrySignal)
{
    Knob(2, 0, 128);
    Select(AUDIO_RHYTHM_FX_ADD, 0.0f);
    RunFrames(10, 0.0f);

    const long impulseFrame = frame;
    float impulse[kFrame] = {}, silence[kFrame] = {};
    impulse[5] = 1.0f;
    RunInput(impulse, impulse);
    for (int f = 0; f < 400; ++f)
        RunInput(silence, silence);

    // Taps 0 and 1 (125 and 250 ms) at 67 %, summed at -3 dB through the high-pass.
    const long n0 = impulseFrame * kFrame + 5;
    std::vector<double> taps(static_cast<size_t>(frame * kFrame - n0), 0.0);
    taps[6000] = 0.67 * 0.70794576;
    taps[12000] = 0.67 * 0.70794576;
    const std::vector<double> echoes = HighPass(taps);
    EXPECT_NEAR(Out(n0), 1.0, 1e-6);
    for (size_t k = 1; k < echoes.size(); ++k)
        ASSERT_NEAR(Out(n0 + static_cast<long>(k)), echoes[k], 1e-5) << k;
    EXPECT_NEAR(Out(n0 + 6000), 0.67 * 0.70794576 * 0.9907867, 1e-5);
}

TEST_F(RhythmDelay, TheRotationSetsTheMixAndTheAddKeepsTheDrySignal)
{
    struct Case
    {
        int type;
        int rotation;
    };
    const auto law = [](int type, int r)
    {
        double wet = r <= 10 ? 0.0 : r <= 30 ? (r - 11) * 0.05 : 1.0;
        double dry = r <= 10 ? 1.0 : r <= 30 ? (31 - r) * 0.05 : 0.0;
        if (type == AUDIO_RHYTHM_FX_ADD)
            dry = 1.0;
        return std::pair<double, double>{wet, dry};
    };
    for (int type : {AUDIO_RHYTHM_FX_ADD, AUDIO_RHYTHM_FX_REV_DELAY, AUDIO_RHYTHM_FX_OFFSET})
    {
        Select(type);
        for (int r : {20, 10, 11, 30, 31, 255, 0})
        {
            Knob(1, 0, r);
            RunFrames(5);
            const auto [wet, dry] = law(type, r);
            EXPECT_NEAR(Dsp().rhythmFxWet.gain, wet, 1e-5) << type << " " << r;
            EXPECT_NEAR(Dsp().rhythmFxDry.gain, dry, 1e-5) << type << " " << r;
        }
    }
}

TEST_F(RhythmDelay, OffsetStepsMoveTheTapsThroughTheFourBeatPattern)
{
    // Base delay H in beats by zone and step, then taps 1-5 behind it.
    const auto base = [](int z, int s) -> double
    {
        const bool second = (s / 2) % 2 == 1;
        switch (z)
        {
            case 1: return (s == 2 || s == 3 || s == 10 || s == 11) ? 0.5 : 0.0;
            case 2: return (second && s < 12) ? 0.5 : 0.0;
            case 3: return second ? 0.5 + s / 4 : 0.0;
            default:
            {
                const double f[16] = {0, .25, .5, .75, 0, .25, 1.5, 1.75, 0, .25, 2.5, 2.75, 0, .25, 1.5, 1.75};
                return f[s];
            }
        }
    };
    const double after[2][5] = {{1. / 4, 1. / 8, 1. / 16, 3. / 16, 5. / 16},
                                {1. / 8, 1. / 16, 1. / 32, 3. / 32, 5. / 32}};
    tickBeatMs = 500;
    for (int zone = 1; zone <= 4; ++zone)
    {
        SCOPED_TRACE(zone);
        Knob(zone, 255, 128);
        Select(AUDIO_RHYTHM_FX_OFFSET);
        // The pattern starts on the next half-beat tick, at step 2 (a half beat in).
        while ((Ticks(frame, tickBeatMs) & kBeatTickHalf) == 0)
            Run();
        Run();
        int step = 2;
        for (long k = 0; k < 8 * kHalfBeatFrames; ++k)
        {
            const bool quarter = (Ticks(frame, tickBeatMs) & kBeatTickQuarter) != 0;
            Run();
            const double h = base(zone, step);
            std::array<int, 6> taps{};
            taps[0] = static_cast<int>(500 * h);
            for (int t = 1; t < 6; ++t)
                taps[static_cast<size_t>(t)] =
                    static_cast<int>(500 * h) + static_cast<int>(500 * after[zone == 4][t - 1]);
            ASSERT_EQ(Taps(), taps) << "step " << step;
            if (quarter)
                step = (step + 1) % 16;
        }
        Select(AUDIO_RHYTHM_FX_NONE);
    }
    // At full rotation the pattern starts on the next quarter-beat tick: step 1 a quarter beat
    // after a half-beat tick, step 2 on a half-beat tick.
    for (long skip : {0L, 100L, 200L})
    {
        Knob(4, 255, 255);
        RunFrames(static_cast<int>(skip));
        Select(AUDIO_RHYTHM_FX_OFFSET);
        while ((Ticks(frame, tickBeatMs) & kBeatTickQuarter) == 0)
            Run();
        const bool half = (Ticks(frame, tickBeatMs) & kBeatTickHalf) != 0;
        RunFrames(2);
        EXPECT_EQ(Taps()[0], static_cast<int>(500 * base(4, half ? 2 : 1))) << skip;
        Select(AUDIO_RHYTHM_FX_NONE);
    }

    // Levels: tap 0 full, the others by the push.
    Knob(1, 86, 128);
    Select(AUDIO_RHYTHM_FX_OFFSET);
    EXPECT_EQ(Levels(), (std::array<int, 6>{100, 86, 0, 0, 0, 0}));
    Knob(1, 85, 128);
    Run();
    EXPECT_EQ(Levels(), (std::array<int, 6>{100, 0, 0, 0, 0, 0}));
    Knob(1, 172, 128);
    Run();
    EXPECT_EQ(Levels(), (std::array<int, 6>{100, 60, 60, 0, 0, 0}));
    Knob(1, 255, 128);
    Run();
    EXPECT_EQ(Levels(), (std::array<int, 6>{100, 49, 49, 49, 49, 49}));
}

TEST_F(RhythmDelay, ReverseDelayZoneTwoDipsEveryOtherHalfBeatForTenFrames)
{
    tickBeatMs = 500;
    Knob(2, 0, 255);
    Select(AUDIO_RHYTHM_FX_REV_DELAY);
    // The first half-beat tick sets the reverse length (moving the taps, one dip of its own).
    while ((Ticks(frame, tickBeatMs) & kBeatTickHalf) == 0)
        Run();
    RunFrames(20);
    EXPECT_EQ(Taps()[0], 0);
    EXPECT_EQ(Taps()[1], 250); // L = 500 ms: 0, L/2, L/4, 3L/4
    EXPECT_EQ(Taps()[2], 125);
    EXPECT_EQ(Taps()[3], 375);

    std::vector<long> dipStarts;
    std::vector<float> fades;
    float before = Fade();
    for (long k = 0; k < 8 * kHalfBeatFrames; ++k)
    {
        const bool half = (Ticks(frame, tickBeatMs) & kBeatTickHalf) != 0;
        Run();
        fades.push_back(Fade());
        if (before == 1.0f && Fade() < 1.0f)
        {
            dipStarts.push_back(frame - 1);
            EXPECT_TRUE(half) << "a dip starts on a half-beat tick";
        }
        before = Fade();
    }
    ASSERT_GE(dipStarts.size(), 3u);
    for (size_t k = 1; k < dipStarts.size(); ++k)
        EXPECT_EQ(dipStarts[k] - dipStarts[k - 1], 2 * kHalfBeatFrames);
    // Five frames down, five frames up.
    const long first = dipStarts[1] - (frame - static_cast<long>(fades.size()));
    const double shape[10] = {0.8, 0.6, 0.4, 0.2, 0.0, 0.2, 0.4, 0.6, 0.8, 1.0};
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(fades[static_cast<size_t>(first + k)], shape[k], 1e-5) << k;
}

TEST_F(RhythmDelay, TheReverseReadMirrorsTheSignalAroundTheEndOfEachFadeOut)
{
    tickBeatMs = 500;
    Knob(2, 0, 255); // tap 0 alone, fully wet
    Select(AUDIO_RHYTHM_FX_REV_DELAY);
    RunFrames(2 * static_cast<int>(kHalfBeatFrames));
    // Find the bottom of a fade: from the next frame on the read runs back from there.
    while (Fade() != 0.0f)
        Run();
    const long bottom = frame - 1;
    const long mirror = (bottom + 1) * kFrame; // the write position after that frame
    RunFrames(300);
    for (long n = (bottom + 6) * kFrame; n < (bottom + 300) * kFrame; ++n)
        ASSERT_NEAR(Out(n), In(2 * mirror - 1 - n), 1e-6) << n - mirror;
}

TEST_F(RhythmDelay, AZoneChangeMovesTheTapsWithExactlyOneDip)
{
    Knob(2, 172, 255);
    Select(AUDIO_RHYTHM_FX_ADD);
    RunFrames(10);
    ASSERT_EQ(Fade(), 1.0f);
    Knob(3, 172, 255);
    std::vector<float> fades;
    for (int k = 0; k < 100; ++k)
    {
        Run();
        fades.push_back(Fade());
    }
    const double shape[10] = {0.8, 0.6, 0.4, 0.2, 0.0, 0.2, 0.4, 0.6, 0.8, 1.0};
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(fades[static_cast<size_t>(k)], shape[k], 1e-5) << k;
    EXPECT_TRUE(std::all_of(fades.begin() + 10, fades.end(),
                            [](float f)
                            {
                                return f == 1.0f;
                            }));
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(Dsp().rhythmDelay.taps[t].delayMs, Taps()[static_cast<size_t>(t)]);
    EXPECT_EQ(Taps()[0], 62); // b / 8
}

TEST_F(RhythmDelay, ReverseDelayZoneZeroIsSilent)
{
    // An event in every frame: the taps fade out and never fade in.
    tickBeatMs = 500;
    Knob(0, 255, 255);
    Select(AUDIO_RHYTHM_FX_REV_DELAY);
    RunFrames(20);
    for (int f = 0; f < 2 * kHalfBeatFrames; ++f)
    {
        Run();
        ASSERT_EQ(Fade(), 0.0f);
        for (int i = 0; i < kFrame; ++i)
            ASSERT_EQ(Out((frame - 1) * kFrame + i), 0.0f) << f;
    }
}

TEST_F(RhythmDelay, AReverseReadWithoutEventsStopsShortOfTheRingLength)
{
    // No beat ticks: no event ever moves the reverse read back, so it runs on until it holds at
    // the far end of the ring, where it plays the oldest audio, never audio that is too recent.
    Knob(1, 0, 255);
    Select(AUDIO_RHYTHM_FX_REV_DELAY);
    constexpr long kRing = DelayMemory::kRhythmDelayPairs;
    const long frames = kRing / kFrame + 400;
    RunFrames(static_cast<int>(frames));
    for (long f = frame - 50; f < frame; ++f)
        for (int i = 0; i < kFrame; ++i)
        {
            const long write = (f + 1) * kFrame;
            ASSERT_NEAR(Out(f * kFrame + i), In(write - (kRing - 64) + 31 - i), 1e-6) << f;
        }
}

TEST_F(RhythmDelay, ReverseDelayTapsAreSharesOfItsLengthWithLevelsByThePush)
{
    struct Case
    {
        int zone;
        int push;
        int lengthMs;
        std::array<int, 3> levels; // taps 1-3; tap 0 is always 100, taps 4 and 5 silent
    };
    const Case cases[] = {
        {0, 86, 2 * kBeatMs, {0, 0, 0}},    {1, 87, 2 * kBeatMs, {88, 0, 0}},   {2, 171, kBeatMs, {88, 0, 0}},
        {3, 172, kBeatMs / 2, {61, 61, 0}}, {4, 254, kBeatMs / 4, {61, 61, 0}}, {1, 255, 2 * kBeatMs, {55, 55, 55}},
        {2, 0, kBeatMs, {0, 0, 0}},
    };
    tickBeatMs = kBeatMs;
    Select(AUDIO_RHYTHM_FX_REV_DELAY);
    for (const Case& c : cases)
    {
        Knob(c.zone, c.push, 255);
        // The length is taken on a half-beat tick (zone 4: a quarter-beat tick).
        while ((Ticks(frame, tickBeatMs) & kBeatTickHalf) == 0)
            Run();
        Run();
        const int l = c.lengthMs;
        EXPECT_EQ((std::array<int, 4>{Taps()[0], Taps()[1], Taps()[2], Taps()[3]}),
                  (std::array<int, 4>{0, l / 2, l / 4, 3 * l / 4}))
            << "zone " << c.zone;
        EXPECT_EQ(Levels(), (std::array<int, 6>{100, c.levels[0], c.levels[1], c.levels[2], 0, 0}))
            << "zone " << c.zone << " push " << c.push;
    }
}

TEST_F(RhythmDelay, AReverseStartMirrorsTheTimeSinceTheHalfBeatTickALateOneReachesBackFurther)
{
    // The quantiser's counters as they run in every frame: sixteenth ticks and samples since the
    // last half-beat tick, late past the fourth sixteenth.
    int sixteenths = 0;
    long halfBeatPos = 0;
    bool late = false;
    long sinceHalf = 0;
    const auto run = [&]
    {
        const unsigned short t = Ticks(frame, tickBeatMs);
        sixteenths += (t & kBeatTickSixteenth) != 0;
        if (sixteenths > 7 || (t & kBeatTickHalf) != 0)
            sixteenths = 0, halfBeatPos = 0, late = false, sinceHalf = 0;
        else
            halfBeatPos += 32, late = sixteenths > 3, ++sinceHalf;
        Run();
    };
    // The start once the time since the half-beat tick is h: twice h in 1/2 ms, or when late,
    // twice (2 L - b + h) with L the reverse length.
    const auto expectedStart = [&](int lengthMs)
    {
        const double m = late ? std::max(0.0, std::trunc(2.0 * lengthMs - kBeatMs + 2.0 * halfBeatPos / 48.0))
                              : std::trunc(2.0 * halfBeatPos / 48.0);
        return static_cast<int>(2 * m);
    };
    const auto runUntilAfterHalfBeat = [&](long frames)
    {
        while ((Ticks(frame, tickBeatMs) & kBeatTickHalf) == 0)
            run();
        run();
        while (sinceHalf != frames)
            run();
    };
    tickBeatMs = kBeatMs;
    // Zone 0 sets the reverse length to two beats in every frame; zones 1 and 2 keep it until
    // their next half-beat tick.
    constexpr int kZeroLength = 2 * kBeatMs;
    for (const long after : {150L, 190L, 300L})
    {
        SCOPED_TRACE(after);
        // A zone change from 0 while the reverse delay runs.
        Knob(0, 0, 255);
        engine.words[CMD_RHYTHM_AUDIO_FX] = AUDIO_RHYTHM_FX_REV_DELAY;
        for (int k = 0; k < 10; ++k)
            run();
        runUntilAfterHalfBeat(after - 1);
        Knob(2, 0, 255);
        run();
        EXPECT_EQ(engine.Dsp().cmdWords.value[kReverseStartWord], expectedStart(kZeroLength)) << "late " << late;
        EXPECT_EQ(Dsp().delayQuantizer.startedFlag, 1);

        // A restart: the switch to the reverse delay takes the start computed in its first frame.
        Knob(0, 0, 255);
        engine.words[CMD_RHYTHM_AUDIO_FX] = AUDIO_RHYTHM_FX_NONE;
        for (int k = 0; k < 10; ++k)
            run();
        runUntilAfterHalfBeat(after - 6);
        Knob(1, 0, 255);
        engine.words[CMD_RHYTHM_AUDIO_FX] = AUDIO_RHYTHM_FX_REV_DELAY;
        for (int k = 0; k < 5; ++k)
            run();
        ASSERT_EQ(Dsp().rhythmFxType, AUDIO_RHYTHM_FX_REV_DELAY);
        ASSERT_EQ(Dsp().delayQuantizer.startedFlag, 0);
        run();
        ASSERT_EQ(sinceHalf, after);
        EXPECT_EQ(engine.Dsp().cmdWords.value[kReverseStartWord], expectedStart(kZeroLength)) << "late " << late;
        EXPECT_EQ(Dsp().rhythmDelay.reverseStart, engine.Dsp().cmdWords.value[kReverseStartWord]);
        EXPECT_EQ(Dsp().delayQuantizer.startedFlag, 1);
    }
}

TEST_F(RhythmDelay, FromZoneZeroTheOffsetPatternStartsAtStepZeroOrTwoByTheTimeSinceTheTurn)
{
    tickBeatMs = kBeatMs;
    const long beat = 48L * kBeatMs;
    Knob(0, 255, 128);
    Select(AUDIO_RHYTHM_FX_OFFSET);
    for (const long gap : {100L, 320L, 370L})
    {
        SCOPED_TRACE(gap);
        Knob(0, 255, 128);
        while ((Ticks(frame, tickBeatMs) & kBeatTickHalf) == 0)
            Run();
        const long tick = frame + 2 * kHalfBeatFrames / 2; // the half-beat tick after this one
        Run();
        while (frame < tick - gap)
            Run();
        Knob(1, 255, 128);
        while (frame <= tick)
            Run();
        ASSERT_NE(Ticks(tick, tickBeatMs) & kBeatTickHalf, 0);
        // The position count since the turn decides: a half beat in (step 2) once it is at
        // least 0.46875 of a beat, else from the start (step 0).
        const long w = 32 * (gap + 1);
        const bool halfIn = w >= static_cast<long>(0.46875 * static_cast<double>(beat));
        Run();
        EXPECT_EQ(Taps()[0], halfIn ? kBeatMs / 2 : 0); // zone 1: b / 2 at steps 2 and 3, else 0
    }
}
