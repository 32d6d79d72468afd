/*
 * Owns one HidUtil from initialize to finalize and stands between it and the handler above. Each
 * event from below first updates the connection flag and the stored report, then goes up, so the
 * handler finds current state when it is called. Reports are pulled from the device during the
 * callback, and an unchanged state report stops here.
 */
#include "HidCtrl.h"

#include "HidUtil.h"

#include <algorithm>

HidCtrl::HidCtrl(LinkContext& c) : context(c) {}

HidCtrl::~HidCtrl() { finalize(); }

int HidCtrl::initialize(HidHandler* h, int deviceType)
{
    handler = h;
    device = new HidUtil(context);
    connected = 0;
    lastReport.fill(0);
    lastLength = 0;

    if (!device->initialize(this, deviceType))
    {
        // Another access is live in this image: leave it untouched.
        handler = nullptr;
        delete device;
        device = nullptr;
        return 0;
    }

    connected = device->deviceMatching() ? 1 : 0;
    // The device is kept although no unit was found: its hot-plug callback can still bring one
    // through matchingCallBack.
    if (connected == 0)
        return 0;
    // The zeroed last report counts as a full report, so an all-zero first report is a repeat.
    lastLength = HidReport::kSize;
    return 1;
}

bool HidCtrl::sendData(unsigned char* data, unsigned long length)
{
    if (connected == 0 || device == nullptr)
        return false;
    return device->deviceOutput(data, length);
}

void HidCtrl::finalize()
{
    // Cleared first, so that nothing reaches the handler during the teardown.
    handler = nullptr;
    if (device == nullptr)
        return;
    device->finalize();
    delete device;
    device = nullptr;
    connected = 0;
}

void HidCtrl::inputCallBack(int responseType)
{
    if (device == nullptr)
        return;
    std::array<unsigned char, HidReport::kSize> report{};
    const std::size_t n = device->deviceInput(report.data(), HidReport::kSize, responseType);
    if (n == 0)
        return;
    // Only state reports are compared; an answer goes up even if it equals the one before. Answers
    // are stored too, so the first state report after an answer differs from it and passes.
    if (responseType == 0 && n == lastLength && std::equal(report.begin(), report.begin() + n, lastReport.begin()))
        return;
    std::copy_n(report.begin(), n, lastReport.begin());
    lastLength = n;
    if (handler != nullptr)
        handler->inputCallBack(responseType);
}

void HidCtrl::matchingCallBack()
{
    connected = 1;
    // Opening the unit has just reset the report length, so this normally gives 0 and the first
    // report is not taken for a repeat.
    lastLength = device != nullptr ? device->deviceInput(lastReport.data(), HidReport::kSize, 0) : 0;
    if (handler != nullptr)
        handler->matchingCallBack();
}

void HidCtrl::removalCallBack()
{
    connected = 0;
    lastReport.fill(0);
    lastLength = 0;
    if (handler != nullptr)
        handler->removalCallBack();
}
