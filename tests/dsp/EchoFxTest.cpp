// The Add FX echo on the Scene FX output and the beat echo Scene FX through the engine frame:
// echo spacing and feedback, the mute after a Scene FX change, delay changes, the mix law, the
// knob bands, the pitch-shifted feedback and the tail.

#include "EngineHarness.h"
#include "scene/SceneFxTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace vornax;
using vornax::test::EngineHarness;

namespace
{
constexpr int kFrame = EngineHarness::kFrame;
constexpr double kPi = 3.14159265358979323846;
constexpr int kPairsPerMs = 48;
constexpr float kImpulse = 0.5f;

/** wet = input, no dry: a Scene FX that passes its input on unchanged. */
void PassThrough(PluginBase& e)
{
    e.sceneFxStartFlag = 0;
    e.sceneRequestChanged = 0;
    std::copy(e.sceneFxInL, e.sceneFxInL + kFrame, e.sceneWetL);
    std::copy(e.sceneFxInR, e.sceneFxInR + kFrame, e.sceneWetR);
    std::fill(e.sceneDryCurve, e.sceneDryCurve + kFrame, 0.0f);
}

/** The pass-through that reports its knob as moving while knobMoving is set. */
bool knobMoving = false;
void PassThroughReportingTheKnob(PluginBase& e)
{
    PassThrough(e);
    e.sceneKnobMoved = knobMoving ? 1 : 0;
}

class EchoFx : public ::testing::Test
{
protected:
    void SetUp() override { engine.SkipSampleLoad(); }

    PluginDSP& Dsp() { return engine.Dsp(); }
    void Word(int w, int value) { engine.words[static_cast<size_t>(w)] = static_cast<unsigned short>(value); }

    /** Replaces the effect of a number by the pass-through, keeping its Add FX mix mode. */
    void StubNumber(int number)
    {
        std::copy(PluginBase::SceneFxDispatchTable(), PluginBase::SceneFxDispatchTable() + kSceneFxDispatchCount,
                  stubs.begin());
        stubs[static_cast<size_t>(number - 1)].run = PassThrough;
        Dsp().sceneDispatchTable = stubs.data();
    }

    /** Runs the signal (both channels) through the engine; returns the left output. */
    std::vector<float> Run(const std::vector<float>& in)
    {
        std::vector<float> out(in.size());
        float outR[kFrame];
        for (size_t f = 0; f + kFrame <= in.size(); f += kFrame)
            engine.RunFrame(&in[f], &in[f], &out[f], outR);
        return out;
    }
    std::vector<float> RunSilence(int frames) { return Run(std::vector<float>(static_cast<size_t>(frames) * kFrame)); }

    /** An impulse at sample at of a signal of frames frames. */
    static std::vector<float> Impulse(int frames, int at)
    {
        std::vector<float> s(static_cast<size_t>(frames) * kFrame, 0.0f);
        s[static_cast<size_t>(at)] = kImpulse;
        return s;
    }

    vornax::test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    std::array<PluginBase::SceneFxRow, kSceneFxDispatchCount> stubs{};
};

/** Everything but the listed samples is silent. */
void ExpectOnly(const std::vector<float>& out, const std::vector<std::pair<int, double>>& peaks, double tol = 1e-4)
{
    std::vector<double> expected(out.size(), 0.0);
    for (const auto& [at, v] : peaks)
        expected[static_cast<size_t>(at)] = v;
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected[i], tol) << "sample " << i;
}

// --- Add FX echo ---------------------------------------------------------------------------------

class AddFxEcho : public EchoFx
{
protected:
    /** The pass-through at number 12 (unfiltered echo input, mix law 0.7 from knob 192), the Add
        FX on and its mute after the start over. */
    void StartEcho(int delayMs)
    {
        StubNumber(SCENE_FX_ECHO_TYPE2);
        Word(CMD_SCN_KNOB_ROT, 255);
        Word(CMD_ADD_FX_ON, 1);
        Word(CMD_ADD_FX_DELAY_MS, delayMs);
        Word(CMD_SCENE_FX, SCENE_FX_ECHO_TYPE2);
        RunSilence(800); // one beat of mute after the start, and the fades
    }
};

