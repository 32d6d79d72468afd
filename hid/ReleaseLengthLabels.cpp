/*
 * Turns an effect number and a length number into display text, using one constant table per
 * effect and an empty string for whatever falls outside them.
 */
#include "ReleaseLengthLabels.h"

namespace ReleaseLengthLabels
{
const char* const VinylBrake[kVinylBrakeCount] = {"1/4", "1/2", "3/4", "1/1", "2/1", "4/1", "8/1", "12/1", "16/1"};
const char* const ReleaseEcho[kReleaseEchoCount] = {"1/8", "1/4", "1/2", "3/4", "1/1", "2/1", "4/1", "8/1"};
const char* const Backspin[kBackspinCount] = {"1/2", "3/4", "1/1", "2/1", "4/1", "8/1", "12/1", "16/1", "32/1"};

const char* Get(int effect, int length)
{
    auto pick = [length](const char* const* table, int count)
    {
        // Lengths count from 1: effect 1 with length 3 reads index 2, "3/4", while effect 2 with
        // length 9 gives "".
        return length >= 1 && length <= count ? table[length - 1] : "";
    };
    switch (effect)
    {
        case 1: return pick(VinylBrake, kVinylBrakeCount);
        case 2: return pick(ReleaseEcho, kReleaseEchoCount);
        case 3: return pick(Backspin, kBackspinCount);
        default: return "";
    }
}
} // namespace ReleaseLengthLabels
