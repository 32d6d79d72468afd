// Golden streams of the sequencer's per-frame command words for scripted performances. The
// references are built here from the rules: a key pressed within the grid tolerance counts on
// its grid point, later presses wait for the next; the knob's period is 32 ticks in zone 1; taps
// follow at the zone's offsets with the push step's levels; the trans gate steps every 4 ticks.

#include "SequencerRig.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace vornax::test;

namespace
{
constexpr int kPeriodZone1 = 32;
constexpr int kQuarterGrid = 8;
constexpr int kFramesPerBeat120 = 750;
constexpr int kStreamFrames = 6000;
constexpr int kRollStop = 85;

/** The words 24, 27, 30, 32, 57-61 and 67-71 of one frame. */
struct Words
{
    int audioFx = 0;
    int rollCommand = 0;
    int transMix = 0;
    int transGate = 0;
    std::array<int, 5> triggers{};
    std::array<int, 5> levels{};

    bool operator==(const Words& o) const
    {
        return audioFx == o.audioFx && rollCommand == o.rollCommand && transMix == o.transMix &&
               transGate == o.transGate && triggers == o.triggers && levels == o.levels;
    }
};

std::ostream& operator<<(std::ostream& os, const Words& w)
{
    os << "24=" << w.audioFx << " 27=" << w.rollCommand << " 30=" << w.transMix << " 32=" << w.transGate << " 57..61=";
    for (int t : w.triggers)
        os << t << ',';
    os << " 67..71=";
    for (int l : w.levels)
        os << l << ',';
    return os;
}

Words WordsOf(const RhythmCommandOutput& out)
{
    Words w;
    w.audioFx = out.audioFxType;
    w.rollCommand = out.rollCommand;
    w.transMix = out.transMix;
    w.transGate = out.transGate;
    for (size_t v = 0; v < 5; ++v)
    {
        w.triggers[v] = out.voiceTriggers[v];
        w.levels[v] = out.hitLevels[v];
    }
    return w;
}

/** Ticks since `phase` within the knob period, for a tick count that wraps at 768. */
int Since(int tick, int phase, int period = kPeriodZone1) { return ((tick - phase) % period + period) % period; }

::testing::AssertionResult SameStream(const std::vector<SequencerFrame>& frames, const std::vector<Words>& expected)
{
    for (size_t n = 0; n < frames.size(); ++n)
    {
        const Words got = WordsOf(frames[n].out);
        if (!(got == expected[n]))
            return ::testing::AssertionFailure()
                   << "frame " << n << " (tick " << frames[n].tick << "): got " << got << ", expected " << expected[n];
    }
    return ::testing::AssertionSuccess();
}

/** Where a voice pressed at this frame is placed on the quarter-beat grid. */
int VoicePhase(const SequencerFrame& press, bool& onTime)
{
    const int m = press.tick % kQuarterGrid;
    onTime = m <= (press.tickFrame ? 2 : 1);
    return onTime ? press.tick - m : press.tick - m + kQuarterGrid;
}

/** The stream of a kick pressed at frames[0] with the knob in zone 1: hits every period from
    its grid point, taps at the offsets given with their levels. */
std::vector<Words> KickStream(const std::vector<SequencerFrame>& frames, const std::map<int, int>& hitsAt)
{
    bool onTime = false;
    const int phase = VoicePhase(frames[0], onTime);
    std::vector<Words> expected(frames.size());
    int level = 255;
    for (size_t n = 0; n < frames.size(); ++n)
    {
        Words& w = expected[n];
        w.rollCommand = kRollStop; // no roll engaged: stopped every frame
        const auto& f = frames[n];
        const auto hit = hitsAt.find(Since(f.tick, phase));
        if (n == 0 && onTime)
            level = 255, w.triggers[0] = 1;
        else if (f.tickFrame && hit != hitsAt.end())
            level = hit->second, w.triggers[0] = 1;
        w.levels = {level, 255, 255, 255, 255};
    }
    return expected;
}
} // namespace

