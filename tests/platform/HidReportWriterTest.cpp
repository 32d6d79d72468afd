/*
 * Checks that HidReportWriter takes reports from a submitter without blocking it and passes them
 * to a write function on a thread of its own. FakeSink is that function's target: the writer's
 * thread calls Write while the test thread sets stalls and results and waits for progress, all
 * under one mutex and one condition variable. The sink is declared before its writer in each test,
 * because it has to outlive the thread that calls it.
 */
#include "platform/hid/HidReportWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using vornax::platform::HidReportWriter;
using WriteResult = HidReportWriter::WriteResult;
using Report = std::vector<unsigned char>;
using namespace std::chrono_literals;

/** A unit on the writer's thread: records reports, and can stall until released. */
class FakeSink
{
public:
    WriteResult Write(const Report& r)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Counted before the stall, so WaitForStarted can tell that a write is in progress. The
        // wait below gives up the mutex, which lets SetStalled in to end the stall.
        ++started;
        changed.notify_all();
        // A stall that is never released ends as a failed write instead of hanging the test.
        if (!changed.wait_for(lock, 10s,
                              [this]
                              {
                                  return !stalled;
                              }))
            return WriteResult::Failed;
        // Recorded whatever the result will be, so WaitForWritten counts writes that got past the
        // stall, including those that then answer Failed or DeviceGone.
        written.push_back(r);
        changed.notify_all();
        // A result that was set applies to one write only; the exchange puts Written back for the
        // next.
        return std::exchange(nextResult, WriteResult::Written);
    }
    void SetStalled(bool s)
    {
        std::lock_guard<std::mutex> lock(mutex);
        stalled = s;
        changed.notify_all();
    }
    void SetNextResult(WriteResult result)
    {
        std::lock_guard<std::mutex> lock(mutex);
        nextResult = result;
    }
    bool WaitForWritten(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 10s,
                                [&]
                                {
                                    return written.size() >= n;
                                });
    }
    bool WaitForStarted(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 10s,
                                [&]
                                {
                                    return started >= n;
                                });
    }
    std::vector<Report> Written()
    {
        // Returns a copy made under the lock, since the writer's thread may still be appending.
        std::lock_guard<std::mutex> lock(mutex);
        return written;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool stalled = false;
    WriteResult nextResult = WriteResult::Written;
    int started = 0;
    std::vector<Report> written;
};

TEST(HidReportWriter, WritesEveryReportInOrderByteForByte)
{
    FakeSink sink;
    std::vector<Report> sent;
    {
        HidReportWriter writer(
            [&](const Report& r)
            {
                return sink.Write(r);
            },
            4);
        for (unsigned char i = 0; i < 10; ++i)
        {
            // The bytes after the first hold the report's number, so two swapped or repeated
            // reports would not compare equal.
            Report r(64, i);
            r[0] = 0x28;
            ASSERT_TRUE(sink.WaitForWritten(i)); // keep within the capacity
            ASSERT_TRUE(writer.Submit(r.data(), r.size()));
            sent.push_back(r);
        }
        // All ten must be written before the scope ends and the writer is destroyed, because the
        // comparison below expects the full list.
        ASSERT_TRUE(sink.WaitForWritten(10));
    }
    EXPECT_EQ(sink.Written(), sent);
}

TEST(HidReportWriter, AStalledUnitFillsTheQueueWithoutBlockingTheSubmitter)
{
    constexpr std::size_t kCapacity = 3;
    FakeSink sink;
    sink.SetStalled(true);
    HidReportWriter writer(
        [&](const Report& r)
        {
            return sink.Write(r);
        },
        kCapacity);
    const Report r(64, 0x28);
    ASSERT_TRUE(writer.Submit(r.data(), r.size()));
    // Without this wait the first report could still occupy a place in the queue, and the third
    // submission in the loop would be refused. Once it is in the write, three more fit and the
    // fifth report overall is turned away.
    ASSERT_TRUE(sink.WaitForStarted(1)); // the first report is stuck in the write
    for (std::size_t i = 0; i < kCapacity; ++i)
        EXPECT_TRUE(writer.Submit(r.data(), r.size()));
    EXPECT_FALSE(writer.Submit(r.data(), r.size()));
    sink.SetStalled(false);
    EXPECT_TRUE(sink.WaitForWritten(1 + kCapacity));
    EXPECT_FALSE(writer.IsDeviceGone());
}

