/*
 * Checks a sample-rate converter against figures worked out by hand or from a filter formula
 * rebuilt here. Signals pass through Stream or StreamRandomChunks, which cut them into calls and
 * join the outputs, so the history a converter keeps between calls is tested along with its sums.
 * Small helpers then reduce the joined output to a frequency, a level, a gain in dB or a bit
 * pattern. Init has to succeed before Convert yields anything, and a comparison needs converters
 * with equal history, so tests start from a new object or call Clear. The last tests run one input
 * through the lane and scalar paths and require identical bits.
 */
#include "C_src.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The refused rows each break one rule: 22050 is 220.5 steps of 100, 1000100 is on the grid but
// above 1 MHz, and -100 is on the grid but not positive. 1000000 itself is still accepted on
// either side.
struct RateCase
{
    int in, out;
    bool accepted;
};

class C_srcRates : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(C_srcRates, InitAcceptsOnlyMultiplesOf100UpTo1MHz)
{
    const auto c = GetParam();
    C_src src;
    EXPECT_EQ(src.Init(c.in, c.out, 0.9f), c.accepted ? 1 : 0);
    EXPECT_EQ(src.IsConfigured(), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(RefusalSet, C_srcRates,
                         ::testing::Values(RateCase{44100, 48000, true}, RateCase{1000000, 48000, true},
                                           RateCase{48000, 1000000, true}, RateCase{48000, 1000100, false},
                                           RateCase{44101, 48000, false}, RateCase{22050, 48000, false},
                                           RateCase{11025, 48000, false}, RateCase{0, 48000, false},
                                           RateCase{48000, 0, false}, RateCase{-100, 48000, false}));

// Feeds the whole input in cuts of chunk samples; 200 samples at 64 go in as 64, 64, 64 and 8. The
// converter is neither cleared nor flushed, so a second call continues the same stream. The chunk
// must be positive, or the loop would not advance.
std::vector<float> Stream(C_src& src, const std::vector<float>& in, int chunk)
{
    std::vector<float> out;
    // Sized once for a full chunk; the shorter last cut then fits as well.
    std::vector<float> buffer(static_cast<size_t>(src.MaxOutputFor(chunk)));
    for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(chunk))
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(chunk), in.size() - pos));
        int produced = -1;
        src.Convert(n, in.data() + pos, buffer.data(), &produced);
        EXPECT_LE(produced, src.MaxOutputFor(n));
        out.insert(out.end(), buffer.begin(), buffer.begin() + produced);
    }
    return out;
}

std::vector<float> Sine(double frequency, double rate, size_t length, double amplitude = 0.5)
{
    std::vector<float> s(length);
    // The phase is computed anew from i in double precision, so no rounding error builds up over a
    // long signal.
    for (size_t i = 0; i < length; ++i)
        s[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * static_cast<double>(i) / rate));
    return s;
}

/** Frequency of a sine by least-squares fit of its phase at zero crossings. */
double ZeroCrossingFrequency(const std::vector<float>& s, double rate, size_t skip)
{
    // Both times are in samples, and -1 marks that no crossing has been found yet.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = skip + 1; i < s.size(); ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f)
        {
            // Interpolates between the two samples around the crossing. With -0.1 and 0.3 the
            // fraction is -0.1 / -0.4 = 0.25, so the crossing lies a quarter sample after i - 1.
            const double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            // The first rising crossing opens the span and is not counted, so crossings is the
            // number of whole periods between first and last.
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    // Periods divided by their length in samples, times the rate, gives Hz. The signal needs two
    // rising crossings after skip; with none the result is 0 / 0, a NaN, which fails the
    // EXPECT_NEAR of the callers.
    return crossings * rate / (last - first);
}

// The first skip samples, where the filter is still filling, stay out of the mean. The signal must
// be longer than skip, since the divisor is the unsigned difference of the two.
double Rms(const std::vector<float>& s, size_t skip)
{
    double sum = 0.0;
    for (size_t i = skip; i < s.size(); ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(s.size() - skip));
}
} // namespace

