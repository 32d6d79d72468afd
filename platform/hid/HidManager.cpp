/*
 * Keeps one shared record for each listed HID device and turns arrivals, removals and input into
 * callbacks on the thread that runs the loop. A turn has a fixed order: a rescan when due, which
 * drops vanished devices and adds new ones, then the matching callbacks, then the input reports. A
 * device found, opened and scheduled in one turn can therefore deliver input in that same turn.
 * Callbacks may change the device list or destroy the manager, so the loops that call out walk
 * copies of the list and check a shared flag afterwards.
 */
#include "HidManager.h"

#include <algorithm>
#include <set>

namespace vornax::platform
{
namespace
{
// A device that keeps sending must not hold the message thread for ever in one turn.
constexpr int kMaxReportsPerTurn = 32;
} // namespace

// Callbacks receive a bare pointer to this record, so it must stay allocated while they run; the
// shared pointers in the snapshots see to that.
struct HidManagedDevice
{
    HidDeviceInfo info;
    std::unique_ptr<HidDevice> open;
    // A new record starts pending, so the next delivery offers it to the matching callback.
    bool matchPending = true;
    bool openRefused = false; // the last open was refused (no permission yet)
    bool scheduled = false;
    HidRemovalCallback removalCallback = nullptr;
    void* removalContext = nullptr;
    HidReportCallback reportCallback = nullptr;
    void* reportContext = nullptr;
    // Belongs to the caller and must stay valid for as long as reports can be read into it.
    unsigned char* reportBuffer = nullptr;
    long reportBufferLength = 0;
};

// The countdown starts full: with a value of 3, two turns pass without a listing and the third one
// lists. Zero or a negative value counts as 1, which lists on each turn.
HidManager::HidManager(std::unique_ptr<HidBackend> b, int enumerateEveryTurns)
    : backend(std::move(b)), enumerateEvery(std::max(1, enumerateEveryTurns)), turnsUntilScan(enumerateEvery)
{
}

// A turn in progress holds its own copy of the flag, so clearing it tells that turn to leave
// without touching members. Unscheduling then takes this object out of the loop, which knows it
// only by reference.
HidManager::~HidManager()
{
    *alive = false;
    UnscheduleFromRunLoop();
}

void HidManager::BuildDeviceList()
{
    Rescan();
    // The copy shares its records with the live list, so a device that vanishes during a walk
    // stays readable until the list is released or built again.
    deviceList = devices;
    std::sort(deviceList.begin(), deviceList.end(),
              [](const DevicePtr& a, const DevicePtr& b)
              {
                  return a->info.path < b->info.path;
              });
}

HidDeviceRef HidManager::GetFirstDevice() const { return deviceList.empty() ? nullptr : deviceList.front().get(); }

// Returns null after the last device, and also for a pointer that is not in the snapshot, so a
// walk must finish before the list is released.
HidDeviceRef HidManager::GetNextDevice(HidDeviceRef previous) const
{
    auto it = std::find_if(deviceList.begin(), deviceList.end(),
                           [previous](const DevicePtr& d)
                           {
                               return d.get() == previous;
                           });
    if (it == deviceList.end() || ++it == deviceList.end())
        return nullptr;
    return it->get();
}

void HidManager::ReleaseDeviceList() { deviceList.clear(); }

std::uint16_t HidManager::GetVendorID(HidDeviceRef device) { return device != nullptr ? device->info.vendorId : 0; }

std::uint16_t HidManager::GetProductID(HidDeviceRef device) { return device != nullptr ? device->info.productId : 0; }

// Registration only marks the known devices; DeliverMatching makes the calls, so the callback
// never runs before this method returns.
void HidManager::RegisterDeviceMatchingCallback(HidMatchingCallback callback, void* context)
{
    matchingCallback = callback;
    matchingContext = context;
    if (callback != nullptr)
        for (auto& d : devices)
            d->matchPending = true;
}

void HidManager::ScheduleWithRunLoop(RunLoop& loop)
{
    if (runLoop == &loop)
        return;
    // The former loop lets go before the new one is stored, so the manager is never a source of
    // two loops at once.
    UnscheduleFromRunLoop();
    runLoop = &loop;
    runLoop->AddSource(*this);
}

void HidManager::UnscheduleFromRunLoop()
{
    if (runLoop != nullptr)
        runLoop->RemoveSource(*this);
    runLoop = nullptr;
}

bool HidManager::OpenDevice(HidDeviceRef device)
{
    if (device == nullptr)
        return false;
    // A device that is already open keeps its handle, and the repeated call succeeds.
    if (device->open == nullptr)
        device->open = backend->Open(device->info.path);
    device->openRefused = device->open == nullptr;
    return device->open != nullptr;
}

// The record keeps its callbacks and its scheduled flag, so opening the device again resumes
// reading without a new registration.
void HidManager::CloseDevice(HidDeviceRef device)
{
    if (device != nullptr)
        device->open.reset();
}

void HidManager::RegisterRemovalCallback(HidDeviceRef device, HidRemovalCallback callback, void* context)
{
    if (device == nullptr)
        return;
    device->removalCallback = callback;
    device->removalContext = context;
}

void HidManager::RegisterInputReportCallback(HidDeviceRef device, unsigned char* buffer, long length,
                                             HidReportCallback callback, void* context)
{
    if (device == nullptr)
        return;
    device->reportBuffer = buffer;
    device->reportBufferLength = length;
    device->reportCallback = callback;
    device->reportContext = context;
}

void HidManager::ScheduleDevice(HidDeviceRef device)
{
    if (device != nullptr)
        device->scheduled = true;
}

void HidManager::UnscheduleDevice(HidDeviceRef device)
{
    if (device != nullptr)
        device->scheduled = false;
}

int HidManager::SetReport(HidDeviceRef device, int reportType, std::uint32_t reportId, const unsigned char* report,
                          long length)
{
    if (device == nullptr || device->open == nullptr)
        return kHidErrorNotOpen;
    // Only unnumbered output reports exist on this link.
    if (reportType != kHidReportTypeOutput || reportId != 0 || report == nullptr || length <= 0)
        return kHidErrorWrite;
    // A refusal may stem from an earlier report that failed after it was queued, so this error
    // does not prove that the present report was dropped.
    return device->open->WriteReport(report, static_cast<std::size_t>(length)) ? kHidSuccess : kHidErrorWrite;
}

void HidManager::Perform()
{
    // A local copy, because the member goes away together with the manager.
    const auto stillAlive = alive;
    if (--turnsUntilScan <= 0)
    {
        // Reset before the scan, since a removal callback inside it may destroy the manager.
        turnsUntilScan = enumerateEvery;
        Rescan();
        if (!*stillAlive)
            return;
    }
    DeliverMatching();
    if (!*stillAlive)
        return;
    ReadReports();
}

void HidManager::Rescan()
{
    // A device is its node and its IDs: another device on the same node is a new device.
    auto sameDevice = [](const HidDeviceInfo& a, const HidDeviceInfo& b)
    {
        return a.path == b.path && a.vendorId == b.vendorId && a.productId == b.productId;
    };
    std::vector<HidDeviceInfo> present;
    std::set<std::string> paths;
    // The first entry of a path wins; a repeated path would otherwise add a second record for one
    // node.
    for (auto& info : backend->Enumerate())
        if (paths.insert(info.path).second)
            present.push_back(info);

    const auto stillAlive = alive;
    // Remove erases from the live list, which would upset a loop over it. The copy also keeps each
    // record allocated during its removal callback.
    const auto snapshot = devices;
    for (auto& d : snapshot)
    {
        const bool listed = std::any_of(present.begin(), present.end(),
                                        [&](const HidDeviceInfo& info)
                                        {
                                            return sameDevice(info, d->info);
                                        });
        if (listed)
            continue;
        // Removals come before additions: when a node's product ID changes from 1 to 2, the old
        // record is reported gone before the new one joins the list.
        Remove(d);
        if (!*stillAlive)
            return;
    }

    for (auto& info : present)
    {
        const bool known = std::any_of(devices.begin(), devices.end(),
                                       [&](const DevicePtr& d)
                                       {
                                           return sameDevice(d->info, info);
                                       });
        if (known)
            continue;
        auto d = std::make_shared<HidManagedDevice>();
        d->info = info;
        devices.push_back(std::move(d));
    }

    // A device that refused to open (no permission yet) is offered again at each listing, so
    // that installing the permission is enough without plugging the unit again.
    for (auto& d : devices)
        if (d->openRefused && d->open == nullptr)
            d->matchPending = true;
}

void HidManager::DeliverMatching()
{
    if (matchingCallback == nullptr)
        return;
    const auto stillAlive = alive;
    const auto snapshot = devices;
    for (auto& d : snapshot)
    {
        // A callback may unregister in the middle of the loop, so the pointer is tested for each
        // device. Those skipped stay pending for a later registration.
        if (!d->matchPending || matchingCallback == nullptr)
            continue;
        // Cleared before the call, so that a callback which registers anew can mark this device
        // again.
        d->matchPending = false;
        matchingCallback(matchingContext, kHidSuccess, this, d.get());
        if (!*stillAlive)
            return;
    }
}

void HidManager::ReadReports()
{
    const auto stillAlive = alive;
    const auto snapshot = devices;
    for (auto& d : snapshot)
    {
        for (int n = 0; n < kMaxReportsPerTurn; ++n)
        {
            // Tested before each read, because the report callback may close or unschedule the
            // device or take back its buffer.
            if (!d->scheduled || d->open == nullptr || d->reportCallback == nullptr || d->reportBuffer == nullptr)
                break;
            const auto r = d->open->ReadReport(d->reportBuffer, static_cast<std::size_t>(d->reportBufferLength));
            if (r.status == HidReadResult::Status::Empty)
                break;
            if (r.status == HidReadResult::Status::Failed)
            {
                // A failed read removes the device without waiting for a listing. If the system
                // still lists it, the next rescan adds it as a new record.
                Remove(d);
                break;
            }
            d->reportCallback(d->reportContext, kHidSuccess, d.get(), kHidReportTypeInput, 0, d->reportBuffer,
                              static_cast<long>(r.length));
            if (!*stillAlive)
                return;
        }
        if (!*stillAlive)
            return;
    }
}

// The argument must not be an element of the live list, since the erase would move or destroy it
// while it is still in use; callers pass the element of their snapshot.
void HidManager::Remove(const DevicePtr& device)
{
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
    auto callback = device->removalCallback;
    auto context = device->removalContext;
    device->removalCallback = nullptr;
    device->reportCallback = nullptr;
    device->scheduled = false;
    device->open.reset();
    // Runs last, with the device already closed and off the list. The callback may destroy the
    // manager, so no member is touched after it.
    if (callback != nullptr)
        callback(context, kHidSuccess, device.get());
}
} // namespace vornax::platform
