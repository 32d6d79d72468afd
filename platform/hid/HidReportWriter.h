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
    submissions beyond the capacity are refused. Once a write fails the writer is failed for good
    and refuses everything; the owner then treats the device as gone.
*/
class HidReportWriter
{
public:
    /** write: sends one report, true on success; called on the writer's thread only. */
    using WriteFunction = std::function<bool(const std::vector<unsigned char>& report)>;

    HidReportWriter(WriteFunction write, std::size_t capacity);
    /** Waits for a write in progress (bounded by the system's own USB timeout), drops the rest. */
    ~HidReportWriter();

    /** Queues a copy of the report; false when the queue is full or the writer has failed. */
    bool Submit(const unsigned char* data, std::size_t length);
    bool HasFailed() const { return failed.load(); }

private:
    void Run();

    WriteFunction write;
    std::size_t capacity;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::vector<unsigned char>> queue;
    bool stopping = false;
    std::atomic<bool> failed{false};
    std::thread thread;
};
} // namespace vornax::platform
