// One instance's side of the link to the unit: attaching to the bundle's link object, the
// colour query, the link request judged by the unit's echo of our identifier, the keep-alive
// and plug-and-play. Message thread only; other threads hand their calls over.
#include "MessageThread.h"
#include "ParamManager.h"

#include <cstring>

namespace
{
constexpr int kInitHidRetryMs = 1500;
constexpr int kFirstMirroredControl = CTRL_AUTO;
constexpr int kLastMirroredControl = CTRL_RLS_FX_ON;
constexpr int kLinkButton = -1;
constexpr std::size_t kIdentifierLength = HidReport::kIdentifierLength;
constexpr unsigned char kColourAnswerCode = 1;
constexpr unsigned char kColourBlack = 1;

using vornax::OnMessageThread;

/** InitHid asked for on another thread, carried out when the message thread delivers it. */
class InitHidMessage : public juce::Message
{
public:
    explicit InitHidMessage(bool alerts) : showAlerts(alerts) {}
    const bool showAlerts;
};

/** A plug-and-play change made on another thread (a state restore): the listeners follow it
    when the message thread delivers this. */
class PlugAndPlayMessage : public juce::Message
{
};
} // namespace

void ParamManager::InitHid(bool showAlerts)
{
    if (!OnMessageThread())
    {
        postMessage(new InitHidMessage(showAlerts));
        return;
    }
    // Plug-and-play starts on with the model: a restore made before this call, or while it was
    // handed over, keeps the value it restored.
    AttachHid(showAlerts);
}

bool ParamManager::HandleLinkMessage(const juce::Message& message)
{
    if (dynamic_cast<const PlugAndPlayMessage*>(&message) != nullptr)
    {
        ApplyPlugAndPlay();
        return true;
    }
    const auto* init = dynamic_cast<const InitHidMessage*>(&message);
    if (init == nullptr)
        return false;
    InitHid(init->showAlerts);
    return true;
}

void ParamManager::AttachHid(bool showAlerts)
{
    // Held already: a second attach would count this instance twice.
    if (hid == nullptr)
        hid = VornHid::GetInstance(Link(), showAlerts);
    if (hid == nullptr)
    {
        if (!clock->IsTimerRunning(PARAM_TIMER_INIT_HID_RETRY))
            StartParamTimer(PARAM_TIMER_INIT_HID_RETRY, kInitHidRetryMs);
        return;
    }
    clock->StopTimer(PARAM_TIMER_INIT_HID_RETRY);
    // A retry keeps a restored "off": the listeners come only with plug-and-play on.
    if (!plugAndPlay)
        return;
    RegisterHidListeners();
    NotifyHidConnectionState(IsHidConnect());
}

void ParamManager::DetachHid()
{
    if (!OnMessageThread())
    {
        // The listeners must be gone before this object is: wait for the message thread.
        juce::MessageManager::getInstance()->callFunctionOnMessageThread(
            [](void* self) -> void*
            {
                static_cast<ParamManager*>(self)->DetachHid();
                return nullptr;
            },
            this);
        return;
    }
    if (clock->IsTimerRunning(PARAM_TIMER_INIT_HID_RETRY))
        clock->StopTimer(PARAM_TIMER_INIT_HID_RETRY);
    if (hid == nullptr)
        return;
    // The keep-alive serves the linked instance; another instance's link keeps it running.
    if (GetInternalParamInt(INTERNAL_PARAM_LINK) == LINK_STATE_LINKED)
        StopHidTimer(VornHid::HID_TIMER_KEEP_ALIVE);
    // As registered, not as plug-and-play now reads: a change made on a host thread may not
    // have reached the listeners yet.
    if (hidListening)
        UnregisterHidListeners();
    VornHid::ReleaseInstance(Link(), hid);
    hid = nullptr;
}

void ParamManager::RegisterHidListeners()
{
    VornHid* const linkObject = hid;
    linkObject->AddListenerForConnect(this);
    linkObject->AddListenerForReceive(this);
    hidListening = true;
}

