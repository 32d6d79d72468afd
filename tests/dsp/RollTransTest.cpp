/*
 * Drives the roll and trans effects through the engine's command words and compares the output,
 * sample by sample, with the input delayed or scaled by an expected gain. Samples are addressed by
 * absolute position, frame * kFrame + i, so a frame number noted when a command is sent later
 * locates both the input that was recorded and the output that plays it. The roll tests mostly
 * stop the roll first, then start it and re-position it 24 frames later to make the recording
 * audible. The trans tests set mix and gate words and allow for a five-frame glide before
 * expecting steady levels.
 */
#include "RhythmEffectsFixture.h"

#include <algorithm>

using namespace vornax;

namespace
{
constexpr unsigned short kStart = 69;
constexpr unsigned short kReposition = 68;
constexpr unsigned short kStop = 85;
// A frame records 32 stereo pairs, so this is the number of frames that fill the roll memory.
constexpr int kRollFrames = DelayMemory::kRhythmRollPairs / 32; // 2.048 s

class Roll : public test::RhythmEffectsFixture
{
protected:
    /** Roll selected at a mix word (full: wet 1, dry 0), stopped and silent. */
    void SelectStoppedRoll(unsigned short mix = 255)
    {
        Select(AUDIO_RHYTHM_FX_ROLL);
        engine.words[CMD_TRANS_MIX] = mix;
        RunWithOnce(CMD_ROLL_COMMAND, kStop);
        RunFrames(5);
        // A failed ASSERT leaves only this helper and not the calling test. That form also needs a
        // void function, so StartAndReposition, which returns a value, has none.
        ASSERT_EQ(Dsp().roll.rollGain, 0.0f);
    }

    /** Starts at frame N and re-positions at N + 24; returns N. */
    long StartAndReposition()
    {
        const long n = frame;
        RunWithOnce(CMD_ROLL_COMMAND, kStart);
        RunFrames(23);
        RunWithOnce(CMD_ROLL_COMMAND, kReposition);
        return n;
    }

    void ExpectDry(long firstFrame, long lastFrame)
    {
        for (long n = firstFrame * kFrame; n < (lastFrame + 1) * kFrame; ++n)
            ASSERT_NEAR(Out(n), In(n), 1e-6) << "frame " << n / kFrame;
    }
};
} // namespace

TEST_F(Roll, AStartIsDryUntilTheRepositionHasFadedOutThenTheRecordingFadesIn)
{
    SelectStoppedRoll();
    const long n0 = StartAndReposition();
    // The re-position ran as frame n0 + 24. Four more frames end its five-frame fade-out at n0 +
    // 28, five fade the recording in and ten play it at full gain.
    RunFrames(4 + 5 + 10);

    ExpectDry(n0, n0 + 28);
    const long playStart = (n0 + 29) * kFrame;
    for (long j = 0; j < 15 * kFrame; ++j)
    {
        // Roll gain and wet gain glide 0 -> 1 together over 160 samples; dry 1 -> 0.
        const double g = std::min(1.0, static_cast<double>(j + 1) / 160.0);
        // The recording passes through two gains that rise together, hence g * g, while the live
        // input has only the falling dry gain. At j = 79, g is 0.5: a quarter of the recording
        // plus half of the input. Play-back begins with the first recorded sample, that of frame
        // n0.
        const double expected = g * g * In(n0 * kFrame + j) + (1.0 - g) * In(playStart + j);
        ASSERT_NEAR(Out(playStart + j), expected, 2e-5) << j;
    }
}

TEST_F(Roll, AtAMiddleMixWordTheRecordingFadesInToItsWetAndDryLaws)
{
    constexpr unsigned short kMix = 128;
    SelectStoppedRoll(kMix);
    const long n0 = StartAndReposition();
    RunFrames(4 + 5 + 10);

    ExpectDry(n0, n0 + 28);
    const double x = kMix / 255.0;
    // For the word 128, x is about 0.502, which gives wet 0.752 and dry 0.748: at the middle both
    // shares stay near three quarters instead of one half.
    const double wet = 1.0 - (1.0 - x) * (1.0 - x);
    const double dry = 1.0 - x * x;
    const long playStart = (n0 + 29) * kFrame;
    for (long j = 0; j < 15 * kFrame; ++j)
    {
        // The roll gain and the mix glide together over 160 samples.
        const double g = std::min(1.0, static_cast<double>(j + 1) / 160.0);
        const double expected = g * (wet * g) * In(n0 * kFrame + j) + (1.0 + (dry - 1.0) * g) * In(playStart + j);
        ASSERT_NEAR(Out(playStart + j), expected, 2e-5) << j;
    }
}

