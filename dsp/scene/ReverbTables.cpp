/*
 * Holds the reverb's constant filter rows, scaled for unit gain at DC (low-pass) and at Nyquist
 * (high-pass).
 */
#include "scene/ReverbTables.h"

namespace vornax
{
const float scene_rvb_lpf_t[kBiquadCoefs] = {0.532616079f, 1.06523216f, 0.532616079f, 0.833341122f, 0.297123283f};
const float scene_rvb_hpf_t[kBiquadCoefs] = {0.99501425f, -1.9900285f, 0.99501425f, -1.99000359f, 0.990053296f};
const float scene_rvb_bpf_t[kBiquadCoefs] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
} // namespace vornax
