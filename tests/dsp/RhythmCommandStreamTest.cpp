// Golden streams of the sequencer's per-frame command words for scripted performances. The
// references are built here from the rules: a key pressed within the grid tolerance counts on
// its grid point, later presses wait for the next; the knob's period is 32 ticks in zone 1; taps
// follow at the zone's offsets with the push step's levels; the trans gate steps every 4 ticks.

#include "SequencerRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

/** The stream of a kick pressed at frames[0]: hits every period from its grid point, taps at
    the offsets given with their levels. */
std::vector<Words> KickStream(const std::vector<SequencerFrame>& frames, const std::map<int, int>& hitsAt,
                              int period = kPeriodZone1)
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
        const auto hit = hitsAt.find(Since(f.tick, phase, period));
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

TEST(RhythmCommandStream, TapsFollowEveryHitAtTheZoneOffsetsWithThePushStepLevels)
{
    struct Case
    {
        unsigned short rot;
        unsigned short push;
        int period;
        std::map<int, int> taps; // ticks after the hit -> level
    };
    // Taps 1..3 at the zone's offsets; their levels by push step (0 is no tap):
    // tap 1: 0 0 0 0 0 0 249 252 255 252 252 252 252 252 252 252
    // tap 2: 0 242 244 246 250 252 251 250 249 249 249 249 249 249 249 249
    // tap 3: 0 0 0 0 0 0 0 0 0 0 0 242 243 244 245 246
    const Case cases[] = {
        {kKnobZone1, kPushStep8, 32, {{0, 255}, {8, 255}, {16, 249}}}, // zone 1: +8, +16, +24
        {kKnobZone1, 100, 32, {{0, 255}, {16, 246}}},                  // push step 3: the middle tap only
        {130, 220, 24, {{0, 255}, {8, 252}, {16, 249}, {20, 242}}},    // zone 2: +8, +16, +20; step 11
        {130, 255, 24, {{0, 255}, {8, 252}, {16, 249}, {20, 246}}},    // step 15 outside zone 4
        {200, 230, 16, {{0, 255}, {4, 252}, {8, 249}, {12, 243}}},     // zone 3: +4, +8, +12; step 12
        {200, 240, 16, {{0, 255}, {4, 252}, {8, 249}, {12, 244}}},     // step 13
        {250, 250, 8, {{0, 255}, {2, 252}, {4, 249}, {6, 245}}},       // zone 4: +2, +4, +6; step 14
    };
    for (const auto& c : cases)
    {
        SequencerRig rig(120.0, c.rot, c.push);
        // A grid point whose phase in zone 2 (16 of 24) lies late in the period, so that the
        // ticks before it in each period count back across the period's start.
        rig.RunUntilNext(4 * kPeriodZone1 + kQuarterGrid, true);
        rig.Key(kKickKeyNumber, 1);
        const auto frames = rig.Run(kStreamFrames);
        EXPECT_TRUE(SameStream(frames, KickStream(frames, c.taps, c.period)))
            << "rotation " << c.rot << " push " << c.push;
    }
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

TEST(RhythmCommandStream, TransGatesStepThroughTheZoneRowScaledByTheKnob)
{
    struct Case
    {
        unsigned short rot;
        unsigned short push;
        int mix;
        int period;
        int interval; // ticks between gate steps
        int steps;    // gate steps within the period
        std::array<int, 8> gate;
    };
    // Mix from the rotation: 0 below 11, rotation - 11 up to 30, then 20. The gate rows by zone
    // (A open, D closing, U opening, Z shut): zones 1 and 3 A A A D U Z U Z, zone 2 A A A Z U Z
    // (two steps never reached), zone 4 A A D D U U Z Z. At push step 0 D is 100 and U 0; at
    // push step 8 D is 42 and U 48.
    const Case cases[] = {
        {kKnobZone1, 0, 20, 32, 4, 8, {100, 100, 100, 100, 0, 0, 0, 0}},
        {20, 0, 9, 32, 4, 8, {100, 100, 100, 100, 0, 0, 0, 0}},
        {10, 0, 0, 32, 4, 8, {100, 100, 100, 100, 0, 0, 0, 0}},
        {kKnobZone1, kPushStep8, 20, 32, 4, 8, {100, 100, 100, 42, 48, 0, 48, 0}},
        {130, kPushStep8, 20, 24, 4, 6, {100, 100, 100, 0, 48, 0}},
        {200, kPushStep8, 20, 16, 2, 8, {100, 100, 100, 42, 48, 0, 48, 0}},
        {250, kPushStep8, 20, 8, 1, 8, {100, 100, 42, 42, 48, 48, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SequencerRig rig(120.0, c.rot, c.push);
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
            const int step = std::min(Since(frames[n].tick, press, c.period) / c.interval, c.steps - 1);
            w.transGate = 100 - (100 - c.gate[static_cast<size_t>(step)]) * c.mix / 20;
            w.levels = {255, 255, 255, 255, 255};
        }
        EXPECT_TRUE(SameStream(frames, expected)) << "rotation " << c.rot << " push " << c.push;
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

TEST(RhythmCommandStream, ALateEffectPressWaitsForItsHalfBeatAndPlaysOnWhileHeld)
{
    SequencerRig rig;
    constexpr int kHalfBeatPoint = 4 * kPeriodZone1 + 16;
    rig.RunUntilNext(kHalfBeatPoint + 3, true); // three ticks late: it waits for the next point
    rig.Key(kTransKeyNumber, 1);
    const int next = kHalfBeatPoint + 16;
    bool reached = false;
    for (int n = 0; n < 4 * kFramesPerBeat120; ++n)
    {
        const auto f = rig.Frame();
        reached = reached || (f.tickFrame && f.tick == next);
        ASSERT_EQ(f.out.audioFxType, reached ? 2 : 0) << "tick " << f.tick;
    }
    EXPECT_TRUE(reached);
}

TEST(RhythmCommandStream, WithTheOverdubOffAVoiceIsNeverStoppedByItsGateLength)
{
    SequencerRig rig;
    rig.RunUntilNext(4 * kPeriodZone1, true);
    rig.Key(kKickKeyNumber, 1);
    ASSERT_EQ(rig.Frame().out.voiceTriggers[0], 1);
    rig.Key(kKickKeyNumber, 0);
    for (const auto& f : rig.Run(4 * kFramesPerBeat120))
        ASSERT_NE(f.out.voiceTriggers[0], kRollStop) << "tick " << f.tick;
}

TEST(RhythmCommandStream, VoiceTapsPlayUnderTransButNotUnderRollOrAdd)
{
    struct Case
    {
        int effectKey; // 0: none
        bool voiceTaps;
    };
    const Case cases[] = {{0, true}, {kTransKeyNumber, true}, {kRollKeyNumber, false}, {3, false}};
    for (const auto& c : cases)
    {
        SequencerRig rig(120.0, kKnobZone1, kPushStep8);
        rig.Key(kOverdubKeyNumber, kOverdubRecordEvent);
        rig.Frame();
        const int press = 4 * kPeriodZone1;
        rig.RunUntilNext(press, true);
        if (c.effectKey != 0)
            rig.Key(c.effectKey, 1);
        rig.Key(kKickKeyNumber, 1);
        ASSERT_EQ(rig.Frame().out.voiceTriggers[0], 1);
        // Push step 8 in zone 1: taps at +8 and +16 ticks.
        int taps = 0;
        while (rig.NextTick() != press + kPeriodZone1 - 1)
        {
            const auto f = rig.Frame();
            const bool tapTick = f.tickFrame && (f.tick == press + 8 || f.tick == press + 16);
            ASSERT_EQ(f.out.voiceTriggers[0], tapTick && c.voiceTaps ? 1 : 0) << "tick " << f.tick;
            taps += tapTick;
        }
        EXPECT_EQ(taps, 2) << c.effectKey;
    }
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
