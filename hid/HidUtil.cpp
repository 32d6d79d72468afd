/*
 * Walks the device list for a unit with the right vendor and product, opens it and registers
 * removal and report callbacks on it. The manager fills inputBuffer, the report callback filters
 * what arrived, and the handler then fetches the bytes through deviceInput. The slot in the shared
 * context decides which instance is live, and the callbacks and finalize do nothing for another
 * one. Call initialize before deviceMatching, which relies on the manager made there.
 */
#include "HidUtil.h"

#include "HidReport.h"
#include "LinkContext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr unsigned long kReportSize = HidReport::kSize;
constexpr const char* kAlertTitle = "VORNAX Plug-in";
constexpr const char* kOpenRefusedText =
    "The VORNAX unit is connected, but this user may not open it. Install the plug-in's udev rule "
    "(70-vornax.rules, put in place by the installation) and apply it with "
    "\"sudo udevadm control --reload && sudo udevadm trigger\"; the unit is then found by itself.";

// Colour answers need 5 + 1 = 6 bytes and link answers 5 + 32 = 37; other types need only the
// 5-byte header.
std::size_t MinResponseLength(int type)
{
    switch (type)
    {
        case HidReport::kColourType: return HidReport::kColourAnswerLength;
        case HidReport::kLinkType: return HidReport::kLinkAnswerLength;
        default: return HidReport::kHeaderLength;
    }
}
} // namespace

const std::uint16_t HidUtil::kVendorId = VORNAX_HID_VENDOR_ID;
const std::uint16_t HidUtil::HidDeviceType[2] = {0, VORNAX_HID_PRODUCT_ID};

HidUtil::HidUtil(LinkContext& c) : context(c), inputBuffer(new unsigned char[kReportSize]) {}

HidUtil::~HidUtil()
{
    // Must come before the buffer is freed and the manager dropped: finalize uses the manager,
    // which still holds the buffer's address.
    if (IsLive())
        finalize();
    delete[] inputBuffer;
    // An instance that initialize refused never sets this flag, so it leaves the live instance's
    // manager alone.
    if (ownsManager)
        context.hidManager.reset();
}

bool HidUtil::IsLive() const { return context.hidUtilInstance == this; }

bool HidUtil::initialize(HidHandler* h, int type)
{
    // Refused before any member or shared state changes.
    if (context.hidUtilInstance != nullptr)
        return false;
    context.hidUtilInstance = this;
    handler = h;
    deviceType = type;
    if (context.hidManager == nullptr)
        context.hidManager =
            std::make_unique<vornax::platform::HidManager>(context.makeBackend(), context.enumerateEveryTurns);
    ownsManager = true;
    context.hidManager->BuildDeviceList();
    return true;
}

bool HidUtil::deviceMatching()
{
    if (m_pDevice != nullptr)
        return true;
    auto& manager = *context.hidManager;
    bool found = false;
    // The walk stops at the first unit that opens; one that matches but cannot be opened does not
    // end it.
    for (auto d = manager.GetFirstDevice(); d != nullptr && !found; d = manager.GetNextDevice(d))
        found = vornMatching(d);
    if (!matchingRegistered)
    {
        // A unit taken by the walk is reported through the return value. If the callback offers a
        // unit again, vornMatching turns it down because m_pDevice is set.
        matchingRegistered = true;
        manager.RegisterDeviceMatchingCallback(&HidUtil::Handle_DeviceMatchingCallback, this);
        if (context.runLoop != nullptr)
            manager.ScheduleWithRunLoop(*context.runLoop);
    }
    return found;
}

bool HidUtil::vornMatching(vornax::platform::HidDeviceRef device)
{
    using vornax::platform::HidManager;
    if (m_pDevice != nullptr || device == nullptr)
        return false;
    if (HidManager::GetVendorID(device) != kVendorId)
        return false;
    // The range test comes first because deviceType indexes a two-element array.
    if (deviceType < 0 || deviceType > 1 || HidManager::GetProductID(device) != HidDeviceType[deviceType])
        return false;
    auto& manager = *context.hidManager;
    // A unit that cannot be opened (no permission) cannot be talked to: not held. The manager
    // offers it again at each listing.
    if (!manager.OpenDevice(device))
    {
        ReportOpenRefused();
        return false;
    }
    // Set before the callbacks are registered, since the report callback drops anything whose
    // sender is not m_pDevice. Clearing the buffer and length keeps an earlier unit's bytes from
    // being read as this one's, and scheduling comes last, when both callbacks are in place.
    m_pDevice = device;
    std::memset(inputBuffer, 0, kReportSize);
    reportLength = 0;
    manager.RegisterRemovalCallback(device, &HidUtil::Handle_IOHIDDeviceRemovalCallback, this);
    manager.RegisterInputReportCallback(device, inputBuffer, static_cast<long>(kReportSize),
                                        &HidUtil::Handle_IOHIDDeviceIOHIDReportCallback, this);
    manager.ScheduleDevice(device);
    return true;
}

void HidUtil::ReportOpenRefused()
{
    if (context.openRefusalReported)
        return;
    // Set before the box is shown, so another refusal in the meantime does not raise a second one.
    context.openRefusalReported = true;
    std::fprintf(stderr, "%s\n", kOpenRefusedText);
    if (context.alerts != nullptr)
        context.alerts->ShowWarning(kAlertTitle, kOpenRefusedText);
}

