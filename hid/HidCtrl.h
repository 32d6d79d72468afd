#pragma once

#include "HidHandler.h"
#include "HidReport.h"

#include <array>
#include <cstddef>

class HidUtil;
struct LinkContext;

/**
    Sits between the device access and the link singleton: keeps the connection flag and the last
    report, and drops a report that repeats the previous one unchanged.
*/
class HidCtrl : public HidHandler
{
public:
    explicit HidCtrl(LinkContext& context);
    ~HidCtrl() override;

    /** 1 when the unit is held at once, else 0. */
    int initialize(HidHandler* handler, int deviceType);
    bool sendData(unsigned char* data, unsigned long length);
    void finalize();

    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack(int responseType) override;

    const std::array<unsigned char, HidReport::kSize>& GetLastReport() const { return lastReport; }
    std::size_t GetLastLength() const { return lastLength; }
    bool IsConnected() const { return connected != 0; }

private:
    LinkContext& context;
    HidHandler* handler = nullptr;
    HidUtil* device = nullptr;
    int connected = 0;
    std::array<unsigned char, HidReport::kSize> lastReport{};
    std::size_t lastLength = 0;
};
