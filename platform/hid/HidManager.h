#pragma once

#include "HidBackend.h"
#include "RunLoop.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vornax::platform
{
struct HidManagedDevice;
/** A device known to the manager; valid until its removal has been reported. */
using HidDeviceRef = HidManagedDevice*;

constexpr int kHidSuccess = 0;
constexpr int kHidErrorNotOpen = 1;
constexpr int kHidErrorWrite = 2;
constexpr int kHidReportTypeInput = 0;
constexpr int kHidReportTypeOutput = 1;

using HidMatchingCallback = void (*)(void* context, int result, void* sender, HidDeviceRef device);
using HidRemovalCallback = void (*)(void* context, int result, void* sender);
using HidReportCallback = void (*)(void* context, int result, void* sender, int reportType, std::uint32_t reportId,
                                   unsigned char* report, long reportLength);

/**
    The HID manager of one plug-in image: the list of present devices, the hot-plug callback, and
    per device the removal and input-report callbacks, delivered inside the turns of the run loop
    it is scheduled on. Linux has no hot-plug notification for hidraw here, so arrival and removal
    are noticed by listing the devices again every few turns and by a read that fails.
*/
class HidManager : public RunLoopSource
{
public:
    /** enumerateEveryTurns: how many turns pass between two listings (at least 1). */
    HidManager(std::unique_ptr<HidBackend> backend, int enumerateEveryTurns);
    ~HidManager() override;

    // The device list: a snapshot of the present devices in a fixed order (by path).
    void BuildDeviceList();
    HidDeviceRef GetFirstDevice() const;
    HidDeviceRef GetNextDevice(HidDeviceRef previous) const;
    void ReleaseDeviceList();
    static std::uint16_t GetVendorID(HidDeviceRef device);
    static std::uint16_t GetProductID(HidDeviceRef device);

    /** The callback also runs, on later turns, for every device present when it is registered.
        A null callback unregisters. */
    void RegisterDeviceMatchingCallback(HidMatchingCallback callback, void* context);
    void ScheduleWithRunLoop(RunLoop& loop);
    void UnscheduleFromRunLoop();

    /** Opens the device for reading and writing; false when the system refuses. */
    bool OpenDevice(HidDeviceRef device);
    void CloseDevice(HidDeviceRef device);
    void RegisterRemovalCallback(HidDeviceRef device, HidRemovalCallback callback, void* context);
    /** Each input report is written into buffer (at most length bytes) before the callback runs. */
    void RegisterInputReportCallback(HidDeviceRef device, unsigned char* buffer, long length,
                                     HidReportCallback callback, void* context);
    void ScheduleDevice(HidDeviceRef device);
    void UnscheduleDevice(HidDeviceRef device);
    /** kHidSuccess or an error. */
    int SetReport(HidDeviceRef device, int reportType, std::uint32_t reportId, const unsigned char* report,
                  long length);

    /** One turn: list the devices when due, report arrivals and removals, deliver waiting input. */
    void Perform() override;

private:
    using DevicePtr = std::shared_ptr<HidManagedDevice>;
    void Rescan();
    void DeliverMatching();
    void ReadReports();
    void Remove(const DevicePtr& device);

    std::unique_ptr<HidBackend> backend;
    int enumerateEvery;
    int turnsUntilScan = 0;
    std::vector<DevicePtr> devices;
    std::vector<DevicePtr> deviceList;
    HidMatchingCallback matchingCallback = nullptr;
    void* matchingContext = nullptr;
    RunLoop* runLoop = nullptr;
    // Cleared when the manager is destroyed, so a turn whose callback destroyed it stops at once.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
} // namespace vornax::platform