TEST_F(AddFxEcho, EchoesEveryDelayWithFeedbackAtTheMixLaw)
{
    StartEcho(500); // AddFxBeat 6 at 120 BPM
    const int at = 100;
    const auto out = Run(Impulse(2400, at));
    // Echo n: the feedback 0.7 per pass, times the mix gain 0.7.
    ExpectOnly(out, {{at, kImpulse},
                     {at + 24000, kImpulse * 0.7 * 0.7},
                     {at + 48000, kImpulse * 0.7 * 0.7 * 0.7},
                     {at + 72000, kImpulse * 0.7 * 0.7 * 0.7 * 0.7}});
}

TEST_F(AddFxEcho, OnlyTheBeatEchoesShiftItsFeedbackByTheKnobPush)
{
    constexpr int kPush = 255;
    const int word = static_cast<int>(static_cast<int>(kPush * 0.196f) * 32767.0f / 255.0f);
    for (const int number : {SCENE_FX_ECHO_TYPE2, SCENE_FX_ECHO_TYPE1, SCENE_FX_LPF_TYPE1, SCENE_FX_NOISE_TYPE1})
    {
        engine.Reset();
        engine.SkipSampleLoad();
        StubNumber(number);
        Word(CMD_SCN_KNOB_ROT, 255);
        Word(CMD_SCN_KNOB_PUSH, kPush);
        Word(CMD_ADD_FX_ON, 1);
        Word(CMD_ADD_FX_DELAY_MS, 250);
        Word(CMD_SCENE_FX, number);
        RunSilence(100); // past the start countdown
        const bool beatEcho = number == SCENE_FX_ECHO_TYPE1 || number == SCENE_FX_ECHO_TYPE2;
        EXPECT_EQ(Dsp().pitchChannels[3].pitchWord, beatEcho ? word : 0) << number;
        EXPECT_NEAR(Dsp().addEchoFeedback.feedback.current, beatEcho ? 0.8 : 0.7, 1e-6) << number;
    }
}

TEST_F(AddFxEcho, EveryBeatLengthIsItsOwnDelay)
{
    for (const int ms : {62, 125, 250, 375, 500, 2048})
    {
        engine.Reset();
        engine.SkipSampleLoad();
        StartEcho(ms);
        const int at = 7;
        const auto out = Run(Impulse((ms * kPairsPerMs + 200) / kFrame, at));
        ExpectOnly(out, {{at, kImpulse}, {at + ms * kPairsPerMs, kImpulse * 0.49}});
    }
}

TEST_F(AddFxEcho, AfterASceneFxChangeTheReadIsSilentForOneBeat)
{
    StartEcho(250);
    Run(Impulse(10, 0)); // a signal that would go on echoing
    Word(CMD_SCENE_FX, SCENE_FX_HPF_TYPE1);
    // The old effect fades out over 5 frames while the echo fades; then it re-initialises.
    int frames = 0;
    while (Dsp().addEchoReinit == 0 && frames < 20)
    {
        RunSilence(1);
        ++frames;
    }
    ASSERT_EQ(frames, 5);
    RunSilence(1); // the re-initialisation
    const int beatFrames = 500 * kPairsPerMs / kFrame;
    for (int f = 1; f < beatFrames; ++f)
    {
        RunSilence(1);
        ASSERT_EQ(Dsp().addEchoDelay.fade, 0.0f) << f;
    }
    RunSilence(2);
    EXPECT_GT(Dsp().addEchoDelay.fade, 0.0f);
}

TEST_F(AddFxEcho, ABeatLengthChangeFadesOutSwitchesAndFadesIn)
{
    StartEcho(500);
    Word(CMD_ADD_FX_DELAY_MS, 250);
    for (int f = 1; f <= 10; ++f)
    {
        RunSilence(1);
        const double expected = f <= 5 ? 1.0 - f * kFrame / 160.0 : (f - 5) * kFrame / 160.0;
        EXPECT_NEAR(Dsp().addEchoDelay.fade, expected, 1e-5) << f;
        EXPECT_EQ(Dsp().addEchoDelay.delayInUse, f < 5 ? 500 : 250) << f;
    }
    const auto out = Run(Impulse(400, 3));
    ExpectOnly(out, {{3, kImpulse}, {3 + 12000, kImpulse * 0.49}});
}

