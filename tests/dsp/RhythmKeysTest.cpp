// The rhythm sequencer's keys and modes: key events into key modes and masks, overdub mode
// changes with Delete, the release, the knob zones and push steps, and the two beat grids.

#include "rhythm/BeatManager.h"
#include "rhythm/RhythmDriver.h"
#include "rhythm/RhythmManager.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
// Key numbers as the parameter model passes them.
constexpr int kRoll = 1;
constexpr int kTrans = 2;
constexpr int kAdd = 3;
constexpr int kKick = 6;
constexpr int kSnare = 7;
constexpr int kClap = 8;
constexpr int kCymbal = 10;
constexpr int kOverdub = RhythmBase::kOverdubKey;
// Overdub group events.
constexpr int kOff = 0;
constexpr int kRecord = 1;
constexpr int kPlay = 2;
// A flag rather than another mode number: it is ORed onto the mode event, so record with Delete
// down is 1 | 4 = 5, and sending the plain mode event again lets Delete go.
constexpr int kDelete = 4;

// Key numbers start at 1 and mask bits at 0: the roll key (1) is 0x0001, the kick (6) 0x0020, the
// cymbal (10) 0x0200. The number must be at least 1, since 0 would give a negative shift count.
std::uint16_t Bit(int keyNumber) { return static_cast<std::uint16_t>(1u << (keyNumber - 1)); }

/** Gives the tests the sequencer's inner state for setting up tracks and checking resets. */
class ProbedSequencer : public RhythmManager
{
public:
    using RhythmBase::gates;
    using RhythmBase::hits;
    using RhythmBase::shared;
    using RhythmBase::tracks;
    using RhythmManager::RhythmManager;
};

class RhythmKeys : public ::testing::Test
{
protected:
    void Frame() { driver.RunFrame(context); }
    // Queues one event and runs a frame to take it. A frame takes a single event per key, so the
    // effect shows at once only if that key's queue was empty before the call.
    void Key(int number, int event)
    {
        sequencer.SetRhythmKeyMode(number, event);
        Frame();
    }
    // Writes values that differ from the reset ones, so that a later erase can be seen. The gate
    // cell belongs to gate 0 whatever key is passed, so marks for different keys share it.
    void MarkTrack(int number)
    {
        auto& track = sequencer.tracks[static_cast<size_t>(number - 1)];
        track.recordPattern[2] = 0x0F;
        track.playOnsets[1] = 0x10;
        track.recordStartBeat = 2;
        sequencer.gates[0].gateTable[2][1] = 40;
    }
    // Reads back the cells MarkTrack wrote. All four must be at their reset values, which is 255
    // for recordStartBeat and 0 for the others; one surviving mark makes the result false.
    bool TrackErased(int number) const
    {
        const auto& track = sequencer.GetKeyTrack(number - 1);
        return track.recordPattern[2] == 0 && track.playOnsets[1] == 0 && track.recordStartBeat == 255 &&
               sequencer.gates[0].gateTable[2][1] == 0;
    }

    // The declaration order matters: the sequencer is built with the clock's address and the
    // driver with references to both, and members are constructed in the order they are declared.
    BeatManager clock;
    ProbedSequencer sequencer{&clock};
    RhythmDriver driver{clock, sequencer};
    RhythmFrameContext context;
};
} // namespace

TEST_F(RhythmKeys, FiveEventsInOneFrameLeaveOnlyTheFifth)
{
    // The first and third events are presses and the last is a release, so a queue that dropped
    // the newest event instead of the waiting ones would leave the kick held.
    for (const int e : {1, 0, 1, 0, 0})
        sequencer.SetRhythmKeyMode(kKick, e);
    // The queues are indexed by the key number itself, while key modes, tracks and mask bits use
    // the number minus one.
    EXPECT_EQ(sequencer.shared.keyQueue[kKick].Count(), 1);
    Frame();
    EXPECT_EQ(sequencer.GetPlayHeldKeys(), 0) << "the fifth event, a release, is all that is left";

    for (const int e : {1, 0, 1, 0})
        sequencer.SetRhythmKeyMode(kKick, e);
    EXPECT_EQ(sequencer.shared.keyQueue[kKick].Count(), 4);
    Frame();
    EXPECT_EQ(sequencer.GetPlayHeldKeys(), Bit(kKick)) << "four events wait; the first is taken";
    EXPECT_EQ(sequencer.GetPlayNewKeys(), Bit(kKick));
}

