// The model's time-driven behaviour on a clock the test moves: tap tempo, nudge, the BPM and
// volume repeats, gesture ends of controls without a release, the fall of the release flag,
// and the rhythm section's button modes.

#include "FakeParamClock.h"
#include "HostRecorder.h"
#include "MessagePump.h"
#include "ProcessorHarness.h"
#include "RecordingEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

using namespace vornax;
using test::Begin;
using test::End;
using test::HostEvent;
using test::Value;

namespace
{
using Timer = ParamManager::ParamManagerTimerId_t;

// The tap formula: the mean in units of 100 µs, rounded; 100 x one minute over it, rounded.
int TapBpm100(double meanMicros)
{
    // An interval is first rounded to whole 100 µs units, then turned into hundredths of a BPM,
    // with both roundings half up. For 510000 µs, t is 5100 and 6.0e7 / 5100 = 11764.7 gives
    // 11765, that is 117.65 BPM. Deviations of a few microseconds vanish in the first rounding,
    // which the tap table relies on.
    const double t = std::floor(meanMicros / 100.0 + 0.5);
    return static_cast<int>(std::floor(6.0e7 / t + 0.5));
}

// Fixture for a processor whose model runs on the fake clock. A test calls the model or sets a
// host parameter, moves the clock so that due timers expire, then delivers the queued host
// requests and compares what the recorder or the editor's queue received. Time stands still unless
// a test advances it, so limits can be checked to the millisecond.
class Timers : public ::testing::Test
{
protected:
    // The clock is attached before a test can start a timer, so the intervals below run on fake
    // time.
    void SetUp() override
    {
        clock.Attach(Model());
        p->addListener(&recorder);
        Model().SetGuiEditor(editor.get());
    }
    // The editor and the recorder are destroyed before the processor, because members die in
    // reverse order of declaration. Both are unhooked here so that the processor is not left with
    // pointers to dead objects.
    void TearDown() override
    {
        Model().SetGuiEditor(nullptr);
        p->removeListener(&recorder);
    }

    ParamManager& Model() { return p->GetParamManager(); }
    // Maps a parameter's integer value linearly onto the host's 0 to 1 scale. For a BPM range of
    // 4000 to 99999, 12000 becomes 8000 / 95999, about 0.083. The parameter's max must differ from
    // its min, or this divides by zero.
    float Hv(HostParamIndex_t i, int v) const
    {
        const auto& m = p->GetParamManager();
        return static_cast<float>(v - m.GetHostParamMin(i)) /
               static_cast<float>(m.GetHostParamMax(i) - m.GetHostParamMin(i));
    }
    // Changes a parameter from the host's side, as automation does, and delivers nothing. Requests
    // that the change triggers stay pending until Deliver().
    void SetHost(HostParamIndex_t i, int v) { p->setParameter(i, Hv(i, v)); }
    // Hands the model's pending requests to the host and returns the events recorded since the
    // last call. Taking empties the recorder, so each result covers one step of a test. Timers
    // asked for on another thread also start during this call.
    std::vector<HostEvent> Deliver()
    {
        Model().DeliverHostRequests();
        return recorder.Take();
    }
    /** Advances the clock and delivers what the timers asked the host for. */
    std::vector<HostEvent> AdvanceMs(int ms)
    {
        clock.AdvanceMs(ms);
        return Deliver();
    }
    // Keeps the values sent for one parameter in their order and drops gesture begins and ends. An
    // empty result therefore means that no value was posted, even if a gesture moved.
    static std::vector<float> ValuesOf(const std::vector<HostEvent>& events, int index)
    {
        std::vector<float> values;
        for (const auto& e : events)
            if (e.kind == HostEvent::kValue && e.index == index)
                values.push_back(e.value);
        return values;
    }
    // The tempo is held in hundredths of a BPM: 12000 is 120.00 BPM.
    int Bpm() { return Model().GetHostParamInt(HOST_PARAM_INTERNAL_BPM); }
    // A tempo change made while Auto is on also switches Auto off, which adds events of its own.
    // Tests that compare exact event lists call this first, and the delivery here throws those
    // events away.
    void AutoOff()
    {
        SetHost(HOST_PARAM_AUTO, 0);
        Deliver();
    }
    // Drains the whole editor queue and keeps the lamp messages. Other messages are lost with it,
    // so a test that needs them must drain the editor itself. Calling this without using the
    // result clears the queue before the step under test.
    std::vector<GuiQueueEntry> Lamps()
    {
        std::vector<GuiQueueEntry> lamps;
        for (const auto& e : editor->Drain())
            if (e.id == GUI_MSG_ILLUMINATION)
                lamps.push_back(e);
        return lamps;
    }