TEST(RhythmCommandStream, KickHitsOnceABeatFromTheGridPointOfItsPress)
{
    struct Case
    {
        int ticksAfterGrid;
        bool onTickFrame;
        bool onTime;
    };
    // One tick late counts as on time (two on the frame of the tick); three is late.
    const Case cases[] = {{0, true, true},   {1, true, true},  {1, false, true},  {2, true, true},
                          {2, false, false}, {3, true, false}, {5, false, false}, {7, false, false}};
    for (const auto& c : cases)
    {
        SequencerRig rig;
        rig.RunUntilNext(4 * kPeriodZone1 + 16 + c.ticksAfterGrid, c.onTickFrame);
        rig.Key(kKickKeyNumber, 1);
        const auto frames = rig.Run(kStreamFrames);
        bool onTime = false;
        VoicePhase(frames[0], onTime);
        ASSERT_EQ(onTime, c.onTime) << c.ticksAfterGrid;
        EXPECT_TRUE(SameStream(frames, KickStream(frames, {{0, 255}}))) << c.ticksAfterGrid << " ticks after";

        std::vector<int> hitFrames;
        for (size_t n = 0; n < frames.size(); ++n)
            if (frames[n].out.voiceTriggers[0] == 1)
                hitFrames.push_back(static_cast<int>(n));
        ASSERT_GE(hitFrames.size(), 7u);
        EXPECT_LE(hitFrames[0], c.onTime ? 0 : kFramesPerBeat120 / 4) << "first hit within a quarter beat";
        for (size_t h = 2; h < hitFrames.size(); ++h)
            EXPECT_EQ(hitFrames[h] - hitFrames[h - 1], kFramesPerBeat120) << c.ticksAfterGrid;
    }
}

TEST(RhythmCommandStream, PushStepEightAddsTwoTapsAfterEveryHit)
{
    SequencerRig rig(120.0, kKnobZone1, kPushStep8);
    rig.RunUntilNext(4 * kPeriodZone1, true);
    rig.Key(kKickKeyNumber, 1);
    const auto frames = rig.Run(kStreamFrames);
    // Zone 1 taps at +8, +16, +24 ticks; push step 8 gives them 255, 249 and none.
    EXPECT_TRUE(SameStream(frames, KickStream(frames, {{0, 255}, {8, 255}, {16, 249}})));
}

TEST(RhythmCommandStream, KnobOffNeverTriggers)
{
    SequencerRig rig(120.0, kKnobOff, kPushStep8);
    rig.RunUntilNext(4 * kPeriodZone1, true);
    rig.Key(kKickKeyNumber, 1);
    for (const auto& f : rig.Run(kStreamFrames))
        ASSERT_EQ(f.out.voiceTriggers[0], 0) << f.tick;
}

TEST(RhythmCommandStream, RollStartsThenRepositionsAndStopsOnceWhenTheKnobGoesOff)
{
    SequencerRig rig;
    const int press = 4 * kPeriodZone1;
    rig.RunUntilNext(press, true);
    rig.Key(kRollKeyNumber, 1);
    const auto playing = rig.Run(kStreamFrames);
    rig.context.knobRot = kKnobOff;
    const auto stopped = rig.Run(2 * kFramesPerBeat120);

    std::vector<Words> expected(playing.size());
    for (size_t n = 0; n < playing.size(); ++n)
    {
        Words& w = expected[n];
        w.audioFx = 1;
        w.transMix = 255; // level 255 to the 64th power stays 255; full mix above rotation 30
        w.levels = {255, 255, 255, 255, 255};
        if (playing[n].tickFrame && Since(playing[n].tick, press) == 0)
            w.rollCommand = n == 0 ? 69 : 68;
    }
    EXPECT_TRUE(SameStream(playing, expected));

    std::vector<Words> after(stopped.size());
    for (size_t n = 0; n < stopped.size(); ++n)
    {
        after[n].audioFx = 1;
        after[n].levels = {255, 255, 255, 255, 255};
        after[n].rollCommand = n == 0 ? kRollStop : 0;
    }
    EXPECT_TRUE(SameStream(stopped, after));
}

