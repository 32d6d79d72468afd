#pragma once

/** Coefficients of the resonant filter core: a Butterworth biquad (b0, b1, b2, a1, a2) and the
    first-order filter of its feedback path (c0, c1, c2), designed in double precision at f Hz
    for the engine rate and stored as float. */
namespace vornax
{
/** High-pass biquad with a low-pass feedback. */
void DesignResonantHighPass(double frequency, float* biquad, float* feedback);
/** Low-pass biquad with a high-pass feedback. */
void DesignResonantLowPass(double frequency, float* biquad, float* feedback);

/** The scene filters' sweep by knob position c (0..255): the high-pass from 60 Hz to 10 kHz with
    resonance rising towards the top, the low-pass from 23.5 kHz down to 96 Hz with resonance
    falling towards the bottom. Below position 4 the high-pass rests at 60 Hz without resonance
    and the low-pass at 23.5 kHz with full resonance. */
void DesignSweptHighPass(int position, float* biquad, float* feedback, float& gain);
void DesignSweptLowPass(int position, float* biquad, float* feedback, float& gain);
/** Resonance gain (1 - t^16) x depth. */
float ResonanceGain(double t, double depth);
constexpr float kHighPassResonance = 1.299829f;
constexpr float kLowPassResonance = 1.4f;

constexpr int kCrushTableRows = 256;
/** scene_crush_hpf_iir2_t and scene_crush_hpffb_iir1_t: high-pass rows by knob position (5 and 3
    floats a row), built on first use; call it once before audio runs. */
const float* SceneCrushHpfTable();
const float* SceneCrushHpfFbTable();

/** Band-pass (b0, b1, b2, a1, a2) between the pre-warped edges lowHz and highHz, 0 dB at its
    centre: with W1, W2 the tangents of the edges, B = W2 - W1 and S = W1 W2. */
void DesignEdgeBandPass(double lowHz, double highHz, float* biquad);
/** Bilinear designs at f Hz without pre-warping (w = 2 pi f, T = 1 / 48000, W2 = (w T)^2): the
    band-pass with B = 2 width w T (0 dB at its centre), and the resonant low-pass with B = w T
    (quality 2). */
void DesignBilinearBandPass(double frequency, double width, float* biquad);
void DesignBilinearLowPass(double frequency, float* biquad);
} // namespace vornax