    test::FakeParamClock clock; // outlives the processor, whose model stops its timers
    // JUCE has to be initialised before the processor is built and must outlive it, so this member
    // stays above the processor.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginProcessor> p = test::MakeProcessor();
    std::unique_ptr<test::RecordingEditor> editor = std::make_unique<test::RecordingEditor>();
    test::ProcessorRecorder recorder;
};

// ---------------------------------------------------------------------------------------------
// Tap tempo

TEST_F(Timers, TapTempoMeasuresRestartsAndIgnoresBounces)
{
    // One tap: the pause since the previous row, and the mean interval the model should hold
    // afterwards.
    struct Tap
    {
        std::int64_t afterMicros;
        double expectedMean; // 0: nothing new is posted
        const char* what;
    };
    // The rows are one continuous series, so changing a pause shifts the meaning of those after
    // it. A bounce does not become the reference for the next tap: 30 + 519970 µs makes the 520 ms
    // interval, and (500000 + 520000) / 2 = 510000. After the later bounce the true interval is
    // 400030 µs, which rounds to the same 4000 units as the 400000 listed.
    const Tap taps[] = {
        {0, 0, "first tap"},
        {500000, 500000, "second tap, 500 ms"},
        {0, 0, "bounce 0 us"},
        {30, 0, "bounce 30 us"},
        {519970, 510000, "520 ms after the real tap: 4 % off, mean of two"},
        {700000, 0, "700 ms: 37 % off, restarts"},
        {600000, 600000, "a fresh first interval after the restart"},
        {1600000, 0, "a pause over 1.5 s only restarts"},
        {30, 0, "bounce right after a restart"},
        {400000, 400000, "then a fresh interval"},
        {467000, 433500, "16.7 % over the mean still counts"},
        {506400, 0, "16.8 % over the mean restarts"},
        {1400000, 1400000, "a slow first interval"},
        {1499999, 1449999, "just under 1.5 s still counts"},
        {1500000, 0, "exactly 1.5 s restarts"},
    };
    for (const auto& tap : taps)
    {
        // Taken before the tap, so that an ignored or restarting tap can be shown to leave the
        // tempo alone.
        const int before = Bpm();
        clock.AdvanceMicros(tap.afterMicros);
        Model().CalcTapBpm();
        const auto events = Deliver();
        const auto posted = ValuesOf(events, HOST_PARAM_INTERNAL_BPM);
        // First taps, bounces and restarts share this branch. None of them may post a value, not
        // even the current tempo again.
        if (tap.expectedMean == 0)
        {
            EXPECT_TRUE(posted.empty()) << tap.what;
            EXPECT_EQ(Bpm(), before) << tap.what;
            continue;
        }
        const int expected = TapBpm100(tap.expectedMean);
        // Asserted rather than expected, because the next line reads posted[0].
        ASSERT_EQ(posted.size(), 1u) << tap.what;
        EXPECT_FLOAT_EQ(posted[0], Hv(HOST_PARAM_INTERNAL_BPM, expected)) << tap.what;
        EXPECT_EQ(Bpm(), expected) << tap.what;
    }
    EXPECT_EQ(TapBpm100(500000), 12000); // the figures of the unit's manual
    EXPECT_EQ(TapBpm100(510000), 11765);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_AUTO), 0); // the first measured tap switched Auto off
}

TEST_F(Timers, TapMeanCoversAtMostElevenIntervals)
{
    AutoOff();
    // Intervals growing by 1 ms: each differs from the mean, so each counts into it, up to
    // eleven; from then on every new interval weighs 1/11.
    long long mean = 0;
    long long uncappedMean = 0;
    int count = 0;
    Model().CalcTapBpm();
    for (int k = 0; k < 16; ++k)
    {
        // While the mean is uncapped, each new interval raises it by exactly 500 µs: 500000,
        // 500500, 501000 and so on, up to 505000 at k = 10. That keeps each interval close enough
        // to the mean to count instead of restarting the series.
        const long long interval = 500000 + 1000 * k;
        clock.AdvanceMicros(interval);
        Model().CalcTapBpm();
        Deliver();
        if (k == 0)
            mean = uncappedMean = interval;
        else
        {
            // The divisor reaches 11 at k = 10 and stays there. At k = 11 the step is (511000 -
            // 505000) / 11 = 545 in integer division, where the uncapped mean moves by 6000 / 12 =
            // 500. The truncation is part of the expected result, so this must stay integer
            // arithmetic.
            mean += (interval - mean) / std::min(count + 1, 11);
            uncappedMean += (interval - uncappedMean) / (count + 1);
        }
        ++count;
        EXPECT_EQ(Bpm(), TapBpm100(static_cast<double>(mean))) << k;
    }
    // Proves that the series is long enough to tell the two means apart: they end at 508102 and
    // 507500 µs, that is 11809 and 11823. Without this difference the loop would also pass for a
    // model with no cap.
    EXPECT_NE(TapBpm100(static_cast<double>(mean)), TapBpm100(static_cast<double>(uncappedMean)));
}

// A tempo set from elsewhere throws the tap history away. The next tap counts as a first tap
// although it comes only 500 ms after the last one, and it takes one more tap to measure a tempo
// again.
TEST_F(Timers, OtherTempoChangesRestartTheTap)
{
    AutoOff();
    Model().CalcTapBpm();
    clock.AdvanceMs(500);
    Model().CalcTapBpm();
    Deliver();
    ASSERT_EQ(Bpm(), 12000);
    SetHost(HOST_PARAM_INTERNAL_BPM, 9000); // automation between two taps
    clock.AdvanceMs(500);
    Model().CalcTapBpm();
    // With the old history still in place, this tap would have posted 12000 over the automated
    // 9000.
    EXPECT_TRUE(ValuesOf(Deliver(), HOST_PARAM_INTERNAL_BPM).empty());
    EXPECT_EQ(Bpm(), 9000);
    clock.AdvanceMs(500);
    Model().CalcTapBpm();
    Deliver();
    EXPECT_EQ(Bpm(), 12000);
}

// Covers tempos above the range: 40 ms is 400 units, which the formula turns into 150000, while
// the parameter ends at 99999. The value sent has to be clamped before scaling, or the host would
// get more than 1.0.
TEST_F(Timers, TapFasterThanTheTopPostsTheTopOnly)
{
    AutoOff();
    // The tempo starts at the top, so the clamped taps do not change it. They must still post a
    // value, as the check for a non-empty list shows.
    SetHost(HOST_PARAM_INTERNAL_BPM, 99999);
    std::vector<HostEvent> all;
    Model().CalcTapBpm();
    for (int k = 0; k < 4; ++k)
    {
        clock.AdvanceMs(40); // 1500 BPM
        Model().CalcTapBpm();
        const auto events = Deliver();
        // Each delivery empties the recorder, so the events of the four taps are gathered here.
        all.insert(all.end(), events.begin(), events.end());
    }
    const auto values = ValuesOf(all, HOST_PARAM_INTERNAL_BPM);
    EXPECT_FALSE(values.empty());
    for (const float v : values)
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    EXPECT_EQ(Bpm(), 99999);
}

// Each tap has to restart the gesture timer. Had it kept running from the second tap, it would
// expire 1000 ms after the third and the gesture would close too soon.
TEST_F(Timers, TapGestureEndsOneAndAHalfSecondsAfterTheLastTap)
{
    AutoOff();
    for (int k = 0; k < 3; ++k)
    {
        Model().CalcTapBpm();
        // The third pass also waits 500 ms after its tap, so the last tap already lies 500 ms back
        // when the loop ends; 999 ms more make 1499.
        AdvanceMs(500);
    }
    EXPECT_TRUE(Model().IsGestureOpen(HOST_PARAM_INTERNAL_BPM));
    auto events = AdvanceMs(999); // 1499 ms after the last tap
    EXPECT_TRUE(events.empty());
    events = AdvanceMs(1);
    // The end is the only event: closing the gesture does not send the tempo again.
    EXPECT_EQ(events, std::vector<HostEvent>{End(HOST_PARAM_INTERNAL_BPM)});
    EXPECT_FALSE(clock.IsTimerRunning(Timer::PARAM_TIMER_END_GESTURE_BPM));
}

