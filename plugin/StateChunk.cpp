/*
 * Turns integers and floats into little-endian bytes and back by shifting, whatever the machine's
 * byte order. A read that finds too few bytes left returns false and leaves position and output
 * untouched.
 */
#include "StateChunk.h"

#include <cstring>

namespace StateChunk
{
namespace
{
constexpr int kBitsPerByte = 8;
constexpr std::uint32_t kByteMask = 0xff;

void Store(std::uint8_t* out, std::uint32_t v)
{
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (std::size_t i = 0; i < kWordBytes; ++i)
        out[i] = static_cast<std::uint8_t>((v >> (kBitsPerByte * i)) & kByteMask);
}

std::uint32_t Load(const std::uint8_t* in)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < kWordBytes; ++i)
        v |= static_cast<std::uint32_t>(in[i]) << (kBitsPerByte * i);
    return v;
}
} // namespace

void Writer::U32(std::uint32_t v)
{
    std::uint8_t word[kWordBytes];
    Store(word, v);
    block.append(word, kWordBytes);
}

void Writer::F32(float v)
{
    std::uint32_t bits = 0;
    // Copies the bit pattern; a cast would turn 1.5 into 1.
    std::memcpy(&bits, &v, sizeof(bits));
    U32(bits);
}

// Never grows the block: position + 4 must not exceed the size already written.
void Writer::PatchU32(std::size_t position, std::uint32_t v)
{
    Store(static_cast<std::uint8_t*>(block.getData()) + position, v);
}

bool Reader::Tag(const char* tag)
{
    if (Remaining() < kTagBytes)
        return false;
    const bool same = std::memcmp(bytes + position, tag, kTagBytes) == 0;
    // A mismatching tag is consumed too, so the same bytes can't be tried against another tag.
    position += kTagBytes;
    return same;
}

bool Reader::U8(std::uint8_t& v)
{
    if (Remaining() < 1)
        return false;
    v = bytes[position++];
    return true;
}

bool Reader::U32(std::uint32_t& v)
{
    if (Remaining() < kWordBytes)
        return false;
    v = Load(bytes + position);
    position += kWordBytes;
    return true;
}

bool Reader::I32(std::int32_t& v)
{
    std::uint32_t bits = 0;
    if (!U32(bits))
        return false;
    v = static_cast<std::int32_t>(bits);
    return true;
}

bool Reader::F32(float& v)
{
    std::uint32_t bits = 0;
    if (!U32(bits))
        return false;
    std::memcpy(&v, &bits, sizeof(v));
    return true;
}
} // namespace StateChunk