TEST_F(RhythmKeys, OnlyTheLowFourBitsOfAnEventAndKnownKeysCount)
{
    sequencer.SetRhythmKeyMode(kKick, 0x11); // low bits 1: a press
    // Neither number may leave a trace: the mask checked below must hold the kick's bit and
    // nothing else.
    sequencer.SetRhythmKeyMode(0, 1);
    sequencer.SetRhythmKeyMode(12, 1);
    Frame();
    EXPECT_EQ(sequencer.GetPlayHeldKeys(), Bit(kKick));
}

TEST_F(RhythmKeys, LivePlayKeepsOnlyTheHighestPressedKey)
{
    // No overdub event has been sent, so the live rule applies: of keys 6 and 8, pressed in the
    // same frame, the higher number wins and the other reads as up.
    sequencer.SetRhythmKeyMode(kKick, 1);
    sequencer.SetRhythmKeyMode(kClap, 1);
    Frame();
    EXPECT_EQ(sequencer.GetPlayHeldKeys(), Bit(kClap));
    EXPECT_EQ(sequencer.GetPlayNewKeys(), Bit(kClap));
    EXPECT_EQ(sequencer.GetKeyMode(kKick - 1), RhythmBase::KEY_MODE_UP);
    Frame();
    EXPECT_EQ(sequencer.GetPlayHeldKeys(), Bit(kClap)) << "still held";
    EXPECT_EQ(sequencer.GetPlayNewKeys(), 0) << "no longer new";
    // No new kick event is queued here. The kick comes back into the mask because its earlier
    // press is remembered while the clap hides it.
    Key(kClap, 0);
    EXPECT_EQ(sequencer.GetPlayHeldKeys(), Bit(kKick)) << "the kick is still down";
}

TEST_F(RhythmKeys, OverdubMasksHoldOneEffectKeyAndAddVoiceKeys)
{
    // Pointers to the mask getters let one key script run in both overdub modes: held and fresh
    // belong to the mode under test, and otherHeld is the other mode's mask, which must stay empty
    // throughout.
    struct Case
    {
        int event;
        std::uint16_t (RhythmBase::*held)() const;
        std::uint16_t (RhythmBase::*fresh)() const;
        std::uint16_t (RhythmBase::*otherHeld)() const;
    };
    const Case cases[] = {
        {kRecord, &RhythmBase::GetRecordHeldKeys, &RhythmBase::GetRecordNewKeys, &RhythmBase::GetPlayHeldKeys},
        {kPlay, &RhythmBase::GetPlayHeldKeys, &RhythmBase::GetPlayNewKeys, &RhythmBase::GetRecordHeldKeys},
    };
    for (const auto& c : cases)
    {
        // A new sequencer for each mode, so that keys left down in the record pass cannot show up
        // in the play pass.
        BeatManager beat;
        RhythmManager seq(&beat);
        RhythmDriver run(beat, seq);
        auto key = [&](int number, int event)
        {
            seq.SetRhythmKeyMode(number, event);
            run.RunFrame(context);
        };
        key(kOverdub, c.event);
        key(kRoll, 1);
        EXPECT_EQ((seq.*c.held)(), Bit(kRoll));
        EXPECT_EQ(seq.GetKeyMode(kRoll - 1), RhythmBase::KEY_MODE_PRESSED);
        key(kKick, 1);
        key(kTrans, 1);
        // Roll and trans exclude each other while the kick stays: 0x0001 | 0x0020 becomes 0x0002 |
        // 0x0020 = 0x0022.
        EXPECT_EQ((seq.*c.held)(), Bit(kTrans) | Bit(kKick)) << "a new effect key replaces the other";
        EXPECT_EQ((seq.*c.fresh)(), Bit(kTrans));
        key(kSnare, 1);
        EXPECT_EQ((seq.*c.held)(), Bit(kTrans) | Bit(kKick) | Bit(kSnare)) << "voice keys add up";
        EXPECT_EQ((seq.*c.fresh)(), Bit(kSnare));
        // Pressed lasts for one frame. The frame that took the snare event was the second one for
        // trans, so it now reads as held.
        EXPECT_EQ(seq.GetKeyMode(kTrans - 1), RhythmBase::KEY_MODE_HELD);
        key(kKick, 0);
        // The frame that takes the release reports it as its own mode, and the key is already out
        // of the held mask in that same frame.
        EXPECT_EQ(seq.GetKeyMode(kKick - 1), RhythmBase::KEY_MODE_RELEASED);
        EXPECT_EQ((seq.*c.held)(), Bit(kTrans) | Bit(kSnare));
        key(kRoll, 0); // an effect key that was replaced, going up, changes nothing else
        EXPECT_EQ((seq.*c.held)(), Bit(kTrans) | Bit(kSnare));
        EXPECT_EQ((seq.*c.otherHeld)(), 0);
    }
}

