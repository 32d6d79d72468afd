// Delivery to the host: gestures and plug-in-initiated changes reach the host only on the
// message thread, in the order they were asked for from any thread; timers asked for off the
// message thread are started there too.
#include "MessageThread.h"
#include "ParamDeliveryPump.h"
#include "ParamManager.h"
#include "PluginProcessor.h"

using namespace vornax;

namespace
{
const NoHoldControlTimerRecord* FindNoHoldByParam(int hostParam)
{
    for (const auto& record : gNoHoldControlTimerTable)
        if (record.hostParam == hostParam)
            return &record;
    return nullptr;
}
} // namespace

void ParamManager::StartDelivery() { pump = std::make_unique<DeliveryPump>(*this); }

void ParamManager::StopDelivery() { pump.reset(); }

void ParamManager::WakeDelivery()
{
    if (pump != nullptr && OnMessageThread())
        pump->Wake();
}

void ParamManager::PushHostRequest(HostRequest::Kind kind, HostParamIndex_t i, int value)
{
    // The queue holds thousands of requests and is drained every few milliseconds; a full queue
    // means the message thread is stalled, and the request is dropped rather than blocking.
    hostRequests.TryPush(HostRequest{kind, i, value});
}

void ParamManager::RequestGestureBegin(HostParamIndex_t i)
{
    PushHostRequest(HostRequest::kBeginGesture, i, 0);
    WakeDelivery();
}

void ParamManager::RequestGestureEnd(HostParamIndex_t i, bool related)
{
    PushHostRequest(HostRequest::kEndGesture, i, related ? 1 : 0);
    WakeDelivery();
}

void ParamManager::RequestValueReport(HostParamIndex_t i)
{
    PushHostRequest(HostRequest::kReportValue, i, 0);
    WakeDelivery();
}

void ParamManager::RequestTempoPost(int bpmX100, bool related)
{
    // The related flag (Auto off for a clamped tempo) stays set until the post is delivered,
    // even when a later in-range tempo replaces the value.
    std::int64_t previous = pendingTempoPost.load();
    while (!pendingTempoPost.compare_exchange_weak(previous, (static_cast<std::int64_t>(bpmX100) << 1) |
                                                                 ((related || (previous & 1) != 0) ? 1 : 0)))
    {
    }
    // One request in the queue at a time; it carries whatever tempo is latest when delivered.
    if (!tempoPostQueued.exchange(true) && !hostRequests.TryPush(HostRequest{HostRequest::kPostTempo}))
        tempoPostQueued.store(false);
    WakeDelivery();
}

juce::AudioProcessorParameter* ParamManager::HostParameterObject(HostParamIndex_t i) const
{
    if (processor == nullptr)
        return nullptr;
    return processor->getParameters()[static_cast<int>(i)];
}

void ParamManager::DeliverHostRequests()
{
    if (delivering)
        return;
    delivering = true;
    ApplyTimerRequests();
    FollowRestoreInEditor();

    // Bounded, so requests that keep arriving cannot hold the message thread.
    HostRequest request;
    for (std::size_t budget = HostRequestQueue::GetCapacity(); budget > 0 && hostRequests.TryPop(request); --budget)
    {
        switch (request.kind)
        {
            case HostRequest::kBeginGesture: BeginGestureOnMessageThread(request.index); break;
            case HostRequest::kSetParam:
                handleMessage(VornMessage(request.index, request.value, VORN_MSG_SET_PARAM));
                break;
            case HostRequest::kSetParamFromTap:
                // The change arrives back through setParameter on this thread, within this call.
                tapTempoArriving.store(true);
                handleMessage(VornMessage(request.index, request.value, VORN_MSG_SET_PARAM));
                tapTempoArriving.store(false);
                break;
            case HostRequest::kEndGesture:
                handleMessage(VornMessage(request.index, request.value, VORN_MSG_END_GESTURE));
                break;
            case HostRequest::kReportValue:
                // Outside the wrapper's own setValue call, which would not pass the report on.
                if (auto* parameter = HostParameterObject(request.index))
                    parameter->sendValueChangedMessageToListeners(GetHostParamFloat(request.index));
                break;
            case HostRequest::kPostTempo:
            {
                tempoPostQueued.store(false);
                const std::int64_t packed = pendingTempoPost.fetch_and(~std::int64_t{1});
                // Auto switched off since the host's tempo was read: the tempo is the user's now.
                if (!IsAtMax(HOST_PARAM_AUTO))
                    break;
                PostMessageToHost(HOST_PARAM_INTERNAL_BPM, static_cast<int>(packed >> 1), (packed & 1) != 0);
                StartTimerForEndParameterChangeGesture(HOST_PARAM_INTERNAL_BPM);
                break;
            }
        }
    }
    delivering = false;
}

bool ParamManager::IsTapTempoArriving() const { return OnMessageThread() && tapTempoArriving.load(); }

void ParamManager::handleMessage(const juce::Message& message)
{
    if (HandleLinkMessage(message))
        return;
    const auto* vorn = dynamic_cast<const VornMessage*>(&message);
    if (vorn == nullptr || vorn->index < 0 || vorn->index >= HOST_PARAM_NONE)
        return;

    if (vorn->id == VORN_MSG_END_GESTURE)
    {
        EndGestureOnMessageThread(vorn->index, vorn->value != 0);
        return;
    }
    const float x = host(vorn->index).ConvertIntToHostScaling(vorn->value);
    const juce::ScopedLock lock(paramLocks[static_cast<size_t>(vorn->index)]);
    if (auto* parameter = HostParameterObject(vorn->index))
        parameter->setValueNotifyingHost(x); // calls setParameter, then informs the host
    else
        SetHostParamFloat(vorn->index, x);
}

