#pragma once

// Saved-state chunks built byte by byte from the parameter tables' ranges, independent of the
// plug-in's own writer: a 32-bit length, then "host", "intr" and "sett" sections, little-endian.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vornax::test
{
struct SavedRange
{
    int min, max;
};

constexpr int kSavedHostCount = 31;     // every host parameter but RlsOn
constexpr int kSavedInternalCount = 28; // every internal parameter but the meters and Disp7Seg
constexpr std::size_t kChunkBytes = 274;
constexpr std::size_t kHostSectionEnd = 136; // length, "host", count and 31 values

constexpr SavedRange kButton{0, 1};
constexpr SavedRange kKnob{0, 255};
constexpr std::array<SavedRange, kSavedHostCount> kSavedHostRanges = {{
    kButton, {4000, 99999}, kButton, // Auto, InternalBpm, SignalFlow
    kButton, kButton,       kButton, kButton, kButton, kButton, kButton, kButton, kButton, kButton, // rhythm
    kKnob,   kKnob,         {0, 6}, // RytmKnobRot, RytmKnobPush, Overdub
    kButton, kButton,       kButton, kButton, kButton, kButton, kButton, kButton, kButton, kButton, // scene
    kKnob,   kKnob,         {1, 6},  kButton, {1, 3}, // knobs, AddFxBeat, AddFxOn, RlsFxSelect
}};

/** Internal parameter index of each saved internal value, in the chunk's order. */
constexpr std::array<int, kSavedInternalCount> kSavedInternalIndex = {
    0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
constexpr SavedRange kVoiceType{1, 6};
constexpr SavedRange kVolume{-9, 3};
constexpr SavedRange kTwoTypes{1, 2};
constexpr std::array<SavedRange, kSavedInternalCount> kSavedInternalRanges = {{
    {1, 3},     {-99, 99},  {0, 1},     kVolume,                // Link, Nudge, OverdubBeat, RytmCommInstVol
    kVoiceType, kVoiceType, kVoiceType, kVoiceType, kVoiceType, // Rytm*Custom
    kVolume,    kVolume,    kVolume,    kVolume,    kVolume,    // Rytm*Vol
    {-8, 16},   kTwoTypes,  kTwoTypes,  {1, 4}, // ScnNoiseVol, ScnModCustom, ScnEchoCustom, ScnNoiseCustom
    kTwoTypes,  kTwoTypes,  kTwoTypes,  kTwoTypes,  kTwoTypes,  kTwoTypes, kTwoTypes, // the other Scn*Custom
    {1, 9},     {1, 8},     {1, 9}, // RlsFx1Custom, RlsFx2Custom, RlsFx3Custom
}};

/** Position of an internal parameter in the chunk's internal section. */
inline int SavedInternalSlot(int internalIndex)
{
    for (int s = 0; s < kSavedInternalCount; ++s)
        if (kSavedInternalIndex[static_cast<std::size_t>(s)] == internalIndex)
            return s;
    return -1;
}

/** The host view of v as the plug-in stores it, in single precision. */
inline float SavedView(int v, SavedRange r)
{
    return (static_cast<float>(v) - static_cast<float>(r.min)) / static_cast<float>(r.max - r.min);
}

/** Every value a chunk carries, as integers (Nudge as the beat clock's count). */
struct SavedState
{
    std::array<int, kSavedHostCount> host{};
    std::array<int, kSavedInternalCount> internal{};
    std::uint8_t customMode = 0;
    std::int32_t customFxSelect = 0;
    std::uint8_t plugAndPlay = 1;
    std::int32_t guiModelColour = 1;

    /** What a fresh instance holds. */
    static SavedState Defaults()
    {
        SavedState s;
        s.host = {1, 12000, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 2};
        s.internal = {2, 0, 0, 0, 2, 2, 2, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3};
        return s;
    }

    int& Internal(int internalIndex) { return internal[static_cast<std::size_t>(SavedInternalSlot(internalIndex))]; }
};

/** Byte-level chunk assembly. */
struct ChunkBytes
{
    std::vector<std::uint8_t> bytes;

    void U8(std::uint8_t v) { bytes.push_back(v); }
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Tag(const char* tag) { bytes.insert(bytes.end(), tag, tag + 4); }
    /** Sets the leading length to the number of bytes after it. */
    void FixLength()
    {
        const auto n = static_cast<std::uint32_t>(bytes.size() - 4);
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    void PatchU32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void PatchF32(std::size_t at, float v)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        PatchU32(at, bits);
    }
};

/** Offsets of the sections' parts in a full chunk. */
constexpr std::size_t kHostTagAt = 4;
constexpr std::size_t kHostCountAt = 8;
constexpr std::size_t kHostValuesAt = 12;
constexpr std::size_t kInternalTagAt = 136;
constexpr std::size_t kInternalCountAt = 140;
constexpr std::size_t kInternalValuesAt = 144;
constexpr std::size_t kSettingsTagAt = 256;
constexpr std::size_t kSettingsCountAt = 260;
constexpr std::size_t kSettingsAt = 264;

inline std::size_t InternalValueAt(int internalIndex)
{
    return kInternalValuesAt + 4 * static_cast<std::size_t>(SavedInternalSlot(internalIndex));
}

/** The chunk that an instance holding s saves. */
inline ChunkBytes BuildChunk(const SavedState& s)
{
    ChunkBytes c;
    c.U32(0);
    c.Tag("host");
    c.U32(kSavedHostCount * 4);
    for (int i = 0; i < kSavedHostCount; ++i)
        c.F32(SavedView(s.host[static_cast<std::size_t>(i)], kSavedHostRanges[static_cast<std::size_t>(i)]));
    c.Tag("intr");
    c.U32(kSavedInternalCount * 4);
    for (int i = 0; i < kSavedInternalCount; ++i)
        c.F32(SavedView(s.internal[static_cast<std::size_t>(i)], kSavedInternalRanges[static_cast<std::size_t>(i)]));
    c.Tag("sett");
    c.U32(10);
    c.U8(s.customMode);
    c.I32(s.customFxSelect);
    c.U8(s.plugAndPlay);
    c.I32(s.guiModelColour);
    c.FixLength();
    return c;
}

/** A state in which every saved value differs from a fresh instance's. */
inline SavedState Everything()
{
    SavedState s;
    // Auto off, 133.50 BPM, Scene FX first, kick engaged, knobs, overdub 2, HPF on, Add FX on.
    s.host = {0, 13350, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 77, 200, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 150, 31, 3, 1, 3};
    s.internal = {1, 2500, 1, -3, 6, 5, 4, 3, 2, -5, -9, 3, -1, 1, 16, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 9, 8, 1};
    s.customMode = 1;
    s.customFxSelect = 2;
    s.plugAndPlay = 0;
    s.guiModelColour = 1;
    return s;
}
} // namespace vornax::test