TEST(C_src, RefusedInitChangesNothing)
{
    C_src src;
    ASSERT_EQ(src.Init(44100, 48000, 0.9f), 1);
    // Phases and step are the rates divided by 100, not the lowest terms: 44100 / 48000 would
    // reduce to 147 / 160, but 441 and 480 are expected.
    EXPECT_EQ(src.GetNumPhases(), 480);
    EXPECT_EQ(src.GetInStep(), 441);
    EXPECT_EQ(src.Init(44101, 48000, 0.9f), 0);
    EXPECT_EQ(src.GetNumPhases(), 480);
    EXPECT_EQ(src.GetInStep(), 441);
}

TEST(C_src, UnconfiguredProducesNothing)
{
    C_src src;
    // The -7 is a mark the converter would not produce from ones, so finding it again shows that
    // the output was left alone. The count must still be written, from -1 to 0.
    std::vector<float> in(1000, 1.0f), out(2000, -7.0f);
    int produced = -1;
    src.Convert(1000, in.data(), out.data(), &produced);
    EXPECT_EQ(produced, 0);
    EXPECT_EQ(out[0], -7.0f);
}

TEST(C_src, ProducesOutRateOver100PerCycleInTheLongRun)
{
    C_src src;
    ASSERT_EQ(src.Init(44100, 48000, 0.9f), 1);
    std::vector<float> in(441 * 100, 0.25f);
    std::vector<float> buffer(600);
    int total = 0;
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        int produced = 0;
        src.Convert(441, in.data() + cycle * 441, buffer.data(), &produced);
        // 441 inputs last exactly as long as 480 outputs. One output of slack per cycle could add
        // up to 100 over the run, which is why the total has its own, tighter bound below.
        EXPECT_NEAR(produced, 480, 1);
        total += produced;
    }
    // The 14-sample filter delay holds back a few outputs at the end.
    EXPECT_NEAR(total, 48000, 16);
}

TEST(C_src, EqualRatesDelayBy14SamplesWithUnityDcGain)
{
    C_src src;
    ASSERT_EQ(src.Init(48000, 48000, 0.9f), 1);
    // The response to a unit impulse is the list of filter coefficients, and 200 samples leave
    // room for all 29 of them.
    std::vector<float> impulse(200, 0.0f);
    impulse[0] = 1.0f;
    const auto response = Stream(src, impulse, 64);
    ASSERT_EQ(response.size(), impulse.size());
    const auto peak = std::max_element(response.begin(), response.end()) - response.begin();
    EXPECT_EQ(peak, 14);
    // The sum of an impulse response is the gain for a constant input, so 1 means that a steady
    // level passes unchanged.
    double dc = 0.0;
    for (float v : response)
        dc += v;
    EXPECT_NEAR(dc, 1.0, 1e-5);
    // Symmetric taps: the response mirrors around sample 14.
    for (int k = 1; k <= 14; ++k)
        EXPECT_NEAR(response[static_cast<size_t>(14 - k)], response[static_cast<size_t>(14 + k)], 1e-6);
}

TEST(C_src, OneSampleAfterClearGivesOneOutput)
{
    C_src src;
    ASSERT_EQ(src.Init(48000, 48000, 0.9f), 1);
    // A constant 0.3 leaves a history without zeros, so anything Clear failed to wipe would add to
    // the single output checked below.
    std::vector<float> noise(500, 0.3f);
    Stream(src, noise, 97);
    src.Clear();
    float in = 1.0f, out[4] = {};
    int produced = 0;
    src.Convert(1, &in, out, &produced);
    EXPECT_EQ(produced, 1);
    // Its taps cover the 28 zeros and the new sample: only the last coefficient weighs it.
    std::vector<float> impulse(29, 0.0f);
    impulse[0] = 1.0f;
    // A converter that has never seen input supplies the reference: after Clear the used one must
    // answer a first sample of 1 in the same way.
    C_src fresh;
    fresh.Init(48000, 48000, 0.9f);
    const auto reference = Stream(fresh, impulse, 29);
    EXPECT_FLOAT_EQ(out[0], reference[0]);
}