TEST_F(Roll, AHeldRollLoopsItsFirstTwoSecondsOnceTheMemoryIsFull)
{
    SelectStoppedRoll();
    const long n0 = StartAndReposition();
    RunFrames(4 + kRollFrames + 40);
    EXPECT_EQ(Dsp().roll.rollRecordFull, 1);
    // The write position stays at the end of the memory and does not wrap, so the first recording
    // is kept while play-back loops over it.
    EXPECT_EQ(Dsp().roll.writePos, DelayMemory::kRhythmRollPairs);

    const long playStart = n0 + 29;
    for (long k = kRollFrames - 10; k < kRollFrames + 40; ++k)
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(Out((playStart + k) * kFrame + i), In((n0 + k % kRollFrames) * kFrame + i), 1e-6) << k;
}

TEST_F(Roll, RepositionsLessThanTenFramesApartStopShortOfFullGain)
{
    for (int gap : {6, 7, 8, 9})
    {
        SCOPED_TRACE(gap);
        // Each gap starts from a reset engine and frame 0, so no gain or recording is carried over
        // from the gap before.
        engine.Reset();
        test::PrepareRhythmEngine(engine);
        frame = 0;
        SelectStoppedRoll();
        StartAndReposition();
        RunFrames(15);
        ASSERT_EQ(Dsp().roll.rollGain, 1.0f);

        // Five frames down, gap - 5 frames up: the next re-position finds (gap - 5) / 5.
        RunWithOnce(CMD_ROLL_COMMAND, kReposition);
        RunFrames(4);
        ASSERT_EQ(Dsp().roll.rollGain, 0.0f);
        float peak = 0.0f;
        // Counts the frames of rising gain before the next re-position: gap 6 has one and peaks at
        // 0.2, gap 9 has four and peaks at 0.8. A gap of 10 would reach 1.
        for (int f = 5; f < gap; ++f)
        {
            Run();
            peak = std::max(peak, Dsp().roll.rollGain);
        }
        EXPECT_NEAR(peak, (gap - 5) / 5.0, 1e-4);
        EXPECT_LT(peak, 1.0f);
        RunWithOnce(CMD_ROLL_COMMAND, kReposition);
        EXPECT_LT(Dsp().roll.rollGain, peak); // fading out again
    }
}

TEST_F(Roll, AStartDuringAStopFadeWaitsForSilenceThenRecordsFromThere)
{
    SelectStoppedRoll();
    StartAndReposition();
    RunFrames(kRollFrames + 10);
    ASSERT_EQ(Dsp().roll.rollRecordFull, 1);

    const long stop = frame;
    RunWithOnce(CMD_ROLL_COMMAND, kStop);
    Run();
    RunWithOnce(CMD_ROLL_COMMAND, kStart); // stop + 2, in the middle of the fade-out
    for (long f = stop + 3; f < stop + 5; ++f)
    {
        EXPECT_GT(Dsp().roll.rollGain, 0.0f) << f;
        Run();
    }
    // The fade-out ended with frame stop + 4: the recording starts again from that frame.
    EXPECT_EQ(Dsp().roll.rollStarting, 1);
    EXPECT_EQ(Dsp().roll.writePos, 0);
    // The frame after the fade stores the first 32 pairs, and they hold the input of frame stop +
    // 4, with left and right interleaved.
    Run();
    EXPECT_EQ(Dsp().roll.writePos, 32);
    const float* memory = Dsp().delayMemory.rhythmRollMemory;
    for (int i = 0; i < kFrame; ++i)
    {
        ASSERT_EQ(memory[2 * i], In((stop + 4) * kFrame + i));
        ASSERT_EQ(memory[2 * i + 1], inR[static_cast<size_t>((stop + 4) * kFrame + i)]);
    }
    // Nothing landed behind the roll memory.
    const float* next = Dsp().delayMemory.pitchRingDefault;
    // The first recording filled the roll memory to its end, so a write past it would have left
    // samples here.
    EXPECT_TRUE(std::all_of(next, next + 2 * DelayMemory::kPitchRingDefaultPairs,
                            [](float x)
                            {
                                return x == 0.0f;
                            }));
}

TEST_F(Roll, AfterAResetTheRollRecordsSilentlyAndAStopKeepsItInaudible)
{
    engine.words[CMD_TRANS_MIX] = 255;
    Select(AUDIO_RHYTHM_FX_ROLL);
    RunFrames(30);
    ExpectDry(0, frame - 1);
    EXPECT_EQ(Dsp().roll.rollStarting, 1);
    // More than the 30 frames run above: recording was already under way when they began, without
    // any start command.
    EXPECT_EQ(Dsp().roll.writePos, 40 * 32);

    engine.words[CMD_TRANS_MIX] = 0; // the sequencer's mix while the roll is stopped
    const long stop = frame;
    RunWithOnce(CMD_ROLL_COMMAND, kStop);
    RunFrames(20);
    ExpectDry(stop, frame - 1);
    EXPECT_EQ(Dsp().roll.rollGain, 0.0f);
}

