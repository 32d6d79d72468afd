// vornax_cymbalgen <output.cpp>: synthesises the engine's three stored cymbal recordings (crash
// body, crash attack, ride body; signed 16-bit mono at 48 kHz) and writes them as C++ arrays.
//
// The bodies are built in the frequency domain on the exact bins of their 32,768-sample length:
// inharmonic partials plus shaped noise, every component a whole number of cycles long, so each
// body loops without a seam. The attack is a bright noise burst that gives way to the crash body
// itself, so that the voice's linear crossfade from attack to body changes neither level nor
// colour. Everything comes from a fixed seed: two runs write identical bytes.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kBodyLength = 32768;
constexpr int kAttackLength = 8192;
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kPeakTarget = 0.8912509381337456; // -1 dBFS
constexpr std::uint64_t kSeed = 0x5643594d42414c31ull;

using Signal = std::vector<double>;
using Spectrum = std::vector<std::complex<double>>;

/** SplitMix64: small, fast and the same on every platform. */
class Rng
{
public:
    explicit Rng(std::uint64_t seed) : state(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    /** Uniform in (0, 1). */
    double Uniform() { return (static_cast<double>(Next() >> 11) + 0.5) / 9007199254740992.0; }
    double Gaussian() { return std::sqrt(-2.0 * std::log(Uniform())) * std::cos(2.0 * kPi * Uniform()); }
    double Phase() { return 2.0 * kPi * Uniform(); }

private:
    std::uint64_t state;
};

void InverseFft(Spectrum& x)
{
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = 2.0 * kPi / static_cast<double>(len);
        for (std::size_t start = 0; start < n; start += len)
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
                const std::complex<double> a = x[start + k];
                const std::complex<double> b = x[start + k + len / 2] * w;
                x[start + k] = a + b;
                x[start + k + len / 2] = a - b;
            }
    }
}

double BinFrequency(int bin) { return bin * kRate / kBodyLength; }
int NearestBin(double hz) { return static_cast<int>(std::lround(hz * kBodyLength / kRate)); }

/** Second-order high-pass and fourth-order low-pass magnitude with a bell of presence. */
double Envelope(double f, double highPass, double lowPass, double bellHz, double bellGain)
{
    const double h = (f / highPass) * (f / highPass);
    const double hp = h / std::sqrt(1.0 + h * h);
    const double lp = 1.0 / std::sqrt(1.0 + std::pow(f / lowPass, 8.0));
    const double octaves = std::log2(f / bellHz);
    return hp * lp * (1.0 + bellGain * std::exp(-octaves * octaves / 0.7));
}

struct BodyRecipe
{
    double highPass, lowPass, bellHz, bellGain;
    double noiseLevel;
    int partialCount;
    double partialLowHz, partialHighHz, partialLevel;
    std::vector<double> bellPartialsHz; // strong low modes (the ride's bell)
    double bellPartialLevel;
};

/** A body that is periodic in its length: every component sits on an exact bin. */
Signal PeriodicBody(const BodyRecipe& recipe, Rng& rng)
{
    Spectrum x(kBodyLength, {0.0, 0.0});
    for (int k = 1; k < kBodyLength / 2; ++k)
    {
        const double f = BinFrequency(k);
        const double e = Envelope(f, recipe.highPass, recipe.lowPass, recipe.bellHz, recipe.bellGain);
        const double magnitude = recipe.noiseLevel * e * std::hypot(rng.Gaussian(), rng.Gaussian());
        x[static_cast<std::size_t>(k)] = std::polar(magnitude, rng.Phase());
    }
    auto addPartial = [&](double hz, double level)
    {
        const int k = NearestBin(hz);
        const double e = Envelope(BinFrequency(k), recipe.highPass, recipe.lowPass, recipe.bellHz, recipe.bellGain);
        x[static_cast<std::size_t>(k)] += std::polar(level * e, rng.Phase());
    };
    const double span = std::log(recipe.partialHighHz / recipe.partialLowHz);
    for (int p = 0; p < recipe.partialCount; ++p)
        addPartial(recipe.partialLowHz * std::exp(span * rng.Uniform()), recipe.partialLevel * (0.4 + rng.Uniform()));
    for (double hz : recipe.bellPartialsHz)
        addPartial(hz, recipe.bellPartialLevel * (0.7 + 0.6 * rng.Uniform()));

    for (int k = 1; k < kBodyLength / 2; ++k)
        x[static_cast<std::size_t>(kBodyLength - k)] = std::conj(x[static_cast<std::size_t>(k)]);
    InverseFft(x);
    Signal s(kBodyLength);
    for (int i = 0; i < kBodyLength; ++i)
        s[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)].real();
    return s;
}

