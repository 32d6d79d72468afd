// The per-key event queue of the rhythm sequencer: its order and overflow rule, and two
// producer threads against the audio thread's taker.

#include "rhythm/RhythmKeyQueue.h"
#include "rhythm/RhythmBase.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

TEST(RhythmKeyQueue, KeepsFourEventsOldestFirstAndRestartsOnTheFifth)
{
    RhythmKeyQueue queue;
    unsigned e = 99;
    EXPECT_FALSE(queue.Pop(e));
    EXPECT_EQ(e, 99u);
    for (const unsigned v : {3u, 0u, 0x1Fu, 9u})
        EXPECT_EQ(queue.Push(v), 0);
    EXPECT_EQ(queue.Count(), 4);
    for (const unsigned v : {3u, 0u, 0xFu, 9u})
    {
        ASSERT_TRUE(queue.Pop(e));
        EXPECT_EQ(e, v);
    }
    EXPECT_FALSE(queue.Pop(e));

    for (const unsigned v : {1u, 2u, 3u, 4u})
        queue.Push(v);
    EXPECT_EQ(queue.Push(5), 4) << "the four waiting events are discarded";
    EXPECT_EQ(queue.Count(), 1);
    ASSERT_TRUE(queue.Pop(e));
    EXPECT_EQ(e, 5u);
    EXPECT_FALSE(queue.Pop(e));
}

// Producer a sends events 1..7 in turn, producer b 8..15; 0 is never sent, so a 0 taken out
// would be an invented event (a count over an empty nibble). Every event sent is either taken,
// discarded by an overflow that Push reports, or still queued at the end.
TEST(RhythmKeyQueue, TwoProducersAndTheTakerLoseOrInventNothing)
{
    constexpr int kEventsPerProducer = 200000;
    RhythmKeyQueue queue;
    std::atomic<int> producersLeft{2};
    std::array<std::atomic<long>, 2> discarded{};
    std::array<long, 16> taken{};
    long invented = 0;

    auto produce = [&](int id, unsigned first, unsigned count)
    {
        for (int i = 0; i < kEventsPerProducer; ++i)
        {
            discarded[static_cast<size_t>(id)] += queue.Push(first + static_cast<unsigned>(i) % count);
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        --producersLeft;
    };
    std::thread a(produce, 0, 1u, 7u);
    std::thread b(produce, 1, 8u, 8u);

    unsigned e = 0;
    while (producersLeft.load() > 0)
    {
        if (queue.Pop(e))
        {
            ++taken[e];
            invented += e == 0 ? 1 : 0;
        }
    }
    a.join();
    b.join();
    while (queue.Pop(e))
        ++taken[e];

    long takenTotal = 0;
    for (const long t : taken)
        takenTotal += t;
    EXPECT_EQ(invented, 0);
    EXPECT_EQ(taken[0], 0);
    EXPECT_EQ(takenTotal + discarded[0].load() + discarded[1].load(), 2L * kEventsPerProducer);
    EXPECT_GT(takenTotal, 0);
}

// The sequencer's cross-thread calls (key events, loop length, release) against its per-frame
// procedures: every value the frame sees stays in its range.
TEST(RhythmKeyQueue, SequencerCallsFromOtherThreadsKeepTheFrameInRange)
{
    RhythmBase sequencer;
    std::atomic<bool> stop{false};
    std::thread overdub(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                sequencer.SetRhythmKeyMode(RhythmBase::kOverdubKey, i % 3);
                sequencer.InitializeBeatOverDubBeatLength(i % 2 == 0 ? 4 : 8);
                if (i % 100 == 0)
                    sequencer.ReleaseRhythmKey();
            }
        });
    std::thread buttons(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
                for (int key = 1; key <= RhythmBase::kRhythmKeyCount; ++key)
                    sequencer.SetRhythmKeyMode(key, (i / 10) % 2);
        });
    for (int frame = 0; frame < 20000; ++frame)
    {
        sequencer.SetRhythmBeatCount(static_cast<unsigned short>(frame % 768));
        sequencer.ReleaseRhythmProc();
        sequencer.TranslateRhythmMode();
        sequencer.RhythmKeyProc();
        sequencer.QuantizeLoopPosition(frame % 23 == 0, frame % 375 == 0);
        const auto mode = sequencer.GetOverdubMode();
        ASSERT_TRUE(mode == RhythmBase::OVERDUB_MODE_OFF || mode == RhythmBase::OVERDUB_MODE_RECORD ||
                    mode == RhythmBase::OVERDUB_MODE_PLAY);
        ASSERT_FALSE(sequencer.IsDeleteHeld()) << "no event with the Delete bit was sent";
        ASSERT_LE(sequencer.GetReleaseReqCount(), 6);
        ASSERT_LT(sequencer.GetLoopPosition(), 8 * 32);
        ASSERT_LT(sequencer.GetHalfBeatGrid().quantized, 8 * 32);
        ASSERT_LT(sequencer.GetQuarterBeatGrid().quantizedBeat, 8);
        for (int k = 0; k < RhythmBase::kRhythmKeyCount; ++k)
            ASSERT_LE(sequencer.GetKeyMode(k), RhythmBase::KEY_MODE_HELD);
    }
    stop = true;
    overdub.join();
    buttons.join();
}
