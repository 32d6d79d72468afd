#include "RhythmManager.h"

#include "BeatManager.h"

void RhythmManager::RhythmBeatCountProc()
{
    QuantizeLoopPosition(beatManager->GetDirectBeatFlag(BEAT_INDEX_TICK_LATCH) != 0,
                         beatManager->GetDirectBeatFlag(BEAT_INDEX_1_2_BEAT) != 0);
}
