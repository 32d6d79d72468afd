// The model's timers on the message thread: gesture ends of controls without a release,
// auto-repeat of held buttons and the fall of the release flag.
#include "ParamManager.h"

#include <algorithm>

using namespace vornax;

namespace
{
constexpr int kMicrosPerMilli = 1000;
// A voice takes part in the repeat while its mark is above zero; this value records that it has
// moved at least once.
constexpr int kVoiceMarkStepped = 2;

// Returns a pointer into the constant table, or nullptr for an id that has no record.
const NoHoldControlTimerRecord* FindNoHoldByTimer(int timerId)
{
    for (const auto& record : gNoHoldControlTimerTable)
        if (record.timerId == timerId)
            return &record;
    return nullptr;
}

// Relies on the six volume timer ids being consecutive, from 1009 to 1014.
bool IsVolumeRepeat(int timerId)
{
    return timerId >= ParamManager::PARAM_TIMER_COMM_VOL_UP && timerId <= ParamManager::PARAM_TIMER_NOISE_VOL_DOWN;
}

// The up timer of each pair has the lower, odd-offset id: 1009/1010, 1011/1012, 1013/1014.
bool IsUpTimer(int timerId) { return (timerId - ParamManager::PARAM_TIMER_COMM_VOL_UP) % 2 == 0; }

// Valid for volume timers only: 1009 gives 1010 and 1012 gives 1011.
int OppositeTimer(int timerId) { return IsUpTimer(timerId) ? timerId + 1 : timerId - 1; }
} // namespace

// Stops the opposite direction before starting this one, so that up and down of a pair don't pull
// against each other. The first wait is kVolumeRepeatFirstMs; the steps then switch to
// kVolumeRepeatMs.
void ParamManager::StartTimerExclusively(ParamManagerTimerId_t id)
{
    if (!IsVolumeRepeat(id))
        return;
    RequestTimer(OppositeTimer(id), kTimerRequestStop);
    RequestTimer(id, kVolumeRepeatFirstMs);
}

void ParamManager::StopParamTimer(ParamManagerTimerId_t id)
{
    if (id >= kTimerFirst && id <= kTimerLast)
        RequestTimer(id, kTimerRequestStop);
}

// Leaves a timer that already has this period alone, so a step can call it on each tick without
// restarting the countdown.
void ParamManager::KeepTimerPeriod(int timerId, int milliseconds)
{
    if (clock->GetTimerInterval(timerId) != milliseconds)
        StartParamTimer(timerId, milliseconds);
}

void ParamManager::timerCallback(int timerId)
{
    switch (timerId)
    {
        case PARAM_TIMER_NUDGE: NudgeTimerStep(); return;
        case PARAM_TIMER_BPM_REPEAT: BpmRepeatStep(); return;
        case PARAM_TIMER_RELEASE_OFF: ReleaseOffTimerStep(); return;
        case PARAM_TIMER_INIT_HID_RETRY: AttachHid(false); return;
        default: break;
    }
    // The range test comes first; an id that matches neither group ends in EndNoHoldGesture, which
    // ignores it.
    if (IsVolumeRepeat(timerId))
        VolumeRepeatStep(timerId);
    else
        EndNoHoldGesture(timerId);
}

void ParamManager::EndNoHoldGesture(int timerId)
{
    const auto* record = FindNoHoldByTimer(timerId);
    if (record == nullptr)
        return;
    // The timer would go on firing, so it is stopped here to end the gesture once.
    clock->StopTimer(timerId);
    if (record->hostParam >= 0 && record->hostParam < HOST_PARAM_NONE)
        RequestGestureEnd(static_cast<HostParamIndex_t>(record->hostParam), true);
}

