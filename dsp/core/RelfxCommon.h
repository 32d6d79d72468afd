#pragma once

#include "FiniteSample.h"

// Helpers shared by the Release FX sources.
namespace relfx
{
/** Floats per stereo pair in the delay memory. */
constexpr int kPair = 2;
} // namespace relfx