void ParamManager::BeginGestureOnMessageThread(HostParamIndex_t i)
{
    const auto bit = GestureBit(i);
    if ((openGestures.fetch_or(bit, std::memory_order_acq_rel) & bit) != 0)
        return; // an open gesture is not begun twice
    if (auto* parameter = HostParameterObject(i))
        parameter->beginChangeGesture();
}

void ParamManager::EndGestureOnMessageThread(HostParamIndex_t i, bool related)
{
    constexpr int kMaxGroup = 23;
    std::array<HostParamIndex_t, kMaxGroup> group{};
    int count = 0;
    auto add = [&](int first, int last)
    {
        for (int j = first; j <= last; ++j)
            group[static_cast<size_t>(count++)] = static_cast<HostParamIndex_t>(j);
    };

    if (!related)
        add(i, i);
    else if (i == HOST_PARAM_AUTO)
        add(HOST_PARAM_INTERNAL_BPM, HOST_PARAM_INTERNAL_BPM), add(HOST_PARAM_AUTO, HOST_PARAM_AUTO);
    else if (i == HOST_PARAM_INTERNAL_BPM)
        add(HOST_PARAM_AUTO, HOST_PARAM_INTERNAL_BPM);
    else if (i >= HOST_PARAM_RYTM_ROLL && i <= HOST_PARAM_RYTM_CYMBAL)
        add(HOST_PARAM_RYTM_ROLL, HOST_PARAM_RYTM_CYMBAL);
    else if (i >= HOST_PARAM_SCN_MOD && i <= HOST_PARAM_SCN_REVERB_DOWN)
        add(HOST_PARAM_SCN_MOD, HOST_PARAM_SCN_REVERB_DOWN);
    else if (i == HOST_PARAM_RLS_ON)
    {
        add(HOST_PARAM_RYTM_ROLL, HOST_PARAM_RYTM_CYMBAL);
        add(HOST_PARAM_OVERDUB, HOST_PARAM_OVERDUB);
        add(HOST_PARAM_SCN_MOD, HOST_PARAM_SCN_REVERB_DOWN);
        add(HOST_PARAM_RLS_ON, HOST_PARAM_RLS_ON);
    }
    else
        add(i, i);

    for (int k = 0; k < count; ++k)
    {
        const auto j = group[static_cast<size_t>(k)];
        const auto bit = GestureBit(j);
        if ((openGestures.fetch_and(~bit, std::memory_order_acq_rel) & bit) == 0)
            continue;
        if (auto* parameter = HostParameterObject(j))
            parameter->endChangeGesture();
    }
}

void ParamManager::EndAllOpenGestures()
{
    // Requests not yet delivered are dropped: a begin that never reached the host needs no end.
    StopDelivery();
    HostRequest discarded;
    while (hostRequests.TryPop(discarded))
    {
    }
    const bool callHost = OnMessageThread();
    for (int i = 0; i < HOST_PARAM_NONE; ++i)
    {
        const auto bit = GestureBit(static_cast<HostParamIndex_t>(i));
        if ((openGestures.fetch_and(~bit) & bit) == 0 || !callHost)
            continue;
        if (auto* parameter = HostParameterObject(static_cast<HostParamIndex_t>(i)))
            parameter->endChangeGesture();
    }
}

// ---------------------------------------------------------------------------------------------
// Timers

void ParamManager::RequestTimer(int timerId, int request)
{
    auto& slot = timerRequests[static_cast<size_t>(timerId - kTimerFirst)];
    if (OnMessageThread())
    {
        slot.store(kTimerRequestNone);
        if (request > 0)
            StartParamTimer(timerId, request);
        else if (request == kTimerRequestStop)
            clock->StopTimer(timerId);
        return;
    }
    // JUCE's timer start locks and may allocate: only raise the request here.
    slot.store(request);
    timerRequestsPending.store(true);
}

void ParamManager::ApplyTimerRequests()
{
    if (!timerRequestsPending.exchange(false))
        return;
    for (int id = kTimerFirst; id <= kTimerLast; ++id)
    {
        const int request = timerRequests[static_cast<size_t>(id - kTimerFirst)].exchange(kTimerRequestNone);
        if (request > 0)
            StartParamTimer(id, request);
        else if (request == kTimerRequestStop)
            clock->StopTimer(id);
    }
}

void ParamManager::StartParamTimer(int timerId, int milliseconds)
{
    if (timerId == PARAM_TIMER_RELEASE_OFF)
        releaseOffStartUs = clock->GetMicroTime();
    clock->StartTimer(timerId, milliseconds);
}

void ParamManager::StartTimerForEndParameterChangeGesture(HostParamIndex_t i)
{
    if (const auto* record = FindNoHoldByParam(i); record != nullptr && record->timerId >= 0)
        RequestTimer(record->timerId, record->milliseconds);
}

void ParamManager::OnReleaseEndHandedOver() { RequestTimer(PARAM_TIMER_RELEASE_OFF, kReleaseOffMs); }

// ---------------------------------------------------------------------------------------------
// Restore mark

ParamManager::ScopedRestore::ScopedRestore(ParamManager& m) : model(m)
{
    auto state = model.restoreState.load();
    while (!model.restoreState.compare_exchange_weak(state, ((state & kRestoreCountMask) + 1) | kRestoringFlag))
    {
    }
}

ParamManager::ScopedRestore::~ScopedRestore() { model.restoreState.fetch_sub(1); }

void ParamManager::ClearRestoringIfIdle()
{
    // Only when no restore is running, and in one step with that check, so a restore that
    // starts meanwhile keeps its mark.
    auto state = restoreState.load();
    while (state == kRestoringFlag)
        if (restoreState.compare_exchange_weak(state, 0))
            break;
}