// ---------------------------------------------------------------------------------------------
// Nudge and BPM buttons

TEST_F(Timers, HeldNudgeStepsEvery25MsAndPausesAtZero)
{
    // One nudge step is 25 counts and 10000 counts make one beat, so -2 steps are -50 counts.
    Model().SetNudgeValue(NUDGE_ADD, -2); // -0.5 %
    Model().NudgeProcess(NUDGE_CONTROL_PLUS);
    struct Step
    {
        int afterMs;
        int count;
    };
    // -50, then -25 and 0 25 ms apart; at 0 a pause of 500 ms; then 25 ms steps again.
    const Step steps[] = {{24, -50}, {1, -25}, {25, 0}, {25, 0}, {474, 0}, {1, 25}, {25, 50}};
    // The pauses add up to 24, 25, 50, 75, 549, 550 and 575 ms after the press. Zero is reached at
    // 50 ms and left at 550, so the pause lasts 500 ms from the moment the count becomes 0.
    for (const auto& s : steps)
    {
        clock.AdvanceMs(s.afterMs);
        EXPECT_EQ(p->GetBeatManager().GetNudgeCount(), s.count);
    }
    EXPECT_EQ(Model().GetInternalParamInt(INTERNAL_PARAM_NUDGE), 50);
    // 50 counts are half a percent, and the fraction is cut off.
    EXPECT_EQ(Model().GetNudgePercentage(), 0);

    // Each step tells the editor the new count.
    std::vector<int> shownCounts;
    for (const auto& e : editor->Drain())
        if (e.id == GUI_MSG_INTERNAL_PARAM && e.index == INTERNAL_PARAM_NUDGE)
            shownCounts.push_back(e.value);
    // The pause at zero sends no repeated 0, and the starting value set directly through
    // SetNudgeValue does not appear either.
    EXPECT_EQ(shownCounts, (std::vector<int>{-25, 0, 25, 50}));
    // Releasing the button stops the steps but keeps the count. The editor hears nothing for one
    // second, then gets a single message to switch the display back.
    Model().NudgeProcess(NUDGE_CONTROL_RELEASED);
    clock.AdvanceMs(999);
    EXPECT_TRUE(editor->Drain().empty());
    EXPECT_EQ(p->GetBeatManager().GetNudgeCount(), 50);
    clock.AdvanceMs(1);
    const auto shown = editor->Drain();
    ASSERT_EQ(shown.size(), 1u); // the display shows the BPM again
    EXPECT_EQ(shown[0].id, GUI_MSG_INTERNAL_PARAM);
    EXPECT_EQ(shown[0].index, INTERNAL_PARAM_DISP_7SEG);
    EXPECT_EQ(shown[0].value, 0);
    EXPECT_FALSE(clock.IsTimerRunning(Timer::PARAM_TIMER_NUDGE));
}

// Reaching a full beat in either direction gives 0, not the remainder: 9975 + 25 = 10000 becomes
// 0, and so does a single jump of 400 steps. Percentages are cut toward zero, so -9825 shows as
// -98 and not -99.
TEST_F(Timers, NudgeWrapsToZeroBeyondOneBeatAndShowsWholePercents)
{
    struct Case
    {
        int start;
        NudgeVariation_t variation;
        int amount;
        int count;
        int percent;
    };
    const Case cases[] = {{9975, NUDGE_ADD, 1, 0, 0},       {9950, NUDGE_ADD, 1, 9975, 99},
                          {-9975, NUDGE_ADD, -1, 0, 0},     {-175, NUDGE_ADD, -1, -200, -2},
                          {2500, NUDGE_RESET, 0, 0, 0},     {0, NUDGE_ADD, 400, 0, 0},
                          {-9900, NUDGE_ADD, 3, -9825, -98}};
    for (const auto& c : cases)
    {
        Model().SetNudgeValue(NUDGE_RESET, 0);
        // The starts are multiples of 25 and below one beat, so the division is exact and setting
        // the start does not wrap. The reset before it makes each case independent of the last.
        Model().SetNudgeValue(NUDGE_ADD, c.start / 25);
        ASSERT_EQ(p->GetBeatManager().GetNudgeCount(), c.start);
        Model().SetNudgeValue(c.variation, c.amount);
        EXPECT_EQ(p->GetBeatManager().GetNudgeCount(), c.count) << c.start << " + " << c.amount;
        EXPECT_DOUBLE_EQ(p->GetBeatManager().GetNudgeBeats(), c.count / 10000.0);
        EXPECT_EQ(Model().GetNudgePercentage(), c.percent) << c.start << " + " << c.amount;
    }
}

// A held button waits one second and then repeats every 25 ms. A step is 100, one whole BPM, or
// 10, a tenth, when decimal change is on.
TEST_F(Timers, HeldBpmButtonStepsAfterOneSecondThenEvery25Ms)
{
    struct Case
    {
        NudgeControlState_t state;
        bool decimal;
        int start;
        int step;
    };
    const Case cases[] = {{NUDGE_CONTROL_PLUS, false, 12000, 100},
                          {NUDGE_CONTROL_MINUS, false, 12000, -100},
                          {NUDGE_CONTROL_PLUS, true, 4005, 10}, // a value the double round trip would lose
                          {NUDGE_CONTROL_MINUS, true, 12345, -10}};
    AutoOff();
    for (const auto& c : cases)
    {
        SetHost(HOST_PARAM_INTERNAL_BPM, c.start);
        Model().SetDecimalBpmChange(c.decimal);
        Model().StartBpmRepeat(c.state);
        EXPECT_TRUE(AdvanceMs(999).empty());
        AdvanceMs(1);
        EXPECT_EQ(Bpm(), c.start + c.step);
        // Starts at 2 because the first step came with the one-second expiry. For 4005 in tenths
        // the tempo runs 4015, 4025, 4035, 4045.
        for (int k = 2; k <= 4; ++k)
        {
            AdvanceMs(25);
            EXPECT_EQ(Bpm(), c.start + k * c.step) << k;
        }
        Model().StopBpmRepeat();
        // Long enough for four more steps, so a repeat that outlived the stop would show in the
        // tempo.
        AdvanceMs(100);
        EXPECT_EQ(Bpm(), c.start + 4 * c.step);
        EXPECT_FALSE(clock.IsTimerRunning(Timer::PARAM_TIMER_BPM_REPEAT));
    }
}