TEST(RhythmCommandStream, TransGatesFourStepsOpenFourShutScaledByTheKnob)
{
    struct Case
    {
        unsigned short rot;
        int mix;
    };
    // Mix from the rotation: 0 below 11, rotation - 11 up to 30, then 20.
    const Case cases[] = {{kKnobZone1, 20}, {20, 9}, {10, 0}};
    for (const auto& c : cases)
    {
        SequencerRig rig(120.0, c.rot, 0);
        const int press = 4 * kPeriodZone1;
        rig.RunUntilNext(press, true);
        rig.Key(kTransKeyNumber, 1);
        const auto frames = rig.Run(kStreamFrames);

        std::vector<Words> expected(frames.size());
        for (size_t n = 0; n < frames.size(); ++n)
        {
            Words& w = expected[n];
            w.audioFx = 2;
            w.rollCommand = kRollStop;
            w.transMix = c.mix == 20 ? 255 : 255 * c.mix / 20;
            // Zone 1, push 0: steps every 4 ticks at 100, 100, 100, 100, 0, 0, 0, 0.
            const int step = Since(frames[n].tick, press) / 4;
            const int open = step < 4 ? 100 : 0;
            w.transGate = 100 - (100 - open) * c.mix / 20;
            w.levels = {255, 255, 255, 255, 255};
        }
        EXPECT_TRUE(SameStream(frames, expected)) << "rotation " << c.rot;
    }
}

TEST(RhythmCommandStream, ZoneFourPushFifteenTapsAtFullLevel)
{
    SequencerRig rig(120.0, 250, 255);
    rig.RunUntilNext(4 * kPeriodZone1, true);
    rig.Key(kKickKeyNumber, 1);
    const auto frames = rig.Run(kStreamFrames);
    // Zone 4: period 8 ticks, taps at +2, +4, +6.
    bool onTime = false;
    const int phase = VoicePhase(frames[0], onTime);
    ASSERT_TRUE(onTime);
    for (const auto& f : frames)
    {
        const bool expected = f.tickFrame && Since(f.tick, phase, 2) == 0;
        ASSERT_EQ(f.out.voiceTriggers[0], expected ? 1 : 0) << f.tick;
        ASSERT_EQ(f.out.hitLevels[0], 255);
    }
}

TEST(RhythmCommandStream, RollTapsRepositionAtTheirLevelToThe64thPower)
{
    SequencerRig rig(120.0, kKnobZone1, kPushStep8);
    const int press = 4 * kPeriodZone1;
    rig.RunUntilNext(press, true);
    rig.Key(kRollKeyNumber, 1);
    const auto frames = rig.Run(kStreamFrames);
    // u = t * t / 255, then five times u = u * u / 255.
    auto power64 = [](int t)
    {
        int u = t * t / 255;
        for (int n = 0; n < 5; ++n)
            u = u * u / 255;
        return u;
    };
    const std::map<int, int> levels = {{0, 255}, {8, 255}, {16, 249}};
    int level = 255;
    for (size_t n = 0; n < frames.size(); ++n)
    {
        const auto& f = frames[n];
        const auto hit = levels.find(Since(f.tick, press));
        int command = 0;
        if (f.tickFrame && hit != levels.end())
        {
            command = n == 0 ? 69 : 68;
            level = power64(hit->second);
        }
        ASSERT_EQ(f.out.rollCommand, command) << n;
        ASSERT_EQ(f.out.transMix, level) << n;
    }
    EXPECT_EQ(power64(249), 50);
}

TEST(RhythmCommandStream, LivePlayBeatsARecordedEffectInTheSameStep)
{
    SequencerRig rig;
    rig.Key(kOverdubKeyNumber, kOverdubRecordEvent);
    rig.Frame();
    rig.RunUntilNext(kPeriodZone1, true);
    rig.Key(kRollKeyNumber, 1);
    rig.Frame();
    rig.Key(kRollKeyNumber, 0);
    rig.Run(4);
    rig.Key(kOverdubKeyNumber, kOverdubPlayEvent);
    rig.Frame();

    // One loop later the recorded Roll plays its half beat...
    rig.RunUntilNext(5 * kPeriodZone1, true);
    EXPECT_EQ(rig.Frame().out.audioFxType, 1);
    // ...and the loop after, Trans played live on the same step takes it, though Roll comes
    // first among the keys.
    rig.RunUntilNext(9 * kPeriodZone1, true);
    rig.Key(kTransKeyNumber, 1);
    EXPECT_EQ(rig.Frame().out.audioFxType, 2);
    EXPECT_EQ(rig.Frame().out.audioFxType, 2);
}

