#include "BeatManager.h"

#include <cmath>

namespace
{
/** 60 s x 48 000 samples: bpm x 32 samples x frames / this = beats elapsed. */
constexpr double kSamplesPerMinute = 2880000.0;
constexpr double kSamplesPerFrame = 32.0;
constexpr double kTickLength = 1.0 / BeatManager::kTicksPerBeat;
constexpr double kSpan = BeatManager::kSpanBeats;
constexpr int kLastTick = BeatManager::kSpanTicks - 1;
/** A host block that disagrees with the clock this many times in a row is adopted. */
constexpr int kMismatchesBeforeAdopt = 2;

/** Length in ticks of the divisions of flags 2..16. */
constexpr int kDivisorTicks[] = {256, 192, 128, 64, 48, 32, 24, 21, 16, 11, 8, 5, 4, 3, 2};
constexpr int kFirstDivisionFlag = BEAT_INDEX_8_BEATS;
} // namespace

void BeatManager::UpdateBeatCounterAndFlag(double bpm)
{
    if (!std::isfinite(bpm))
        bpm = 0.0;

    const double oldPosition = position;
    frameCount += 1.0;
    for (int i = 0; i < BEAT_INDEX_TICK_LATCH; ++i)
        beatFlags[static_cast<std::size_t>(i)] = 0;

    // Always recomputed from the base, so rounding errors never accumulate between re-bases.
    previousPosition = std::fmod(oldPosition, kSpan);
    position = std::fmod(bpm * kSamplesPerFrame * frameCount / kSamplesPerMinute + basePosition, kSpan);

    const double a = position;
    const double p = previousPosition;
    const double b = std::fmod(a, kTickLength);
    const double c = std::fmod(p, kTickLength);
    // The fraction within the 1/32 beat fell, or the previous frame stood on a boundary and the
    // position moved on. A position exactly on a boundary ticks on the next frame.
    const bool due = b > 0.0 && (c > b || c == 0.0);
    auto& latch = beatFlags[BEAT_INDEX_TICK_LATCH];
    if (!due || latch != 0)
    {
        latch = 0;
        return;
    }

    latch = 1;
    const bool wrapped = (a > 0.0 && p > a) || (p == 0.0 && a > 0.0);
    if (wrapped)
        tick = 0;
    else if (tick < kLastTick)
        ++tick;
    RaiseTickFlags();
}

void BeatManager::RaiseTickFlags()
{
    int flag = kFirstDivisionFlag;
    for (const int divisor : kDivisorTicks)
        beatFlags[static_cast<std::size_t>(flag++)] = tick % divisor == 0 ? 1 : 0;
    beatFlags[BEAT_INDEX_TICK] = 1;
    beatFlags[BEAT_INDEX_TICK_LATCH] = 1;
}

double BeatManager::WrapToSpan(double ppq)
{
    double b = std::fmod(ppq, kSpan);
    if (b < 0.0)
        b += kSpan;
    // A tiny negative position rounds up to the span itself.
    return b < kSpan ? b : 0.0;
}

void BeatManager::SetBaseBeatPlayPosition(double ppq, bool follow)
{
    frameCount = 0.0;
    if (!follow || !std::isfinite(ppq))
    {
        // The clock runs on from where it is, so a tempo change never makes the position jump.
        basePosition = position;
        return;
    }

    const double b = WrapToSpan(ppq);
    int hostTick = static_cast<int>(b * kTicksPerBeat);
    if (hostTick > kLastTick)
        hostTick = kLastTick;

    if (hostTick == tick)
    {
        mismatchCount = 0;
        basePosition = b;
        return;
    }

    const int earlier = mismatchCount++;
    if (earlier >= kMismatchesBeforeAdopt)
    {
        tick = hostTick;
        basePosition = position = b;
    }
    else if (ppq == 0.0)
        basePosition = position = 0.0; // the song start: the tick becomes 0 on the next tick
    else
        basePosition = position;
}

unsigned short BeatManager::GetDirectBeatFlag(int index) const
{
    if (index < 0 || index >= BEAT_INDEX_COUNT)
        return 0;
    return beatFlags[static_cast<std::size_t>(index)];
}

bool BeatManager::SetNudgeValue(NudgeVariation_t variation, int amount)
{
    int count = nudge.count.load(std::memory_order_relaxed);
    int next = 0;
    do
    {
        next = 0;
        if (variation == NUDGE_ADD)
        {
            const long long v = static_cast<long long>(count) + static_cast<long long>(kNudgeStep) * amount;
            // Beyond the limit the nudge returns to 0; it does not clamp.
            next = v < -kNudgeLimit || v > kNudgeLimit ? 0 : static_cast<int>(v);
        }
    } while (!nudge.count.compare_exchange_weak(count, next, std::memory_order_relaxed));
    nudge.beats.store(next / kNudgeCountsPerBeat, std::memory_order_relaxed);
    return true;
}