/** Gain law of the mix modes at knob k, as the Add FX loudness curves define them. */
double MixLaw(int mode, int k)
{
    const double lin = (k - 3) / 189.0;
    switch (mode)
    {
        case 1: return 1.0;
        case 2: return k <= 3 ? 0.0 : k >= 192 ? 1.0 : 1.0 - std::pow(1.0 - lin, 4);
        case 3: return k <= 3 ? 0.0 : k >= 192 ? 0.7 : 0.7 * lin;
        default: return k <= 3 ? 0.0 : k >= 192 ? 1.0 : lin;
    }
}

TEST_F(AddFxEcho, TheMixGainReachesItsLawAfterEveryKnobMove)
{
    struct Case
    {
        int number;
        int mode;
    };
    for (const Case c : {Case{SCENE_FX_ECHO_TYPE1, 0}, Case{SCENE_FX_NOISE_TYPE1, 1}, Case{SCENE_FX_HPF_TYPE1, 2},
                         Case{SCENE_FX_ECHO_TYPE2, 3}})
    {
        engine.Reset();
        engine.SkipSampleLoad();
        StubNumber(c.number);
        Word(CMD_ADD_FX_ON, 1); // off, the echo would start afresh every frame
        Word(CMD_SCN_KNOB_ROT, 0);
        Word(CMD_SCENE_FX, c.number);
        RunSilence(5);
        EXPECT_NEAR(Dsp().addEchoMixCurve.curve[31], MixLaw(c.mode, 0), 1e-5) << c.number;
        // A move with no ramp running, then one in the middle of the ramp it starts.
        for (const int knob : {100, 200, 50})
        {
            Word(CMD_SCN_KNOB_ROT, knob);
            RunSilence(5);
            EXPECT_NEAR(Dsp().addEchoMixCurve.curve[31], MixLaw(c.mode, knob), 1e-5) << c.number << " " << knob;
        }
        Word(CMD_SCN_KNOB_ROT, 150);
        RunSilence(2);
        Word(CMD_SCN_KNOB_ROT, 30);
        RunSilence(8);
        EXPECT_NEAR(Dsp().addEchoMixCurve.curve[31], MixLaw(c.mode, 30), 1e-5) << c.number;
    }
}

TEST_F(AddFxEcho, AfterARestartUnderAnUnchangedModeTheGainReturnsToItsLaw)
{
    // Two effects of the full mix law, the knob at rest: the switch restarts the echo, whose gain
    // starts from 0 again.
    StubNumber(SCENE_FX_NOISE_TYPE1);
    Word(CMD_ADD_FX_ON, 1);
    Word(CMD_SCN_KNOB_ROT, 0);
    Word(CMD_SCENE_FX, SCENE_FX_NOISE_TYPE1);
    RunSilence(10);
    Word(CMD_SCENE_FX, SCENE_FX_REVERB_UP_TYPE1);
    int frames = 0;
    while (Dsp().addEchoReinit == 0 && frames < 20)
    {
        RunSilence(1);
        ++frames;
    }
    RunSilence(1);
    EXPECT_EQ(Dsp().addEchoMixMode, ADD_ECHO_MIX_MODE_FULL);
    EXPECT_NEAR(Dsp().addEchoMixCurve.curve[0], 1.0 / 160.0, 1e-6);
    RunSilence(4);
    EXPECT_NEAR(Dsp().addEchoMixCurve.curve[31], 1.0, 1e-5);
    RunSilence(1);
    EXPECT_EQ(Dsp().addEchoMixCurve.curve[0], 1.0f) << "snapped at the end of the ramp";
}

