// Recording into the key tracks, overdub play-back and the rhythm knob's phase machine.

#include "SequencerRig.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace vornax::test;

namespace
{
constexpr int kTicksPerBeat = 32;
constexpr int kQuarterGrid = 8;
constexpr int kTrigger = 1;
constexpr int kStop = 85;

// Steps run from 0 to 7 within a beat, one bit each with step 0 lowest, so Bit(5) is 0x20. A step
// is the tick within the beat divided by 4.
std::uint8_t Bit(int step) { return static_cast<std::uint8_t>(1u << step); }

/** Runs until the next frame is the tick frame of `tick`, queues the event and runs it. */
SequencerFrame PressOnTick(SequencerRig& rig, int tick, int key, int event)
{
    // This stops one frame short, so the event queued next is handled in the tick frame itself and
    // not one frame after it.
    rig.RunUntilNext(tick, true);
    rig.Key(key, event);
    return rig.Frame();
}
} // namespace

TEST(RhythmRecord, AVoicePressWithinTheToleranceCountsOnItsGridPointALaterOneWaits)
{
    struct Case
    {
        int ticksAfterGrid;
        bool onTickFrame;
    };
    const Case cases[] = {{0, true}, {1, false}, {1, true}, {2, true}, {2, false}, {3, true}, {3, false}, {6, true}};
    for (const auto& c : cases)
    {
        SequencerRig rig;
        rig.Key(kOverdubKeyNumber, kOverdubRecordEvent);
        rig.Frame();
        // The reference grid point is tick 2 * 32 + 8 = 72, which is beat 2, step 2. Neither index
        // is 0, so a wrong beat or step shows.
        rig.RunUntilNext(2 * kTicksPerBeat + kQuarterGrid + c.ticksAfterGrid, c.onTickFrame);
        rig.Key(kKickKeyNumber, 1);
        const auto press = rig.Frame();

        // Within one tick of a grid point (two on the frame of a tick) a press is on time.
        const int m = press.tick % kQuarterGrid;
        const bool onTime = m <= (press.tickFrame ? 2 : 1);
        // An on-time press falls back to the point before it, a late one goes on to the next: tick
        // 74 on its tick frame has m = 2 and snaps to 72, step 2, while tick 75 has m = 3 and
        // snaps to 80, step 4.
        const int snapped = onTime ? press.tick - m : press.tick - m + kQuarterGrid;
        const int beat = snapped / kTicksPerBeat;
        const int snappedStep = snapped % kTicksPerBeat / 4;
        std::uint8_t pattern = Bit(snappedStep);
        if (onTime)
            for (int s = snappedStep; s <= press.tick % kTicksPerBeat / 4; ++s)
                pattern |= Bit(s);

        const auto& track = rig.sequencer.GetKeyTrack(kKickKeyNumber - 1);
        EXPECT_EQ(onTime, c.ticksAfterGrid <= 1 || (c.ticksAfterGrid == 2 && c.onTickFrame)) << c.ticksAfterGrid;
        EXPECT_EQ(track.recordLate, onTime ? 0 : 1) << c.ticksAfterGrid;
        EXPECT_EQ(track.recordOnsets[static_cast<size_t>(beat)], Bit(snappedStep)) << c.ticksAfterGrid;
        EXPECT_EQ(track.recordPattern[static_cast<size_t>(beat)], pattern) << c.ticksAfterGrid;
        // With the knob running an on-time press is struck at once; a late one at its point.
        EXPECT_EQ(press.out.voiceTriggers[0], onTime ? kTrigger : 0) << c.ticksAfterGrid;
    }
}

TEST(RhythmRecord, RollOverARecordedTransHalfBeatTakesStepsZeroToTwoAndErasesTrans)
{
    SequencerRig rig;
    rig.Key(kOverdubKeyNumber, kOverdubRecordEvent);
    rig.Frame();
    constexpr int kBeat2 = 2 * kTicksPerBeat;
    PressOnTick(rig, kBeat2, kTransKeyNumber, 1);
    rig.Key(kTransKeyNumber, 0);
    rig.Frame();
    const auto& trans = rig.sequencer.GetKeyTrack(kTransKeyNumber - 1);
    ASSERT_EQ(trans.recordPattern[2], 0x0F) << "a recorded effect covers its half beat";
    ASSERT_EQ(trans.recordOnsets[2], 0x01);

    // Tick 64 + 128 = 192: the loop is four beats long here, so beat 6 records over beat 2.
    PressOnTick(rig, kBeat2 + 4 * kTicksPerBeat, kRollKeyNumber, 1); // the same point one loop later
    rig.Key(kRollKeyNumber, 0);
    rig.Frame();
    const auto& roll = rig.sequencer.GetKeyTrack(kRollKeyNumber - 1);
    EXPECT_EQ(roll.recordPattern[2], 0x07) << "a roll leaves out the last step of its half";
    EXPECT_EQ(roll.recordOnsets[2], 0x01);
    // The whole half beat of trans goes, step 3 included, although the roll itself fills only
    // steps 0 to 2.
    EXPECT_EQ(trans.recordPattern[2], 0x00);
    EXPECT_EQ(trans.recordOnsets[2], 0x00);
}

