#pragma once

/** Where the HID device layer reports upward: HidUtil to HidCtrl, HidCtrl to VornHid. */
class HidHandler
{
public:
    virtual ~HidHandler() {}
    /** The held unit was removed. */
    virtual void removalCallBack() = 0;
    /** The unit was found by the hot-plug callback (not at start-up). */
    virtual void matchingCallBack() = 0;
    /** An input report is ready; responseType is byte 3 of a response report, 0 for a state report. */
    virtual void inputCallBack(int responseType) = 0;
};
