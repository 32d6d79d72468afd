#include "RhythmDriver.h"

#include "BeatManager.h"
#include "RhythmManager.h"

namespace
{
constexpr int kNudgeHoldFrames = 2;

int WrapTicks(int ticks)
{
    const int r = ticks % BeatManager::kSpanTicks;
    return r < 0 ? r + BeatManager::kSpanTicks : r;
}
} // namespace

void RhythmDriver::RunFrame(const RhythmFrameContext& context)
{
    rhythmManager.SetRhythmBeatCount(AdvanceClock(context.bpm));
    rhythmManager.ReleaseRhythmProc();
    rhythmManager.TranslateRhythmMode();
    rhythmManager.SetRhythmAd(context.knobRot, context.knobPush);
    rhythmManager.RhythmKeyProc();
    rhythmManager.RhythmBeatCountProc();
}

unsigned short RhythmDriver::AdvanceClock(double bpm)
{
    beatManager.UpdateBeatCounterAndFlag(bpm);
    ApplyNudge();
    // The tick is -1 only before the clock has ever ticked.
    return static_cast<unsigned short>(WrapTicks(beatManager.GetTick() + nudgeOffsetTicks));
}

void RhythmDriver::ApplyNudge()
{
    const bool tick = beatManager.GetDirectBeatFlag(BEAT_INDEX_TICK_LATCH) != 0;
    const bool fourBeatBoundary = beatManager.GetDirectBeatFlag(BEAT_INDEX_8_BEATS) != 0 ||
                                  beatManager.GetDirectBeatFlag(BEAT_INDEX_4_BEATS) != 0;
    if (tick && !fourBeatBoundary)
        nudgeHoldFrames = kNudgeHoldFrames;

    const int offset =
        WrapTicks(static_cast<int>(beatManager.GetNudgeBeats() * static_cast<double>(BeatManager::kTicksPerBeat)));
    if (offset == nudgeOffsetTicks)
        return;
    if (nudgeHoldFrames > 0)
    {
        --nudgeHoldFrames;
        return;
    }
    nudgeHoldFrames = 0;
    nudgeOffsetTicks = offset;
}
