/*
 * Hands out one counted link per LinkContext and runs its traffic with the unit. GetInstance takes
 * a count and creates the link if needed; each pointer obtained needs one ReleaseInstance, and the
 * last of these tears the link down. Requests start a retry timer, and timerCallback tries again
 * until retryCount runs out, then reports a lost connection. Device callbacks update the
 * connection flag or the input report and reach the listeners through Notify. Notify may delete
 * the link, so its callers touch no member afterwards.
 */
#include "VornHid.h"

#include "HidCtrl.h"
#include "InstanceCountManager.h"
#include "platform/counter/InstanceCounter.h"

namespace
{
constexpr int kUnitDeviceType = 1;
constexpr std::size_t kIdentifierLength = HidReport::kIdentifierLength;
} // namespace

VornHid* VornHid::GetInstance(bool showAlerts) { return GetInstance(LinkContext::ForThisImage(), showAlerts); }

VornHid* VornHid::GetInstance(LinkContext& ctx, bool showAlerts)
{
    AssertLinkThread();
    if (ctx.counterManager == nullptr)
        ctx.counterManager = std::make_unique<InstanceCountManager>(ctx);
    auto& counter = *ctx.counterManager;
    // A failed load keeps the manager, so the next call tries again with the same object.
    if (!counter.Load(showAlerts))
        return nullptr;

    switch (counter.Acquire(OwnBundlePath(ctx)))
    {
        case kAcquireFirst:
            // A count lost by someone else's stray decrement must not make a second singleton.
            if (ctx.hid == nullptr)
                ctx.hid = new VornHid(ctx);
            return ctx.hid;
        case kAcquireShared:
            // Only a live singleton of this very image may be shared; another image that claims
            // the same path has none.
            if (ctx.hid != nullptr)
                return ctx.hid;
            // kAcquireShared means the count has already gone up, so it is lowered again;
            // otherwise the real holders' releases would not bring it to zero.
            counter.Decrement();
            break;
        default: break;
    }
    ShowLinkAlert(ctx.alerts, showAlerts, LINK_ERROR_OTHER_FORMAT);
    return nullptr;
}

void VornHid::ReleaseInstance(VornHid* holder) { ReleaseInstance(LinkContext::ForThisImage(), holder); }

void VornHid::ReleaseInstance(LinkContext& ctx, VornHid* holder)
{
    AssertLinkThread();
    // A pointer that no longer matches the context's link stops here, so a late or repeated
    // release takes no count from the current holders.
    if (holder == nullptr || holder != ctx.hid || ctx.counterManager == nullptr || !ctx.counterManager->IsLoaded())
        return;
    ctx.counterManager->Decrement();
    if (ctx.counterManager->GetCount() != 0)
        return;
    VornHid* last = ctx.hid;
    // Deletion may be put off below, and a tick in between would still send or notify for a link
    // already given up.
    for (int id : {HID_TIMER_KEEP_ALIVE, HID_TIMER_COLOUR_RETRY, HID_TIMER_LINK_RETRY})
        last->StopTimerIfRunning(id);
    // Cleared before a delete that may come later: from here GetInstance no longer finds this
    // link, and its own Req methods refuse because context.hid is not this.
    ctx.hid = nullptr;
    ctx.counterManager.reset();
    // A listener may let go while the link is calling it: the link then goes once the call is over.
    if (last->notifyDepth > 0)
        last->deletePending = true;
    else
        delete last;
}

bool VornHid::IsConnect() { return IsConnect(LinkContext::ForThisImage()); }

bool VornHid::IsConnect(const LinkContext& ctx) { return ctx.usbConnected; }

juce::String VornHid::OwnBundlePath(const LinkContext& ctx)
{
    if (ctx.bundlePath.isNotEmpty())
        return ctx.bundlePath;
    // The image file itself: the same for every layout of a bundle (VST3, LV2, standalone).
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
}

VornHid::VornHid(LinkContext& c) : context(c)
{
    hidCtrl = new HidCtrl(context);
    // No listener can be registered yet, so the first connection state is stored in the flag and
    // not announced.
    context.usbConnected = hidCtrl->initialize(this, kUnitDeviceType) != 0;
}

VornHid::~VornHid()
{
    // Emptied before the device layer is finalized, so a callback arriving during shutdown finds
    // no listener to call.
    connectListeners.clear();
    receiveListeners.clear();
    hidCtrl->finalize();
    delete hidCtrl;
    hidCtrl = nullptr;
    if (context.hid == this)
        context.hid = nullptr;
    context.usbConnected = false;
}

// Both retry timers draw on this one count, and sending a request does not refill it. A caller
// that wants the full number of tries calls this first.
void VornHid::InitReqDeviceRetryCount() { retryCount = kRequestRetryCount; }

void VornHid::AddListenerForConnect(ListenerForConnect* listener)
{
    AssertLinkThread();
    if (listener != nullptr)
        connectListeners.add(listener);
}

void VornHid::AddListenerForReceive(ListenerForReceive* listener)
{
    AssertLinkThread();
    if (listener != nullptr)
        receiveListeners.add(listener);
}

void VornHid::RemoveListenerForConnect(ListenerForConnect* listener)
{
    AssertLinkThread();
    if (listener != nullptr)
        connectListeners.remove(listener);
}

void VornHid::RemoveListenerForReceive(ListenerForReceive* listener)
{
    AssertLinkThread();
    if (listener != nullptr)
        receiveListeners.remove(listener);
    // Runs for a null or unregistered listener too. With the flag down, requests and keep-alives
    // are not sent; adding a listener does not raise it again, which in this class takes
    // matchingCallBack or a new link.
    if (receiveListeners.isEmpty())
        context.usbConnected = false;
}

