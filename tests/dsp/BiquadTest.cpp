/*
 * Runs PluginBase::DSPF_sp_biquad2_sa, which filters two channels in one call, and compares it
 * with vornax_test::ReferenceBiquad2 or a recursion written out by hand. The parameterised test
 * carries an engine state and a reference state through 3,000 blocks, so an error left in a state
 * would also show in later blocks. The single tests start from chosen states and feed silence, one
 * tiny sample, or NaN and infinity. The four state floats hold channel 1 at 0 and 1 and channel 2
 * at 2 and 3.
 */
#include "ReferenceBiquad.h"
#include "core/PluginBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct Coefs
{
    // Both arrays are already divided by a0, so a[0] and a[1] are the feedback terms for one and
    // two samples back. They are subtracted in the recursion, as
    // SilentBlockRingsOutLikeTheRecursion spells out.
    float b[3];
    float a[2];
};

/** RBJ low-pass and band-pass designs, stored as floats as the engine stores its filters. */
Coefs LowPass(double f, double q)
{
    const double w = 2.0 * kPi * f / 48000.0;
    const double alpha = std::sin(w) / (2.0 * q);
    const double n = 1.0 / (1.0 + alpha);
    const double c = std::cos(w);
    return {{float((1 - c) / 2 * n), float((1 - c) * n), float((1 - c) / 2 * n)},
            {float(-2 * c * n), float((1 - alpha) * n)}};
}

Coefs BandPass(double f, double q)
{
    const double w = 2.0 * kPi * f / 48000.0;
    const double alpha = std::sin(w) / (2.0 * q);
    const double n = 1.0 / (1.0 + alpha);
    return {{float(alpha * n), 0.0f, float(-alpha * n)}, {float(-2 * std::cos(w) * n), float((1 - alpha) * n)}};
}

struct BlockCase
{
    const char* name;
    Coefs one, two;
    int blockSize;
    bool inPlace;
};

// GoogleTest finds this overload by its name and signature and prints the case name in messages,
// instead of the raw bytes of the struct.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class BiquadMatchesEquations : public ::testing::TestWithParam<BlockCase>
{
};

/** Random blocks, every fourth one silent, then a long silence in which the ringing tails decay
    through the flush threshold. */
TEST_P(BiquadMatchesEquations, BitExactOverManyBlocks)
{
    const BlockCase c = GetParam();
    // The fixed seed gives the same noise on each run, so a reported block and sample can be
    // reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    float state[4] = {};
    float refState[4] = {};
    for (int block = 0; block < 3000; ++block)
    {
        std::vector<float> x1(c.blockSize), x2(c.blockSize);
        // Blocks 3, 7, 11 and so on up to 199 are silent between noisy ones; from block 200 on the
        // remaining 2,800 are all silent.
        const bool silent = block % 4 == 3 || block >= 200;
        for (int i = 0; i < c.blockSize; ++i)
        {
            x1[i] = silent ? 0.0f : noise(rng);
            x2[i] = silent ? 0.0f : noise(rng) * 0.25f;
        }
        std::vector<float> r1(c.blockSize), r2(c.blockSize);
        // The reference must run before the engine: in the in-place case the engine writes its
        // output over x1 and x2, and the reference would then read filtered samples.
        vornax_test::ReferenceBiquad2(x1.data(), c.one.b, c.one.a, r1.data(), x2.data(), c.two.b, c.two.a, r2.data(),
                                      refState, c.blockSize);
        std::vector<float> y1(c.blockSize), y2(c.blockSize);
        float* out1 = c.inPlace ? x1.data() : y1.data();
        float* out2 = c.inPlace ? x2.data() : y2.data();
        PluginBase::DSPF_sp_biquad2_sa(x1.data(), c.one.b, c.one.a, out1, x2.data(), c.two.b, c.two.a, out2, state,
                                       c.blockSize);
        for (int i = 0; i < c.blockSize; ++i)
        {
            // Exact equality is meant here, since a rounding difference would feed back through
            // the state and grow into later blocks.
            ASSERT_EQ(out1[i], r1[i]) << "block " << block << " sample " << i;
            ASSERT_EQ(out2[i], r2[i]) << "block " << block << " sample " << i;
        }
        for (int s = 0; s < 4; ++s)
            ASSERT_EQ(state[s], refState[s]) << "block " << block;
    }
}

const Coefs kPost = {{vornax::kPitchPostB[0], vornax::kPitchPostB[1], vornax::kPitchPostB[2]},
                     {vornax::kPitchPostA[0], vornax::kPitchPostA[1]}};

INSTANTIATE_TEST_SUITE_P(
    Designs, BiquadMatchesEquations,
    ::testing::Values(BlockCase{"PostFilter32", kPost, kPost, 32, false},
                      BlockCase{"LowAndBand16", LowPass(300.0, 0.7), BandPass(2000.0, 8.0), 16, false},
                      BlockCase{"ResonantInPlace32", BandPass(100.0, 30.0), LowPass(40.0, 4.0), 32, true}),
    [](const ::testing::TestParamInfo<BlockCase>& p)
    {
        return std::string(p.param.name);
    });

