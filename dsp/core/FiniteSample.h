#pragma once

#include <cmath>

namespace vornax
{
/** A sample that is not finite (NaN or infinity) becomes silence, so that one bad value cannot
    stay in a loop, a delay line or a filter state for ever. */
inline float FiniteOrSilent(float s) { return std::isfinite(s) ? s : 0.0f; }
} // namespace vornax