TEST(C_src, RoundTrip44k1To48kAndBackKeepsFrequencyAndLevel)
{
    const double f = 1000.0;
    const auto in = Sine(f, 44100.0, 44100);
    C_src up, down;
    ASSERT_EQ(up.Init(44100, 48000, 0.9f), 1);
    ASSERT_EQ(down.Init(48000, 44100, 0.9f), 1);
    const auto mid = Stream(up, in, 512);
    EXPECT_NEAR(ZeroCrossingFrequency(mid, 48000.0, 1000), f, 0.05);
    // 512 inputs at 44.1 kHz become about 557 outputs at 48 kHz (512 x 48000 / 44100 = 557.3), so
    // the way back is cut into pieces of about the same duration. The 1000 samples skipped in each
    // measurement drop the start of the filter.
    const auto back = Stream(down, mid, 557);
    EXPECT_NEAR(ZeroCrossingFrequency(back, 44100.0, 1000), f, 0.05);
    EXPECT_NEAR(Rms(back, 1000), Rms(in, 1000), 0.01 * Rms(in, 1000));
}

TEST(C_src, ResultsDoNotDependOnHowTheInputIsCut)
{
    // One sample per call computes every output on its own; long calls compute them in groups.
    for (const auto& rates :
         {std::pair{44100, 48000}, std::pair{48000, 44100}, std::pair{48000, 48000}, std::pair{96000, 48000}})
    {
        C_src a, b;
        ASSERT_EQ(a.Init(rates.first, rates.second, 0.9f), 1);
        ASSERT_EQ(b.Init(rates.first, rates.second, 0.9f), 1);
        // 997 is prime and divides none of these rates, so the sine does not repeat within the
        // 20000 samples and an output taken from the wrong position would show. The comparison
        // below is exact, with no tolerance for a different order of summing.
        const auto in = Sine(997.0, rates.first, 20000);
        EXPECT_EQ(Stream(a, in, 1), Stream(b, in, 4096)) << rates.first << " -> " << rates.second;
    }
}

namespace
{
/** The filter's gain in dB at frequency f, designed in the test from the converter's formula:
    29 taps of a Hann-windowed sinc at 0.45 times the lower rate, phase 0's taps normalised to
    unity at DC. */
double DesignedGainDb(double frequency, double inRate, double outRate)
{
    const double fc = std::min(inRate, outRate) * 0.45;
    double sum = 0.0, re = 0.0, im = 0.0;
    for (int k = 0; k < 29; ++k)
    {
        // Time of tap k from the centre tap 14, in seconds, so the taps run from -14 to +14 input
        // samples.
        const double t = (k - 14) / inRate;
        // The window would reach zero at 15 samples from the centre, one beyond the outermost
        // taps, so all 29 taps keep some weight; the outermost have about 0.011.
        const double w = 0.5 * (1.0 + std::cos(kPi * t * inRate / 15.0));
        // At the centre tap the sinc is 0 / 0, so its limit 2 x fc is used instead.
        const double c = t == 0.0 ? 2.0 * w * fc / outRate : w * std::sin(2.0 * kPi * fc * t) / (kPi * t * outRate);
        sum += c;
        re += c * std::cos(2.0 * kPi * frequency * t);
        im += c * std::sin(2.0 * kPi * frequency * t);
    }
    // Dividing by the plain tap sum makes the gain at DC 0 dB and cancels the common factor 1 /
    // outRate. The real and imaginary sums are the filter's response at the given frequency.
    return 20.0 * std::log10(std::hypot(re, im) / sum);
}

/** Gain in dB of a sine at frequency f through a fresh converter (in RMS, after it settles). */
double MeasuredGainDb(double frequency, int inRate, int outRate)
{
    C_src src;
    EXPECT_EQ(src.Init(inRate, outRate, 0.9f), 1);
    // A cosine, so a sine at the input's Nyquist rate is not sampled at its zeros.
    std::vector<float> in(static_cast<size_t>(inRate / 2));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(0.5 * std::cos(2.0 * kPi * frequency * static_cast<double>(i) / inRate));
    const auto out = Stream(src, in, 512);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, which is the 0 dB
    // reference.
    return 20.0 * std::log10(Rms(out, 1000) / (0.5 / std::sqrt(2.0)));
}

struct ResponseCase
{
    int inRate, outRate;
    double frequency;
};
} // namespace

class C_srcResponse : public ::testing::TestWithParam<ResponseCase>
{
};

TEST_P(C_srcResponse, MatchesTheWindowedSincDesign)
{
    const auto c = GetParam();
    EXPECT_NEAR(MeasuredGainDb(c.frequency, c.inRate, c.outRate), DesignedGainDb(c.frequency, c.inRate, c.outRate),
                0.3);
}

