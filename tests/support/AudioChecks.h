#pragma once

// Signal helpers shared by the audio-path tests: expected outputs computed from the framing
// rules, measurements of sines, and the lag at which an output best matches its input.

#include <cmath>
#include <cstddef>
#include <vector>

namespace vornax::test
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kFrame = 32;
constexpr int kPrimingFrames = 32;
constexpr int kPrimingInput = kFrame - 1;

/** At 48 kHz, when every frame is drained whole: the input index that output sample j carries.
    The first 32 frames carry 31 input samples each with the last repeated; the next frame only
    loads the stored samples and repeats the frame before it; then the delay is one frame. */
inline long ExpectedSourceIndex(long j)
{
    const long primingEnd = static_cast<long>(kPrimingFrames) * kFrame;
    if (j < primingEnd)
    {
        const long frame = j / kFrame;
        const long pos = j % kFrame;
        return frame * kPrimingInput + (pos < kPrimingInput - 1 ? pos : kPrimingInput - 1);
    }
    if (j < primingEnd + kFrame)
        return ExpectedSourceIndex(j - kFrame);
    return j - kFrame;
}

/** A ramp whose every sample is distinct, so each output sample names its source. */
inline std::vector<float> IndexRamp(size_t length)
{
    std::vector<float> s(length);
    for (size_t i = 0; i < length; ++i)
        s[i] = static_cast<float>(i % 65536) / 65536.0f - 0.5f;
    return s;
}

inline std::vector<float> Sine(double frequency, double rate, size_t length, double amplitude)
{
    std::vector<float> s(length);
    for (size_t i = 0; i < length; ++i)
        s[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * static_cast<double>(i) / rate));
    return s;
}

/** Amplitude and phase (radians) of the sine of the given frequency in s[begin, end). */
struct SineFit
{
    double amplitude;
    double phase;
};

inline SineFit FitSine(const std::vector<float>& s, double frequency, double rate, size_t begin, size_t end)
{
    double c = 0.0, q = 0.0;
    for (size_t i = begin; i < end; ++i)
    {
        const double w = 2.0 * kPi * frequency * static_cast<double>(i) / rate;
        c += s[i] * std::cos(w);
        q += s[i] * std::sin(w);
    }
    const double n = static_cast<double>(end - begin);
    return {2.0 * std::sqrt(c * c + q * q) / n, std::atan2(c, q)};
}

/** Delay in samples of a sine in out against the same sine in in, over [begin, end). */
inline double SineDelay(const std::vector<float>& in, const std::vector<float>& out, double frequency, double rate,
                        size_t begin, size_t end)
{
    double d = FitSine(in, frequency, rate, begin, end).phase - FitSine(out, frequency, rate, begin, end).phase;
    while (d < 0.0)
        d += 2.0 * kPi;
    return d / (2.0 * kPi) * rate / frequency;
}

/** Largest difference between out and a sine fitted to it over [begin, end). */
inline double SineResidual(const std::vector<float>& out, double frequency, double rate, size_t begin, size_t end)
{
    const auto fit = FitSine(out, frequency, rate, begin, end);
    double worst = 0.0;
    for (size_t i = begin; i < end; ++i)
    {
        const double w = 2.0 * kPi * frequency * static_cast<double>(i) / rate + fit.phase;
        worst = std::max(worst, std::abs(out[i] - fit.amplitude * std::sin(w)));
    }
    return worst;
}
/** Seconds for a decay to fall by 60 dB: a straight-line fit of energies (one per block of
    blockSeconds) in dB between fromDb and toDb below the first block. */
inline double DecayTime60(const std::vector<double>& energies, double blockSeconds, double fromDb = -10.0,
                          double toDb = -40.0)
{
    const double top = 10.0 * std::log10(energies.front());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (size_t b = 0; b < energies.size(); ++b)
    {
        const double db = 10.0 * std::log10(energies[b] + 1e-300) - top;
        if (db > fromDb || db < toDb)
            continue;
        const double x = static_cast<double>(b) * blockSeconds;
        sx += x;
        sy += db;
        sxx += x * x;
        sxy += x * db;
        ++n;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}

/** Correlation of out, lag samples later, with in over [begin, end). */
inline double Correlation(const std::vector<float>& in, const std::vector<float>& out, long begin, long end, long lag)
{
    double c = 0.0;
    for (long i = begin; i < end; ++i)
        c += static_cast<double>(in[static_cast<size_t>(i)]) * out[static_cast<size_t>(i + lag)];
    return c;
}

/** The lag in [from, to] at which out best matches in over [begin, end). */
inline long BestLag(const std::vector<float>& in, const std::vector<float>& out, long begin, long end, long from,
                    long to)
{
    long best = from;
    double bestC = -1e30;
    for (long lag = from; lag <= to; ++lag)
    {
        const double c = Correlation(in, out, begin, end, lag);
        if (c > bestC)
        {
            bestC = c;
            best = lag;
        }
    }
    return best;
}
} // namespace vornax::test