TEST(RhythmRecord, AnEffectHeldAcrossAHalfBeatContinuesWithoutANewOnset)
{
    SequencerRig rig;
    rig.Key(kOverdubKeyNumber, kOverdubRecordEvent);
    rig.Frame();
    PressOnTick(rig, kTicksPerBeat, kTransKeyNumber, 1);
    // 20 ticks into beat 1 is step 20 / 4 = 5, in the second half. The first half beat is recorded
    // whole, 0x0F, while steps 4 and 5 join as they are reached, which makes 0x3F; steps 6 and 7
    // must still be empty.
    rig.RunToTick(kTicksPerBeat + 20);
    const auto& trans = rig.sequencer.GetKeyTrack(kTransKeyNumber - 1);
    EXPECT_EQ(trans.recordPattern[1], 0x0F | Bit(4) | Bit(5));
    // The hold was carried over the half-beat border, so only step 0, where the key went down, is
    // an onset.
    EXPECT_EQ(trans.recordOnsets[1], 0x01);
}

TEST(RhythmRecord, AnEightBeatOverdubLoopPlaysBackWhatWasRecorded)
{
    SequencerRig rig;
    rig.sequencer.InitializeBeatOverDubBeatLength(8);
    rig.Key(kOverdubKeyNumber, kOverdubRecordEvent);
    rig.Frame();

    struct Press
    {
        int tick;
        int voice;
        int heldFrames;
    };
    // The ticks are all multiples of 8, so no press is moved to another grid point. Each release
    // comes before the next press: the longest hold, 150 frames, is under 7 ticks at 750 frames a
    // beat.
    const Press presses[] = {{40, 0, 150}, {64, 1, 100}, {112, 0, 10}, {136, 1, 20}, {200, 0, 60}};
    for (const auto& p : presses)
    {
        PressOnTick(rig, p.tick, kKickKeyNumber + p.voice, 1);
        // PressOnTick has already run the first held frame, so after heldFrames - 1 more the
        // release is handled exactly heldFrames frames after the press.
        rig.Run(p.heldFrames - 1);
        rig.Key(kKickKeyNumber + p.voice, 0);
        rig.Frame();
    }
    rig.RunUntilNext(240, true);
    rig.Key(kOverdubKeyNumber, kOverdubPlayEvent);
    rig.RunUntilNext(256, true);
    const auto frames = rig.Run(2 * 8 * 750);

    // Each recorded hit is struck at its point in every loop and stopped after its held length
    // plus 7 frames, never sooner than 90 frames after the hit.
    std::vector<std::array<int, 5>> expected(frames.size());
    // Frame 0 of the collected run is the tick frame of tick 256. Ticks count on without wrapping,
    // hence the remainder by 256 to find the place in the loop.
    for (size_t n = 0; n < frames.size(); ++n)
        for (const auto& p : presses)
            if (frames[n].tickFrame && frames[n].tick % 256 == p.tick)
            {
                expected[n][static_cast<size_t>(p.voice)] = kTrigger;
                // Holds of 150 and 100 frames stop after 157 and 107; those of 10, 20 and 60 would
                // give 17, 27 and 67 and are raised to 90.
                const size_t stop = n + static_cast<size_t>(std::max(p.heldFrames + 7, 90));
                if (stop < frames.size())
                    expected[stop][static_cast<size_t>(p.voice)] = kStop;
            }
    int hits = 0;
    for (size_t n = 0; n < frames.size(); ++n)
        for (size_t v = 0; v < 5; ++v)
        {
            ASSERT_EQ(frames[n].out.voiceTriggers[v], expected[n][v]) << "frame " << n << " voice " << v;
            hits += expected[n][v] == kTrigger;
        }
    // Five presses in two loops. Without this count the comparison would also pass if no tick
    // matched and nothing sounded.
    EXPECT_EQ(hits, 10);
}

