#pragma once

#include <cmath>

// Helpers shared by the Release FX sources.
namespace relfx
{
/** Floats per stereo pair in the delay memory. */
constexpr int kPair = 2;
/** Pairs per millisecond at the engine rate. */
constexpr int kPairsPerMs = 48;
/** A NaN or infinity read back from a ring is dropped, so one bad input cannot circulate. */
inline float Finite(float x) { return std::isfinite(x) ? x : 0.0f; }
} // namespace relfx
