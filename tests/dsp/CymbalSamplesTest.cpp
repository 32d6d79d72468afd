/*
 * Measures the built cymbal tables and compares them with a fresh run of the generator. The small
 * helpers turn a table into doubles and give its level, its step sizes and the error of a linear
 * prediction; the tests use these to judge the loop point, the peak level and the crossfade from
 * attack to body. The last test runs the generator program twice, compares the two texts and
 * parses the first one back into arrays to match it against the linked tables.
 */
#include "core/CymbalSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Samples = std::vector<double>;

// The values keep their 16-bit scale. That is why the peak test divides by 32768 and why the
// tolerance of 8.0 at the end of the attack means eight 16-bit steps.
Samples Table(const std::int16_t* data, int length) { return Samples(data, data + length); }

// Covers the half-open range begin..end, which must not be empty because the sum is divided by its
// length.
double Rms(const Samples& s, size_t begin, size_t end)
{
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += s[i] * s[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

double Db(double ratio) { return 20.0 * std::log10(ratio); }

/** The q-quantile of the sample-to-sample step sizes inside the body (the seam excluded). */
double StepQuantile(const Samples& s, double q)
{
    std::vector<double> steps;
    for (size_t i = 1; i < s.size(); ++i)
        steps.push_back(std::fabs(s[i] - s[i - 1]));
    std::sort(steps.begin(), steps.end());
    // The index is rounded down: for 1,001 steps and q = 0.99 it is 990. s needs at least two
    // samples, otherwise there is no step to pick from.
    return steps[static_cast<size_t>(q * static_cast<double>(steps.size() - 1))];
}

/** Linear predictor of the given order fitted to s (autocorrelation method, Levinson-Durbin). */
std::vector<double> Predictor(const Samples& s, int order)
{
    std::vector<double> r(static_cast<size_t>(order + 1), 0.0);
    for (int lag = 0; lag <= order; ++lag)
        for (size_t i = static_cast<size_t>(lag); i < s.size(); ++i)
            r[static_cast<size_t>(lag)] += s[i] * s[i - static_cast<size_t>(lag)];
    std::vector<double> a(static_cast<size_t>(order + 1), 0.0);
    double error = r[0];
    // Each pass raises the order by one. k is the part of the lag-m correlation that the current
    // predictor leaves unexplained, divided by the remaining error, so s must not be all zero.
    // a[0] stays 0 and is not used; a[j] weighs the sample j places back.
    for (int m = 1; m <= order; ++m)
    {
        double acc = r[static_cast<size_t>(m)];
        for (int j = 1; j < m; ++j)
            acc -= a[static_cast<size_t>(j)] * r[static_cast<size_t>(m - j)];
        const double k = acc / error;
        // The update reads a[j] and a[m - j] from the previous order, so it has to write into a
        // copy; done in place, the second half would mix old and new coefficients.
        std::vector<double> next = a;
        next[static_cast<size_t>(m)] = k;
        for (int j = 1; j < m; ++j)
            next[static_cast<size_t>(j)] = a[static_cast<size_t>(j)] - k * a[static_cast<size_t>(m - j)];
        a = next;
        error *= 1.0 - k * k;
    }
    return a;
}

/** Prediction error of the looped body at sample n (wrapping), with predictor a. */
double Residual(const Samples& s, const std::vector<double>& a, long n)
{
    const long length = static_cast<long>(s.size());
    auto at = [&](long i)
    {
        // In C++ the remainder of a negative number is negative or zero, hence the added length: i
        // = -1 gives length - 1, the last sample before the seam.
        return s[static_cast<size_t>(((i % length) + length) % length)];
    };
    double predicted = 0.0;
    for (size_t j = 1; j < a.size(); ++j)
        predicted += a[j] * at(n - static_cast<long>(j));
    return at(n) - predicted;
}

// A file that cannot be opened gives an empty string, which the generator test rejects before it
// compares anything.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/** The values of each array in a generated source, by array name. */
std::map<std::string, std::vector<int>> ParseArrays(const std::string& text)
{
    std::map<std::string, std::vector<int>> arrays;
    std::istringstream lines(text);
    std::string line;
    std::vector<int>* current = nullptr;
    while (std::getline(lines, line))
    {
        const auto open = line.find("const std::int16_t ");
        if (open != std::string::npos)
        {
            const auto nameStart = open + std::string("const std::int16_t ").size();
            // The pointer stays valid while more arrays are added, because inserting into a
            // std::map does not move its elements. Values are read from the line after the header
            // up to a line starting with a closing brace and semicolon.
            current = &arrays[line.substr(nameStart, line.find('[') - nameStart)];
            continue;
        }
        if (current == nullptr || line.rfind("};", 0) == 0)
        {
            current = nullptr;
            continue;
        }
        std::istringstream values(line);
        std::string token;
        // A blank after a line's last comma arrives as a token of spaces; it is skipped because
        // std::stoi would throw on it. Leading spaces before a number do no harm.
        while (std::getline(values, token, ','))
            if (token.find_first_not_of(' ') != std::string::npos)
                current->push_back(std::stoi(token));
    }
    return arrays;
}

std::string Generate(const std::string& path)
{
    const std::string command = std::string("\"") + VORNAX_CYMBALGEN + "\" \"" + path + "\"";
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a string. The quotes keep paths with spaces in one piece.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(path);
}

struct Body
{
    const char* name;
    const std::int16_t* data;
};
const Body kBodies[] = {{"crash", cymbal_crash_data}, {"ride", cymbal_ride_data}};
} // namespace

TEST(CymbalSamples, BodiesLoopWithoutASeam)
{
    constexpr int kOrder = 16;
    for (const auto& b : kBodies)
    {
        SCOPED_TRACE(b.name);
        const Samples s = Table(b.data, kCymbalBodyLength);
        EXPECT_LE(std::fabs(s.front() - s.back()), StepQuantile(s, 0.99)) << "the seam is an ordinary step";

        // A jump that the body's own steps would hide still stands out against what the preceding
        // samples predict: the prediction error across the seam stays as small as elsewhere.
        const auto a = Predictor(s, kOrder);
        double sum = 0.0;
        // Starting at kOrder keeps all predictions inside the body, so this is the ordinary error.
        // The loop below then takes samples 0 to 15, whose predictions reach back over the seam:
        // sample 0 uses only the last 16 samples of the table, sample 15 just the very last.
        for (long n = kOrder; n < kCymbalBodyLength; ++n)
            sum += Residual(s, a, n) * Residual(s, a, n);
        const double rms = std::sqrt(sum / (kCymbalBodyLength - kOrder));
        for (long n = 0; n < kOrder; ++n)
            EXPECT_LT(std::fabs(Residual(s, a, n)), 4.0 * rms) << "sample " << n << " after the seam";

        // A body that decays or swells would jump in level at the loop point.
        const double head = Rms(s, 0, 2048);
        const double tail = Rms(s, s.size() - 2048, s.size());
        EXPECT_LT(std::fabs(Db(head / tail)), 1.0);
    }
}

TEST(CymbalSamples, PeaksAreNearMinusOneDecibel)
{
    const Samples tables[] = {Table(cymbal_crash_data, kCymbalBodyLength), Table(cymbal_crash_atk, kCymbalAttackLength),
                              Table(cymbal_ride_data, kCymbalBodyLength)};
    for (const auto& t : tables)
    {
        double peak = 0.0;
        for (double v : t)
            peak = std::max(peak, std::fabs(v));
        // The two limits allow peaks from about 23,198 to 29,543 on the 16-bit scale.
        const double dbfs = Db(peak / 32768.0);
        EXPECT_GT(dbfs, -3.0);
        EXPECT_LE(dbfs, -0.9);
    }
}

TEST(CymbalSamples, TheAttackHandsOverToTheCrashBodyWithoutABump)
{
    // The cymbal voice's handover: body x c / 8192 + attack x (1 - c / 8192).
    const Samples body = Table(cymbal_crash_data, kCymbalBodyLength);
    const Samples attack = Table(cymbal_crash_atk, kCymbalAttackLength);
    Samples mix(kCymbalAttackLength);
    for (int n = 0; n < kCymbalAttackLength; ++n)
    {
        const double a = n / static_cast<double>(kCymbalAttackLength);
        mix[static_cast<size_t>(n)] = body[static_cast<size_t>(n)] * a + (1.0 - a) * attack[static_cast<size_t>(n)];
    }
    constexpr size_t kWindow = 512;
    // No window can be louder than this start value, so the first window passes the check against
    // its predecessor.
    double previous = 1e9;
    for (size_t w = 0; w + kWindow <= mix.size(); w += kWindow)
    {
        SCOPED_TRACE(w);
        const double level = Rms(mix, w, w + kWindow);
        EXPECT_GT(Db(level / Rms(body, w, w + kWindow)), -1.0) << "no dip while the two cross";
        EXPECT_LT(Db(level / previous), 0.75) << "the level only falls towards the body's";
        previous = level;
    }
    EXPECT_LT(std::fabs(Db(Rms(mix, mix.size() - kWindow, mix.size()) / Rms(body, mix.size() - kWindow, mix.size()))),
              0.25);
    // The attack ends on the body itself, so the colour does not change at the handover.
    for (size_t n = mix.size() - 256; n < mix.size(); ++n)
        ASSERT_NEAR(attack[n], body[n], 8.0) << n;
}

TEST(CymbalSamples, TheGeneratorIsDeterministicAndMatchesTheBuiltTables)
{
    const std::string dir = ::testing::TempDir();
    const std::string first = Generate(dir + "cymbal_first.cpp");
    const std::string second = Generate(dir + "cymbal_second.cpp");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);

    const auto arrays = ParseArrays(first);
    struct Expected
    {
        const char* name;
        const std::int16_t* data;
        int length;
    };
    const Expected tables[] = {{"cymbal_crash_data", cymbal_crash_data, kCymbalBodyLength},
                               {"cymbal_crash_atk", cymbal_crash_atk, kCymbalAttackLength},
                               {"cymbal_ride_data", cymbal_ride_data, kCymbalBodyLength}};
    for (const auto& t : tables)
    {
        SCOPED_TRACE(t.name);
        const auto found = arrays.find(t.name);
        ASSERT_NE(found, arrays.end());
        // The sizes must agree before std::equal runs, since it reads as many values from the
        // built table as the parsed array holds.
        ASSERT_EQ(found->second.size(), static_cast<size_t>(t.length));
        EXPECT_TRUE(std::equal(found->second.begin(), found->second.end(), t.data));
    }
    std::remove((dir + "cymbal_first.cpp").c_str());
    std::remove((dir + "cymbal_second.cpp").c_str());
}