void ParamManager::ReleaseOffTimerStep()
{
    // The timer counts in whole milliseconds: never let the flag fall early.
    const std::int64_t elapsedUs = clock->GetMicroTime() - releaseOffStartUs;
    const std::int64_t remainingUs = std::int64_t{kReleaseOffMs} * kMicrosPerMilli - elapsedUs;
    if (remainingUs > 0)
    {
        // Rounds up: 1500 µs left gives 2 ms and 1 µs gives 1 ms. Rounding down could fire before
        // the time is over.
        const auto remainingMs = static_cast<int>((remainingUs + kMicrosPerMilli - 1) / kMicrosPerMilli);
        clock->StartTimer(PARAM_TIMER_RELEASE_OFF, std::max(1, remainingMs));
        return;
    }
    // Stopped before the press is checked, so a new press also ends this countdown.
    clock->StopTimer(PARAM_TIMER_RELEASE_OFF);
    // A new press since the release keeps the flag up.
    if (GetHostParamInt(HOST_PARAM_RLS_ON) == GetHostParamMin(HOST_PARAM_RLS_ON))
        SetCommandWord(CMD_RELEASE_ON, 0);
}

void ParamManager::VolumeRepeatStep(int timerId)
{
    // Only the linked instance repeats; the timer keeps running until its button is released.
    if (GetInternalParamInt(INTERNAL_PARAM_LINK) < LINK_STATE_LINKED)
        return;
    const int direction = IsUpTimer(timerId) ? 1 : -1;

    if (timerId == PARAM_TIMER_VOICE_VOL_UP || timerId == PARAM_TIMER_VOICE_VOL_DOWN)
    {
        // Stops once no voice has room left, even if the button is still held.
        if (!StepVoiceVolumes(direction))
            clock->StopTimer(timerId);
        return;
    }

    const auto volume = timerId == PARAM_TIMER_COMM_VOL_UP || timerId == PARAM_TIMER_COMM_VOL_DOWN
                            ? INTERNAL_PARAM_RYTM_COMM_INST_VOL
                            : INTERNAL_PARAM_SCN_NOISE_VOL;
    const int value = GetInternalParamInt(volume);
    const int min = GetInternalParamMin(volume);
    const int max = GetInternalParamMax(volume);
    // Tested before the step: from 0 in a range of -9..3, holding up gives 1, 2 and 3, and the
    // fourth tick stops the timer.
    if (direction > 0 ? value >= max : value <= min)
    {
        clock->StopTimer(timerId);
        return;
    }
    KeepTimerPeriod(timerId, kVolumeRepeatMs);
    SetInternalParamInt(volume, std::clamp(value + direction, min, max), true);
}

// Returns false when no drum voice, marked or not, can move in this direction. True means that
// there is room, not that a value changed.
bool ParamManager::StepVoiceVolumes(int direction)
{
    auto volumeOf = [](int voice)
    {
        // Needs the voice volumes to stay consecutive in the enum, starting with the kick.
        return static_cast<InternalParamIndex_t>(INTERNAL_PARAM_RYTM_KICK_VOL + voice);
    };
    auto canStep = [&](int voice)
    {
        const auto volume = volumeOf(voice);
        return direction > 0 ? GetInternalParamInt(volume) < GetInternalParamMax(volume)
                             : GetInternalParamInt(volume) > GetInternalParamMin(volume);
    };

    bool anyRoom = false;
    for (int voice = 0; voice < kDrumVoiceCount; ++voice)
        anyRoom = anyRoom || canStep(voice);
    if (!anyRoom)
        return false;

    KeepTimerPeriod(direction > 0 ? PARAM_TIMER_VOICE_VOL_UP : PARAM_TIMER_VOICE_VOL_DOWN, kVolumeRepeatMs);
    for (int voice = 0; voice < kDrumVoiceCount; ++voice)
    {
        auto& mark = voiceVolumeControl[static_cast<size_t>(voice)];
        // A marked voice at its limit waits while the others go on, so differences shrink there:
        // volumes 2 and 0 going up become 3 and 1, then 3 and 2, then 3 and 3.
        if (mark <= 0 || !canStep(voice))
            continue;
        SetInternalParamInt(volumeOf(voice), GetInternalParamInt(volumeOf(voice)) + direction, true);
        mark = kVoiceMarkStepped;
    }
    return true;
}
