#pragma once

#include "BlockCopy.h"

#include <cstdint>

// Reading rings of interleaved stereo pairs with integer pair positions (the rhythm rings, and
// the Scene FX rings that are read the same way).

namespace vornax
{
/** Copies `count` pairs of a ring of `ringPairs` pairs, from pair `pos` on and continuing at the
    ring's start past its end, to dst (interleaved). Returns the pair after the last one read. */
std::int32_t ReadRingPairs(BlockCopyParams& params, const float* ring, std::int32_t ringPairs, std::int32_t pos,
                           float* dst, std::int32_t count);

/** The pair `distance` pairs before `pos` (0 <= distance <= ringPairs), wrapped into the ring. */
inline std::int32_t RingPairsBack(std::int32_t pos, std::int32_t distance, std::int32_t ringPairs)
{
    const std::int32_t back = pos - distance;
    return back < 0 ? back + ringPairs : back;
}
} // namespace vornax