// The last step is shortened to land on the limit: 99950 + 100 becomes 99999 and 4050 - 100
// becomes 4000. From then on the held button posts nothing more.
TEST_F(Timers, BpmRepeatStopsAtTheEndsOfTheRange)
{
    AutoOff();
    struct Case
    {
        NudgeControlState_t state;
        int start;
        int limit;
    };
    const Case cases[] = {{NUDGE_CONTROL_PLUS, 99950, 99999}, {NUDGE_CONTROL_MINUS, 4050, 4000}};
    for (const auto& c : cases)
    {
        SetHost(HOST_PARAM_INTERNAL_BPM, c.start);
        Model().StartBpmRepeat(c.state);
        const auto first = AdvanceMs(1000);
        EXPECT_EQ(ValuesOf(first, HOST_PARAM_INTERNAL_BPM), std::vector<float>{Hv(HOST_PARAM_INTERNAL_BPM, c.limit)});
        const auto later = AdvanceMs(100); // four more expiries at the limit
        EXPECT_TRUE(ValuesOf(later, HOST_PARAM_INTERNAL_BPM).empty());
        EXPECT_EQ(Bpm(), c.limit);
        Model().StopBpmRepeat();
    }
    // Closes the tempo gesture by hand before the fixture is taken down, and delivers what is
    // still pending.
    p->endParameterChangeGesture(HOST_PARAM_INTERNAL_BPM, true);
    Deliver();
}

// ---------------------------------------------------------------------------------------------
// Volume repeats

TEST_F(Timers, HeldVolumeStepsAfter450MsThenEvery100MsUntilTheLimit)
{
    struct Case
    {
        Timer timer;
        InternalParamIndex_t volume;
        int start;
        int limit;
    };
    const Case cases[] = {
        {Timer::PARAM_TIMER_COMM_VOL_UP, INTERNAL_PARAM_RYTM_COMM_INST_VOL, 2, 3},
        {Timer::PARAM_TIMER_COMM_VOL_DOWN, INTERNAL_PARAM_RYTM_COMM_INST_VOL, -6, -9},
        {Timer::PARAM_TIMER_NOISE_VOL_UP, INTERNAL_PARAM_SCN_NOISE_VOL, 13, 16},
        {Timer::PARAM_TIMER_NOISE_VOL_DOWN, INTERNAL_PARAM_SCN_NOISE_VOL, -7, -8},
    };
    // The volume repeats only step while linked; in the waiting state they would leave the volumes
    // as they are.
    Model().SetInternalParamInt(INTERNAL_PARAM_LINK, LINK_STATE_LINKED, false);
    for (const auto& c : cases)
    {
        Model().SetInternalParamInt(c.volume, c.start, false);
        Model().StartTimerExclusively(c.timer);
        const int direction = c.limit > c.start ? 1 : -1;
        clock.AdvanceMs(449);
        EXPECT_EQ(Model().GetInternalParamInt(c.volume), c.start);
        clock.AdvanceMs(1);
        EXPECT_EQ(Model().GetInternalParamInt(c.volume), c.start + direction);
        // The first step was checked above, so this begins with the second. From 13 to 16 it
        // visits 15 and 16; from 2 to 3 it does not run at all. The != condition needs a start
        // that differs from its limit, or the loop would step past its end.
        for (int v = c.start + 2 * direction; v != c.limit + direction; v += direction)
        {
            clock.AdvanceMs(100);
            EXPECT_EQ(Model().GetInternalParamInt(c.volume), v);
        }
        // Reaching the limit does not stop the timer yet. Only the next expiry finds no room left
        // and ends the repeat.
        EXPECT_TRUE(clock.IsTimerRunning(c.timer));
        clock.AdvanceMs(100); // the expiry at the limit stops the repeat
        EXPECT_FALSE(clock.IsTimerRunning(c.timer)) << c.timer;
        EXPECT_EQ(Model().GetInternalParamInt(c.volume), c.limit);
    }
}

// A repeat that may not step yet keeps its timer running instead of giving up, so it can go on
// once the link is there. Starting one direction stops the opposite one, and the new timer begins
// with the long first delay again.
TEST_F(Timers, VolumeRepeatWaitsWhileUnlinkedAndPairsAreExclusive)
{
    Model().SetInternalParamInt(INTERNAL_PARAM_LINK, LINK_STATE_WAITING, false);
    Model().StartTimerExclusively(Timer::PARAM_TIMER_COMM_VOL_UP);
    clock.AdvanceMs(1000);
    EXPECT_EQ(Model().GetInternalParamInt(INTERNAL_PARAM_RYTM_COMM_INST_VOL), 0);
    EXPECT_TRUE(clock.IsTimerRunning(Timer::PARAM_TIMER_COMM_VOL_UP));

    Model().StartTimerExclusively(Timer::PARAM_TIMER_COMM_VOL_DOWN);
    EXPECT_FALSE(clock.IsTimerRunning(Timer::PARAM_TIMER_COMM_VOL_UP));
    EXPECT_EQ(clock.GetTimerInterval(Timer::PARAM_TIMER_COMM_VOL_DOWN), 450);
    Model().StartTimerExclusively(Timer::PARAM_TIMER_NUDGE); // not a volume repeat: nothing
    EXPECT_FALSE(clock.IsTimerRunning(Timer::PARAM_TIMER_NUDGE));
    Model().StopParamTimer(Timer::PARAM_TIMER_COMM_VOL_DOWN);
    EXPECT_FALSE(clock.IsTimerRunning(Timer::PARAM_TIMER_COMM_VOL_DOWN));
}

