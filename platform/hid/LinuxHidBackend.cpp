#include "LinuxHidBackend.h"

#include "HidReportWriter.h"

#include <hidapi.h>

#include <cerrno>
#include <unistd.h>

namespace vornax::platform
{
namespace
{
// Enough for a burst of requests and keep-alives; a unit that falls this far behind is stalled.
constexpr std::size_t kWriteQueueCapacity = 16;

struct HidHandleCloser
{
    void operator()(hid_device* d) const { hid_close(d); }
};
using HidHandle = std::unique_ptr<hid_device, HidHandleCloser>;

using WriteResult = HidReportWriter::WriteResult;

/** One write through hidapi; a failure is the device's going only when the system says so. */
WriteResult WriteThrough(hid_device* handle, const std::string& path, const std::vector<unsigned char>& report)
{
    errno = 0;
    if (hid_write(handle, report.data(), report.size()) == static_cast<int>(report.size()))
        return WriteResult::Written;
    const int error = errno;
    if (error == ENODEV || ::access(path.c_str(), F_OK) != 0)
        return WriteResult::DeviceGone;
    return WriteResult::Failed;
}

/** Reads on the message thread through one handle; writes on the writer's thread through a
    second handle of the same device, so that no hidapi handle is shared between threads. */
class LinuxHidDevice : public HidDevice
{
public:
    LinuxHidDevice(const std::string& path, HidHandle readHandle, HidHandle writeHandle, bool reportIdPrefix)
        : reader(std::move(readHandle))
        , writerHandle(std::move(writeHandle))
        , prefix(reportIdPrefix)
        , writer(
              [h = writerHandle.get(), path](const std::vector<unsigned char>& r)
              {
                  return WriteThrough(h, path, r);
              },
              kWriteQueueCapacity)
    {
    }

    HidReadResult ReadReport(unsigned char* buffer, std::size_t capacity) override
    {
        if (writer.IsDeviceGone())
            return {HidReadResult::Status::Failed, 0};
        const int n = hid_read(reader.get(), buffer, capacity);
        if (n < 0)
            return {HidReadResult::Status::Failed, 0};
        if (n == 0)
            return {HidReadResult::Status::Empty, 0};
        return {HidReadResult::Status::Report, static_cast<std::size_t>(n)};
    }

    bool WriteReport(const unsigned char* data, std::size_t length) override
    {
        // The writes run later: a refused one shows as the failure of the next send.
        const bool earlierFailed = writer.TakeWriteFailure();
        const auto framed = FrameOutputReport(data, length, prefix);
        return writer.Submit(framed.data(), framed.size()) && !earlierFailed;
    }

private:
    HidHandle reader;
    HidHandle writerHandle; // outlives the writer, which is destroyed first
    bool prefix;
    HidReportWriter writer;
};
} // namespace

std::vector<unsigned char> FrameOutputReport(const unsigned char* data, std::size_t length, bool reportIdPrefix)
{
    std::vector<unsigned char> framed;
    framed.reserve(length + 1);
    if (reportIdPrefix)
        framed.push_back(0);
    framed.insert(framed.end(), data, data + length);
    return framed;
}

LinuxHidBackend::LinuxHidBackend(bool reportIdPrefix) : prefix(reportIdPrefix) {}

std::vector<HidDeviceInfo> LinuxHidBackend::Enumerate()
{
    std::vector<HidDeviceInfo> found;
    hid_device_info* list = hid_enumerate(0, 0);
    for (auto* d = list; d != nullptr; d = d->next)
        if (d->path != nullptr)
            found.push_back({d->path, d->vendor_id, d->product_id});
    hid_free_enumeration(list);
    return found;
}

std::unique_ptr<HidDevice> LinuxHidBackend::Open(const std::string& path)
{
    HidHandle readHandle(hid_open_path(path.c_str()));
    if (readHandle == nullptr || hid_set_nonblocking(readHandle.get(), 1) != 0)
        return nullptr;
    HidHandle writeHandle(hid_open_path(path.c_str()));
    if (writeHandle == nullptr)
        return nullptr;
    return std::make_unique<LinuxHidDevice>(path, std::move(readHandle), std::move(writeHandle), prefix);
}
} // namespace vornax::platform
