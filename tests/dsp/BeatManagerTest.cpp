// The beat clock: ticks of 1/32 beat from the working tempo, the division flags, re-basing on
// the host position and the nudge count.

#include "rhythm/BeatManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kDivisors[] = {256, 192, 128, 64, 48, 32, 24, 21, 16, 11, 8, 5, 4, 3, 2};

bool Ticked(const BeatManager& clock) { return clock.GetDirectBeatFlag(BEAT_INDEX_TICK_LATCH) != 0; }

/** Beats elapsed after n frames at bpm, as the clock computes them from its base of 0. */
double Beats(double bpm, long n) { return bpm * 32.0 * static_cast<double>(n) / 2880000.0; }

/** Frames on which the clock ticked, over frames 1..count. */
std::vector<long> TickFrames(BeatManager& clock, double bpm, long count)
{
    std::vector<long> frames;
    for (long n = 1; n <= count; ++n)
    {
        clock.UpdateBeatCounterAndFlag(bpm);
        if (Ticked(clock))
            frames.push_back(n);
    }
    return frames;
}

/** Re-bases with the host until the clock adopts the host's tick (the third mismatching block). */
void AdoptHostPosition(BeatManager& clock, double ppq)
{
    for (int block = 0; block < 3; ++block)
        clock.SetBaseBeatPlayPosition(ppq, true);
}
} // namespace

TEST(BeatClock, StartsBeforeTheFirstTickAndTicksZeroOnTheFirstFrame)
{
    BeatManager clock;
    EXPECT_EQ(clock.GetTick(), -1);
    clock.UpdateBeatCounterAndFlag(120.0);
    EXPECT_EQ(clock.GetTick(), 0);
    for (int flag = BEAT_INDEX_8_BEATS; flag <= BEAT_INDEX_TICK_LATCH; ++flag)
        EXPECT_EQ(clock.GetDirectBeatFlag(flag), 1) << flag;
    EXPECT_EQ(clock.GetDirectBeatFlag(BEAT_INDEX_UNUSED_0), 0);
    EXPECT_EQ(clock.GetDirectBeatFlag(BEAT_INDEX_UNUSED_1), 0);
    EXPECT_EQ(clock.GetDirectBeatFlag(-1), 0);
    EXPECT_EQ(clock.GetDirectBeatFlag(BEAT_INDEX_COUNT), 0);
}

TEST(BeatClock, At120BpmEveryWindowOf750FramesHoldsExactly32Ticks)
{
    BeatManager clock;
    const auto frames = TickFrames(clock, 120.0, 750 * 8);
    ASSERT_EQ(frames.size(), 32u * 8u);
    // One beat is 750 frames, one tick 23.4375 frames.
    for (size_t i = 32; i < frames.size(); ++i)
        EXPECT_EQ(frames[i] - frames[i - 32], 750) << i;
    for (size_t i = 1; i < frames.size(); ++i)
    {
        const long gap = frames[i] - frames[i - 1];
        EXPECT_TRUE(gap == 23 || gap == 24) << i << " " << gap;
    }
}

TEST(BeatClock, AtTheHighestTempoNoTwoConsecutiveFramesTick)
{
    BeatManager clock;
    const auto frames = TickFrames(clock, 999.99, 100000);
    ASSERT_GT(frames.size(), 30000u);
    for (size_t i = 1; i < frames.size(); ++i)
    {
        const long gap = frames[i] - frames[i - 1];
        EXPECT_TRUE(gap == 2 || gap == 3) << i << " " << gap;
    }
}

// Reference: a tick is the frame on which the position first lies past a 1/32-beat boundary
// (a position exactly on one ticks on the next frame); its number is that boundary's, counted
// over the 24-beat span, and the division flags follow from the number.
TEST(BeatClock, TickSequenceMatchesTheBoundaryReference)
{
    for (const double bpm : {120.0, 133.0, 999.99})
    {
        BeatManager clock;
        double previousCeil = 0.0;
        bool previousTicked = false;
        for (long n = 1; n <= 100000; ++n)
        {
            clock.UpdateBeatCounterAndFlag(bpm);
            const double ceilTicks = std::ceil(Beats(bpm, n) * 32.0);
            const bool crossed = ceilTicks > previousCeil;
            ASSERT_FALSE(crossed && previousTicked) << "the tempo moves less than a tick per frame";
            previousCeil = ceilTicks;
            previousTicked = crossed;

            ASSERT_EQ(Ticked(clock), crossed) << bpm << " frame " << n;
            ASSERT_EQ(clock.GetDirectBeatFlag(BEAT_INDEX_TICK), crossed ? 1 : 0);
            if (!crossed)
                continue;
            const int expected = static_cast<int>(std::fmod(ceilTicks - 1.0, 768.0));
            ASSERT_EQ(clock.GetTick(), expected) << bpm << " frame " << n;
            int flag = BEAT_INDEX_8_BEATS;
            for (const int divisor : kDivisors)
                ASSERT_EQ(clock.GetDirectBeatFlag(flag++), expected % divisor == 0 ? 1 : 0) << divisor;
        }
    }
}