// At the cutoff (0.45 x the lower rate) the windowed sinc is down about 6 dB; at the lower
// rate's Nyquist frequency it is down at least 30 dB; in the pass band it is flat.
INSTANTIATE_TEST_SUITE_P(CutoffAndStopBand, C_srcResponse,
                         ::testing::Values(ResponseCase{48000, 48000, 1000.0}, ResponseCase{48000, 48000, 21600.0},
                                           ResponseCase{48000, 48000, 23900.0}, ResponseCase{44100, 48000, 19845.0},
                                           ResponseCase{48000, 44100, 1000.0}, ResponseCase{48000, 44100, 19845.0}));

// These limits are plain numbers, independent of DesignedGainDb, so they still hold the filter to
// its shape if the formula in the test changes. The cutoffs are 0.45 x 48000 = 21600 and 0.45 x
// 44100 = 19845; the stop band is probed 100 Hz below Nyquist.
TEST(C_src, TheCutoffIsDownSixDecibelsAndTheLowerNyquistThirty)
{
    EXPECT_NEAR(MeasuredGainDb(21600.0, 48000, 48000), -6.0, 0.5);
    EXPECT_LE(MeasuredGainDb(23900.0, 48000, 48000), -30.0);
    EXPECT_NEAR(MeasuredGainDb(19845.0, 44100, 48000), -6.0, 0.5);
    EXPECT_LE(MeasuredGainDb(21950.0, 44100, 48000), -30.0);
    EXPECT_NEAR(MeasuredGainDb(19845.0, 48000, 44100), -6.0, 0.5);
}

TEST(C_src, EveryPhaseSharesTheNormalisationOfPhaseZero)
{
    // Each phase's DC gain is its own tap sum over phase 0's, so a constant input comes out with
    // the small per-phase ripple of the design, not flat. The design in single precision, as the
    // converter forms its time offsets.
    constexpr int kInRate = 44100, kOutRate = 48000, kPhases = 480;
    const float fc = 44100.0f * 0.5f * 0.9f;
    std::vector<double> phaseSum(kPhases);
    for (int i = 0; i < kPhases; ++i)
    {
        const float T = static_cast<float>(i) / static_cast<float>(kOutRate);
        // Input sample nearest to output time T. For phase 1, T is 0.91875 input samples, so F is
        // 1 and the centre tap lies 0.08125 samples after the output.
        const int F = static_cast<int>(T * static_cast<float>(kInRate) + 0.5f);
        for (int k = 0; k < 29; ++k)
        {
            const float t = static_cast<float>(F - 14 + k) / static_cast<float>(kInRate) - T;
            const float w = 0.5f * (1.0f + std::cos(static_cast<float>(kPi * t * kInRate / 15.0)));
            // The time offset is exactly zero at the centre tap of phase 0, where the sinc needs
            // its limit value.
            phaseSum[static_cast<size_t>(i)] += t == 0.0f ? 2.0 * w * fc / kOutRate
                                                          : w * std::sin(static_cast<float>(2.0 * kPi * fc * t)) /
                                                                static_cast<float>(kPi * t * kOutRate);
        }
    }
    const auto [lowest, highest] = std::minmax_element(phaseSum.begin(), phaseSum.end());
    // Guards the test itself: with no ripple in the design, a converter that normalises each phase
    // separately would pass too. The tolerance of 1e-6 below is smaller than the ripple demanded
    // here.
    ASSERT_GT((*highest - *lowest) / phaseSum[0], 1.0e-5) << "the design has a measurable ripple";

    C_src src;
    ASSERT_EQ(src.Init(kInRate, kOutRate, 0.9f), 1);
    const auto out = Stream(src, std::vector<float>(44100, 1.0f), 441);
    // Output j uses phase j modulo 480, and starting at 960, two full cycles in, leaves the filter
    // settled.
    for (size_t j = 960; j < out.size(); ++j)
        ASSERT_NEAR(out[j], phaseSum[j % kPhases] / phaseSum[0], 1.0e-6) << j;
}

