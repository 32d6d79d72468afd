// Working tempo, tap tempo, nudge and the BPM buttons' repeat.
#include "ParamManager.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr double kCentiBpm = 100.0;
constexpr double kMicrosPerMinute = 60.0e6;

// Tap tempo, in microseconds.
constexpr std::int64_t kTapTimeoutUs = 1500000;
constexpr std::int64_t kTapMinIntervalUs = 1000; // closer taps are contact bounce
constexpr std::int64_t kTapMaxDeviationUs = 255000;
constexpr std::int64_t kTapMaxDeviationPerMille = 167;
constexpr std::int64_t kPerMille = 1000;
constexpr int kTapMaxIntervals = 11;
// The mean in units of 100 µs, rounded, and a minute in those units, times 100 for bpm100.
constexpr std::int64_t kMicrosPerTapUnit = 100;
constexpr std::int64_t kCentiMinuteInTapUnits = 60000000;

constexpr int kBpmStep = 100;
constexpr int kDecimalBpmStep = 10;
} // namespace

int ParamManager::WorkingCentiBpm() const
{
    // With Auto off the tempo is InternalBpm itself; going through BPM as a double and truncating
    // would lose 0.01 BPM for thousands of values.
    if (!IsAtMax(HOST_PARAM_AUTO))
        return GetHostParamInt(HOST_PARAM_INTERNAL_BPM);
    return static_cast<int>(GetHostBpm() * kCentiBpm);
}

float ParamManager::GetOneBeatMicroTime() const { return static_cast<float>(kMicrosPerMinute / GetBpmDependOnAuto()); }

// ---------------------------------------------------------------------------------------------
// Tap tempo

void ParamManager::RestartTap(std::int64_t now)
{
    lastTapTime = now;
    tapMeanInterval = 0;
    tapState.store(1);
}

bool ParamManager::MeasureTap(std::int64_t now)
{
    const std::int64_t elapsed = now - lastTapTime;
    if (tapState.load() == 1)
    {
        tapMeanInterval = elapsed;
        lastTapTime = now;
        tapCount = 1;
        tapState.store(2);
        return true;
    }

    lastTapTime = now;
    const std::int64_t diff = std::llabs(elapsed - tapMeanInterval);
    if (diff == 0)
        return true;
    if (diff > kTapMaxDeviationUs || diff * kPerMille / tapMeanInterval > kTapMaxDeviationPerMille)
    {
        RestartTap(now);
        return false;
    }
    if (tapCount < kTapMaxIntervals)
        ++tapCount;
    tapMeanInterval += (elapsed - tapMeanInterval) / tapCount;
    return true;
}

void ParamManager::CalcTapBpm()
{
    const std::int64_t now = GetMicroTime();
    const std::int64_t elapsed = now - lastTapTime;
    bool measured = false;
    if (tapState.load() == 0 || elapsed < 0 || elapsed >= kTapTimeoutUs)
        RestartTap(now);
    else if (elapsed < kTapMinIntervalUs)
        return; // a bounce of the same tap: nothing changes
    else
        measured = MeasureTap(now);

    int bpm100 = WorkingCentiBpm();
    if (measured && tapMeanInterval > 0)
    {
        const std::int64_t t = (tapMeanInterval + kMicrosPerTapUnit / 2) / kMicrosPerTapUnit;
        if (t > 0)
            bpm100 = static_cast<int>((t / 2 + kCentiMinuteInTapUnits) / t);
        else
            measured = false;
    }

    const int min = GetHostParamMin(HOST_PARAM_INTERNAL_BPM);
    const int max = GetHostParamMax(HOST_PARAM_INTERNAL_BPM);
    if (measured || bpm100 < min || bpm100 > max)
        PostToHost(HOST_PARAM_INTERNAL_BPM, std::clamp(bpm100, min, max), true, HostRequest::kSetParamFromTap);
    // The gesture stays open while the taps go on and ends 1.5 s after the last one.
    RequestGestureBegin(HOST_PARAM_INTERNAL_BPM);
    StartTimerForEndParameterChangeGesture(HOST_PARAM_INTERNAL_BPM);
}