TEST_F(AddFxEcho, TheSustainedEffectsInputFollowsTheKnobBetweenItsFloorAndLevel)
{
    struct Case
    {
        int number;
        double floor;
        double level;
        double decay;
    };
    for (const Case c :
         {Case{SCENE_FX_SPIRAL_UP_TYPE1, 0.0, 1.313724, 0.005}, Case{SCENE_FX_NOISE_TYPE1, 0.7, 1.0, 0.005}})
    {
        engine.Reset();
        engine.SkipSampleLoad();
        StubNumber(c.number);
        stubs[static_cast<size_t>(c.number - 1)].run = PassThroughReportingTheKnob;
        Word(CMD_ADD_FX_ON, 1);
        Word(CMD_SCENE_FX, c.number);
        knobMoving = true;
        RunSilence(10); // rising at 1/160 per sample up to the level
        const AddEchoFollower& f = Dsp().addEchoFollower;
        EXPECT_NEAR(f.gain, c.level, 1e-5) << c.number;
        knobMoving = false;
        RunSilence(29); // open for 30 frames after the last move
        EXPECT_NEAR(f.gain, c.level, 1e-5) << c.number;
        RunSilence(1);
        EXPECT_NEAR(f.gain, std::max(c.floor, c.level - 32 * c.decay / 160.0), 1e-5) << c.number;
        RunSilence(3000);
        EXPECT_NEAR(f.gain, c.floor, 1e-6) << c.number << ": closed down to the floor";
    }
    knobMoving = false;
}

TEST_F(AddFxEcho, SwitchedOffItTakesNoNewInputWhileTheRingKeepsSounding)
{
    StartEcho(250);
    Run(Impulse(10, 0));
    Word(CMD_ADD_FX_ON, 0);
    const auto out = Run(Impulse(800, 400)); // the on gain is 0 from sample 160 on
    // The first impulse's echoes at 12000 and 24000 samples go on; the second enters nowhere.
    ExpectOnly(out, {{400, kImpulse}, {12000 - 320, kImpulse * 0.49}, {24000 - 320, kImpulse * 0.343}});
}

// --- Beat echo -----------------------------------------------------------------------------------

class BeatEcho : public EchoFx
{
protected:
    void Start(int number, int knob, int beatMs = 500)
    {
        Word(CMD_BEAT_MS, beatMs);
        Word(CMD_SCN_KNOB_ROT, knob);
        Word(CMD_SCENE_FX, number);
        RunSilence(10); // the send ramp
    }
};

TEST_F(BeatEcho, AtKnob255ItRepeatsEveryBeatAtTheFeedback)
{
    Start(SCENE_FX_ECHO_TYPE2, 255);
    const int at = 5;
    const auto out = Run(Impulse(2300, at));
    // The dry signal, then echo n at 0.7^n (feedback) times 0.7 (the level of type 2).
    ExpectOnly(out, {{at, kImpulse},
                     {at + 24000, kImpulse * 0.49},
                     {at + 48000, kImpulse * 0.343},
                     {at + 72000, kImpulse * 0.2401}});
}

TEST_F(BeatEcho, EachBandSelectsItsTapAtTheTapsShareOfTheBeat)
{
    struct Case
    {
        int knob;
        double fraction;
    };
    const Case taps[] = {{55, 0.125}, {105, 0.25}, {155, 0.5}, {205, 0.75}, {255, 1.0}};
    for (const int beatMs : {500, 1500}) // 120 and 40 BPM: the longest delays fit their lines
    {
        for (const Case& t : taps)
        {
            engine.Reset();
            engine.SkipSampleLoad();
            Start(SCENE_FX_ECHO_TYPE2, t.knob, beatMs);
            const int delay = static_cast<int>(beatMs * t.fraction) * kPairsPerMs;
            const int at = 3;
            const auto out = Run(Impulse((delay + 100) / kFrame, at));
            ExpectOnly(out, {{at, kImpulse}, {at + delay, kImpulse * 0.49}});
        }
    }
}

TEST_F(BeatEcho, BetweenBandsNeighbouringTapsShareTheKnob)
{
    Start(SCENE_FX_ECHO_TYPE2, 80); // f = 0.5: tap 0 at 1 - f, tap 1 at f
    const auto out = Run(Impulse(200, 0));
    const double w = 0.7; // the level of type 2
    ExpectOnly(out, {{0, kImpulse},
                     {2976, kImpulse * 0.5 * 0.7 * w},       // tap 0, 62 ms
                     {5952, kImpulse * 0.5 * 0.7 * 0.7 * w}, // its second repeat
                     {6000, kImpulse * 0.5 * 0.7 * w}});     // tap 1, 125 ms
}