/** Polls until done() holds, for as long as the other waits here at the most. */
bool Eventually(const std::function<bool()>& done)
{
    // Stops at the first true answer without asking again. This matters for TakeWriteFailure,
    // which answers true only once for a failure. The call after the loop catches a condition that
    // came true during the last sleep.
    for (const auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(1ms))
        if (done())
            return true;
    return done();
}

/** A writer whose first report, already submitted and written, ends with the given result. */
struct FirstWriteEnds
{
    explicit FirstWriteEnds(WriteResult result)
    {
        // Set before Submit, because the writer's thread may start the write at once.
        // WaitForWritten can return before the writer has acted on the result, so the tests poll
        // for its effect.
        sink.SetNextResult(result);
        EXPECT_TRUE(writer.Submit(r.data(), r.size()));
        EXPECT_TRUE(sink.WaitForWritten(1));
    }
    // Members are destroyed in reverse order: the writer goes first and ends its write while the
    // sink still exists.
    FakeSink sink;
    const Report r = Report(64, 0x28);
    HidReportWriter writer{[this](const Report& report)
                           {
                               return sink.Write(report);
                           },
                           4};
};

TEST(HidReportWriter, AWriteToAGoneDeviceRefusesEverythingAfter)
{
    FirstWriteEnds w(WriteResult::DeviceGone);
    EXPECT_TRUE(Eventually(
        [&]
        {
            return w.writer.IsDeviceGone();
        }));
    EXPECT_FALSE(w.writer.Submit(w.r.data(), w.r.size()));
}

TEST(HidReportWriter, ARefusedWriteIsReportedOnceAndTheWriterGoesOn)
{
    FirstWriteEnds w(WriteResult::Failed);
    EXPECT_TRUE(Eventually(
        [&]
        {
            return w.writer.TakeWriteFailure();
        }));
    EXPECT_FALSE(w.writer.TakeWriteFailure()) << "reported once";
    EXPECT_FALSE(w.writer.IsDeviceGone());
    ASSERT_TRUE(w.writer.Submit(w.r.data(), w.r.size()));
    // The count is 2 because the sink also recorded the first, failed write.
    EXPECT_TRUE(w.sink.WaitForWritten(2));
}

TEST(HidReportWriter, RefusesEmptyReportsAndStopsWhileStalled)
{
    FakeSink sink;
    sink.SetStalled(true);
    // Lives outside the block so that it can be joined after the writer is destroyed. It ends the
    // stall while the destructor may already be waiting for the write.
    std::thread release;
    {
        HidReportWriter writer(
            [&](const Report& r)
            {
                return sink.Write(r);
            },
            4);
        const Report r(64, 0x28);
        EXPECT_FALSE(writer.Submit(nullptr, 64));
        EXPECT_FALSE(writer.Submit(r.data(), 0));
        ASSERT_TRUE(writer.Submit(r.data(), r.size()));
        ASSERT_TRUE(writer.Submit(r.data(), r.size()));
        ASSERT_TRUE(sink.WaitForStarted(1));
        release = std::thread(
            [&]
            {
                sink.SetStalled(false);
            });
    } // returns only once the write in progress has ended
    release.join();
    // The second report was only queued, so the check leaves open whether it was written too.
    EXPECT_GE(sink.Written().size(), 1u); // the stalled write was completed, not abandoned
}
} // namespace