TEST_F(RhythmKeys, DeleteTogglesTheMarkAndIgnoresTheKeyUntilReleased)
{
    Key(kOverdub, kRecord);
    Key(kOverdub, kRecord | kDelete);
    EXPECT_TRUE(sequencer.IsDeleteHeld());
    Key(kCymbal, 1);
    EXPECT_EQ(sequencer.GetKeyTrack(kCymbal - 1).deleteMark, 1);
    EXPECT_EQ(sequencer.GetDeleteHoldKeys(), Bit(kCymbal));
    EXPECT_EQ(sequencer.GetRecordHeldKeys(), 0);

    Key(kOverdub, kRecord); // Delete up while the key is still held
    EXPECT_FALSE(sequencer.IsDeleteHeld());
    EXPECT_EQ(sequencer.GetRecordHeldKeys(), 0) << "ignored until released";
    Key(kCymbal, 0);
    // The hold mask outlasts the key by one frame: it still has the bit in the frame that takes
    // the release, and the next frame clears it.
    EXPECT_EQ(sequencer.GetDeleteHoldKeys(), Bit(kCymbal)) << "just released: still ignored";
    Frame();
    EXPECT_EQ(sequencer.GetDeleteHoldKeys(), 0);
    Key(kCymbal, 1);
    EXPECT_EQ(sequencer.GetRecordHeldKeys(), Bit(kCymbal));
    EXPECT_EQ(sequencer.GetKeyTrack(kCymbal - 1).deleteMark, 1) << "the mark waits for the next recording";

    // A second press under Delete takes the mark back.
    Key(kOverdub, kRecord | kDelete);
    EXPECT_EQ(sequencer.GetRecordHeldKeys(), 0) << "Delete clears the masks";
    // The cymbal has been down since before Delete returned, so it must go up and down again to
    // count as a press.
    Key(kCymbal, 0);
    Key(kCymbal, 1);
    // The mark was 1 before this Delete, so 0 means exactly one toggle got through; had the key
    // already held down toggled it as well, it would be 1 again.
    EXPECT_EQ(sequencer.GetKeyTrack(kCymbal - 1).deleteMark, 0);
}