TEST_F(BeatEcho, Type1HighPassesItsInputAtFullLevel)
{
    Start(SCENE_FX_ECHO_TYPE1, 255);
    const auto out = Run(Impulse(770, 0));
    // Second-order Butterworth high-pass at 284 Hz (bilinear, pre-warped), in double precision.
    const double k = std::tan(kPi * 284.0 / 48000.0);
    const double n = 1.0 / (1.0 + std::sqrt(2.0) * k + k * k);
    const double b0 = n, b1 = -2.0 * n, b2 = n;
    const double a1 = 2.0 * (k * k - 1.0) * n, a2 = (1.0 - std::sqrt(2.0) * k + k * k) * n;
    double s0 = 0.0, s1 = 0.0;
    for (int i = 0; i < 400; ++i)
    {
        const double x = i == 0 ? kImpulse : 0.0;
        const double y = b0 * x + s0;
        s0 = b1 * x - a1 * y + s1;
        s1 = b2 * x - a2 * y;
        EXPECT_NEAR(out[static_cast<size_t>(24000 + i)], 0.7 * 1.0 * y, 2e-5) << i;
    }
}

TEST_F(BeatEcho, ATempoChangeFadesTheTapOutRespacesItAndFadesItIn)
{
    Start(SCENE_FX_ECHO_TYPE2, 255);
    RunSilence(800);
    Word(CMD_BEAT_MS, 250);
    for (int f = 1; f <= 10; ++f)
    {
        RunSilence(1);
        const double expected = f <= 5 ? 1.0 - f * kFrame / 160.0 : (f - 5) * kFrame / 160.0;
        EXPECT_NEAR(Dsp().echoTaps[4].delay.fade, expected, 1e-5) << f;
    }
    EXPECT_EQ(Dsp().echoTaps[4].delay.delayInUse, 250);
    const auto out = Run(Impulse(400, 9));
    ExpectOnly(out, {{9, kImpulse}, {9 + 12000, kImpulse * 0.49}});
}

TEST_F(BeatEcho, KnobsBelowFiveHearNoTap)
{
    Start(SCENE_FX_ECHO_TYPE2, 4);
    const auto out = Run(Impulse(2300, 0));
    ExpectOnly(out, {{0, kImpulse}});
}

TEST_F(BeatEcho, WithTheAddFxOnTheInputClosesAndTheDryMovesToTheWetPath)
{
    Start(SCENE_FX_ECHO_TYPE2, 255);
    Word(CMD_ADD_FX_DELAY_MS, 300);
    Word(CMD_ADD_FX_ON, 1);
    RunSilence(5);
    EXPECT_NEAR(Dsp().echoControl.inputGain, 0.0f, 1e-6);
    RunSilence(5); // the dry ramp in progress ends first
    EXPECT_EQ(Dsp().sceneDryCurve[31], 0.0f);
    RunSilence(800); // the Add FX echo's mute after its fade-in
    const int at = 11;
    const auto out = Run(Impulse(1000, at));
    // The direct signal through the wet path, the Add FX echo at 300 ms (feedback 0.7, mix 0.7),
    // and no beat-echo repeat at 500 ms.
    ExpectOnly(out, {{at, kImpulse}, {at + 14400, kImpulse * 0.49}, {at + 28800, kImpulse * 0.343}});
}

TEST_F(BeatEcho, ReleasedWhileTheAddFxIsOnItHandsTheDrySignalBack)
{
    Start(SCENE_FX_ECHO_TYPE2, 255);
    Word(CMD_ADD_FX_DELAY_MS, 300);
    Word(CMD_ADD_FX_ON, 1);
    RunSilence(20);
    ASSERT_EQ(Dsp().sceneDryCurve[31], 0.0f);
    Word(CMD_SCENE_FX, 0); // the tail: its input fades out, the dry signal comes back
    RunSilence(10);
    EXPECT_EQ(Dsp().sceneDryCurve[31], 1.0f);
    const int at = 11;
    const auto out = Run(Impulse(20, at));
    EXPECT_NEAR(out[at], kImpulse, 1e-6);
}