// A step changes the marked voices that have room, but the repeat goes on as long as any voice,
// marked or not, is below the maximum.
TEST_F(Timers, VoiceVolumeRepeatStepsTheMarkedVoicesOnly)
{
    Model().SetInternalParamInt(INTERNAL_PARAM_LINK, LINK_STATE_LINKED, false);
    const int start[kDrumVoiceCount] = {2, 3, 1, 0, 3};
    const int marked[kDrumVoiceCount] = {1, 0, 1, 0, 0};
    for (int v = 0; v < kDrumVoiceCount; ++v)
    {
        Model().SetInternalParamInt(static_cast<InternalParamIndex_t>(INTERNAL_PARAM_RYTM_KICK_VOL + v), start[v],
                                    false);
        // The mark is 1 when set and reads 2 once a repeat step has handled the voice, while an
        // unmarked voice stays at 0.
        Model().SetVoiceVolumeControl(v, marked[v]);
    }
    auto volume = [&](int v)
    {
        return Model().GetInternalParamInt(static_cast<InternalParamIndex_t>(INTERNAL_PARAM_RYTM_KICK_VOL + v));
    };
    Model().StartTimerExclusively(Timer::PARAM_TIMER_VOICE_VOL_UP);
    clock.AdvanceMs(450);
    EXPECT_EQ(volume(0), 3);
    EXPECT_EQ(volume(2), 2);
    EXPECT_EQ(volume(3), 0); // not marked
    EXPECT_EQ(Model().GetVoiceVolumeControl(0), 2);
    EXPECT_EQ(Model().GetVoiceVolumeControl(3), 0);
    // Voice 0 reached 3 with the first step and is held there, while voice 2 goes from 2 to 3.
    clock.AdvanceMs(100);
    EXPECT_EQ(volume(0), 3); // at its max
    EXPECT_EQ(volume(2), 3);
    clock.AdvanceMs(100);
    EXPECT_TRUE(clock.IsTimerRunning(Timer::PARAM_TIMER_VOICE_VOL_UP)); // the hi-hat has room
    // The unmarked hi-hat was the last voice with room. Filling it by hand lets the next expiry
    // find none and stop the timer.
    Model().SetInternalParamInt(INTERNAL_PARAM_RYTM_HIHAT_VOL, 3, false);
    clock.AdvanceMs(100);
    EXPECT_FALSE(clock.IsTimerRunning(Timer::PARAM_TIMER_VOICE_VOL_UP));
    EXPECT_EQ(Model().GetCommandWord(CMD_VOICE_VOLUME + 2), 240 + 3);
}

// ---------------------------------------------------------------------------------------------
// Gesture ends, release flag, timers asked for off the message thread

TEST_F(Timers, ControlsWithoutReleaseEndTheirGestureByTimer)
{
    struct Case
    {
        HostParamIndex_t index;
        int value;
        int periodMs;
        std::vector<int> ended;
    };
    const Case cases[] = {
        {HOST_PARAM_INTERNAL_BPM, 13000, 1500, {HOST_PARAM_AUTO, HOST_PARAM_INTERNAL_BPM}},
        {HOST_PARAM_RYTM_KNOB_ROT, 100, 300, {HOST_PARAM_RYTM_KNOB_ROT}},
        {HOST_PARAM_RYTM_KNOB_PUSH, 100, 300, {HOST_PARAM_RYTM_KNOB_PUSH}},
        {HOST_PARAM_SCN_KNOB_ROT, 100, 300, {HOST_PARAM_SCN_KNOB_ROT}},
        {HOST_PARAM_SCN_KNOB_PUSH, 100, 300, {HOST_PARAM_SCN_KNOB_PUSH}},
    };
    for (const auto& c : cases)
    {
        Model().ResetTakeOverFlag();
        Model().SetPreviousReportByte(c.index == HOST_PARAM_RYTM_KNOB_ROT ? 23 : 40, 0); // the knob sweeps from 0
        Model().SetParamNotifyFromHid(c.index, c.value);
        // Removes the gesture begins and the values, so that what follows holds nothing but the
        // ends.
        Deliver();
        ASSERT_TRUE(Model().IsGestureOpen(c.index)) << c.index;
        EXPECT_TRUE(AdvanceMs(c.periodMs - 1).empty()) << c.index;
        std::vector<HostEvent> expected;
        // The order counts in the comparison: the tempo change also opened a gesture for Auto, and
        // that one ends first.
        for (int i : c.ended)
            expected.push_back(End(i));
        EXPECT_EQ(AdvanceMs(1), expected) << c.index;
    }
}

// The expiry handler checks the clock instead of relying on the timer. Fired 1 ms after the
// hand-over, it leaves the flag up and restarts the timer with the 3 ms that remain, so the flag
// still falls at 4 ms.
TEST_F(Timers, ReleaseFlagFallsFourMillisecondsAfterTheHandOverNeverEarlier)
{
    Model().SetCommandWord(CMD_RELEASE_ON, 1);
    Model().OnReleaseEndHandedOver();
    clock.AdvanceMs(1);
    clock.Fire(Timer::PARAM_TIMER_RELEASE_OFF); // a timer that fires early
    EXPECT_EQ(Model().GetCommandWord(CMD_RELEASE_ON), 1);
    EXPECT_EQ(clock.GetTimerInterval(Timer::PARAM_TIMER_RELEASE_OFF), 3);
    clock.AdvanceMs(2);
    EXPECT_EQ(Model().GetCommandWord(CMD_RELEASE_ON), 1);
    clock.AdvanceMs(1);
    EXPECT_EQ(Model().GetCommandWord(CMD_RELEASE_ON), 0);
    EXPECT_FALSE(clock.IsTimerRunning(Timer::PARAM_TIMER_RELEASE_OFF));
}

