#pragma once

#include "HidBackend.h"

namespace vornax::platform
{
/** The system's HID devices through hidapi's hidraw backend. */
class LinuxHidBackend : public HidBackend
{
public:
    /** reportIdPrefix: the unit's output reports are unnumbered and hidraw expects a leading
        report-ID byte (0) before their bytes; false sends the bytes as they are. */
    explicit LinuxHidBackend(bool reportIdPrefix);
    std::vector<HidDeviceInfo> Enumerate() override;
    std::unique_ptr<HidDevice> Open(const std::string& path) override;

private:
    bool prefix;
};

/** The bytes written to hidraw for one output report. */
std::vector<unsigned char> FrameOutputReport(const unsigned char* data, std::size_t length, bool reportIdPrefix);
} // namespace vornax::platform