TEST(RhythmRecord, DeleteThenAKeyMutesItsLoopUntilItsNextRecordingStartsAfresh)
{
    constexpr int kDeleteHeld = kOverdubRecordEvent | 4;
    SequencerRig rig;
    rig.Key(kOverdubKeyNumber, kOverdubRecordEvent);
    rig.Frame();
    PressOnTick(rig, 2 * kTicksPerBeat, kKickKeyNumber, 1);
    rig.Key(kKickKeyNumber, 0);
    rig.Frame();
    ASSERT_EQ(rig.sequencer.GetKeyTrack(kKickKeyNumber - 1).recordOnsets[2], Bit(0));

    rig.Key(kOverdubKeyNumber, kDeleteHeld);
    rig.Frame();
    EXPECT_EQ(rig.sequencer.GetKeyHits(kKickKeyNumber - 1).lamp, RhythmBase::kLampFull) << "Delete shows the track";
    EXPECT_EQ(rig.sequencer.GetKeyHits(kSnareKeyNumber - 1).lamp, RhythmBase::kLampDark);
    rig.Key(kKickKeyNumber, 1);
    rig.Frame();
    EXPECT_EQ(rig.sequencer.GetKeyHits(kKickKeyNumber - 1).lamp, RhythmBase::kLampDark) << "marked for deletion";
    rig.Key(kKickKeyNumber, 0);
    rig.Frame();
    rig.Key(kOverdubKeyNumber, kOverdubRecordEvent);
    rig.Frame();
    // The mark outlasts Delete. The hit recorded at tick 64 comes round again at 64 + 128 = 192,
    // and the run below goes on to tick 208 to pass that point.
    ASSERT_EQ(rig.sequencer.GetKeyTrack(kKickKeyNumber - 1).deleteMark, 1);

    // The next loop passes the recorded hit without striking it.
    while (rig.NextTick() != 6 * kTicksPerBeat + 16)
        ASSERT_NE(rig.Frame().out.voiceTriggers[0], kTrigger);
    // Tick 288 is beat 9, which is beat 1 of the four-beat loop. A different beat from the old
    // hit's keeps the erased recording and the new one apart in the checks.
    PressOnTick(rig, 9 * kTicksPerBeat, kKickKeyNumber, 1);
    const auto& track = rig.sequencer.GetKeyTrack(kKickKeyNumber - 1);
    EXPECT_EQ(track.deleteMark, 0);
    EXPECT_EQ(track.recordOnsets[2], 0) << "the old recording is gone";
    EXPECT_EQ(track.recordOnsets[1], Bit(0)) << "the new one starts";
}

TEST(RhythmKnobPhase, ATurnChangesUntilTheNextHalfBeatThenRunsWithNewPhases)
{
    SequencerRig rig;
    rig.Key(kKickKeyNumber, 1);
    rig.Run(400); // past the hold after the start
    ASSERT_EQ(rig.sequencer.GetKnobPhaseState(), RhythmBase::KNOB_PHASE_RUN);
    ASSERT_EQ(rig.sequencer.GetKnobChangeFrames(), 0u);

    // Tick 321 is one past the half beat at 320, which leaves almost a whole half beat, up to tick
    // 336, to see the change state in.
    rig.RunUntilNext(16 * 20 + 1, true);
    rig.context.knobRot = kKnobZone3;
    for (;;)
    {
        const auto f = rig.Frame();
        if (f.halfBeat)
        {
            EXPECT_EQ(rig.sequencer.GetKnobPhaseState(), RhythmBase::KNOB_PHASE_RUN);
            EXPECT_EQ(rig.sequencer.GetKnobPhaseMode(), RhythmBase::KNOB_PHASE_MODE_RUN);
            EXPECT_EQ(f.tick % 16, 0);
            break;
        }
        ASSERT_EQ(rig.sequencer.GetKnobPhaseState(), RhythmBase::KNOB_PHASE_CHANGE) << f.tick;
        ASSERT_EQ(rig.sequencer.GetKnobPhaseMode(), RhythmBase::KNOB_PHASE_MODE_CHANGE);
    }
    // Zone 3 repeats every half beat from the new phase.
    for (const auto& f : rig.Run(2000))
        ASSERT_EQ(f.out.voiceTriggers[0], f.tickFrame && f.tick % 16 == 0 ? kTrigger : 0) << f.tick;
}

