// The clock half of the per-frame rhythm driver: the nudge offset, its hold after a tick, and
// the nudged beat count that the sequencer sees.

#include "rhythm/RhythmDriver.h"
#include "rhythm/BeatManager.h"
#include "rhythm/RhythmManager.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
struct Rig
{
    BeatManager clock;
    RhythmManager sequencer{&clock};
    RhythmDriver driver{clock, sequencer};
    RhythmFrameContext context;

    void Frame() { driver.RunFrame(context); }

    bool OrdinaryTick() const
    {
        return clock.GetDirectBeatFlag(BEAT_INDEX_TICK_LATCH) != 0 &&
               clock.GetDirectBeatFlag(BEAT_INDEX_8_BEATS) == 0 && clock.GetDirectBeatFlag(BEAT_INDEX_4_BEATS) == 0;
    }

    /** Runs frames until one with an ordinary tick (not on a 4-beat boundary). */
    void RunToOrdinaryTick()
    {
        do
            Frame();
        while (!OrdinaryTick());
    }
};

int ExpectedOffset(int nudgeCount)
{
    const int ticks = static_cast<int>(nudgeCount / 10000.0 * 32.0); // truncated toward zero
    return ((ticks % 768) + 768) % 768;
}
} // namespace

TEST(RhythmDriver, NudgeOffsetTruncatesTowardZeroAndWrapsIntoTheSpan)
{
    struct Case
    {
        int steps;
        int offset;
    };
    // -0.0025 beat, -0.0325, +0.5, -0.5, +0.9975, +0.0325
    const Case cases[] = {{-1, 0}, {-13, 767}, {200, 16}, {-200, 752}, {399, 31}, {13, 1}};
    for (const auto& c : cases)
    {
        Rig rig;
        rig.clock.SetNudgeValue(NUDGE_ADD, c.steps);
        for (int n = 0; n < 5; ++n) // past any hold
            rig.Frame();
        EXPECT_EQ(rig.driver.GetNudgeOffsetTicks(), c.offset) << c.steps;
        EXPECT_EQ(c.offset, ExpectedOffset(25 * c.steps));
        EXPECT_EQ(rig.sequencer.GetBeatCount(), (rig.clock.GetTick() + c.offset) % 768) << c.steps;
    }
}

TEST(RhythmDriver, NudgeChangeAfterAnOrdinaryTickWaitsTwoFrames)
{
    Rig rig;
    rig.Frame();
    rig.RunToOrdinaryTick();
    const int tick = rig.clock.GetTick();
    rig.clock.SetNudgeValue(NUDGE_ADD, 13); // one tick

    rig.Frame();
    EXPECT_EQ(rig.driver.GetNudgeOffsetTicks(), 0);
    EXPECT_EQ(rig.sequencer.GetBeatCount(), tick);
    rig.Frame();
    EXPECT_EQ(rig.driver.GetNudgeOffsetTicks(), 0);
    rig.Frame();
    EXPECT_EQ(rig.driver.GetNudgeOffsetTicks(), 1);
    EXPECT_EQ(rig.sequencer.GetBeatCount(), tick + 1);

    // The hold is used up: the next change between ticks lands at once.
    ASSERT_FALSE(rig.clock.GetDirectBeatFlag(BEAT_INDEX_TICK_LATCH));
    rig.clock.SetNudgeValue(NUDGE_ADD, 13);
    rig.Frame();
    ASSERT_FALSE(rig.clock.GetDirectBeatFlag(BEAT_INDEX_TICK_LATCH));
    EXPECT_EQ(rig.driver.GetNudgeOffsetTicks(), 2);
}

TEST(RhythmDriver, NudgeNeverLandsOnTheFrameOfAnOrdinaryTick)
{
    Rig rig;
    rig.context.bpm = 999.99;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> steps(-40, 40);
    int previous = rig.driver.GetNudgeOffsetTicks();
    int changes = 0;
    for (int n = 0; n < 20000; ++n)
    {
        if (n % 3 == 0)
            rig.clock.SetNudgeValue(NUDGE_ADD, steps(rng));
        rig.Frame();
        const int offset = rig.driver.GetNudgeOffsetTicks();
        if (offset != previous)
        {
            ++changes;
            ASSERT_FALSE(rig.OrdinaryTick()) << "frame " << n;
        }
        ASSERT_EQ(rig.sequencer.GetBeatCount(), (rig.clock.GetTick() + offset) % 768);
        previous = offset;
    }
    EXPECT_GT(changes, 100);
}

TEST(RhythmDriver, NudgeChangeLandsOnAFourBeatBoundaryOnceTheHoldRanOut)
{
    Rig rig;
    do
        rig.Frame();
    while (rig.clock.GetTick() != 127 || !rig.OrdinaryTick());
    rig.clock.SetNudgeValue(NUDGE_ADD, 13);
    for (int n = 0; n < 3; ++n) // uses up the hold of tick 127
        rig.Frame();
    ASSERT_EQ(rig.driver.GetNudgeOffsetTicks(), 1);

    // Change the nudge before every frame up to the boundary tick: each lands at once.
    for (int n = 0; n < 30; ++n)
    {
        const int amount = n % 2 == 0 ? 13 : -13;
        rig.clock.SetNudgeValue(NUDGE_ADD, amount);
        rig.Frame();
        ASSERT_FALSE(rig.OrdinaryTick());
        EXPECT_EQ(rig.driver.GetNudgeOffsetTicks(), ExpectedOffset(rig.clock.GetNudgeCount())) << n;
        if (rig.clock.GetDirectBeatFlag(BEAT_INDEX_TICK_LATCH) != 0)
        {
            EXPECT_EQ(rig.clock.GetTick(), 128);
            EXPECT_EQ(rig.clock.GetDirectBeatFlag(BEAT_INDEX_4_BEATS), 1);
            return;
        }
    }
    FAIL() << "no tick within 30 frames";
}