void ParamManager::UnregisterHidListeners()
{
    VornHid* const linkObject = hid;
    linkObject->RemoveListenerForReceive(this);
    linkObject->RemoveListenerForConnect(this);
    hidListening = false;
}

bool ParamManager::IsHidConnect() const { return hid != nullptr && VornHid::IsConnect(Link()); }

int ParamManager::GetDeviceModelColour() const { return Link().deviceModelColour; }

void ParamManager::StopHidTimer(int timerId)
{
    VornHid* const linkObject = hid;
    if (linkObject != nullptr && linkObject->isTimerRunning(timerId))
        linkObject->stopTimer(timerId);
}

void ParamManager::SetPlugAndPlayState(bool on)
{
    // The setting holds at once, so a restore on a host thread saves it back unchanged; the
    // listeners follow on the message thread.
    if (plugAndPlay.exchange(on) == on)
        return;
    if (!OnMessageThread())
    {
        postMessage(new PlugAndPlayMessage());
        return;
    }
    ApplyPlugAndPlay();
}

void ParamManager::ApplyPlugAndPlay()
{
    if (hid == nullptr)
        return;
    if (plugAndPlay)
    {
        RegisterHidListeners();
        return;
    }
    UnregisterHidListeners();
    SetLinkState(LINK_STATE_DISCONNECTED);
}

void ParamManager::NotifyHidConnectionState(bool connected)
{
    if (!connected)
    {
        Link().deviceModelColour = MODEL_COLOUR_NONE;
        // Nobody is linked any more: the keep-alive stops whoever had started it.
        StopHidTimer(VornHid::HID_TIMER_KEEP_ALIVE);
        SetLinkState(LINK_STATE_DISCONNECTED);
        return;
    }
    if (GetDeviceModelColour() == MODEL_COLOUR_NONE)
    {
        ReqDeviceColour();
        return;
    }
    if (GetInternalParamInt(INTERNAL_PARAM_LINK) == LINK_STATE_WAITING)
        SetLinkState(LINK_STATE_LINKED);
}

void ParamManager::ReqDeviceColour()
{
    VornHid* const linkObject = hid;
    if (linkObject == nullptr || GetDeviceModelColour() != MODEL_COLOUR_NONE)
        return;
    linkObject->InitReqDeviceRetryCount();
    linkObject->ReqDeviceColour();
}

void ParamManager::LeaveLinked()
{
    if (GetInternalParamInt(INTERNAL_PARAM_LINK) == LINK_STATE_LINKED)
        EndHeldControls();
}

void ParamManager::ReleaseLinkedControls(bool stopKeepAlive)
{
    LeaveLinked();
    for (auto id :
         {PARAM_TIMER_NUDGE, PARAM_TIMER_BPM_REPEAT, PARAM_TIMER_COMM_VOL_UP, PARAM_TIMER_COMM_VOL_DOWN,
          PARAM_TIMER_VOICE_VOL_UP, PARAM_TIMER_VOICE_VOL_DOWN, PARAM_TIMER_NOISE_VOL_UP, PARAM_TIMER_NOISE_VOL_DOWN})
        StopParamTimer(id);
    if (stopKeepAlive)
        StopHidTimer(VornHid::HID_TIMER_KEEP_ALIVE);
    for (int n = kFirstMirroredControl; n <= kLastMirroredControl; ++n)
        PostMessageToGui(n, 0, GUI_MSG_FORCED_DOWN);
    decimalBpmChange = false;
    SetInternalParamInt(INTERNAL_PARAM_DISP_7SEG, 0, true);
}

