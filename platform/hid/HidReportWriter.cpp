/*
 * Passes reports from the submitting thread to one writer thread through a locked queue, and hands
 * failures back through two atomic flags.
 */
#include "HidReportWriter.h"

namespace vornax::platform
{
HidReportWriter::HidReportWriter(WriteFunction w, std::size_t cap)
    : write(std::move(w))
    , capacity(cap)
    , thread(
          [this]
          {
              Run();
          })
{
}

HidReportWriter::~HidReportWriter()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        queue.clear();
    }
    wake.notify_one();
    thread.join();
}

// The report being written has already left the queue, so with a capacity of 16 up to 17 reports
// can be unfinished.
bool HidReportWriter::Submit(const unsigned char* data, std::size_t length)
{
    if (data == nullptr || length == 0 || gone.load())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (queue.size() >= capacity)
            return false;
        queue.emplace_back(data, data + length);
    }
    wake.notify_one();
    return true;
}

void HidReportWriter::Run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        wake.wait(lock,
                  [this]
                  {
                      return stopping || !queue.empty();
                  });
        if (stopping)
            return;
        auto report = std::move(queue.front());
        queue.pop_front();
        // The lock is free during the write, so Submit does not wait for a slow device.
        lock.unlock();
        const WriteResult result = write(report);
        lock.lock();
        if (result == WriteResult::DeviceGone)
        {
            gone.store(true);
            // Reports still waiting have nowhere to go; the thread itself idles until the
            // destructor stops it.
            queue.clear();
        }
        else if (result == WriteResult::Failed)
            writeFailed.store(true);
    }
}
} // namespace vornax::platform