TEST(RhythmKnobPhase, TurnsInTheSameDirectionWithin112FramesStartNoNewChange)
{
    struct Turn
    {
        // Frames run before this turn. After the first turn each value is above the 45 frames of a
        // half beat, so the earlier change has ended.
        int afterFrames;
        unsigned short rot;
        bool changes;
    };
    // At 999.99 BPM a half beat is 45 frames, so the change of a turn ends well within 112.
    const Turn turns[] = {
        {0, kKnobZone3, true},   // 1 -> 3 rises
        {60, 250, false},        // 3 -> 4 within 112 frames, rising again
        {60, kKnobZone3, true},  // 4 -> 3 falls: the direction changed
        {120, kKnobZone1, true}, // 3 -> 1 falls again, but 112 frames have passed
    };
    SequencerRig rig(999.99);
    rig.Run(400);
    ASSERT_EQ(rig.sequencer.GetKnobPhaseState(), RhythmBase::KNOB_PHASE_RUN);
    for (const auto& t : turns)
    {
        rig.Run(t.afterFrames);
        ASSERT_EQ(rig.sequencer.GetKnobPhaseState(), RhythmBase::KNOB_PHASE_RUN) << "settled before the turn";
        // A change that starts on the frame of a half beat also ends there.
        if (rig.NextIsHalfBeat())
            rig.Frame();
        rig.context.knobRot = t.rot;
        rig.Frame();
        EXPECT_EQ(rig.sequencer.GetKnobPhaseState(),
                  t.changes ? RhythmBase::KNOB_PHASE_CHANGE : RhythmBase::KNOB_PHASE_RUN)
            << "turn to " << t.rot;
        // Each turn sets the count to 112 again, even one that starts no change. The third turn
        // therefore comes with about 50 frames left and changes by its direction alone, while the
        // count has run out before the fourth.
        EXPECT_EQ(rig.sequencer.GetKnobChangeFrames(), 111u) << "112, counted down once in the frame";
    }
}

TEST(RhythmKnobPhase, ZoneZeroStopsAtTheNextQuarterBeat)
{
    SequencerRig rig;
    rig.Key(kKickKeyNumber, 1);
    rig.Run(400);
    // From tick 321 the next quarter beat, at 328, comes before the next half beat at 336, so a
    // stop that waited for the half beat would fail.
    rig.RunUntilNext(16 * 20 + 1, true);
    rig.context.knobRot = kKnobOff;
    for (;;)
    {
        const auto f = rig.Frame();
        if (f.quarterBeat)
        {
            EXPECT_EQ(rig.sequencer.GetKnobPhaseMode(), RhythmBase::KNOB_PHASE_MODE_OFF);
            EXPECT_EQ(rig.sequencer.GetKnobPhaseState(), RhythmBase::KNOB_PHASE_IDLE);
            break;
        }
        ASSERT_EQ(rig.sequencer.GetKnobPhaseState(), RhythmBase::KNOB_PHASE_STOPPING) << f.tick;
        ASSERT_EQ(rig.sequencer.GetKnobPhaseMode(), RhythmBase::KNOB_PHASE_MODE_RUN);
    }
    // The off mode lasts for one frame; the next one moves it to idle.
    rig.Frame();
    EXPECT_EQ(rig.sequencer.GetKnobPhaseMode(), RhythmBase::KNOB_PHASE_MODE_IDLE);
    for (const auto& f : rig.Run(3000))
        ASSERT_EQ(f.out.voiceTriggers[0], 0);
}

TEST(RhythmKnobPhase, UnderTheOverdubZoneZeroStopsOnTheFrameItIsTurnedTo)
{
    SequencerRig rig;
    rig.Key(kOverdubKeyNumber, kOverdubRecordEvent);
    rig.Run(400);
    ASSERT_EQ(rig.sequencer.GetKnobPhaseState(), RhythmBase::KNOB_PHASE_RUN);
    rig.RunUntilNext(16 * 20 + 1, true);
    rig.context.knobRot = kKnobOff;
    // One frame is enough: with the overdub on there is no wait in the stopping state.
    rig.Frame();
    EXPECT_EQ(rig.sequencer.GetKnobPhaseMode(), RhythmBase::KNOB_PHASE_MODE_OFF);
    EXPECT_EQ(rig.sequencer.GetKnobPhaseState(), RhythmBase::KNOB_PHASE_IDLE);
}

