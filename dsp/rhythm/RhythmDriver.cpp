/*
 * Runs one sequencer frame: steps the beat clock, hands the sequencer a beat count shifted by the
 * nudge, calls its procedures and copies their results into the output struct. The clock goes
 * first because the beat flags read by the later steps must belong to this frame, and gathering
 * goes last because it picks up what the procedures left. The nudge offset, its hold counter and
 * the posted lamps carry over between frames.
 */
#include "RhythmDriver.h"

#include "BeatManager.h"
#include "RhythmManager.h"

#include <cmath>

namespace
{
constexpr int kNudgeHoldFrames = 2;
constexpr double kMicrosPerMinute = 60000000.0;

int WrapTicks(int ticks)
{
    // The remainder takes the sign of ticks, so a negative one needs the span added: with 768
    // ticks, -1 becomes 767 and 780 becomes 12.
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
    // A tempo that is no positive number keeps the last beat length, as the clock holds.
    if (std::isfinite(context.bpm) && context.bpm > 0.0)
        rhythmManager.SetOneBeatMicroTime(static_cast<float>(kMicrosPerMinute / context.bpm));
    rhythmManager.RhythmRecordProc();
    // The phase machine sets knobPhaseMode, which the multi-tap reads; the multi-tap in turn
    // leaves audioFxType and the Roll trigger for the last procedure.
    rhythmManager.RhythmKnobPhaseProc();
    rhythmManager.RhythmPlayProc();
    rhythmManager.RhythmMultiTapProc();
    rhythmManager.RhythmRollTransProc();
    GatherOutput(context);
}

void RhythmDriver::GatherOutput(const RhythmFrameContext& context)
{
    output.audioFxType = rhythmManager.GetAudioFxType();
    const std::uint16_t mix = rhythmManager.GetRollMix();
    const std::uint16_t level = rhythmManager.GetRollLevel();
    output.transMix =
        mix == RhythmBase::kFullRollMix ? level : static_cast<std::uint16_t>(level * mix / RhythmBase::kFullRollMix);
    output.rollCommand = rhythmManager.TakeRollCommand();
    output.transGate = rhythmManager.GetTransGate();
    for (int v = 0; v < RhythmCommandOutput::kVoices; ++v)
    {
        output.voiceTriggers[static_cast<std::size_t>(v)] = rhythmManager.GetVoiceTrigger(v);
        output.hitLevels[static_cast<std::size_t>(v)] = rhythmManager.GetVoiceHitLevel(v);
    }

    // Only the first lampChangeCount entries belong to this frame; those after them keep older
    // values.
    output.lampChangeCount = 0;
    for (int k = 0; k < RhythmCommandOutput::kKeys; ++k)
    {
        const int lamp = rhythmManager.GetKeyHits(k).lamp;
        if (lamp != postedLamps[static_cast<std::size_t>(k)])
            output.lampChanges[static_cast<std::size_t>(output.lampChangeCount++)] = {k, lamp};
    }

    // The overdub lamp follows the clock itself, not the nudged beat.
    output.overdubLamp = 0;
    if (context.overdubLampLit)
    {
        // Tested before the single beat, so a frame with both flags posts the bar code.
        if (beatManager.GetDirectBeatFlag(BEAT_INDEX_4_BEATS) != 0)
            output.overdubLamp = RhythmCommandOutput::kOverdubLampBar;
        else if (beatManager.GetDirectBeatFlag(BEAT_INDEX_1_BEAT) != 0)
            output.overdubLamp = RhythmCommandOutput::kOverdubLampBeat;
    }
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
    // The hold counts down only while a change waits: from 2 to 1 on the tick frame, to 0 on the
    // next, and the third call applies the offset unless another tick has restarted the hold.
    if (nudgeHoldFrames > 0)
    {
        --nudgeHoldFrames;
        return;
    }
    nudgeHoldFrames = 0;
    nudgeOffsetTicks = offset;
}
