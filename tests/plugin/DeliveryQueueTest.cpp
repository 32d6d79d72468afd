// The lock-free queues and the editor pointer under concurrent use (run under ThreadSanitizer).

#include "HostRequest.h"
#include "ParamManager.h"
#include "RecordingEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
constexpr int kRecordsPerProducer = 200000;
}

TEST(DeliveryQueue, TwoProducersDeliverEveryRecordOnceInOrder)
{
    GuiMessageQueue queue;
    std::atomic<int> running{2};
    // Each producer reuses one entry and changes only its value. A refused push is retried with
    // the same k, so a full queue delays a record but doesn't skip it.
    auto produce = [&](int producer)
    {
        GuiQueueEntry entry;
        entry.id = GUI_MSG_ILLUMINATION;
        entry.index = producer;
        entry.SetText(producer == 0 ? "RTM_ILM" : "OVD_ILM");
        for (int k = 0; k < kRecordsPerProducer; ++k)
        {
            entry.value = k;
            while (!queue.TryPush(entry))
                std::this_thread::yield();
        }
        // Counted down only after the last push has succeeded, so zero means that no more records
        // will be added.
        running.fetch_sub(1);
    };
    std::thread a(produce, 0);
    std::thread b(produce, 1);

    int next[2] = {0, 0};
    int total = 0;
    GuiQueueEntry entry;
    // Both conditions are needed: the producers may be finished while records still wait in the
    // queue, so the total keeps the loop draining.
    while (running.load() > 0 || total < 2 * kRecordsPerProducer)
    {
        if (!queue.TryPop(entry))
        {
            std::this_thread::yield();
            continue;
        }
        ASSERT_TRUE(entry.index == 0 || entry.index == 1);
        // Order is checked per producer, since the two may interleave freely. After value 5 from
        // one producer only 6 passes, so a repeated 5 (duplicate) or a 7 (loss) fails here.
        ASSERT_EQ(entry.value, next[entry.index]) << "producer " << entry.index;
        ASSERT_STREQ(entry.text, entry.index == 0 ? "RTM_ILM" : "OVD_ILM");
        ++next[entry.index];
        ++total;
    }
    a.join();
    b.join();
    EXPECT_EQ(next[0], kRecordsPerProducer);
    EXPECT_EQ(next[1], kRecordsPerProducer);
    EXPECT_FALSE(queue.TryPop(entry));
}

TEST(DeliveryQueue, FullQueueRefusesAndKeepsItsRecords)
{
    BoundedMpscQueue<HostRequest, 4> queue;
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(queue.TryPush(HostRequest{HostRequest::kSetParam, HOST_PARAM_AUTO, k}));
    // All four slots are usable, and the refused 99 must not replace a queued record: the pops
    // below still give 0, 1, 2, 3.
    EXPECT_FALSE(queue.TryPush(HostRequest{HostRequest::kSetParam, HOST_PARAM_AUTO, 99}));
    HostRequest out;
    for (int k = 0; k < 4; ++k)
    {
        ASSERT_TRUE(queue.TryPop(out));
        EXPECT_EQ(out.value, k);
    }
    EXPECT_FALSE(queue.TryPop(out));
}

TEST(DeliveryQueue, GuiTextIsCutToItsFixedSize)
{
    GuiQueueEntry entry;
    entry.SetText("A_VERY_LONG_POPUP_TEXT_THAT_DOES_NOT_FIT");
    EXPECT_EQ(std::string(entry.text).size(), static_cast<size_t>(GuiQueueEntry::kTextCapacity - 1));
    // Null is valid input and clears the text left by the previous call.
    entry.SetText(nullptr);
    EXPECT_STREQ(entry.text, "");
}

TEST(EditorPointer, DetachWaitsForCallsStillInsideTheEditor)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ParamManager model;
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    auto post = [&](int thread)
    {
        while (!stop.load())
        {
            // As the meters (audio thread) and automation (host thread) do.
            model.PostMessageToGui(thread, 1, GUI_MSG_ILLUMINATION, "RTM_ILM");
            model.SetInternalParamInt(INTERNAL_PARAM_INPUT_PEAK_METER, thread, true);
            calls.fetch_add(1);
        }
    };
    std::thread a(post, 1);
    std::thread b(post, 2);
    int delivered = 0;
    for (int round = 0; round < 200; ++round)
    {
        auto editor = std::make_unique<vornax::test::RecordingEditor>();
        model.SetGuiEditor(editor.get());
        // Gives the posting threads time to get into the newly attached editor, so that the detach
        // has calls to wait for.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Must not return while a call is still inside the editor, because the editor is destroyed
        // just below. The posted count read next is final for the same reason.
        model.SetGuiEditor(nullptr);
        delivered += editor->posted.load();
        editor.reset(); // any call still inside it would now touch freed memory
    }
    stop = true;
    a.join();
    b.join();
    // Without a delivered message the rounds would have proved nothing about detaching.
    EXPECT_GT(delivered, 0);
    EXPECT_GT(calls.load(), 0);
}
