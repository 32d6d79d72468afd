#pragma once

#include "HidHandler.h"
#include "HidReport.h"
#include "LinkContext.h"

#include <juce_events/juce_events.h>

#include <array>

class HidCtrl;

/**
    The link to the VORNAX unit shared by every instance of one plug-in bundle: a singleton per
    plug-in image, created by the first instance that asks and deleted when the last one lets go.
    It owns the device layer, hands each accepted input report to the report listeners, sends the
    colour query, the link request and the keep-alive with their retries, and tells the
    connection listeners when the unit comes, goes or stops answering. Message thread only.
*/
class VornHid : public HidHandler, public juce::MultiTimer
{
public:
    /** Told when the unit comes or goes, or stops answering requests. */
    class ListenerForConnect
    {
    public:
        virtual ~ListenerForConnect() = default;
        virtual void NotifyHidConnectionState(bool connected) = 0;
    };

    /** Handed each 64-byte input report (valid only during the call). */
    class ListenerForReceive
    {
    public:
        virtual ~ListenerForReceive() = default;
        virtual void NotifyHidHostInData(unsigned char* report) = 0;
    };

    enum TimerId
    {
        HID_TIMER_KEEP_ALIVE = 4001,
        HID_TIMER_COLOUR_RETRY = 4003,
        HID_TIMER_LINK_RETRY = 4004
    };

    enum RequestType
    {
        HID_REQUEST_DEVICE_COLOUR = HidReport::kColourType,
        HID_REQUEST_ACTIVE_WINDOW_DIRECTION = HidReport::kLinkType,
        HID_REQUEST_KEEP_ALIVE = HidReport::kKeepAliveType
    };

    enum RequestResult
    {
        HID_RESULT_SENT = 500,
        HID_RESULT_REFUSED = 501,
        HID_RESULT_NOT_CONNECTED = 502
    };

    static constexpr unsigned char HID_REPORT_REQUEST = HidReport::kRequest;
    static constexpr int kKeepAliveIntervalMs = 100;
    static constexpr int kRetryIntervalMs = 200;
    static constexpr int kRequestRetryCount = 5;

    /** The singleton for a new holder, or null (the unit belongs to another bundle, or the
        instance counter cannot be loaded; alerts only when showAlerts). */
    static VornHid* GetInstance(bool showAlerts);
    static VornHid* GetInstance(LinkContext& context, bool showAlerts);
    /** A holder lets go of the pointer it got; the last release deletes the singleton. The
        pointer is only compared, never followed. */
    static void ReleaseInstance(VornHid* holder);
    static void ReleaseInstance(LinkContext& context, VornHid* holder);
    static bool IsConnect();
    static bool IsConnect(const LinkContext& context);

    void InitReqDeviceRetryCount();
    void AddListenerForConnect(ListenerForConnect* listener);
    void AddListenerForReceive(ListenerForReceive* listener);
    void RemoveListenerForConnect(ListenerForConnect* listener);
    /** Clears the connection flag when no report listener is left. */
    void RemoveListenerForReceive(ListenerForReceive* listener);

    int ReqDeviceColour();
    int ReqActiveWindowDirection(const juce::String& identifier);

    void timerCallback(int timerId) override;

    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack(int responseType) override;

    LinkContext& GetContext() const { return context; }
    int GetRetryCount() const { return retryCount; }
    const juce::String& GetLastLinkIdentifier() const { return lastLinkIdentifier; }
    /** The number of bytes the unit sent in the report being handed to the listeners. */
    std::size_t GetInputReportLength() const { return inputLength; }

private:
    explicit VornHid(LinkContext& context);
    ~VornHid() override;

    using Report = std::array<unsigned char, HidReport::kSize>;
    static Report BuildRequest(RequestType type);
    bool Send(Report& report);
    void SendColourRequest();
    void NotifyConnection(bool connected);
    /** Runs a notification; a release by a listener during it deletes the link afterwards. */
    template <typename Notification> void Notify(Notification&& notification);
    void StopTimerIfRunning(int timerId);
    static juce::String OwnBundlePath(const LinkContext& context);

    LinkContext& context;
    juce::ListenerList<ListenerForConnect> connectListeners;
    juce::ListenerList<ListenerForReceive> receiveListeners;
    HidCtrl* hidCtrl = nullptr;
    Report inputReport{};
    std::size_t inputLength = 0;
    int retryCount = kRequestRetryCount;
    juce::String lastLinkIdentifier;
    int notifyDepth = 0;
    bool deletePending = false;

    JUCE_DECLARE_NON_COPYABLE(VornHid)
};