TEST_F(Timers, TimersAskedForOnTheAudioThreadStartOnTheMessageThread)
{
    // Clears the starts recorded so far, so that those counted below come from this test's calls.
    clock.TakeStarts();
    std::thread audio(
        [this]
        {
            Model().StartTimerForEndParameterChangeGesture(HOST_PARAM_INTERNAL_BPM);
            Model().OnReleaseEndHandedOver();
            Model().StartTimerExclusively(Timer::PARAM_TIMER_NOISE_VOL_UP);
            Model().StopParamTimer(Timer::PARAM_TIMER_NOISE_VOL_UP);
        });
    // After the join the worker's calls are complete and visible here, so the checks need no
    // further synchronisation.
    audio.join();
    EXPECT_TRUE(clock.TakeStarts().empty());
    EXPECT_FALSE(clock.IsTimerRunning(Timer::PARAM_TIMER_END_GESTURE_BPM));

    Deliver();
    const auto starts = clock.TakeStarts();
    // Four calls leave two starts. The volume repeat was started and then stopped before the
    // delivery, so its timer is not started even briefly.
    ASSERT_EQ(starts.size(), 2u);
    for (const auto& s : starts)
        EXPECT_EQ(s.thread, std::this_thread::get_id());
    EXPECT_EQ(clock.GetTimerInterval(Timer::PARAM_TIMER_END_GESTURE_BPM), 1500);
    EXPECT_EQ(clock.GetTimerInterval(Timer::PARAM_TIMER_RELEASE_OFF), 4);
    EXPECT_FALSE(clock.IsTimerRunning(Timer::PARAM_TIMER_NOISE_VOL_UP)); // the later stop wins
}

// ---------------------------------------------------------------------------------------------
// Rhythm-section modes

TEST_F(Timers, OverdubDeleteAndExitFollowTheirStates)
{
    // One button edge and the overdub state expected after it. The rows run in sequence, each from
    // the state the previous one left.
    struct Press
    {
        VornaxController_t control;
        bool pressed;
        int state;
    };
    // Overdub presses go from 0 to 1 and then swap 2 and 1; letting the button go changes nothing.
    // Delete moves state 2 to 6 while held and returns to 2.
    const Press presses[] = {
        {CTRL_DELETE, true, 0},  {CTRL_DELETE, false, 0}, // delete without overdub: nothing
        {CTRL_OVERDUB, true, 1}, {CTRL_OVERDUB, false, 1}, {CTRL_OVERDUB, true, 2},
        {CTRL_DELETE, true, 6},  {CTRL_OVERDUB, true, 6},  {CTRL_EXIT, true, 6}, // ignored while deleting
        {CTRL_DELETE, false, 2}, {CTRL_OVERDUB, true, 1},  {CTRL_EXIT, true, 0},
    };
    for (const auto& press : presses)
    {
        Model().RhythmAllModeProc(press.control, RHYTHM_SECTION_MODE_OVERDUB, press.pressed);
        // The button call changes only the model's state here; this sends that state on, and the
        // host parameter is then checked against it.
        Model().PostMessageToHost(HOST_PARAM_OVERDUB, PARAM_VALUE_FROM_MODE_STATE, true);
        Deliver();
        EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_OVERDUB), press.state)
            << press.control << (press.pressed ? " down" : " up");
        EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_OVERDUB), press.state);
        // The sequencer's queue holds the newest state handed over (none yet means state 0).
        const int handedOver = p->GetRhythmManager().GetNewestQueuedKeyEvent(RHYTHM_SECTION_MODE_OVERDUB);
        EXPECT_EQ(handedOver < 0 ? 0 : handedOver, press.state);
    }
}

// While overdub is on, a button is active only as long as it is held. Drums and effects may sound
// together, but a new effect replaces the previous one.
TEST_F(Timers, ExitClearsTheRhythmButtonsAndOverdubMakesThemMomentary)
{
    Model().RhythmAllModeProc(CTRL_OVERDUB, RHYTHM_SECTION_MODE_OVERDUB, true);
    Model().RhythmAllModeProc(CTRL_KICK, RHYTHM_SECTION_MODE_RYTM_KICK, true);
    Model().RhythmAllModeProc(CTRL_ROLL, RHYTHM_SECTION_MODE_RYTM_ROLL, true);
    EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_RYTM_KICK), 1);
    Model().RhythmAllModeProc(CTRL_TRANS, RHYTHM_SECTION_MODE_RYTM_TRANS, true); // clears the other effects
    EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_RYTM_ROLL), 0);
    EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_RYTM_KICK), 1);
    Model().RhythmAllModeProc(CTRL_KICK, RHYTHM_SECTION_MODE_RYTM_KICK, false);
    EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_RYTM_KICK), 0);
    EXPECT_TRUE(Model().IsOnAnyRhythmFx());
    Model().RhythmAllModeProc(CTRL_SNARE, RHYTHM_SECTION_MODE_RYTM_SNARE, true); // a drum keeps the held effect
    EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_RYTM_TRANS), 1);
    EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_RYTM_SNARE), 1);
    Model().RhythmAllModeProc(CTRL_EXIT, RHYTHM_SECTION_MODE_OVERDUB, true);
    EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_OVERDUB), 0);
    EXPECT_FALSE(Model().IsOnAnyRhythmFx());
}

// Without overdub the buttons latch: a press switches one on and the release leaves it on. Just
// one of the ten can be on, across drums and effects, and pressing it again switches it off.
TEST_F(Timers, APressThatEngagesAButtonClearsTheOtherNine)
{
    struct Case
    {
        std::vector<RhythmSectionMode_t> presses;
        std::vector<int> on; // the slots left on
    };
    const Case cases[] = {
        {{RHYTHM_SECTION_MODE_RYTM_KICK, RHYTHM_SECTION_MODE_RYTM_ROLL}, {RHYTHM_SECTION_MODE_RYTM_ROLL}},
        {{RHYTHM_SECTION_MODE_RYTM_ROLL, RHYTHM_SECTION_MODE_RYTM_CYMBAL}, {RHYTHM_SECTION_MODE_RYTM_CYMBAL}},
        {{RHYTHM_SECTION_MODE_RYTM_SNARE, RHYTHM_SECTION_MODE_RYTM_CLAP}, {RHYTHM_SECTION_MODE_RYTM_CLAP}},
        {{RHYTHM_SECTION_MODE_RYTM_OFFSET, RHYTHM_SECTION_MODE_RYTM_OFFSET}, {}},
    };
    for (const auto& c : cases)
    {
        // Clears the button that the previous case left latched, which would otherwise turn a
        // first press into a switch-off.
        Model().RhythmAllModeProc(CTRL_EXIT, RHYTHM_SECTION_MODE_OVERDUB, true);
        for (auto mode : c.presses)
        {
            // Derives the control from the mode by its distance from Roll. This needs the ten
            // controls and the ten modes to be declared in the same order without gaps.
            const auto control = static_cast<VornaxController_t>(CTRL_ROLL + mode - RHYTHM_SECTION_MODE_RYTM_ROLL);
            Model().RhythmAllModeProc(control, mode, true);
            Model().RhythmAllModeProc(control, mode, false);
        }
        for (int slot = RHYTHM_SECTION_MODE_RYTM_ROLL; slot <= RHYTHM_SECTION_MODE_RYTM_CYMBAL; ++slot)
            EXPECT_EQ(Model().GetRhythmModeState(slot), std::count(c.on.begin(), c.on.end(), slot))
                << "slot " << slot << " after " << c.presses.front() << ", " << c.presses.back();
    }
}