void ParamManager::SetLinkState(LinkState_t state)
{
    switch (state)
    {
        case LINK_STATE_DISCONNECTED:
            ReleaseLinkedControls(GetInternalParamInt(INTERNAL_PARAM_LINK) == LINK_STATE_LINKED);
            PostMessageToGui(kLinkButton, 0, GUI_MSG_LINK_ENABLE);
            SetInternalParamInt(INTERNAL_PARAM_LINK, LINK_STATE_UNLINKED, true);
            break;
        case LINK_STATE_UNLINKED:
            ReleaseLinkedControls(GetInternalParamInt(INTERNAL_PARAM_LINK) == LINK_STATE_LINKED);
            SetInternalParamInt(INTERNAL_PARAM_LINK, LINK_STATE_UNLINKED, true);
            PostMessageToGui(kLinkButton, 1, GUI_MSG_LINK_ENABLE);
            break;
        case LINK_STATE_LINKED:
        {
            VornHid* const linkObject = hid;
            if (linkObject == nullptr)
                return;
            LeaveLinked();
            // Waiting for the echo: silent, and the engine does not care.
            internal(INTERNAL_PARAM_LINK).SetParamInt(LINK_STATE_WAITING);
            linkObject->InitReqDeviceRetryCount();
            linkObject->ReqActiveWindowDirection(GetLinkIdentifier());
            break;
        }
        case LINK_STATE_WAITING: break;
    }
}

void ParamManager::HandleResponseReport(const unsigned char* report, std::size_t length)
{
    // The first byte, two zero bytes, the answer type, a length or code, then data.
    if (length < HidReport::kHeaderLength || report[1] != 0 || report[2] != 0)
        return;
    const int type = report[HidReport::kTypeByte];
    const unsigned char code = report[HidReport::kCodeByte];
    if (type == VornHid::HID_REQUEST_ACTIVE_WINDOW_DIRECTION && code == kIdentifierLength)
    {
        if (length >= HidReport::kLinkAnswerLength)
            JudgeLinkUuid(report + HidReport::kDataByte);
        return;
    }
    if (type != VornHid::HID_REQUEST_DEVICE_COLOUR || code != kColourAnswerCode ||
        length < HidReport::kColourAnswerLength)
        return;
    StopHidTimer(VornHid::HID_TIMER_COLOUR_RETRY);
    if (report[HidReport::kDataByte] == kColourBlack)
        Link().deviceModelColour = MODEL_COLOUR_BLACK;
    const int link = GetInternalParamInt(INTERNAL_PARAM_LINK);
    if (link == LINK_STATE_WAITING)
        SetLinkState(LINK_STATE_LINKED);
    else if (link == LINK_STATE_UNLINKED)
        SetLinkState(LINK_STATE_UNLINKED);
}

void ParamManager::JudgeLinkUuid(const unsigned char* echoed)
{
    if (echoed == nullptr)
        return;
    const juce::String identifier = GetLinkIdentifier();
    // Byte for byte: the echo is not text and may hold zeros.
    const bool ours = identifier.getNumBytesAsUTF8() == kIdentifierLength &&
                      std::memcmp(echoed, identifier.toRawUTF8(), kIdentifierLength) == 0;
    int result = LINK_STATE_UNLINKED;
    if (ours)
    {
        const int link = GetInternalParamInt(INTERNAL_PARAM_LINK);
        // A late second echo of a retried request: already linked, and another instance's
        // pending request (the shared retry timer) must not be disturbed.
        if (link == LINK_STATE_LINKED)
            return;
        StopHidTimer(VornHid::HID_TIMER_LINK_RETRY);
        if (link == LINK_STATE_WAITING)
        {
            VornHid* const linkObject = hid;
            if (linkObject != nullptr && !linkObject->isTimerRunning(VornHid::HID_TIMER_KEEP_ALIVE))
                linkObject->startTimer(VornHid::HID_TIMER_KEEP_ALIVE, VornHid::kKeepAliveIntervalMs);
            result = LINK_STATE_LINKED;
        }
        else
            SetLinkState(LINK_STATE_DISCONNECTED);
    }
    else
        LeaveLinked(); // another instance took the link
    SetInternalParamInt(INTERNAL_PARAM_LINK, result, true);
}