TEST(BeatClock, WrapPast24BeatsGivesTickZeroWithEveryFlag)
{
    BeatManager clock;
    AdoptHostPosition(clock, 23.99);
    ASSERT_EQ(clock.GetTick(), 767);
    ASSERT_DOUBLE_EQ(clock.GetPosition(), 23.99);
    // 1800 BPM moves 0.02 beat per frame: 23.99 becomes 0.01.
    clock.UpdateBeatCounterAndFlag(1800.0);
    EXPECT_NEAR(clock.GetPosition(), 0.01, 1e-9);
    EXPECT_EQ(clock.GetTick(), 0);
    for (int flag = BEAT_INDEX_8_BEATS; flag <= BEAT_INDEX_TICK_LATCH; ++flag)
        EXPECT_EQ(clock.GetDirectBeatFlag(flag), 1) << flag;
}

TEST(BeatClock, FollowingTheHostOneTickOffAdoptsItOnTheThirdBlock)
{
    BeatManager clock;
    for (int n = 0; n < 100; ++n) // 100 frames at 120 BPM: 4.27 ticks, so tick 4
        clock.UpdateBeatCounterAndFlag(120.0);
    ASSERT_EQ(clock.GetTick(), 4);
    const double host = 5.5 / 32.0; // host tick 5

    for (int block = 1; block <= 2; ++block)
    {
        const double before = clock.GetPosition();
        clock.SetBaseBeatPlayPosition(host, true);
        EXPECT_EQ(clock.GetTick(), 4) << block;
        EXPECT_EQ(clock.GetMismatchCount(), block);
        EXPECT_EQ(clock.GetPosition(), before) << "only re-based";
        EXPECT_EQ(clock.GetBasePosition(), before);
    }
    clock.SetBaseBeatPlayPosition(host, true);
    EXPECT_EQ(clock.GetTick(), 5);
    EXPECT_EQ(clock.GetPosition(), host);
    EXPECT_EQ(clock.GetBasePosition(), host);

    // A block that agrees resets the count and re-bases on the host.
    clock.SetBaseBeatPlayPosition(host + 0.01, true);
    EXPECT_EQ(clock.GetMismatchCount(), 0);
    EXPECT_EQ(clock.GetBasePosition(), host + 0.01);
    EXPECT_EQ(clock.GetTick(), 5);
}

TEST(BeatClock, ReBaseRestartsTheFrameCountFromTheBase)
{
    BeatManager clock;
    for (int n = 0; n < 10; ++n)
        clock.UpdateBeatCounterAndFlag(120.0);
    clock.SetBaseBeatPlayPosition(0.0, false); // not following: the clock runs on from where it is
    const double base = clock.GetBasePosition();
    EXPECT_DOUBLE_EQ(base, Beats(120.0, 10));
    clock.UpdateBeatCounterAndFlag(90.0);
    EXPECT_DOUBLE_EQ(clock.GetPosition(), Beats(90.0, 1) + base);
}

TEST(BeatClock, HostAtTheSongStartResetsThePositionAtOnce)
{
    BeatManager clock;
    for (int n = 0; n < 4000; ++n)
        clock.UpdateBeatCounterAndFlag(120.0);
    ASSERT_GT(clock.GetTick(), 100);
    const int tickBefore = clock.GetTick();

    clock.SetBaseBeatPlayPosition(0.0, true);
    EXPECT_EQ(clock.GetPosition(), 0.0);
    EXPECT_EQ(clock.GetBasePosition(), 0.0);
    EXPECT_EQ(clock.GetTick(), tickBefore);
    clock.UpdateBeatCounterAndFlag(120.0);
    EXPECT_TRUE(Ticked(clock));
    EXPECT_EQ(clock.GetTick(), 0);
}

