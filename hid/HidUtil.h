#pragma once

#include "HidHandler.h"
#include "platform/hid/HidManager.h"

#include <cstdint>

struct LinkContext;

/**
    Finds the unit among the HID devices, holds at most one unit, follows its removal and its
    arrival after start-up, passes on only the two report kinds the link understands, and sends
    output reports. One live instance per plug-in image.
*/
class HidUtil
{
public:
    static const std::uint16_t kVendorId;
    /** Product IDs by device type: 0 none, 1 the unit. */
    static const std::uint16_t HidDeviceType[2];

    explicit HidUtil(LinkContext& context);
    virtual ~HidUtil();

    /** Refuses (false) while another instance is live in this image. */
    bool initialize(HidHandler* handler, int deviceType);
    /** Holds the unit if it is present, and registers the hot-plug callback once. */
    bool deviceMatching();
    bool vornMatching(vornax::platform::HidDeviceRef device);
    /** Copies the last report (at most length bytes); the count, 0 on failure. */
    unsigned long deviceInput(unsigned char* data, unsigned long length, int responseType);
    bool deviceOutput(unsigned char* data, unsigned long length);
    void finalize();

    /** Which reports pass the filter: true for a state report (responseType 0) or a response
        report (responseType its byte 3) long enough to carry its fields. */
    static bool ClassifyReport(const unsigned char* report, std::uint32_t length, int& responseType);

    static void Handle_DeviceMatchingCallback(void* context, int result, void* sender,
                                              vornax::platform::HidDeviceRef device);
    static void Handle_IOHIDDeviceRemovalCallback(void* context, int result, void* sender);
    static void Handle_IOHIDDeviceIOHIDReportCallback(void* context, int result, void* sender, int reportType,
                                                      std::uint32_t reportId, unsigned char* report, long reportLength);

private:
    bool IsLive() const;
    void ReleaseDevice();
    /** Says once per image that the unit is there but may not be opened, and what to install. */
    void ReportOpenRefused();

    LinkContext& context;
    HidHandler* handler = nullptr;
    int deviceType = 0;
    vornax::platform::HidDeviceRef m_pDevice = nullptr;
    unsigned char* inputBuffer = nullptr;
    std::uint32_t reportLength = 0;
    bool matchingRegistered = false;
    bool ownsManager = false;
};
