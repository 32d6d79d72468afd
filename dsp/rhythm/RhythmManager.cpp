/*
 * Connects the sequencer's procedures to the beat clock by turning its flags into plain booleans.
 * They are read again at each call, so the clock must already have been stepped for this frame.
 */
#include "RhythmManager.h"

#include "BeatManager.h"

void RhythmManager::RhythmBeatCountProc()
{
    QuantizeLoopPosition(beatManager->GetDirectBeatFlag(BEAT_INDEX_TICK_LATCH) != 0,
                         beatManager->GetDirectBeatFlag(BEAT_INDEX_1_2_BEAT) != 0);
}

RhythmBase::FrameFlags RhythmManager::Flags() const
{
    FrameFlags flags;
    flags.tick = beatManager->GetDirectBeatFlag(BEAT_INDEX_TICK_LATCH) != 0;
    flags.eighthBeat = beatManager->GetDirectBeatFlag(BEAT_INDEX_1_8_BEAT) != 0;
    flags.quarterBeat = beatManager->GetDirectBeatFlag(BEAT_INDEX_1_4_BEAT) != 0;
    flags.halfBeat = beatManager->GetDirectBeatFlag(BEAT_INDEX_1_2_BEAT) != 0;
    return flags;
}