TEST(Biquad, SilentBlockFlushesTinyStateToZero)
{
    const Coefs c = BandPass(1000.0, 2.0);
    float x[32] = {};
    float y1[32], y2[32];
    // 1e-38 lies below the smallest normal float, about 1.18e-38. Plain filtering would return it
    // as the first output sample, so the zeros expected below show that the state was dropped.
    float state[4] = {1e-38f, 1e-38f, 1e-38f, 1e-38f};
    PluginBase::DSPF_sp_biquad2_sa(x, c.b, c.a, y1, x, c.b, c.a, y2, state, 32);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ(y1[i], 0.0f);
        EXPECT_EQ(y2[i], 0.0f);
    }
    for (float s : state)
        EXPECT_EQ(s, 0.0f);
}

/** A single input of 1e-30 anywhere in either channel makes the whole block an ordinary one. */
TEST(Biquad, OneSmallSampleIsFilteredNormally)
{
    const Coefs c = BandPass(1000.0, 2.0);
    for (int channel = 0; channel < 2; ++channel)
    {
        float x1[32] = {};
        float x2[32] = {};
        (channel == 0 ? x1 : x2)[5] = 1e-30f;
        float state[4] = {1e-38f, 1e-38f, 1e-38f, 1e-38f};
        float refState[4] = {1e-38f, 1e-38f, 1e-38f, 1e-38f};
        float y1[32], y2[32], r1[32], r2[32];
        PluginBase::DSPF_sp_biquad2_sa(x1, c.b, c.a, y1, x2, c.b, c.a, y2, state, 32);
        vornax_test::ReferenceBiquad2(x1, c.b, c.a, r1, x2, c.b, c.a, r2, refState, 32);
        for (int i = 0; i < 32; ++i)
        {
            EXPECT_EQ(y1[i], r1[i]) << i;
            EXPECT_EQ(y2[i], r2[i]) << i;
        }
        // Even the channel without input keeps its tiny state: it passes straight to the output.
        EXPECT_EQ((channel == 0 ? y2 : y1)[0], 1e-38f);
        EXPECT_NE(state[2 * channel], 0.0f);
        EXPECT_NE(state[2 * channel + 1], 0.0f);
    }
}

TEST(Biquad, SilentBlockRingsOutLikeTheRecursion)
{
    const Coefs c = LowPass(500.0, 5.0);
    float x[32] = {};
    float state[4] = {0.5f, -0.25f, 0.125f, 0.0625f};
    float ref[4] = {0.5f, -0.25f, 0.125f, 0.0625f};
    float y1[32], y2[32];
    PluginBase::DSPF_sp_biquad2_sa(x, c.b, c.a, y1, x, c.b, c.a, y2, state, 32);
    // Hand-written zero-input recursion of channel 1.
    double s0 = ref[0], s1 = ref[1];
    // With zero input, the output is just s0. Sample 0 gives y = 0.5, then s0 = -0.25 - 0.5 a[0]
    // and s1 = -0.5 a[1]. The recursion stays in double and is rounded only for the comparison, so
    // the engine must not lose precision from sample to sample either.
    for (int i = 0; i < 32; ++i)
    {
        const double y = s0;
        s0 = s1 - double(c.a[0]) * y;
        s1 = -double(c.a[1]) * y;
        EXPECT_EQ(y1[i], float(y)) << i;
    }
    EXPECT_EQ(state[0], float(s0));
    EXPECT_EQ(state[1], float(s1));
    EXPECT_NE(y2[31], 0.0f);
}

TEST(Biquad, NonFiniteInputDoesNotPoisonTheState)
{
    const Coefs c = LowPass(500.0, 0.7);
    float state[4] = {};
    float x1[32] = {};
    float x2[32] = {};
    x1[3] = std::numeric_limits<float>::quiet_NaN();
    x2[3] = std::numeric_limits<float>::infinity();
    float y1[32], y2[32];
    PluginBase::DSPF_sp_biquad2_sa(x1, c.b, c.a, y1, x2, c.b, c.a, y2, state, 32);
    // A NaN that reached the recursion would stay in the state for good, and an infinity would
    // soon turn into NaN. The test expects cleared states, so the next block must match a
    // reference that starts from zero.
    for (float s : state)
        EXPECT_EQ(s, 0.0f);

    float ones[32];
    for (float& v : ones)
        v = 1.0f;
    float refState[4] = {};
    float r1[32], r2[32];
    vornax_test::ReferenceBiquad2(ones, c.b, c.a, r1, ones, c.b, c.a, r2, refState, 32);
    PluginBase::DSPF_sp_biquad2_sa(ones, c.b, c.a, y1, ones, c.b, c.a, y2, state, 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(y1[i], r1[i]);
}
} // namespace