class Trans : public test::RhythmEffectsFixture
{
protected:
    void SelectTrans(unsigned short mix, unsigned short gate)
    {
        engine.words[CMD_TRANS_MIX] = mix;
        engine.words[CMD_TRANS_GATE_LEVEL] = gate;
        Select(AUDIO_RHYTHM_FX_TRANS);
    }
};

TEST_F(Trans, AnOpenGateAtFullMixPlaysTheInput)
{
    SelectTrans(255, 100);
    RunFrames(10);
    for (long n = 10 * kFrame; n < frame * kFrame; ++n)
        ASSERT_NEAR(Out(n), In(n), 1e-6);
}

TEST_F(Trans, TheGateGlidesToANewLevelOverFiveFrames)
{
    SelectTrans(255, 100);
    RunFrames(5);
    engine.words[CMD_TRANS_GATE_LEVEL] = 55;
    const long change = frame;
    RunFrames(10);
    for (long j = 0; j < 10 * kFrame; ++j)
    {
        // Gate level 100 is gain 1 and 55 is 0.55, so the gain falls by 0.45 over 160 samples;
        // halfway, at j = 79, it is 0.775.
        const double g = 1.0 - 0.45 * std::min(1.0, (j + 1) / 160.0);
        const long n = change * kFrame + j;
        ASSERT_NEAR(Out(n), g * In(n), 1e-5) << j;
    }

    engine.words[CMD_TRANS_GATE_LEVEL] = 0;
    RunFrames(6);
    for (int i = 0; i < kFrame; ++i)
        EXPECT_NEAR(Out((frame - 1) * kFrame + i), 0.0, 1e-6);
}

TEST_F(Trans, TheBeatGateAlternatesFullAndPartLevelEachHalfBeat)
{
    // Zone 1, push 0, rotation 20 at 120 BPM: the gate steps 100 for half a beat and
    // 100 - 100 x 9 / 20 = 55 for the other half; the mix word is 255.
    SelectTrans(255, 100);
    constexpr long kHalfBeatFrames = 375;
    for (long f = 0; f < 4 * kHalfBeatFrames; ++f)
    {
        engine.words[CMD_TRANS_GATE_LEVEL] = (f / kHalfBeatFrames) % 2 == 0 ? 100 : 55;
        Run();
    }
    const long first = frame - 4 * kHalfBeatFrames;
    for (long h = 0; h < 4; ++h)
    {
        const double level = h % 2 == 0 ? 1.0 : 0.55;
        // Past the 5-frame glide, the output is the input at the gate level.
        for (long f = first + h * kHalfBeatFrames + 6; f < first + (h + 1) * kHalfBeatFrames; ++f)
            for (int i = 0; i < kFrame; ++i)
                ASSERT_NEAR(Out(f * kFrame + i), level * In(f * kFrame + i), 1e-5) << h;
    }
}

TEST_F(Trans, TheMixWordSetsWetAndDryByItsThresholds)
{
    struct Case
    {
        unsigned short word;
        double wet;
        double dry;
    };
    // Wet and dry add up to 1 throughout. Between the flat ends they move by 0.1 a step: 5 still
    // gives 0 and 1, 10 gives a half each, 14 gives 0.9 and 0.1.
    const auto law = [](int h) -> Case
    {
        if (h <= 4)
            return {static_cast<unsigned short>(h), 0.0, 1.0};
        if (h >= 15)
            return {static_cast<unsigned short>(h), 1.0, 0.0};
        return {static_cast<unsigned short>(h), 0.1 * h - 0.5, 1.5 - 0.1 * h};
    };
    SelectTrans(0, 0); // a closed gate: the output is the dry share of the input
    // The words lie on both sides of each threshold, 4 and 5, then 14 and 15, and go far beyond
    // the upper one.
    for (int h : {0, 4, 5, 10, 12, 14, 15, 25, 255})
    {
        const Case c = law(h);
        engine.words[CMD_TRANS_MIX] = c.word;
        RunFrames(6);
        EXPECT_NEAR(Dsp().rhythmFxWet.gain, c.wet, 1e-5) << h;
        EXPECT_NEAR(Dsp().rhythmFxDry.gain, c.dry, 1e-5) << h;
        const long n = (frame - 1) * kFrame + 7;
        EXPECT_NEAR(Out(n), c.dry * In(n), 1e-5) << h;
    }
}