double Rms(const Signal& s, std::size_t begin, std::size_t end)
{
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += s[i] * s[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

double Peak(const Signal& s)
{
    double p = 0.0;
    for (double v : s)
        p = std::max(p, std::fabs(v));
    return p;
}

/** White noise through a second-order high-pass (RBJ, Q 0.7): the bright splash of the hit. */
Signal HitNoise(Rng& rng, double cornerHz)
{
    const double w = 2.0 * kPi * cornerHz / kRate;
    const double alpha = std::sin(w) / (2.0 * 0.7);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 + std::cos(w)) / 2.0 / a0, b1 = -(1.0 + std::cos(w)) / a0, b2 = b0;
    const double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    Signal s(kAttackLength);
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (auto& v : s)
    {
        const double x = rng.Gaussian();
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        v = y;
    }
    return s;
}

/** The attack: the hit's share d falls from 1 to exactly 0 over the length while the body's share
    rises as sqrt(1 - d^2), so level stays steady and the end is the body itself. */
Signal CrashAttack(const Signal& body, Rng& rng)
{
    constexpr double kDecaySamples = 900.0;
    constexpr double kHitLevel = 1.4; // about +3 dB over the body at the strike
    Signal hit = HitNoise(rng, 3500.0);
    const double scale = kHitLevel * Rms(body, 0, kBodyLength) / Rms(hit, 0, hit.size());
    Signal a(kAttackLength);
    for (int n = 0; n < kAttackLength; ++n)
    {
        const double t = static_cast<double>(n) / kAttackLength;
        const double d = std::exp(-n / kDecaySamples) * (1.0 - t);
        const auto i = static_cast<std::size_t>(n);
        a[i] = std::sqrt(1.0 - d * d) * body[i] + d * scale * hit[i];
    }
    return a;
}

std::vector<std::int16_t> Quantise(const Signal& s, double gain)
{
    std::vector<std::int16_t> q(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        q[i] = static_cast<std::int16_t>(std::clamp(std::lround(s[i] * gain * 32767.0), -32768L, 32767L));
    return q;
}

void WriteArray(std::FILE* out, const char* name, const std::vector<std::int16_t>& data)
{
    std::fprintf(out, "const std::int16_t %s[%zu] = {\n", name, data.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        std::fprintf(out, "%d,%s", data[i], (i % 16 == 15) ? "\n" : " ");
    std::fprintf(out, "};\n\n");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }

    Rng rng(kSeed);
    const BodyRecipe crash{400.0, 13000.0, 5200.0, 1.5, 1.0, 160, 900.0, 11000.0, 18.0, {}, 0.0};
    const BodyRecipe ride{
        650.0, 15000.0, 3800.0, 1.0, 0.55, 90, 2200.0, 9500.0, 40.0, {531.0, 1187.0, 1903.0, 2771.0, 3702.0}, 150.0};

    const Signal crashBody = PeriodicBody(crash, rng);
    const Signal crashAttack = CrashAttack(crashBody, rng);
    const Signal rideBody = PeriodicBody(ride, rng);

    // The crash pair shares one gain so that the attack ends on the body exactly.
    const double crashGain = kPeakTarget / std::max(Peak(crashBody), Peak(crashAttack));
    const double rideGain = kPeakTarget / Peak(rideBody);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr)
    {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated by vornax_cymbalgen; do not edit.\n#include \"core/CymbalSamples.h\"\n\n");
    WriteArray(out, "cymbal_crash_data", Quantise(crashBody, crashGain));
    WriteArray(out, "cymbal_crash_atk", Quantise(crashAttack, crashGain));
    WriteArray(out, "cymbal_ride_data", Quantise(rideBody, rideGain));
    if (std::fclose(out) != 0)
    {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