TEST(BeatClock, NegativeHostPositionsStayInRange)
{
    struct Case
    {
        double ppq;
        double position;
    };
    const Case cases[] = {{-0.5, 23.5}, {-24.5, 23.5}, {-1e-18, 0.0}, {-48.0, 0.0}, {-0.03125, 23.96875}};
    for (const auto& c : cases)
    {
        BeatManager clock;
        AdoptHostPosition(clock, c.ppq);
        EXPECT_DOUBLE_EQ(clock.GetPosition(), c.position) << c.ppq;
        EXPECT_EQ(clock.GetTick(), static_cast<int>(c.position * 32.0)) << c.ppq;
        for (int n = 0; n < 200; ++n)
        {
            clock.UpdateBeatCounterAndFlag(999.99);
            ASSERT_GE(clock.GetPosition(), 0.0);
            ASSERT_LT(clock.GetPosition(), 24.0);
            ASSERT_GE(clock.GetTick(), 0);
            ASSERT_LE(clock.GetTick(), 767);
        }
    }
}

TEST(BeatClock, NonFiniteInputsDoNotPoisonThePosition)
{
    BeatManager clock;
    clock.UpdateBeatCounterAndFlag(120.0);
    clock.UpdateBeatCounterAndFlag(std::nan(""));
    EXPECT_TRUE(std::isfinite(clock.GetPosition()));
    clock.SetBaseBeatPlayPosition(std::nan(""), true);
    clock.SetBaseBeatPlayPosition(INFINITY, true);
    clock.UpdateBeatCounterAndFlag(120.0);
    EXPECT_TRUE(std::isfinite(clock.GetPosition()));
    EXPECT_TRUE(std::isfinite(clock.GetBasePosition()));
}

TEST(BeatClock, NudgeStepsOf25ReturnToZeroBeyondTheLimit)
{
    BeatManager clock;
    for (int i = 0; i < 399; ++i)
        clock.SetNudgeValue(NUDGE_ADD, 1);
    EXPECT_EQ(clock.GetNudgeCount(), 9975);
    EXPECT_DOUBLE_EQ(clock.GetNudgeBeats(), 0.9975);
    EXPECT_TRUE(clock.SetNudgeValue(NUDGE_ADD, 1));
    EXPECT_EQ(clock.GetNudgeCount(), 0) << "9975 + 25 passes 9999 and returns to 0";
    EXPECT_EQ(clock.GetNudgeBeats(), 0.0);

    clock.SetNudgeValue(NUDGE_ADD, -399);
    EXPECT_EQ(clock.GetNudgeCount(), -9975);
    clock.SetNudgeValue(NUDGE_ADD, -1);
    EXPECT_EQ(clock.GetNudgeCount(), 0);

    clock.SetNudgeValue(NUDGE_ADD, -13);
    EXPECT_EQ(clock.GetNudgeCount(), -325);
    EXPECT_DOUBLE_EQ(clock.GetNudgeBeats(), -0.0325);
    EXPECT_TRUE(clock.SetNudgeValue(NUDGE_RESET, 5));
    EXPECT_EQ(clock.GetNudgeCount(), 0);
    EXPECT_EQ(clock.GetNudgeBeats(), 0.0);
}

TEST(BeatClock, TheFrameAfterATickNeverTicksEvenWhenTheHostMovesTheClockBack)
{
    // Right after tick 5 the host puts the clock just before the boundary it has passed, three
    // blocks in a row so that the clock adopts it; the next frame crosses that boundary again.
    BeatManager clock;
    do
        clock.UpdateBeatCounterAndFlag(120.0);
    while (!(Ticked(clock) && clock.GetTick() == 5));
    const double back = 5.0 / 32.0 - 0.0005;
    for (int block = 0; block < 3; ++block)
        clock.SetBaseBeatPlayPosition(back, true);
    ASSERT_EQ(clock.GetTick(), 4);
    clock.UpdateBeatCounterAndFlag(120.0);
    ASSERT_GT(clock.GetPosition(), 5.0 / 32.0);
    EXPECT_FALSE(Ticked(clock));
    EXPECT_EQ(clock.GetTick(), 4);
}
