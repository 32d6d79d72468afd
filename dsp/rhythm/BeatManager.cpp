#include "rhythm/BeatManager.h"

bool BeatManager::SetNudgeValue(NudgeVariation_t variation, int amount)
{
    int count = 0;
    if (variation == NUDGE_ADD)
    {
        // Widened so that no amount can overflow; beyond the limit the nudge wraps to none.
        const long long v = static_cast<long long>(GetNudgeCount()) + static_cast<long long>(kNudgeStep) * amount;
        count = v < -kNudgeLimit || v > kNudgeLimit ? 0 : static_cast<int>(v);
    }
    nudgeCount.store(count, std::memory_order_relaxed);
    nudgeBeats.store(count / kNudgeUnitsPerBeat, std::memory_order_relaxed);
    return true;
}
