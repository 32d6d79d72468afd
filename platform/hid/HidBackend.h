#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vornax::platform
{
/** One HID device as the system lists it: where to open it and who made it. */
struct HidDeviceInfo
{
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

/** What a non-blocking read found. */
struct HidReadResult
{
    enum class Status
    {
        Report, // a report was read; length is its full length (at most capacity bytes were copied)
        Empty,  // nothing is waiting
        Failed  // the device is gone or broken
    };
    Status status = Status::Empty;
    std::size_t length = 0;
};

/** An opened HID device. Used on one thread only (the message thread). */
class HidDevice
{
public:
    virtual ~HidDevice() = default;
    /** Never blocks. */
    virtual HidReadResult ReadReport(unsigned char* buffer, std::size_t capacity) = 0;
    /** Hands one output report (report ID 0) to the device; never blocks for long. The write
        may happen later: false when the device cannot take more, or when an earlier report was
        refused since the last call. A device that went away fails its next read. */
    virtual bool WriteReport(const unsigned char* data, std::size_t length) = 0;
};

/** The system's HID devices: listing and opening. */
class HidBackend
{
public:
    virtual ~HidBackend() = default;
    /** Every HID device present now, one entry per path. */
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    /** Null when the device cannot be opened. */
    virtual std::unique_ptr<HidDevice> Open(const std::string& path) = 0;
};
} // namespace vornax::platform