TEST_F(BeatEcho, ItRingsOnAfterReleaseUntilTheReleaseEndPulse)
{
    Start(SCENE_FX_ECHO_TYPE2, 255);
    Run(Impulse(10, 0));
    Word(CMD_SCENE_FX, 0); // the button released: the tail rings on
    const auto ringing = RunSilence(1500);
    ExpectOnly(ringing, {{24000 - 320, kImpulse * 0.49}, {48000 - 320, kImpulse * 0.343}});
    Word(CMD_RELEASE_END, 1);
    RunSilence(1);
    Word(CMD_RELEASE_END, 0);
    const auto after = RunSilence(1600);
    ExpectOnly(after, {});
}

TEST_F(BeatEcho, ANewSelectionEndsTheRingingTail)
{
    Start(SCENE_FX_ECHO_TYPE2, 255);
    Run(Impulse(10, 0));
    Word(CMD_SCENE_FX, 0);
    RunSilence(10);
    Word(CMD_SCENE_FX, SCENE_FX_HPF_TYPE1);
    Word(CMD_SCN_KNOB_ROT, 0); // the high-pass at rest passes the dry signal only
    const auto out = RunSilence(1600);
    ExpectOnly(out, {});
}

/** Positive-going zero crossings over a window, as a frequency in Hz. */
double FrequencyOf(const std::vector<float>& s, int from, int length)
{
    int first = -1, last = -1, count = 0;
    for (int i = from + 1; i < from + length; ++i)
        if (s[static_cast<size_t>(i - 1)] < 0.0f && s[static_cast<size_t>(i)] >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++count;
        }
    return count > 1 ? (count - 1) * 48000.0 / (last - first) : 0.0;
}

TEST_F(BeatEcho, Push255RaisesTheFeedbackAndPitchShiftsAfter48Frames)
{
    for (const int push : {0, 255})
    {
        engine.Reset();
        engine.SkipSampleLoad();
        Word(CMD_SCN_KNOB_PUSH, push);
        Start(SCENE_FX_ECHO_TYPE2, 255);
        const PitchChannel& a = Dsp().pitchChannels[2];
        RunSilence(29); // 39 frames from the start: the word still held
        EXPECT_EQ(a.pitchWord, 0);
        RunSilence(2);
        const int steps = static_cast<int>(push * 0.196f);
        const int word = static_cast<int>(steps * 32767.0f / 255.0f);
        EXPECT_EQ(a.pitchWord, word);
        EXPECT_NEAR(Dsp().echoControl.pitch.feedback.current, push == 255 ? 0.8 : 0.7, 1e-6);

        // A 100 ms burst of 1 kHz: its first repeat, a beat later, is shifted up by the word.
        std::vector<float> burst(static_cast<size_t>(900) * kFrame, 0.0f);
        for (int i = 0; i < 4800; ++i)
            burst[static_cast<size_t>(i)] = 0.3f * static_cast<float>(std::sin(2.0 * kPi * 1000.0 * i / 48000.0));
        const auto out = Run(burst);
        const double expected = 1000.0 * (1.0 + word / 32767.0);
        EXPECT_NEAR(FrequencyOf(out, 24000 + 1500, 2400), expected, 15.0) << push;
    }
}
TEST_F(BeatEcho, AtAMiddleKnobThePushShiftsBothSelectedTaps)
{
    // Knob 180: taps 2 (half a beat, through channel 2) and 3 (three quarters, channel 5) at
    // half gain each; with push 255 the first repeat of each is shifted up by the word.
    Word(CMD_SCN_KNOB_PUSH, 255);
    Start(SCENE_FX_ECHO_TYPE2, 180);
    RunSilence(40); // past the start countdown
    const int word = static_cast<int>(static_cast<int>(255 * 0.196f) * 32767.0f / 255.0f);
    std::vector<float> burst(static_cast<size_t>(800) * kFrame, 0.0f);
    for (int i = 0; i < 4800; ++i)
        burst[static_cast<size_t>(i)] = 0.3f * static_cast<float>(std::sin(2.0 * kPi * 1000.0 * i / 48000.0));
    const auto out = Run(burst);
    const double expected = 1000.0 * (1.0 + word / 32767.0);
    for (const int delay : {12000, 18000})
        EXPECT_NEAR(FrequencyOf(out, delay + 1500, 2400), expected, 15.0) << delay;
}