// ---------------------------------------------------------------------------------------------
// Nudge

void ParamManager::NudgeProcess(NudgeControlState_t state)
{
    switch (state)
    {
        case NUDGE_CONTROL_MINUS:
        case NUDGE_CONTROL_PLUS: RequestTimer(PARAM_TIMER_NUDGE, kNudgeRepeatMs); break;
        case NUDGE_CONTROL_RELEASED: RequestTimer(PARAM_TIMER_NUDGE, kNudgeReleasedMs); break;
    }
    nudgeControlState = state;
}

void ParamManager::SetNudgeValue(NudgeVariation_t variation, int amount)
{
    if (beatManager == nullptr)
        return;
    beatManager->SetNudgeValue(variation, amount);
    // The saved Nudge is the clock's count, whoever changed it.
    internal(INTERNAL_PARAM_NUDGE).SetParamInt(beatManager->GetNudgeCount());
}

void ParamManager::NudgeTimerStep()
{
    if (nudgeControlState == NUDGE_CONTROL_MINUS)
        SetNudgeValue(NUDGE_ADD, -1);
    else if (nudgeControlState == NUDGE_CONTROL_PLUS)
        SetNudgeValue(NUDGE_ADD, 1);
    else
    {
        // Released a while ago: the display shows the BPM again.
        clock->StopTimer(PARAM_TIMER_NUDGE);
        PostMessageToGui(INTERNAL_PARAM_DISP_7SEG, 0, GUI_MSG_INTERNAL_PARAM);
        return;
    }

    const int count = GetNudgeCount();
    SetInternalParamInt(INTERNAL_PARAM_NUDGE, count, true);
    // Passing zero pauses, so that the player can stop exactly on the beat.
    if (count == 0)
        StartParamTimer(PARAM_TIMER_NUDGE, kNudgeZeroPauseMs);
    else
        KeepTimerPeriod(PARAM_TIMER_NUDGE, kNudgeRepeatMs);
}

// ---------------------------------------------------------------------------------------------
// BPM buttons

void ParamManager::StartBpmRepeat(NudgeControlState_t state)
{
    RequestTimer(PARAM_TIMER_NUDGE, kTimerRequestStop);
    RequestTimer(PARAM_TIMER_BPM_REPEAT, kBpmRepeatFirstMs);
    nudgeControlState = state;
}

void ParamManager::StopBpmRepeat()
{
    RequestTimer(PARAM_TIMER_BPM_REPEAT, kTimerRequestStop);
    nudgeControlState = NUDGE_CONTROL_RELEASED;
}

void ParamManager::BpmRepeatStep()
{
    if (nudgeControlState == NUDGE_CONTROL_RELEASED)
    {
        clock->StopTimer(PARAM_TIMER_BPM_REPEAT);
        return;
    }
    const int step = decimalBpmChange ? kDecimalBpmStep : kBpmStep;
    const int current = WorkingCentiBpm();
    const int wanted = current + (nudgeControlState == NUDGE_CONTROL_MINUS ? -step : step);
    // At the ends of the range the tempo stays; nothing outside it is ever posted.
    const int v =
        std::clamp(wanted, GetHostParamMin(HOST_PARAM_INTERNAL_BPM), GetHostParamMax(HOST_PARAM_INTERNAL_BPM));
    if (v != current)
        PostMessageToHost(HOST_PARAM_INTERNAL_BPM, v, true);
    if (clock->GetTimerInterval(PARAM_TIMER_BPM_REPEAT) == kBpmRepeatFirstMs)
        StartParamTimer(PARAM_TIMER_BPM_REPEAT, kBpmRepeatMs);
}
