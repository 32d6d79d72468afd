#include "C_src.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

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

std::vector<float> Stream(C_src& src, const std::vector<float>& in, int chunk)
{
    std::vector<float> out;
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
    for (size_t i = 0; i < length; ++i)
        s[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * static_cast<double>(i) / rate));
    return s;
}

/** Frequency of a sine by least-squares fit of its phase at zero crossings. */
double ZeroCrossingFrequency(const std::vector<float>& s, double rate, size_t skip)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = skip + 1; i < s.size(); ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f)
        {
            const double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    return crossings * rate / (last - first);
}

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
    EXPECT_EQ(src.GetNumPhases(), 480);
    EXPECT_EQ(src.GetInStep(), 441);
    EXPECT_EQ(src.Init(44101, 48000, 0.9f), 0);
    EXPECT_EQ(src.GetNumPhases(), 480);
    EXPECT_EQ(src.GetInStep(), 441);
}

TEST(C_src, UnconfiguredProducesNothing)
{
    C_src src;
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
    std::vector<float> impulse(200, 0.0f);
    impulse[0] = 1.0f;
    const auto response = Stream(src, impulse, 64);
    ASSERT_EQ(response.size(), impulse.size());
    const auto peak = std::max_element(response.begin(), response.end()) - response.begin();
    EXPECT_EQ(peak, 14);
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
        const auto in = Sine(997.0, rates.first, 20000);
        EXPECT_EQ(Stream(a, in, 1), Stream(b, in, 4096)) << rates.first << " -> " << rates.second;
    }
}
