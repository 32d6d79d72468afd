#include "core/BlockCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace
{
/** The transfer as defined: element k of the destination takes the element at the source
    address plus k source strides, or at the source address itself when filling. */
void NaiveCopy(const unsigned char* src, unsigned char* dst, int count, int srcStride, int dstStride, bool fill)
{
    for (int k = 0; k < count; ++k)
    {
        unsigned char element[4];
        std::memcpy(element, src + (fill ? 0 : k * srcStride), 4);
        std::memcpy(dst + k * dstStride, element, 4);
    }
}

std::vector<std::uint32_t> Pattern(size_t n, std::uint32_t seed)
{
    std::vector<std::uint32_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = seed * 2654435761u + static_cast<std::uint32_t>(i) * 40503u;
    return v;
}

struct CopyCase
{
    int count, srcStride, dstStride;
    bool fill;
    /** Offsets in elements into one shared buffer; equal buffers test overlapping transfers. */
    int srcOffset, dstOffset;
    bool sameBuffer;
};

class BlockCopyMatchesNaive : public ::testing::TestWithParam<CopyCase>
{
};

TEST_P(BlockCopyMatchesNaive, SameBytesEverywhere)
{
    const CopyCase c = GetParam();
    const size_t size = static_cast<size_t>(c.count) * 4 + 64;
    std::vector<std::uint32_t> src = Pattern(size, 1), dst = Pattern(size, 2);
    std::vector<std::uint32_t> refSrc = src, refDst = dst;

    std::uint32_t* s = src.data() + c.srcOffset;
    std::uint32_t* d = (c.sameBuffer ? src.data() : dst.data()) + c.dstOffset;
    std::uint32_t* rs = refSrc.data() + c.srcOffset;
    std::uint32_t* rd = (c.sameBuffer ? refSrc.data() : refDst.data()) + c.dstOffset;

    BlockCopyParams p{};
    if (c.fill)
        vornax::SetBlockFill(p, s, d, static_cast<std::uint32_t>(c.count), static_cast<std::uint32_t>(c.dstStride));
    else
        vornax::SetBlockCopy(p, s, d, static_cast<std::uint32_t>(c.count), static_cast<std::uint32_t>(c.srcStride),
                             static_cast<std::uint32_t>(c.dstStride));
    BlockCopy(p);
    NaiveCopy(reinterpret_cast<const unsigned char*>(rs), reinterpret_cast<unsigned char*>(rd), c.count, c.srcStride,
              c.dstStride, c.fill);

    EXPECT_EQ(src, refSrc);
    EXPECT_EQ(dst, refDst);
}

INSTANTIATE_TEST_SUITE_P(Transfers, BlockCopyMatchesNaive,
                         ::testing::Values(CopyCase{64, 4, 4, false, 0, 0, false},  // a stereo frame, contiguous
                                           CopyCase{32, 8, 4, false, 1, 3, false},  // one side out of interleaved pairs
                                           CopyCase{32, 4, 8, false, 0, 1, false},  // one side into interleaved pairs
                                           CopyCase{16, 8, 8, false, 0, 0, false},  // side to side
                                           CopyCase{40, 12, 4, false, 2, 0, false}, // any other stride
                                           CopyCase{1, 4, 4, false, 0, 5, false},   // a single element
                                           CopyCase{0, 4, 4, false, 0, 0, false},   // nothing
                                           CopyCase{65535, 4, 4, false, 0, 0, false}, // the largest count
                                           CopyCase{64, 4, 4, true, 3, 0, false},     // fill
                                           CopyCase{32, 0, 8, true, 0, 0, false},     // fill one side
                                           CopyCase{32, 4, 4, false, 10, 0, true},    // overlap, destination first
                                           CopyCase{32, 4, 4, false, 0, 3, true},     // overlap, source first: repeats
                                           CopyCase{32, 8, 4, false, 0, 4, true},     // strided overlap
                                           CopyCase{32, 4, 4, true, 7, 0, true},      // fill over its own source
                                           CopyCase{32, 0, 4, false, 2, 10, false})); // zero source stride without fill

TEST(BlockCopy, OptionBitsOtherThanFillHaveNoEffect)
{
    const std::vector<std::uint32_t> src = Pattern(8, 3);
    std::vector<std::uint32_t> copied(8, 0), filled(8, 0);
    BlockCopyParams p{};
    vornax::SetBlockCopy(p, src.data(), copied.data(), 8);
    p.options = 0xFFFFFFFEu;
    BlockCopy(p);
    EXPECT_EQ(copied, src);

    vornax::SetBlockCopy(p, src.data(), filled.data(), 8);
    p.options = 0xFFFFFFFFu;
    BlockCopy(p);
    EXPECT_EQ(filled, std::vector<std::uint32_t>(8, src[0]));
}

TEST(BlockCopy, RecordEncodesTheFieldsInHalfWords)
{
    float a[4] = {}, b[8] = {};
    BlockCopyParams p{};
    vornax::SetBlockCopy(p, a, b, 32, 4, 8);
    EXPECT_EQ(p.options, 0u);
    EXPECT_EQ(p.source, a);
    EXPECT_EQ(p.destination, b);
    EXPECT_EQ(p.elementSizeCount, (32u << 16) | 4u);
    EXPECT_EQ(p.strides, (8u << 16) | 4u);
    EXPECT_EQ(p.link, 0xFFFFu);
    EXPECT_EQ(p.secondStrides, 0u);
    EXPECT_EQ(p.secondCount, 1u);
}

/** A ring owner writes frames of 32 pairs, splitting a write that passes the ring end into two
    transfers, and reads them back the same way. */
TEST(BlockCopy, RingWritesAndReadsWrapAround)
{
    constexpr int kPairs = 100; // not a multiple of 32, so the writes straddle the end
    std::vector<float> ring(2 * kPairs, 0.0f), expected(2 * kPairs, 0.0f);
    BlockCopyParams p{};
    int write = 0;
    for (int frame = 0; frame < 20; ++frame)
    {
        float left[32], right[32];
        for (int j = 0; j < 32; ++j)
        {
            left[j] = float(frame * 100 + j);
            right[j] = -float(frame * 100 + j);
            const int pair = (write + j) % kPairs;
            expected[2 * pair] = left[j];
            expected[2 * pair + 1] = right[j];
        }
        const int first = std::min(32, kPairs - write);
        for (int side = 0; side < 2; ++side)
        {
            const float* in = side == 0 ? left : right;
            vornax::SetBlockCopy(p, in, &ring[2 * write + side], first, vornax::kStrideFloat, vornax::kStridePair);
            BlockCopy(p);
            vornax::SetBlockCopy(p, in + first, &ring[side], 32 - first, vornax::kStrideFloat, vornax::kStridePair);
            BlockCopy(p);
        }
        ASSERT_EQ(ring, expected) << "frame " << frame;

        float back[64];
        vornax::SetBlockCopy(p, &ring[2 * write], back, 2 * first);
        BlockCopy(p);
        vornax::SetBlockCopy(p, ring.data(), back + 2 * first, 2 * (32 - first));
        BlockCopy(p);
        for (int j = 0; j < 32; ++j)
        {
            ASSERT_EQ(back[2 * j], left[j]);
            ASSERT_EQ(back[2 * j + 1], right[j]);
        }
        write = (write + 32) % kPairs;
    }
}
} // namespace