// Exit has to clear the buttons even when overdub is already at 0, so it must not return early on
// that state.
TEST_F(Timers, ExitWithoutOverdubStillClearsTheTenButtons)
{
    Model().RhythmAllModeProc(CTRL_HIHAT, RHYTHM_SECTION_MODE_RYTM_HIHAT, true);
    ASSERT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_RYTM_HIHAT), 1);
    Model().RhythmAllModeProc(CTRL_EXIT, RHYTHM_SECTION_MODE_OVERDUB, true);
    EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_RYTM_HIHAT), 0);
    EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_OVERDUB), 0);
}

TEST_F(Timers, RollThenTransLeavesOnlyTransAndTheSequencerGetsEveryKey)
{
    auto press = [&](VornaxController_t control, RhythmSectionMode_t mode)
    {
        Model().RhythmAllModeProc(control, mode, true);
        // The host parameters of these buttons lie two places after their modes, so inserting an
        // entry in just one of the enums breaks this cast.
        Model().PostMessageToHost(static_cast<HostParamIndex_t>(mode + 2), PARAM_VALUE_FROM_MODE_STATE, true);
        Model().RhythmAllModeProc(control, mode, false);
        Model().PostMessageToHost(static_cast<HostParamIndex_t>(mode + 2), PARAM_VALUE_FROM_MODE_STATE, true);
        Deliver();
    };
    press(CTRL_ROLL, RHYTHM_SECTION_MODE_RYTM_ROLL);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_RYTM_ROLL), 1);
    press(CTRL_TRANS, RHYTHM_SECTION_MODE_RYTM_TRANS);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_RYTM_ROLL), 0);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_RYTM_TRANS), 1);
    EXPECT_EQ(Model().GetRhythmFxIndexSetToOn(), 2);
    const auto& keys = p->GetRhythmManager();
    EXPECT_EQ(keys.GetNewestQueuedKeyEvent(RHYTHM_SECTION_MODE_RYTM_ROLL), 0);
    EXPECT_EQ(keys.GetNewestQueuedKeyEvent(RHYTHM_SECTION_MODE_RYTM_TRANS), 1);
    // Every change hands all ten keys over: Roll on, then Roll off and Trans on.
    for (int key = RHYTHM_SECTION_MODE_RYTM_ROLL; key <= RHYTHM_SECTION_MODE_RYTM_CYMBAL; ++key)
        EXPECT_EQ(keys.GetQueuedKeyEventCount(key), 3) << key;
    // The counts above are read before this press, since it adds another hand-over. Four posts led
    // to three hand-overs because one of the releases changed no state.
    press(CTRL_TRANS, RHYTHM_SECTION_MODE_RYTM_TRANS);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_RYTM_TRANS), 0);
    EXPECT_FALSE(Model().IsOnAnyRhythmFx());
}

// With the release control held, pressing a button that is already on arms it instead of switching
// it off. An armed button survives the release procedure, and the next press both disarms it and
// turns it off.
TEST_F(Timers, HeldReleaseArmsTheEngagedButtonAndASecondPressDisarms)
{
    Model().SetInternalParamInt(INTERNAL_PARAM_RYTM_KICK_CUSTOM, 4, false);
    Model().RhythmAllModeProc(CTRL_KICK, RHYTHM_SECTION_MODE_RYTM_KICK, true);
    Model().PostMessageToHost(HOST_PARAM_RYTM_KICK, PARAM_VALUE_FROM_MODE_STATE, true);
    Deliver();
    SetHost(HOST_PARAM_RLS_ON, 1);
    // Throws away the lamps lit by the setup, so the next call returns those of the second press
    // alone.
    Lamps();

    Model().RhythmAllModeProc(CTRL_KICK, RHYTHM_SECTION_MODE_RYTM_KICK, true);
    auto lamps = Lamps();
    ASSERT_EQ(lamps.size(), 3u);
    EXPECT_EQ(std::string(lamps[0].text) + std::to_string(lamps[0].value), "RLS_URA0");
    // The 4 in the text comes from the custom value set for the kick at the start.
    EXPECT_EQ(std::string(lamps[1].text), "TYPE4");
    EXPECT_EQ(std::string(lamps[2].text) + std::to_string(lamps[2].value), "RLS_URA1");
    EXPECT_EQ(lamps[2].index, CTRL_KICK);
    EXPECT_TRUE(Model().IsRhythmReleaseArmed());
    Model().ReleaseRhythmSceneModeProc(); // armed: the kick stays
    EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_RYTM_KICK), 1);

    Model().RhythmAllModeProc(CTRL_KICK, RHYTHM_SECTION_MODE_RYTM_KICK, true);
    lamps = Lamps();
    ASSERT_EQ(lamps.size(), 1u);
    EXPECT_EQ(lamps[0].value, 0);
    EXPECT_FALSE(Model().IsRhythmReleaseArmed());
    EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_RYTM_KICK), 0);
}

// Here the release control is already held when the button is pressed, so a single press both
// switches the snare on and arms it.
TEST_F(Timers, ReleasingTheReleaseControlDisarmsAndClearsUnarmedModes)
{
    SetHost(HOST_PARAM_RLS_ON, 1);
    Model().RhythmAllModeProc(CTRL_SNARE, RHYTHM_SECTION_MODE_RYTM_SNARE, true);
    EXPECT_TRUE(Model().IsRhythmReleaseArmed());
    EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_RYTM_SNARE), 1);
    SetHost(HOST_PARAM_RLS_ON, 0); // the release itself disarms
    EXPECT_FALSE(Model().IsRhythmReleaseArmed());

    Model().RhythmAllModeProc(CTRL_OVERDUB, RHYTHM_SECTION_MODE_OVERDUB, true);
    // Dropping the release control has removed the arming, so this call no longer spares the snare
    // or overdub.
    Model().ReleaseRhythmSceneModeProc(); // nothing armed: every mode goes off
    for (int s = 1; s <= RHYTHM_SECTION_MODE_OVERDUB; ++s)
        EXPECT_EQ(Model().GetRhythmModeState(s), 0) << s;
}

