#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vornax::platform
{
/**
    Sends output reports on a thread of its own, so that a unit that stops taking reports stalls
    that thread and never the message thread. The queue is bounded: while the unit is stalled,
    submissions beyond the capacity are refused. A write that fails because the device is gone
    ends the writer for good: it refuses everything and the owner treats the device as removed.
    Any other failed write drops that report and is reported once, later, to the submitter.
*/
class HidReportWriter
{
public:
    enum class WriteResult
    {
        Written,
        Failed,    // this report was not taken; the device is still there
        DeviceGone // the device went away
    };
    /** write: sends one report; called on the writer's thread only. */
    using WriteFunction = std::function<WriteResult(const std::vector<unsigned char>& report)>;

    HidReportWriter(WriteFunction write, std::size_t capacity);
    /** Waits for a write in progress (bounded by the system's own USB timeout), drops the rest. */
    ~HidReportWriter();

    /** Queues a copy of the report; false when the queue is full or the device is gone. */
    bool Submit(const unsigned char* data, std::size_t length);
    bool IsDeviceGone() const { return gone.load(); }
    /** Whether a write failed since the last call (the device still being there). */
    bool TakeWriteFailure() { return writeFailed.exchange(false); }

private:
    void Run();

    WriteFunction write;
    std::size_t capacity;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::vector<unsigned char>> queue;
    bool stopping = false;
    std::atomic<bool> gone{false};
    std::atomic<bool> writeFailed{false};
    std::thread thread;
};
} // namespace vornax::platform
