#pragma once

#include <cstdint>

/**
    One element transfer, encoded as the engine's copy engine takes it: every transfer between a
    delay line or ring and a frame buffer is filled into this record and run with BlockCopy.
    Element k goes from source + k x source stride (or from source itself in fill mode) to
    destination + k x destination stride.
*/
struct BlockCopyParams
{
    /** Bit 0: constant source (a fill); the other bits have no effect. */
    std::uint32_t options;
    const void* source;
    /** Element size in bytes in the low 16 bits (always 4), element count in the high 16 bits. */
    std::uint32_t elementSizeCount;
    void* destination;
    /** Source stride in bytes in the low 16 bits, destination stride in the high 16 bits. */
    std::uint32_t strides;
    /** Always kBlockCopyNoLink; no effect. */
    std::uint32_t link;
    /** Always 0 and 1; no effect. */
    std::uint32_t secondStrides;
    std::uint32_t secondCount;
};

namespace vornax
{
constexpr std::uint32_t kBlockCopyFill = 0x1;
constexpr std::uint32_t kBlockCopyNoLink = 0xFFFF;
constexpr std::uint32_t kBlockCopyElementBytes = 4;
/** Stride of consecutive floats, and of one side of an interleaved stereo buffer. */
constexpr std::uint32_t kStrideFloat = 4;
constexpr std::uint32_t kStridePair = 8;

/** Fills p for a copy of count 4-byte elements with the given strides in bytes. */
void SetBlockCopy(BlockCopyParams& p, const void* source, void* destination, std::uint32_t count,
                  std::uint32_t sourceStride = kStrideFloat, std::uint32_t destinationStride = kStrideFloat);
/** Fills p for writing the 4-byte element at source to count elements of destination. */
void SetBlockFill(BlockCopyParams& p, const void* source, void* destination, std::uint32_t count,
                  std::uint32_t destinationStride = kStrideFloat);
} // namespace vornax

/** Executes the transfer described by p; it is complete on return. */
void BlockCopy(const BlockCopyParams& p);