namespace
{
/** Both outputs of one stream, as bit patterns, so NaNs compare too. */
std::vector<uint32_t> Bits(const std::vector<float>& s)
{
    std::vector<uint32_t> bits(s.size());
    // Copying the bytes is the defined way to read a float's bits; a pointer cast would break the
    // aliasing rules. As bits, +0 and -0 differ as well.
    std::memcpy(bits.data(), s.data(), s.size() * sizeof(float));
    return bits;
}

// Draws one length from rng per call, so two generators with the same seed cut two streams at the
// same places.
std::vector<float> StreamRandomChunks(C_src& src, const std::vector<float>& in, std::mt19937& rng)
{
    std::vector<float> out;
    std::vector<float> buffer(static_cast<size_t>(src.MaxOutputFor(1024)));
    std::uniform_int_distribution<int> chunk(1, 1024);
    for (size_t pos = 0; pos < in.size();)
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(chunk(rng)), in.size() - pos));
        int produced = 0;
        src.Convert(n, in.data() + pos, buffer.data(), &produced);
        out.insert(out.end(), buffer.begin(), buffer.begin() + produced);
        pos += static_cast<size_t>(n);
    }
    return out;
}
} // namespace

class C_srcLanePaths : public ::testing::TestWithParam<C_src::Path>
{
};

TEST_P(C_srcLanePaths, EqualTheScalarPathBitForBit)
{
    // Random rates (the host rates in use among them), random noise with a few non-finite
    // samples, random cuts: the lanes must give exactly the scalar sums, NaNs where they are.
    if (!C_src::Supports(GetParam()))
    {
        GTEST_SKIP() << "this CPU lacks the path";
    }
    std::mt19937 rng(27);
    std::vector<std::pair<int, int>> rates{{44100, 48000}, {48000, 44100},  {88200, 48000}, {48000, 96000},
                                           {48000, 48000}, {192000, 48000}, {48000, 8000}};
    // Multiples of 100 from 100 to 200000 Hz, all of which lie within what Init accepts. The fixed
    // seed above makes the rates the same in each run with the same library.
    std::uniform_int_distribution<int> grid(1, 2000);
    for (int i = 0; i < 8; ++i)
        rates.emplace_back(grid(rng) * 100, grid(rng) * 100);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const auto& [inRate, outRate] : rates)
    {
        std::vector<float> in(30000);
        for (auto& v : in)
            v = noise(rng);
        in[5000] = std::numeric_limits<float>::quiet_NaN();
        in[9000] = std::numeric_limits<float>::infinity();
        // 1.0e-40 is below float's smallest normal value, about 1.18e-38, so both paths must treat
        // denormals alike. Its place next to the infinity puts both into the same sums for a
        // while.
        in[9001] = 1.0e-40f;
        C_src lanes, scalar;
        ASSERT_EQ(lanes.Init(inRate, outRate, 0.9f), 1);
        ASSERT_EQ(scalar.Init(inRate, outRate, 0.9f), 1);
        // Each converter is pinned to its path and the switch must succeed, or the test could
        // compare a path with itself.
        ASSERT_TRUE(lanes.UsePath(GetParam()));
        ASSERT_TRUE(scalar.UsePath(C_src::Path::Scalar));
        const auto seed = rng();
        std::mt19937 cutsA(seed), cutsB(seed);
        const auto a = StreamRandomChunks(lanes, in, cutsA);
        const auto b = StreamRandomChunks(scalar, in, cutsB);
        // Two empty outputs would compare equal and prove nothing.
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(Bits(a), Bits(b)) << inRate << " -> " << outRate;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, C_srcLanePaths, ::testing::Values(C_src::Path::Sse2, C_src::Path::Avx),
                         [](const auto& param)
                         {
                             // Test names within a suite must be unique, and any path other than
                             // Avx is named Sse2 here, so a third path in the list needs its own
                             // branch.
                             return param.param == C_src::Path::Avx ? "Avx" : "Sse2";
                         });

TEST(C_src, ANewConverterTakesTheFastestPathTheCpuHas)
{
    const C_src::Path fastest = C_src::FastestPath();
    EXPECT_TRUE(C_src::Supports(fastest));
    EXPECT_TRUE(C_src::Supports(C_src::Path::Scalar));
    if (C_src::Supports(C_src::Path::Avx))
    {
        EXPECT_EQ(fastest, C_src::Path::Avx);
    }
}