void HidUtil::ReleaseDevice()
{
    if (m_pDevice == nullptr)
        return;
    auto& manager = *context.hidManager;
    // Undoes vornMatching: callbacks are detached before the unit is unscheduled and closed, so
    // none can arrive for a closed unit. m_pDevice is cleared only afterwards because these calls
    // need it.
    manager.RegisterRemovalCallback(m_pDevice, nullptr, nullptr);
    manager.RegisterInputReportCallback(m_pDevice, inputBuffer, static_cast<long>(kReportSize), nullptr, nullptr);
    manager.UnscheduleDevice(m_pDevice);
    manager.CloseDevice(m_pDevice);
    m_pDevice = nullptr;
    std::memset(inputBuffer, 0, kReportSize);
    reportLength = 0;
}

unsigned long HidUtil::deviceInput(unsigned char* data, unsigned long length, int)
{
    if (data == nullptr || length == 0)
    {
        std::fprintf(stderr, "deviceInput failed. pdata:%p length:%ld\r\n", static_cast<void*>(data),
                     static_cast<long>(length));
        return 0;
    }
    if (m_pDevice == nullptr)
    {
        std::fprintf(stderr, "deviceInput failed. m_pDevice:%p\r\n", static_cast<void*>(m_pDevice));
        return 0;
    }
    // Copies no more than arrived: a 44-byte report read into 64 bytes returns 44 and leaves the
    // last 20 untouched.
    const unsigned long n = std::min<unsigned long>(reportLength, length);
    std::memcpy(data, inputBuffer, n);
    return n;
}

bool HidUtil::deviceOutput(unsigned char* data, unsigned long length)
{
    if (data == nullptr || length == 0 || m_pDevice == nullptr)
        return false;
    // Report ID 0 is the HID convention for a device without numbered reports.
    return context.hidManager->SetReport(m_pDevice, vornax::platform::kHidReportTypeOutput, 0, data,
                                         static_cast<long>(length)) == vornax::platform::kHidSuccess;
}

void HidUtil::finalize()
{
    // Makes a repeated call harmless and keeps a refused instance from releasing the live one's
    // unit.
    if (!IsLive())
        return;
    ReleaseDevice();
    context.hidManager->ReleaseDeviceList();
    context.hidManager->RegisterDeviceMatchingCallback(nullptr, nullptr);
    // Frees the slot, so another instance can initialize from here on.
    context.hidUtilInstance = nullptr;
    handler = nullptr;
}

bool HidUtil::ClassifyReport(const unsigned char* report, std::uint32_t length, int& responseType)
{
    if (report == nullptr || length == 0)
        return false;
    if (report[0] == HidReport::kResponse)
    {
        // Bytes past a short report's length still hold an earlier report: never read them.
        if (length < HidReport::kHeaderLength)
            return false;
        const int type = report[HidReport::kTypeByte];
        // The type byte decides the length needed: a link answer of 20 bytes is dropped, since it
        // needs 37.
        if (length < MinResponseLength(type))
            return false;
        responseType = type;
        return true;
    }
    // The mask ignores the low three bits, so first bytes 0x10 to 0x17 are state reports. 0x18
    // masks to itself and cannot be mistaken for one.
    if ((report[0] & HidReport::kStateMask) == HidReport::kState)
    {
        if (length < HidReport::kMinStateLength)
            return false;
        responseType = 0;
        return true;
    }
    return false;
}

void HidUtil::Handle_DeviceMatchingCallback(void* ctx, int, void*, vornax::platform::HidDeviceRef device)
{
    auto* self = static_cast<HidUtil*>(ctx);
    if (self == nullptr || !self->IsLive())
        return;
    // The handler hears only of a unit that was just taken, not of other devices or a second unit.
    if (self->vornMatching(device) && self->handler != nullptr)
        self->handler->matchingCallBack();
}

void HidUtil::Handle_IOHIDDeviceRemovalCallback(void* ctx, int, void* sender)
{
    auto* self = static_cast<HidUtil*>(ctx);
    if (self == nullptr || sender == nullptr || !self->IsLive() || self->m_pDevice == nullptr)
        return;
    if (sender != self->m_pDevice)
        return;
    // Released before the handler is told, so a send from within its callback fails cleanly on the
    // null device.
    self->ReleaseDevice();
    if (self->handler != nullptr)
        self->handler->removalCallBack();
}

void HidUtil::Handle_IOHIDDeviceIOHIDReportCallback(void* ctx, int, void* sender, int, std::uint32_t, unsigned char*,
                                                    long length)
{
    auto* self = static_cast<HidUtil*>(ctx);
    if (self == nullptr || !self->IsLive() || self->m_pDevice == nullptr || sender != self->m_pDevice)
        return;
    // The bytes are already in inputBuffer, which was registered for this. The length is capped at
    // 64 and stored before the handler runs, because deviceInput uses it. The next report
    // overwrites both, so the handler has to read during its callback.
    self->reportLength = std::min(static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(kReportSize));
    int responseType = 0;
    if (!ClassifyReport(self->inputBuffer, self->reportLength, responseType))
        return;
    if (self->handler != nullptr)
        self->handler->inputCallBack(responseType);
}
