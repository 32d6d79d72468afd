#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

/**
    The byte layout of the saved state: a 32-bit length of everything that follows, then three
    sections ("host", "intr", "sett"), each a four-character tag, a 32-bit byte count and its
    data. Integers and floats are little-endian, with no padding, whatever the machine.
*/
namespace StateChunk
{
constexpr std::size_t kTagBytes = 4;
constexpr std::size_t kWordBytes = 4;
constexpr char kHostTag[] = "host";
constexpr char kInternalTag[] = "intr";
constexpr char kSettingsTag[] = "sett";
/** customMode (1), customFxSelect (4), plugAndPlay (1), guiModelColour (4). */
constexpr std::uint32_t kSettingsBytes = 10;

/** Appends to a block. */
class Writer
{
public:
    explicit Writer(juce::MemoryBlock& destination) : block(destination) {}

    void Tag(const char* tag) { block.append(tag, kTagBytes); }
    void U8(std::uint8_t v) { block.append(&v, 1); }
    void U32(std::uint32_t v);
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v);
    /** Where the next byte goes. */
    std::size_t Position() const { return block.getSize(); }
    /** Overwrites four bytes written earlier. */
    void PatchU32(std::size_t position, std::uint32_t v);

private:
    juce::MemoryBlock& block;
};

/** Reads from the front of a block; every read says whether the bytes were there. */
class Reader
{
public:
    Reader(const void* data, std::size_t size) : bytes(static_cast<const std::uint8_t*>(data)), end(size) {}

    std::size_t Remaining() const { return end - position; }
    bool Tag(const char* tag);
    bool U8(std::uint8_t& v);
    bool U32(std::uint32_t& v);
    bool I32(std::int32_t& v);
    bool F32(float& v);

private:
    const std::uint8_t* bytes;
    std::size_t end;
    std::size_t position = 0;
};
} // namespace StateChunk