TEST_F(RhythmKeys, RecordToPlayKeepsTheTracksAndExitErasesThem)
{
    // Marked before the overdub starts, because a new sequencer's tracks could look erased without
    // any erase having run.
    MarkTrack(kAdd);
    Key(kOverdub, kRecord);
    EXPECT_EQ(sequencer.GetOverdubMode(), RhythmBase::OVERDUB_MODE_RECORD);
    EXPECT_TRUE(TrackErased(kAdd)) << "entering the overdub starts from an empty loop";

    MarkTrack(kAdd);
    Key(kKick, 1);
    ASSERT_EQ(sequencer.GetRecordHeldKeys(), Bit(kKick));
    Key(kOverdub, kPlay);
    EXPECT_EQ(sequencer.GetOverdubMode(), RhythmBase::OVERDUB_MODE_PLAY);
    EXPECT_FALSE(TrackErased(kAdd));
    EXPECT_EQ(sequencer.GetRecordHeldKeys(), 0) << "the masks start over";
    EXPECT_EQ(sequencer.GetPlayHeldKeys(), 0);
    // The frame of the mode change leaves both masks empty. One more frame, with no event queued,
    // brings the kick back from its remembered state, now in the play mask.
    Frame();
    EXPECT_EQ(sequencer.GetPlayHeldKeys(), Bit(kKick)) << "the held key continues in play";
    Key(kOverdub, kRecord);
    EXPECT_FALSE(TrackErased(kAdd));

    Key(kOverdub, kOff);
    EXPECT_EQ(sequencer.GetOverdubMode(), RhythmBase::OVERDUB_MODE_OFF);
    EXPECT_TRUE(TrackErased(kAdd));
}

TEST_F(RhythmKeys, ReleaseCountsSixFramesAndErasesTheLoopOnItsFirst)
{
    Key(kOverdub, kPlay);
    MarkTrack(kAdd);
    Key(kKick, 1);
    // Values away from the reset ones, in two different hit entries, so that the checks after the
    // first release frame prove a reset.
    sequencer.hits[6].tapCounter = 3;
    sequencer.hits[6].hitTimer = 12;
    sequencer.hits[2].onTimePress = 1;

    sequencer.ReleaseRhythmKey();
    EXPECT_EQ(sequencer.GetReleaseReqCount(), 6);
    Frame();
    EXPECT_EQ(sequencer.GetReleaseReqCount(), 5);
    EXPECT_EQ(sequencer.GetOverdubMode(), RhythmBase::OVERDUB_MODE_OFF);
    EXPECT_TRUE(TrackErased(kAdd));
    EXPECT_EQ(sequencer.hits[6].tapCounter, 251);
    EXPECT_EQ(sequencer.hits[6].hitTimer, RhythmBase::kTimerIdle);
    EXPECT_EQ(sequencer.hits[2].onTimePress, 0);
    // The first frame took the count from 6 to 5; these five frames take it to 0.
    for (int left = 4; left >= 0; --left)
    {
        Frame();
        EXPECT_EQ(sequencer.GetReleaseReqCount(), left);
    }
    // One frame beyond the end: the count must stay at 0 and not wrap.
    Frame();
    EXPECT_EQ(sequencer.GetReleaseReqCount(), 0);

    // A request while one runs down starts the count again.
    sequencer.ReleaseRhythmKey();
    Frame();
    Frame();
    // Two frames have brought the count from 6 to 4. The new request sets it to 6 again, so the
    // next frame leaves 5; an ignored request would leave 3.
    sequencer.ReleaseRhythmKey();
    Frame();
    EXPECT_EQ(sequencer.GetReleaseReqCount(), 5);
}

TEST_F(RhythmKeys, KnobZonesAndPushSteps)
{
    struct Case
    {
        unsigned short value;
        int expected;
    };
    // Each inner boundary is tested from both sides, as the last value of one zone and the first
    // of the next. The end zones are narrow (0 to 5 and 248 to 255) and the three between them
    // wide.
    const Case zones[] = {{0, 0}, {5, 0}, {6, 1}, {90, 1}, {91, 2}, {168, 2}, {169, 3}, {247, 3}, {248, 4}, {255, 4}};
    for (const auto& c : zones)
    {
        sequencer.SetRhythmAd(c.value, 0);
        EXPECT_EQ(sequencer.GetKnobZone(), c.expected) << c.value;
    }
    // Below 155 the steps are 37 or 38 values wide, apart from the first, 0 to 3. From 155 they
    // are 10 wide, which leaves 255 alone in step 15.
    const Case pushes[] = {{0, 0},   {3, 0},   {4, 1},   {41, 1},  {42, 2},   {79, 2},   {80, 3},   {117, 3}, {118, 4},
                           {154, 4}, {155, 5}, {164, 5}, {165, 6}, {244, 13}, {245, 14}, {254, 14}, {255, 15}};
    for (const auto& c : pushes)
    {
        sequencer.SetRhythmAd(0, c.value);
        EXPECT_EQ(sequencer.GetPushStep(), c.expected) << c.value;
    }
    for (unsigned short push = 155; push <= 255; ++push) // one step per 10 from 155
    {
        sequencer.SetRhythmAd(0, push);
        EXPECT_EQ(sequencer.GetPushStep(), 5 + (push - 155) / 10) << push;
    }

    // The direct calls above ended at zone 0 and step 15, so the 3 and 14 expected below can only
    // come from the frame context.
    context.knobRot = 169;
    context.knobPush = 245;
    Frame();
    EXPECT_EQ(sequencer.GetKnobZone(), 3);
    EXPECT_EQ(sequencer.GetPushStep(), 14);
}

