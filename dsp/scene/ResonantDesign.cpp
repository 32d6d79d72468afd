/*
 * Computes filter coefficients from frequencies or knob positions, working in double and narrowing
 * to float only on storage. The swept designs turn a position into a cut-off and a resonance gain,
 * then pass the cut-off to the resonant designs, which share one pre-warp step and one set of
 * poles. Nothing is kept between calls; results go to the caller's arrays, five floats for a
 * biquad and three for a feedback filter.
 */
#include "ResonantDesign.h"

#include <cmath>

namespace vornax
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt2 = 1.41421356237309504880;
constexpr double kRate = 48000.0;
constexpr int kFirstSweptPosition = 4;
constexpr double kSweptSteps = 252.0;
constexpr double kHighPassLowHz = 60.0;
constexpr double kHighPassRatio = 1.0205916;
constexpr double kLowPassHighHz = 23500.0;
constexpr double kLowPassRatio = 0.97832441;

struct Prewarp
{
    double w;
    // Reciprocal of the unscaled a0. Scaling by it makes a0 exactly 1, which is why the arrays
    // leave a0 out.
    double n;
};

Prewarp PrewarpAt(double frequency)
{
    const double w = std::tan(kPi * frequency / kRate);
    return {w, 1.0 / (1.0 + kSqrt2 * w + w * w)};
}

void SetPoles(const Prewarp& p, float* biquad)
{
    // High-pass and low-pass at one frequency have the same denominator, so only their numerators
    // differ.
    biquad[3] = static_cast<float>(2.0 * (p.w * p.w - 1.0) * p.n);
    biquad[4] = static_cast<float>((1.0 - kSqrt2 * p.w + p.w * p.w) * p.n);
}
} // namespace

void DesignResonantHighPass(double frequency, float* biquad, float* feedback)
{
    const Prewarp p = PrewarpAt(frequency);
    biquad[0] = static_cast<float>(p.n);
    biquad[1] = static_cast<float>(-2.0 * p.n);
    biquad[2] = static_cast<float>(p.n);
    SetPoles(p, biquad);
    feedback[0] = feedback[1] = static_cast<float>(p.w / (1.0 + p.w));
    feedback[2] = static_cast<float>((p.w - 1.0) / (p.w + 1.0));
}

void DesignResonantLowPass(double frequency, float* biquad, float* feedback)
{
    const Prewarp p = PrewarpAt(frequency);
    const double w2n = p.w * p.w * p.n;
    biquad[0] = static_cast<float>(w2n);
    biquad[1] = static_cast<float>(2.0 * w2n);
    biquad[2] = static_cast<float>(w2n);
    SetPoles(p, biquad);
    feedback[0] = static_cast<float>(1.0 / (1.0 + p.w));
    feedback[1] = static_cast<float>(-1.0 / (1.0 + p.w));
    feedback[2] = static_cast<float>((p.w - 1.0) / (p.w + 1.0));
}
// The sixteenth power holds the gain near full depth until t nears 1: t = 0.9 still leaves about
// 81 % of it, t = 1 none.
float ResonanceGain(double t, double depth) { return static_cast<float>((1.0 - std::pow(t, 16.0)) * depth); }

void DesignSweptHighPass(int position, float* biquad, float* feedback, float& gain)
{
    if (position < kFirstSweptPosition)
    {
        DesignResonantHighPass(kHighPassLowHz, biquad, feedback);
        gain = 0.0f;
        return;
    }
    DesignResonantHighPass(kHighPassLowHz * std::pow(kHighPassRatio, position - kFirstSweptPosition), biquad, feedback);
    // Position 3 would give t = 252 / 252 and no gain, so the sweep joins the resting branch
    // smoothly; position 4 gives about 0.08.
    gain = ResonanceGain((255 - position) / kSweptSteps, kHighPassResonance);
}

void DesignSweptLowPass(int position, float* biquad, float* feedback, float& gain)
{
    if (position < kFirstSweptPosition)
    {
        DesignResonantLowPass(kLowPassHighHz, biquad, feedback);
        gain = kLowPassResonance;
        return;
    }
    DesignResonantLowPass(kLowPassHighHz * std::pow(kLowPassRatio, position - kFirstSweptPosition), biquad, feedback);
    gain = ResonanceGain((position - 3) / kSweptSteps, kLowPassResonance);
}

void DesignEdgeBandPass(double lowHz, double highHz, float* biquad)
{
    const double w1 = std::tan(kPi * lowHz / kRate);
    const double w2 = std::tan(kPi * highHz / kRate);
    // lowHz must lie below highHz, and both below 24 kHz where the tangent diverges; equal edges
    // make b zero and silence the output.
    const double b = w2 - w1;
    const double s = w1 * w2;
    const double n = 1.0 / (1.0 + b + s);
    biquad[0] = static_cast<float>(b * n);
    biquad[1] = 0.0f;
    biquad[2] = static_cast<float>(-b * n);
    biquad[3] = static_cast<float>((2.0 * s - 2.0) * n);
    biquad[4] = static_cast<float>((1.0 - b + s) * n);
}

namespace
{
/** The bilinear denominator 4 + B + W2 (z^0), 2 W2 - 8 (z^-1), 4 - B + W2 (z^-2), normalised. */
double BilinearPoles(double w2, double b, float* biquad)
{
    const double n = 1.0 / (w2 + b + 4.0);
    biquad[3] = static_cast<float>((2.0 * w2 - 8.0) * n);
    biquad[4] = static_cast<float>((w2 - b + 4.0) * n);
    return n;
}
} // namespace

void DesignBilinearBandPass(double frequency, double width, float* biquad)
{
    // Without pre-warping the centre lands below the requested frequency, more so higher up: 10
    // kHz ends near 8.85 kHz.
    const double wt = 2.0 * kPi * frequency / kRate;
    const double b = 2.0 * width * wt;
    const double n = BilinearPoles(wt * wt, b, biquad);
    biquad[0] = static_cast<float>(b * n);
    biquad[1] = 0.0f;
    biquad[2] = static_cast<float>(-b * n);
}

void DesignBilinearLowPass(double frequency, float* biquad)
{
    const double wt = 2.0 * kPi * frequency / kRate;
    const double w2 = wt * wt;
    const double n = BilinearPoles(w2, wt, biquad);
    // The numerator sums to 4 w2 n, as does the denominator at DC, so low frequencies pass at unit
    // gain.
    biquad[0] = static_cast<float>(w2 * n);
    biquad[1] = static_cast<float>(2.0 * w2 * n);
    biquad[2] = static_cast<float>(w2 * n);
}
} // namespace vornax
