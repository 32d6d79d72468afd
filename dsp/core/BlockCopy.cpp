/*
 * Packs element transfers into a parameter record and runs them with plain memory operations.
 * SetBlockCopy and SetBlockFill only encode the request; nothing moves until BlockCopy unpacks the
 * halves of the record and picks the fill or the copy path. Both paths keep the result of a strict
 * front-to-back element loop, even when source and destination overlap, and take a faster route
 * only where it gives the same bytes. No state is kept between calls, so the pointers in the
 * record must still be valid when BlockCopy runs.
 */
#include "BlockCopy.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
using Byte = unsigned char;

constexpr std::uint32_t kLow16 = 0xFFFF;

std::uint32_t Low(std::uint32_t word) { return word & kLow16; }
std::uint32_t High(std::uint32_t word) { return word >> 16; }
std::uint32_t Pack(std::uint32_t low, std::uint32_t high) { return (low & kLow16) | (high << 16); }

/** The reference order: element by element, front to back. Constant strides let the compiler
    unroll the interleaved-stereo cases. */
template <std::size_t Size, std::size_t SrcStride, std::size_t DstStride>
void CopyFixed(const Byte* src, Byte* dst, std::uint32_t count)
{
    for (std::uint32_t k = 0; k < count; ++k)
    {
        // Going through a local element keeps both memcpy calls valid even if the source and
        // destination elements overlap.
        Byte element[Size];
        std::memcpy(element, src + k * SrcStride, Size);
        std::memcpy(dst + k * DstStride, element, Size);
    }
}

void CopyAny(const Byte* src, Byte* dst, std::uint32_t count, std::size_t size, std::size_t srcStride,
             std::size_t dstStride)
{
    for (std::uint32_t k = 0; k < count; ++k)
        std::memmove(dst + k * dstStride, src + k * srcStride, size);
}

std::uintptr_t Address(const Byte* p) { return reinterpret_cast<std::uintptr_t>(p); }

/** A forward element copy equals memmove unless the destination starts inside the source
    range after its start: then the forward copy repeats the leading elements. */
bool ForwardEqualsMove(const Byte* src, const Byte* dst, std::size_t bytes)
{
    // With 4-byte elements a b c and the destination 4 bytes past the source, a forward copy
    // writes a a a, while memmove would write a b c. That case has to stay on the element loop.
    return Address(dst) <= Address(src) || Address(dst) >= Address(src) + bytes;
}

bool Overlaps(const Byte* a, std::size_t aBytes, const Byte* b, std::size_t bBytes)
{
    // Half-open ranges: two areas that merely touch do not overlap.
    return Address(a) < Address(b) + bBytes && Address(b) < Address(a) + aBytes;
}

void Copy(const Byte* src, Byte* dst, std::uint32_t count, std::uint32_t size, std::uint32_t srcStride,
          std::uint32_t dstStride)
{
    if (size != vornax::kBlockCopyElementBytes)
    {
        CopyAny(src, dst, count, size, srcStride, dstStride);
        return;
    }
    const std::size_t bytes = std::size_t{count} * size;
    // A contiguous copy that fails the overlap test falls through to the 4/4 loop below, which
    // repeats elements as the reference order does.
    if (srcStride == size && dstStride == size && ForwardEqualsMove(src, dst, bytes))
        std::memmove(dst, src, bytes);
    else if (srcStride == 4 && dstStride == 4)
        CopyFixed<4, 4, 4>(src, dst, count);
    else if (srcStride == 4 && dstStride == 8)
        CopyFixed<4, 4, 8>(src, dst, count);
    else if (srcStride == 8 && dstStride == 4)
        CopyFixed<4, 8, 4>(src, dst, count);
    else if (srcStride == 8 && dstStride == 8)
        CopyFixed<4, 8, 8>(src, dst, count);
    else
        CopyAny(src, dst, count, size, srcStride, dstStride);
}

/** Every element is read from the source address; reading it once is the same unless the fill
    runs over the source itself. */
void Fill(const Byte* src, Byte* dst, std::uint32_t count, std::uint32_t size, std::uint32_t dstStride)
{
    // Needs count of at least 1, which BlockCopy ensures; 0 would wrap in count - 1. Three 4-byte
    // elements at stride 8 span 2 * 8 + 4 = 20 bytes.
    const std::size_t span = std::size_t{count - 1} * dstStride + size;
    if (size != vornax::kBlockCopyElementBytes || Overlaps(src, size, dst, span))
    {
        // Source stride 0 rereads the source for every element, so a write that lands on it shows
        // in the later ones.
        CopyAny(src, dst, count, size, 0, dstStride);
        return;
    }
    Byte value[vornax::kBlockCopyElementBytes];
    std::memcpy(value, src, sizeof value);
    for (std::uint32_t k = 0; k < count; ++k)
        std::memcpy(dst + std::size_t{k} * dstStride, value, sizeof value);
}
} // namespace

namespace vornax
{
void SetBlockCopy(BlockCopyParams& p, const void* source, void* destination, std::uint32_t count,
                  std::uint32_t sourceStride, std::uint32_t destinationStride)
{
    // The record holds 16-bit fields: a larger request is cut to what fits, never wrapped.
    count = std::min(count, kLow16);
    // Without the limit a stride of 65536 would pack as 0 and put every element at the same
    // address.
    sourceStride = std::min(sourceStride, kLow16);
    destinationStride = std::min(destinationStride, kLow16);
    p.options = 0;
    p.source = source;
    p.elementSizeCount = Pack(kBlockCopyElementBytes, count);
    p.destination = destination;
    p.strides = Pack(sourceStride, destinationStride);
    p.link = kBlockCopyNoLink;
    p.secondStrides = 0;
    p.secondCount = 1;
}

void SetBlockFill(BlockCopyParams& p, const void* source, void* destination, std::uint32_t count,
                  std::uint32_t destinationStride)
{
    SetBlockCopy(p, source, destination, count, 0, destinationStride);
    // Set after SetBlockCopy, which resets options to 0.
    p.options = kBlockCopyFill;
}
} // namespace vornax

void BlockCopy(const BlockCopyParams& p)
{
    const auto* src = static_cast<const Byte*>(p.source);
    auto* dst = static_cast<Byte*>(p.destination);
    const std::uint32_t size = Low(p.elementSizeCount);
    const std::uint32_t count = High(p.elementSizeCount);
    if (count == 0 || size == 0)
        return;
    if (p.options & vornax::kBlockCopyFill)
        Fill(src, dst, count, size, High(p.strides));
    else
        Copy(src, dst, count, size, Low(p.strides), High(p.strides));
}
