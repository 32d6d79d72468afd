#pragma once

#include <array>

/** Drum level table indexed by the hit levels and slot volumes: index 0 is silence, index i is
    10^((i - 255) / 20), so 255 is unity and each step is 1 dB. */
extern const std::array<float, 256> g_rytmfx_osc_level_t;