TEST_F(RhythmKeys, GridsSnapTheLoopPositionAndRoundUp)
{
    sequencer.InitializeBeatOverDubBeatLength(8);
    sequencer.SetRhythmBeatCount(300);
    // Eight beats of 32 ticks make a loop of 256, and 300 - 256 = 44.
    EXPECT_EQ(sequencer.GetLoopPosition(), 44);
    sequencer.QuantizeLoopPosition(false, false);
    const auto& half = sequencer.GetHalfBeatGrid();
    EXPECT_EQ(half.position, 44);
    // The half-beat grid has a line every 16 ticks. 44 lies 12 past the line at 32, beyond the
    // tolerance, so it goes up to 48.
    EXPECT_EQ(half.quantized, 48);
    EXPECT_EQ(half.roundedUp, 1);
    EXPECT_EQ(half.beat, 1);
    // A step is 4 ticks: 44 is beat 1 plus 12 ticks, step 3, and the snapped 48 is beat 1 plus 16
    // ticks, step 4.
    EXPECT_EQ(half.step, 3);
    EXPECT_EQ(half.quantizedBeat, 1);
    EXPECT_EQ(half.quantizedStep, 4);
    EXPECT_EQ(sequencer.GetQuarterBeatGrid().quantized, 48);
    EXPECT_EQ(sequencer.GetQuarterBeatGrid().roundedUp, 1);

    sequencer.SetRhythmBeatCount(254);
    sequencer.QuantizeLoopPosition(false, false);
    // 254 goes up to 256, which is the loop length and therefore position 0; the unsnapped beat
    // stays 254 / 32 = 7.
    EXPECT_EQ(sequencer.GetHalfBeatGrid().quantized, 0) << "rounded up past the loop end";
    EXPECT_EQ(sequencer.GetQuarterBeatGrid().quantized, 0);
    // The previous values come from the call before this one, where position 44 and its snapped 48
    // were both in beat 1.
    EXPECT_EQ(sequencer.GetHalfBeatGrid().previousQuantizedBeat, 1);
    EXPECT_EQ(sequencer.GetHalfBeatGrid().previousBeat, 1);
    EXPECT_EQ(sequencer.GetHalfBeatGrid().beat, 7);
}

TEST_F(RhythmKeys, GridToleranceIsOneTickOrTwoOnATickFrame)
{
    struct Case
    {
        unsigned short position;
        bool tickFrame;
        int half;
        int quarter;
    };
    // Position 18 shows the tolerance: two ticks past the line at 16, it goes up to 32 and 24 on
    // an ordinary frame but back to 16 on a tick frame. At 26 the quarter grid measures from 24,
    // so both grids reach 32.
    const Case cases[] = {
        {16, false, 16, 16}, {17, false, 16, 16}, {18, false, 32, 24}, {18, true, 16, 16},
        {19, true, 32, 24},  {26, false, 32, 32}, {127, false, 0, 0},  {113, true, 112, 112},
    };
    for (const auto& c : cases) // a 4-beat loop of 128 ticks
    {
        // Two whole loops are added, so the beat count must be wrapped to the loop before it is
        // snapped.
        sequencer.SetRhythmBeatCount(static_cast<unsigned short>(c.position + 128 * 2));
        sequencer.QuantizeLoopPosition(c.tickFrame, false);
        EXPECT_EQ(sequencer.GetHalfBeatGrid().quantized, c.half) << c.position << " " << c.tickFrame;
        EXPECT_EQ(sequencer.GetQuarterBeatGrid().quantized, c.quarter) << c.position << " " << c.tickFrame;
        // The nearest quarter-beat line at or below the position. Comparing for inequality also
        // covers the wrap: 127 has its line at 120 and snaps to 0, which still counts as rounded
        // up.
        const int quarterBelow = c.position - c.position % 8;
        EXPECT_EQ(sequencer.GetQuarterBeatGrid().roundedUp, c.quarter != quarterBelow ? 1 : 0) << c.position;
    }
}

