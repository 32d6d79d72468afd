// The rhythm knob's zone and push step, and the loop position with its two quantising grids.
#include "RhythmBase.h"

#include <algorithm>

namespace
{
/** Lowest knob rotation of zones 1..4; below the first is zone 0 (off). */
constexpr unsigned short kZoneStarts[] = {6, 91, 169, 248};
/** Lowest push of steps 1..15. */
constexpr unsigned short kPushStepStarts[] = {4, 42, 80, 118, 155, 165, 175, 185, 195, 205, 215, 225, 235, 245, 255};
constexpr std::uint16_t kHalfBeatTicks = 16;
constexpr std::uint16_t kQuarterBeatTicks = 8;
constexpr std::uint16_t kStepTicks = 4;
/** On a tick frame a press may lie two ticks after a grid point and still count as on it. */
constexpr std::uint16_t kToleranceTick = 2;
constexpr std::uint16_t kToleranceOther = 1;

template <std::size_t N> std::uint8_t CountStartsAtOrBelow(const unsigned short (&starts)[N], unsigned short value)
{
    return static_cast<std::uint8_t>(std::upper_bound(std::begin(starts), std::end(starts), value) -
                                     std::begin(starts));
}

void KeepPrevious(std::uint16_t& field, std::uint16_t& previous, std::uint16_t value)
{
    if (field == value)
        return;
    previous = field;
    field = value;
}
} // namespace

void RhythmBase::SetRhythmAd(unsigned short rot, unsigned short push)
{
    knobRotation = rot;
    knobZone = CountStartsAtOrBelow(kZoneStarts, rot);
    pushStep = CountStartsAtOrBelow(kPushStepStarts, push);
}

void RhythmBase::SetRhythmBeatCount(unsigned short beatCountTicks)
{
    beatCount = beatCountTicks;
    loopTicks = static_cast<std::uint16_t>(shared.loopBeats.load(std::memory_order_relaxed) * kTicksPerBeat);
    loopPosition = static_cast<std::uint16_t>(beatCountTicks % loopTicks);
}

void RhythmBase::QuantizeLoopPosition(bool tickFrame, bool halfBeatFrame)
{
    const std::uint16_t tolerance = tickFrame ? kToleranceTick : kToleranceOther;
    Quantize(halfBeatGrid, kHalfBeatTicks, tolerance);
    Quantize(quarterBeatGrid, kQuarterBeatTicks, tolerance);
    framesSinceHalfBeat = halfBeatFrame ? 0 : framesSinceHalfBeat + 1;
}

void RhythmBase::Quantize(QuantizerRecord& grid, std::uint16_t gridTicks, std::uint16_t tolerance)
{
    const std::uint16_t position = loopPosition;
    grid.position = position;
    const std::uint16_t below = static_cast<std::uint16_t>(position - position % gridTicks);
    // A press more than the tolerance after a grid point waits for the next one.
    grid.roundedUp = position % gridTicks > tolerance ? 1 : 0;
    std::uint16_t quantized = grid.roundedUp != 0 ? static_cast<std::uint16_t>(below + gridTicks) : below;
    if (quantized >= loopTicks)
        quantized = 0;
    grid.quantized = quantized;

    KeepPrevious(grid.beat, grid.previousBeat, static_cast<std::uint16_t>(position / kTicksPerBeat));
    KeepPrevious(grid.step, grid.previousStep, static_cast<std::uint16_t>(position % kTicksPerBeat / kStepTicks));
    KeepPrevious(grid.quantizedBeat, grid.previousQuantizedBeat, static_cast<std::uint16_t>(quantized / kTicksPerBeat));
    KeepPrevious(grid.quantizedStep, grid.previousQuantizedStep,
                 static_cast<std::uint16_t>(quantized % kTicksPerBeat / kStepTicks));
}