VornHid::Report VornHid::BuildRequest(RequestType type)
{
    // Zero-filled, so the bytes a request does not set go out as 0.
    Report r{};
    r[0] = HID_REPORT_REQUEST;
    r[HidReport::kTypeByte] = static_cast<unsigned char>(type);
    return r;
}

bool VornHid::Send(Report& report) { return hidCtrl->sendData(report.data(), HidReport::kSize); }

void VornHid::SendColourRequest()
{
    auto r = BuildRequest(HID_REQUEST_DEVICE_COLOUR);
    Send(r);
}

int VornHid::ReqDeviceColour()
{
    AssertLinkThread();
    if (context.hid != this || isTimerRunning(HID_TIMER_COLOUR_RETRY))
        return HID_RESULT_REFUSED;
    // Started before the connection check, so a unit that appears during the retries still gets
    // the query. The timer therefore also runs after a not-connected result or a failed send, and
    // further calls are refused until it stops.
    startTimer(HID_TIMER_COLOUR_RETRY, kRetryIntervalMs);
    if (!context.usbConnected)
        return HID_RESULT_NOT_CONNECTED;
    auto r = BuildRequest(HID_REQUEST_DEVICE_COLOUR);
    return Send(r) ? HID_RESULT_SENT : HID_RESULT_REFUSED;
}

int VornHid::ReqActiveWindowDirection(const juce::String& identifier)
{
    AssertLinkThread();
    // A refused request changes nothing: the retries re-send the request that went out, not
    // the identifier of an instance that asked while it was pending.
    if (context.hid != this || isTimerRunning(HID_TIMER_LINK_RETRY))
        return HID_RESULT_REFUSED;
    const char* utf8 = identifier.toRawUTF8();
    // Counted in UTF-8 bytes, not characters, and must match exactly because copy_n below takes
    // kIdentifierLength bytes. A wrong length leaves the stored identifier and the timer as they
    // were.
    if (identifier.getNumBytesAsUTF8() != kIdentifierLength)
        return HID_RESULT_REFUSED;
    lastLinkIdentifier = identifier;
    startTimer(HID_TIMER_LINK_RETRY, kRetryIntervalMs);
    auto r = BuildRequest(HID_REQUEST_ACTIVE_WINDOW_DIRECTION);
    r[HidReport::kCodeByte] = static_cast<unsigned char>(kIdentifierLength);
    std::copy_n(utf8, kIdentifierLength, r.begin() + HidReport::kDataByte);
    if (!context.usbConnected)
        return HID_RESULT_NOT_CONNECTED;
    return Send(r) ? HID_RESULT_SENT : HID_RESULT_REFUSED;
}

void VornHid::timerCallback(int timerId)
{
    switch (timerId)
    {
        case HID_TIMER_KEEP_ALIVE:
            if (context.usbConnected)
            {
                auto r = BuildRequest(HID_REQUEST_KEEP_ALIVE);
                Send(r);
            }
            break;
        case HID_TIMER_COLOUR_RETRY:
        {
            stopTimer(HID_TIMER_COLOUR_RETRY);
            // The test uses the value before the decrement. Starting from 5, the ticks see 5, 4, 3
            // and 2 and try again, then 1 reports the loss: at most four re-sends, about 1000 ms
            // after the request. Ticks without a connection use up the count as well.
            const int previous = retryCount--;
            if (previous >= 2)
            {
                startTimer(HID_TIMER_COLOUR_RETRY, kRetryIntervalMs);
                if (context.usbConnected)
                    SendColourRequest();
            }
            else
                NotifyConnection(false);
            break;
        }
        case HID_TIMER_LINK_RETRY:
        {
            // Must stop first, because ReqActiveWindowDirection refuses while this timer runs.
            // That method then starts it again itself, unlike the colour branch, which restarts
            // its timer here and sends directly.
            stopTimer(HID_TIMER_LINK_RETRY);
            const int previous = retryCount--;
            if (previous >= 2)
                ReqActiveWindowDirection(lastLinkIdentifier);
            else
                NotifyConnection(false);
            break;
        }
        default: break;
    }
}

void VornHid::StopTimerIfRunning(int timerId)
{
    if (isTimerRunning(timerId))
        stopTimer(timerId);
}

template <typename Notification> void VornHid::Notify(Notification&& notification)
{
    // Notifications can nest: one triggered from inside a listener raises the depth to 2, and the
    // link is deleted only when the outermost call has brought it back to 0.
    ++notifyDepth;
    notification();
    if (--notifyDepth == 0 && deletePending)
        delete this;
}

void VornHid::NotifyConnection(bool connected)
{
    Notify(
        [this, connected]
        {
            connectListeners.call(
                [connected](ListenerForConnect& l)
                {
                    l.NotifyHidConnectionState(connected);
                });
        });
}

void VornHid::removalCallBack()
{
    // Set before the listeners are told, so a request made from inside a listener already sees the
    // new state.
    context.usbConnected = false;
    NotifyConnection(false);
}

void VornHid::matchingCallBack()
{
    context.usbConnected = true;
    NotifyConnection(true);
}

void VornHid::inputCallBack(int)
{
    // Copied before the call, so the pointer and GetInputReportLength describe the same report to
    // the listeners. No retry timer is stopped here.
    inputReport = hidCtrl->GetLastReport();
    inputLength = hidCtrl->GetLastLength();
    Notify(
        [this]
        {
            receiveListeners.call(
                [this](ListenerForReceive& l)
                {
                    l.NotifyHidHostInData(inputReport.data());
                });
        });
}
