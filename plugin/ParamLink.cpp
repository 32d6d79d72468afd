// This instance's side of the link: whether it listens to the unit and its link state.
#include "ParamManager.h"

namespace
{
constexpr int kFirstControl = CTRL_AUTO;
constexpr int kLastControl = CTRL_RLS_FX_ON;
constexpr int kLinkButton = -1;
} // namespace

// IsConnect is asked of the class, not of hid, so the null check keeps the answer false for an
// instance without a link.
bool ParamManager::IsHidConnect() const { return hid != nullptr && VornHid::IsConnect(); }

void ParamManager::SetPlugAndPlayState(bool on)
{
    // The flag is stored even while hid is null. An unchanged value returns here, so the listeners
    // are not added twice.
    if (plugAndPlay.exchange(on) == on || hid == nullptr)
        return;
    if (on)
    {
        hid->AddListenerForConnect(this);
        hid->AddListenerForReceive(this);
        return;
    }
    hid->RemoveListenerForReceive(this);
    hid->RemoveListenerForConnect(this);
    SetLinkState(LINK_STATE_DISCONNECTED);
}

void ParamManager::SetLinkState(LinkState_t state)
{
    if (state == LINK_STATE_LINKED)
    {
        if (hid == nullptr)
            return;
        // The parameter becomes WAITING, not LINKED, before the request goes out with this
        // instance's identifier.
        internal(INTERNAL_PARAM_LINK).SetParamInt(LINK_STATE_WAITING);
        hid->InitReqDeviceRetryCount();
        hid->ReqActiveWindowDirection(instanceUuid.toString());
        return;
    }

    for (const int id : {PARAM_TIMER_NUDGE, PARAM_TIMER_BPM_REPEAT})
        RequestTimer(id, kTimerRequestStop);
    // Relies on the enum order: the six volume repeats, 1009 to 1014, are consecutive.
    for (int id = PARAM_TIMER_COMM_VOL_UP; id <= PARAM_TIMER_NOISE_VOL_DOWN; ++id)
        RequestTimer(id, kTimerRequestStop);
    // The keep-alive is shared by every instance: only the linked one stops it.
    const bool wasLinked = GetInternalParamInt(INTERNAL_PARAM_LINK) == LINK_STATE_LINKED;
    // wasLinked has to be read before the parameter is overwritten below, or the keep-alive would
    // not be stopped.
    if (hid != nullptr && wasLinked && hid->isTimerRunning(VornHid::HID_TIMER_KEEP_ALIVE))
        hid->stopTimer(VornHid::HID_TIMER_KEEP_ALIVE);
    for (int control = kFirstControl; control <= kLastControl; ++control)
        PostMessageToGui(control, 0, GUI_MSG_FORCED_DOWN);
    decimalBpmChange = false;
    PostMessageToGui(INTERNAL_PARAM_DISP_7SEG, 0, GUI_MSG_INTERNAL_PARAM);

    if (state == LINK_STATE_UNLINKED)
    {
        SetInternalParamInt(INTERNAL_PARAM_LINK, LINK_STATE_UNLINKED, true);
        PostMessageToGui(kLinkButton, 1, GUI_MSG_LINK_ENABLE);
        return;
    }
    // DISCONNECTED is stored as UNLINKED too; the link button's message tells them apart, 0 here
    // and 1 above.
    PostMessageToGui(kLinkButton, 0, GUI_MSG_LINK_ENABLE);
    SetInternalParamInt(INTERNAL_PARAM_LINK, LINK_STATE_UNLINKED, true);
}