TEST_F(RhythmKeys, LoopLengthAndHalfBeatFrameCount)
{
    sequencer.InitializeBeatOverDubBeatLength(0);
    sequencer.InitializeBeatOverDubBeatLength(9);
    EXPECT_EQ(sequencer.GetLoopBeats(), 4) << "lengths outside 1..8 are ignored";
    sequencer.SetRhythmBeatCount(300);
    EXPECT_EQ(sequencer.GetLoopPosition(), 300 % 128);

    // The second argument marks a half beat and restarts the frame count. Later calls add one each
    // whatever the tick flag says, hence 2 after one call without a tick and one with it.
    sequencer.QuantizeLoopPosition(true, true);
    EXPECT_EQ(sequencer.GetFramesSinceHalfBeat(), 0u);
    sequencer.QuantizeLoopPosition(false, false);
    sequencer.QuantizeLoopPosition(true, false);
    EXPECT_EQ(sequencer.GetFramesSinceHalfBeat(), 2u);
}

TEST_F(RhythmKeys, InitialValuesOfTheSequencer)
{
    MarkTrack(kKick);
    Key(kOverdub, kRecord);
    sequencer.hits[5].hitLevel = 3;
    sequencer.InitializeBeatOverDub();
    EXPECT_EQ(sequencer.GetOverdubMode(), RhythmBase::OVERDUB_MODE_OFF);
    EXPECT_EQ(sequencer.GetLoopBeats(), 4);
    EXPECT_EQ(sequencer.GetKeyTrack(kKick - 1).playStartStep, 255);
    for (int v = 0; v < RhythmBase::kVoiceCount; ++v)
    {
        EXPECT_EQ(sequencer.GetVoiceHitLevel(v), 255);
        // Loops have at most 8 beats, numbered from 0, so 255 cannot be confused with a real start
        // beat.
        EXPECT_EQ(sequencer.gates[static_cast<size_t>(v)].gateStartBeat, 255);
    }
    EXPECT_EQ(sequencer.hits[0].lamp, 0x80);
    EXPECT_EQ(sequencer.hits[0].tapCounter, 251);
    EXPECT_EQ(sequencer.hits[9].gateLength, RhythmBase::kTimerIdle);
}

TEST_F(RhythmKeys, AHeldKeyQueuedAgainUnchangedIsNoNewPress)
{
    // The model queues every button's state whenever any rhythm button changes.
    Key(kKick, 1);
    ASSERT_EQ(sequencer.GetPlayNewKeys(), Bit(kKick));
    // The same state queued twice must not read as a second press, or a change of any other button
    // would strike a held voice again.
    Key(kKick, 1);
    EXPECT_EQ(sequencer.GetPlayHeldKeys(), Bit(kKick));
    EXPECT_EQ(sequencer.GetPlayNewKeys(), 0);

    Key(kOverdub, kRecord);
    Key(kSnare, 1);
    ASSERT_EQ(sequencer.GetKeyMode(kSnare - 1), RhythmBase::KEY_MODE_PRESSED);
    Key(kSnare, 1);
    // The same rule in overdub: the repeated event moves the key on from pressed to held, just as
    // a frame without an event would.
    EXPECT_EQ(sequencer.GetKeyMode(kSnare - 1), RhythmBase::KEY_MODE_HELD);
}