// With the release control held, further overdub presses toggle the arming and leave the state at
// 1; without it, the second press would have moved to 2. Exit both disarms and clears.
TEST_F(Timers, OverdubWithTheReleaseHeldOnlyArmsAndDisarms)
{
    SetHost(HOST_PARAM_RLS_ON, 1);
    Lamps();
    const struct
    {
        int state;
        bool armed;
    } expected[] = {{1, true}, {1, false}, {1, true}};
    for (const auto& e : expected)
    {
        Model().RhythmAllModeProc(CTRL_OVERDUB, RHYTHM_SECTION_MODE_OVERDUB, true);
        EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_OVERDUB), e.state);
        EXPECT_EQ(Model().IsRhythmReleaseArmed(), e.armed);
        const auto lamps = Lamps();
        ASSERT_EQ(lamps.size(), 1u);
        EXPECT_EQ(lamps[0].index, CTRL_OVERDUB);
        EXPECT_EQ(lamps[0].value, e.armed ? 1 : 0);
    }
    Model().RhythmAllModeProc(CTRL_EXIT, RHYTHM_SECTION_MODE_OVERDUB, true);
    EXPECT_FALSE(Model().IsRhythmReleaseArmed());
    EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_OVERDUB), 0);
}

// Choosing a scene while the release control is held still replaces the old scene, and the new one
// is armed in the same step.
TEST_F(Timers, SceneStaysExclusiveWithTheReleaseHeldAndArmedSceneSurvivesTheRelease)
{
    SetHost(HOST_PARAM_SCN_ECHO, 1);
    SetHost(HOST_PARAM_RLS_ON, 1);
    juce::TextButton button("BtnReverbUp");
    Model().SetParamNotifyFromGui(&button, COMPONENT_TYPE_GATE, HOST_PARAM_SCN_REVERB_UP);
    Deliver();
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_SCN_ECHO), 0);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_SCN_REVERB_UP), 1);
    EXPECT_TRUE(Model().IsSceneReleaseArmed());

    // The release procedure runs while the scene is still armed, and only then does the parameter
    // fall and disarm it. In the opposite order the scene would no longer be protected.
    Model().ReleaseRhythmSceneModeProc();
    Model().SetParamNotifyFromGuiForGateButton(HOST_PARAM_RLS_ON, false);
    Deliver();
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_RLS_ON), 0);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_SCN_REVERB_UP), 1); // armed: it keeps playing
    EXPECT_EQ(Model().GetSceneFxIndexSetToOn(), 5);
    EXPECT_FALSE(Model().IsSceneReleaseArmed());
    EXPECT_GT(p->GetRhythmManager().GetReleaseReqCount(), 0);
    // Closes the gesture on the release control explicitly and delivers what is pending before the
    // fixture is taken down.
    p->endParameterChangeGesture(HOST_PARAM_RLS_ON, true);
    Deliver();
}

// ---------------------------------------------------------------------------------------------
// On the real timers

TEST(TimersOnTheMessageLoop, TapGestureEndsAboutOneAndAHalfSecondsAfterTheLastTap)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = test::MakeProcessor();
    test::ProcessorRecorder recorder;
    p->addListener(&recorder);
    auto& model = p->GetParamManager();
    constexpr double kTapGestureMs = 1500.0;
    // Each tap's moment is bracketed by the clock read before and after it: a busy machine only
    // widens the brackets.
    const auto now = []
    {
        return juce::Time::getMillisecondCounterHiRes();
    };
    const double beforeFirstTap = now();
    model.CalcTapBpm();
    const double afterFirstTap = now();
    // Pumps messages while waiting, so that JUCE timers can run between the two taps.
    test::PumpFor(200.0);
    const double lastTap = now();
    model.CalcTapBpm();
    const double afterLastTap = now();
    const bool ended = test::PumpUntil(
        [&]
        {
            // Copies rather than takes, because the condition runs many times and the full list is
            // needed afterwards.
            const auto events = recorder.Copy();
            return std::find(events.begin(), events.end(), End(HOST_PARAM_INTERNAL_BPM)) != events.end();
        },
        kTapGestureMs + test::kPatientMs);
    // Comes before the assertion, which returns on failure and would then destroy the recorder
    // while the processor still has it as a listener.
    p->removeListener(&recorder);
    ASSERT_TRUE(ended);
    const auto events = recorder.Take();
    EXPECT_TRUE(test::GesturesBalanced(events));
    // lastTap was read just before the tap, so a correct gesture cannot end sooner than this
    // bound. The upper limit is the patience of the wait above.
    EXPECT_GE(events.back().timeMs - lastTap, kTapGestureMs - test::kTimerEarlyMs);
    // The tempo of the taps' interval, measured in units of 0.1 ms (600,000,000 / units in
    // hundredths of a BPM, rounded), switched to Auto off first.
    constexpr double kCentiBpmTapUnits = 60000000.0;
    const auto tapUnits = [](double ms)
    {
        return std::round(ms * 10.0);
    };
    EXPECT_EQ(model.GetHostParamInt(HOST_PARAM_AUTO), 0);
    // The widest possible interval gives the lowest tempo and the narrowest, below, the highest.
    // An interval of exactly 200 ms is 2000 units and gives 30000, or 300 BPM. Floor and ceil
    // leave room for the model's rounding.
    EXPECT_GE(model.GetHostParamInt(HOST_PARAM_INTERNAL_BPM),
              std::floor(kCentiBpmTapUnits / tapUnits(afterLastTap - beforeFirstTap)));
    EXPECT_LE(model.GetHostParamInt(HOST_PARAM_INTERNAL_BPM),
              std::ceil(kCentiBpmTapUnits / tapUnits(lastTap - afterFirstTap)));
}
} // namespace
