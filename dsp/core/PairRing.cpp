/*
 * Unrolls a stretch of a ring into straight block copies, one for each run up to the ring's end.
 */
#include "PairRing.h"

#include <algorithm>

namespace vornax
{
std::int32_t ReadRingPairs(BlockCopyParams& params, const float* ring, std::int32_t ringPairs, std::int32_t pos,
                           float* dst, std::int32_t count)
{
    if (pos < 0 || pos >= ringPairs)
        pos = 0; // never read outside the ring
    while (count > 0)
    {
        // With ringPairs 100, pos 90 and count 32, the runs are 10 and then 22, and 22 is
        // returned.
        const std::int32_t run = std::min(count, ringPairs - pos);
        SetBlockCopy(params, ring + 2 * pos, dst, static_cast<std::uint32_t>(2 * run));
        BlockCopy(params);
        dst += 2 * run;
        count -= run;
        pos += run;
        if (pos == ringPairs)
            pos = 0;
    }
    return pos;
}
} // namespace vornax