TEST(RhythmKnobPhase, UnderTheOverdubAVoiceHitJustBeforeTheKnobWentOffRingsOnFor240Frames)
{
    // The voice's timer as the step engine reads it is the frames since its hit less one: a voice
    // hit less than 90 frames before rings on until that timer reaches 240, the others stop at
    // once.
    constexpr int kRetryStart = 90;
    constexpr int kRetryKeep = 240;
    // 90 and 91 are the two sides of the limit: the timer then reads 89, which rings on, or 90,
    // which stops.
    for (const int offAfter : {50, kRetryStart, kRetryStart + 1, 150})
    {
        SequencerRig rig;
        rig.Key(kOverdubKeyNumber, kOverdubRecordEvent);
        rig.Frame();
        const auto hit = PressOnTick(rig, 4 * kTicksPerBeat, kKickKeyNumber, 1); // held from here
        ASSERT_EQ(hit.out.voiceTriggers[0], kTrigger);
        const bool ringsOn = offAfter - 1 < kRetryStart;
        // The timer is one behind n, so it reads 240 at n = 241. A voice that does not ring on
        // stops on the very frame the knob goes off, such as n = 91 for offAfter 91.
        const int stopAt = ringsOn ? kRetryKeep + 1 : offAfter;
        for (int n = 1; n <= 2 * kRetryKeep; ++n)
        {
            if (n == offAfter)
                rig.context.knobRot = kKnobOff;
            ASSERT_EQ(rig.Frame().out.voiceTriggers[0], n == stopAt ? kStop : 0)
                << "frame " << n << " after the hit, knob off after " << offAfter;
        }
    }
}

TEST(RhythmKnobPhase, AKnobTurnedOnAndOffWithinAHalfBeatStrikesOnceAtTheNextHalfBeat)
{
    SequencerRig rig(120.0, kKnobOff);
    PressOnTick(rig, 4 * kTicksPerBeat, kKickKeyNumber, 1); // held, engaged but silent
    // Tick 150 lies between the half beats at 144 and 160, and the knob is on for a single frame
    // there.
    rig.RunUntilNext(4 * kTicksPerBeat + 22, true);
    rig.context.knobRot = kKnobZone1;
    rig.Frame();
    rig.context.knobRot = kKnobOff;
    // The run covers four beats at 120 BPM, so a knob still running in zone 1 would strike again
    // at 192, 224 and 256.
    for (const auto& f : rig.Run(3000))
        ASSERT_EQ(f.out.voiceTriggers[0], f.tickFrame && f.tick == 5 * kTicksPerBeat ? kTrigger : 0) << f.tick;
}

TEST(RhythmKnobPhase, AKnobTurnedOnStartsTheRepeatsAtTheNextHalfBeatWithNewPhases)
{
    SequencerRig rig(120.0, kKnobOff);
    PressOnTick(rig, 4 * kTicksPerBeat, kKickKeyNumber, 1); // held; its own grid point is tick 128
    rig.RunUntilNext(4 * kTicksPerBeat + 22, true);
    rig.context.knobRot = kKnobZone1;
    constexpr int kStart = 5 * kTicksPerBeat; // the next half beat
    int hits = 0;
    for (const auto& f : rig.Run(3000))
    {
        const bool expected = f.tickFrame && f.tick >= kStart && (f.tick - kStart) % kTicksPerBeat == 0;
        ASSERT_EQ(f.out.voiceTriggers[0], expected ? kTrigger : 0) << f.tick;
        hits += expected;
    }
    // The run reaches four expected points, 160, 192, 224 and 256; the bound keeps the test from
    // passing on silence alone.
    EXPECT_GE(hits, 3);
}

TEST(RhythmKnobPhase, UnderTheOverdubEngagedKeysLampHalfWhileTheKnobIsOffFullWhileItRuns)
{
    constexpr int kLampDim = 1;
    constexpr int kLampHalf = 8;
    constexpr int kLampFull = 0x80;
    SequencerRig rig(120.0, kKnobOff);
    rig.Key(kOverdubKeyNumber, kOverdubRecordEvent);
    rig.Frame();
    PressOnTick(rig, 4 * kTicksPerBeat, kKickKeyNumber, 1);
    EXPECT_EQ(rig.sequencer.GetKeyHits(kKickKeyNumber - 1).lamp, kLampHalf);
    EXPECT_EQ(rig.sequencer.GetKeyHits(kSnareKeyNumber - 1).lamp, kLampDim);
    rig.context.knobRot = kKnobZone1;
    // Two beats, so that the half beat at which the turned knob starts running has passed.
    rig.Run(2 * 750);
    EXPECT_EQ(rig.sequencer.GetKeyHits(kKickKeyNumber - 1).lamp, kLampFull);
    EXPECT_EQ(rig.sequencer.GetKeyHits(kSnareKeyNumber - 1).lamp, kLampDim);
}
