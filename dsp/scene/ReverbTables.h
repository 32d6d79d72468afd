#pragma once

/** The reverb's constant filter tables, rows of b0, b1, b2, a1, a2 (denominator
    1 + a1 z^-1 + a2 z^-2). scene_rvb_bpf_in_t is generated at build time (vornax_rvbgen). */
namespace vornax
{
constexpr int kBiquadCoefs = 5;
constexpr int kReverbBpfInRows = 256;
/** Input band-pass by slewed knob position; rows 0..3 pass the signal unchanged. */
extern const float scene_rvb_bpf_in_t[kReverbBpfInRows * kBiquadCoefs];
/** The output low-pass (17.33 kHz) and high-pass (54 Hz) rows the reverb reads, and the band-pass
    table that it lists but never reads (a pass-through row). */
extern const float scene_rvb_lpf_t[kBiquadCoefs];
extern const float scene_rvb_hpf_t[kBiquadCoefs];
extern const float scene_rvb_bpf_t[kBiquadCoefs];
} // namespace vornax