TEST(RhythmCommandStream, AVoicePressedAgainWithinAnEighthBeatOfItsHitIsNotStruck)
{
    SequencerRig rig;
    rig.RunUntilNext(4 * kPeriodZone1, true);
    rig.Key(kKickKeyNumber, 1);
    ASSERT_EQ(rig.Frame().out.voiceTriggers[0], 1);
    rig.Key(kKickKeyNumber, 0);
    rig.Run(9);
    // Still on time for the same grid point, 10 frames after the hit: at 120 BPM an eighth beat
    // is 500000 * 0.125 / 666.666 = 93 frames.
    ASSERT_EQ(rig.NextTick(), 4 * kPeriodZone1);
    rig.Key(kKickKeyNumber, 1);
    EXPECT_EQ(rig.Frame().out.voiceTriggers[0], 0);
    // It is engaged and strikes at its next beat.
    std::vector<SequencerFrame> frames;
    do
        frames.push_back(rig.Frame());
    while (!(frames.back().tickFrame && frames.back().tick == 5 * kPeriodZone1));
    for (size_t n = 0; n + 1 < frames.size(); ++n)
        ASSERT_EQ(frames[n].out.voiceTriggers[0], 0);
    EXPECT_EQ(frames.back().out.voiceTriggers[0], 1);
}

TEST(RhythmCommandStream, AnEffectKeyPressedOnTimeFiresOnItsFrame)
{
    // Knob zone 1, pressed around the frame that ticks onto a half beat: on that frame and within
    // the tick after it a press is on time and fires at once; a frame before it, it fires on the
    // tick. Roll starts (69) on the frame it fires; Add is the audio effect from then on.
    constexpr int kAddKeyNumber = 3;
    constexpr int kRollStart = 69;
    constexpr int kWatchFrames = 200;
    const int halfBeat = 4 * kPeriodZone1 + 16;
    int tickFrame = 0;
    {
        SequencerRig probe;
        for (SequencerFrame f = probe.Frame(); !(f.tickFrame && f.tick == halfBeat); f = probe.Frame())
            ++tickFrame;
    }
    struct Case
    {
        int key;
        int audioFx;
        int framesAfterTick;
    };
    const Case cases[] = {{kRollKeyNumber, 1, 0},  {kRollKeyNumber, 1, 1}, {kRollKeyNumber, 1, 20},
                          {kRollKeyNumber, 1, -1}, {kAddKeyNumber, 3, 0},  {kAddKeyNumber, 3, 1},
                          {kAddKeyNumber, 3, 20},  {kAddKeyNumber, 3, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << ", " << c.framesAfterTick << " frames after the tick");
        SequencerRig rig;
        rig.Run(tickFrame + c.framesAfterTick);
        rig.Key(c.key, 1);
        const auto frames = rig.Run(kWatchFrames);
        const int fires = c.framesAfterTick >= 0 ? 0 : 1;
        ASSERT_TRUE(c.framesAfterTick >= 0 || frames[1].tickFrame);
        int firstEngaged = -1;
        int firstStart = -1;
        for (int n = 0; n < kWatchFrames; ++n)
        {
            const auto& out = frames[static_cast<size_t>(n)].out;
            if (firstEngaged < 0 && out.audioFxType != 0)
                firstEngaged = n;
            if (firstStart < 0 && out.rollCommand == kRollStart)
                firstStart = n;
            if (firstEngaged >= 0)
            {
                ASSERT_EQ(out.audioFxType, c.audioFx) << "frame " << n;
            }
        }
        EXPECT_EQ(firstEngaged, fires);
        EXPECT_EQ(firstStart, c.key == kRollKeyNumber ? fires : -1);
    }
}