TEST_F(BeatEcho, APushRampsTheFeedbackToItsTargetWithoutOvershoot)
{
    Start(SCENE_FX_ECHO_TYPE2, 255);
    RunSilence(40);
    Word(CMD_SCN_KNOB_PUSH, 255); // feedback 0.7 to 0.8 over 5 frames
    for (int f = 1; f <= 8; ++f)
    {
        RunSilence(1);
        EXPECT_NEAR(Dsp().echoControl.pitch.feedback.current, 0.7 + 0.1 * std::min(f, 5) / 5.0, 1e-5) << f;
    }
}

TEST_F(BeatEcho, AfterARestartTheShiftedMixRampsUpFromZero)
{
    Word(CMD_SCN_KNOB_PUSH, 255);
    Start(SCENE_FX_ECHO_TYPE2, 255);
    RunSilence(20);
    ASSERT_EQ(Dsp().echoControl.pitch.shiftMix.current, 1.0f);
    Word(CMD_SCENE_FX, SCENE_FX_HPF_TYPE1);
    RunSilence(20);
    Word(CMD_SCENE_FX, SCENE_FX_ECHO_TYPE2);
    int frames = 0;
    while (Dsp().sceneRunningFx != SCENE_FX_ECHO_TYPE2 && frames++ < 20)
        RunSilence(1);
    // The start frame has run: one frame into the 5-frame ramp from 0 to 1.
    EXPECT_NEAR(Dsp().echoControl.pitch.shiftMix.current, 0.2, 1e-5);
}

TEST_F(BeatEcho, AStrayPushWordActsAsTheEndOfTheKnobsRange)
{
    // The parameter model writes 0..255; a word outside that range is taken at the end it passed,
    // by the beat echo (pitch channels 2 and 5) and by the Add FX echo on it (channel 3).
    struct Case
    {
        int word;
        int push;
        bool addFx;
    };
    const Case cases[] = {{1000, 255, false}, {1000, 255, true}, {256, 255, true}, {65535, 0, false}, {65535, 0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "word " << c.word << (c.addFx ? ", Add FX on" : ""));
        engine.Reset();
        engine.SkipSampleLoad();
        Word(CMD_SCN_KNOB_PUSH, c.word);
        Word(CMD_ADD_FX_ON, c.addFx ? 1 : 0);
        Word(CMD_ADD_FX_DELAY_MS, 250);
        Start(SCENE_FX_ECHO_TYPE2, 255);
        RunSilence(50); // past the start countdown and the ramps

        // The laws at the push the word stands for.
        const int u = c.push;
        const int word = static_cast<int>(static_cast<int>(u * 0.196f) * 32767.0f / 255.0f);
        const double shifted = u < 16 ? u * 0.0625 : 1.0;
        const double feedback = u <= 16 ? 0.7 : 0.7 + 0.1 * (1.0 - std::pow(1.0 - (u - 16) * 0.0041841003, 4.0));
        const PitchFeedback& path = c.addFx ? Dsp().addEchoFeedback : Dsp().echoControl.pitch;
        for (int channel : c.addFx ? std::vector<int>{3} : std::vector<int>{2, 5})
            EXPECT_EQ(Dsp().pitchChannels[channel].pitchWord, word) << "channel " << channel;
        EXPECT_NEAR(path.shiftMix.current, shifted, 1e-6);
        EXPECT_NEAR(path.feedback.current, feedback, 1e-6);

        // The loop stays stable: no repeat of an impulse grows.
        const auto out = Run(Impulse(6000, 11));
        const auto beyond = std::find_if(out.begin(), out.end(),
                                         [](float x)
                                         {
                                             return !(std::fabs(x) <= kImpulse);
                                         });
        EXPECT_EQ(beyond - out.begin(), out.end() - out.begin()) << "a sample beyond the impulse, or not finite";
    }
}
} // namespace
