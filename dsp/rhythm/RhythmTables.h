#pragma once

// The sequencer's constant tables: knob periods, multi-tap offsets and levels, trans gate steps.

#include <array>
#include <cstdint>

namespace RhythmTables
{
constexpr int kZoneCount = 5;
constexpr int kPushSteps = 16;
constexpr int kTapsPerHit = 4;
constexpr int kTransSteps = 8;
constexpr std::uint8_t kKnobOff = 255;

/** Knob zone 0..4 to an index of guwBeatModTable; 255 while the knob is off. */
constexpr std::array<std::uint8_t, kZoneCount> cubKnobBeatTable = {kKnobOff, 4, 5, 7, 9};

/** Repeat periods in ticks. */
constexpr std::array<std::uint16_t, 16> guwBeatModTable = {256, 128, 64, 48, 32, 24, 21, 16, 11, 8, 5, 4, 3, 2, 1, 1};

/** The period while the knob is off. */
constexpr int kKnobOffBeatIndex = 5;

/** Per knob zone: entries 1..3 are the tick offsets of taps 1..3 after a hit. */
constexpr std::array<std::array<std::uint8_t, kTapsPerHit>, kZoneCount> cubMtBeatTable = {{
    {32, 32, 32, 32},
    {32, 8, 16, 24},
    {32, 8, 16, 20},
    {32, 4, 8, 12},
    {32, 2, 4, 6},
}};

/** Level of tap 1..3 by push step; 0 is no tap. Row 0 is never read. */
constexpr std::array<std::array<std::uint8_t, kPushSteps>, kTapsPerHit> cubMtVolumeTable = {{
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 249, 252, 255, 252, 252, 252, 252, 252, 252, 252},
    {0, 242, 244, 246, 250, 252, 251, 250, 249, 249, 249, 249, 249, 249, 249, 249},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 242, 243, 244, 245, 246},
}};

/** Tick interval of the trans gate steps, per knob zone and step. */
constexpr std::array<std::array<std::uint8_t, kTransSteps>, kZoneCount> cubMtBeatTableTrans = {{
    {255, 255, 255, 255, 255, 255, 255, 255},
    {4, 4, 4, 4, 4, 4, 4, 4},
    {4, 4, 4, 4, 4, 4, 255, 255},
    {2, 2, 2, 2, 2, 2, 2, 2},
    {1, 1, 1, 1, 1, 1, 1, 1},
}};

namespace detail
{
/** Gate shapes of one trans step across the push steps: open, closing, opening, shut. */
enum TransShape : std::uint8_t
{
    kOpen,
    kDown,
    kUp,
    kShut
};

constexpr std::array<std::uint8_t, kPushSteps> kTransDown = {100, 84, 78, 72, 66, 60, 54, 48,
                                                             42,  36, 30, 24, 18, 12, 6,  0};

constexpr std::uint8_t TransLevel(TransShape shape, int push)
{
    switch (shape)
    {
        case kOpen: return 100;
        case kDown: return kTransDown[static_cast<std::size_t>(push)];
        case kUp: return kTransDown[static_cast<std::size_t>(kPushSteps - 1 - push)];
        case kShut: break;
    }
    return 0;
}

using TransRow = std::array<TransShape, kTransSteps>;
/** The steps of zones 1..4; zone 0 plays zone 1. */
constexpr std::array<TransRow, kZoneCount> kTransShapes = {{
    {kOpen, kOpen, kOpen, kDown, kUp, kShut, kUp, kShut},
    {kOpen, kOpen, kOpen, kDown, kUp, kShut, kUp, kShut},
    {kOpen, kOpen, kOpen, kShut, kUp, kShut, kShut, kShut},
    {kOpen, kOpen, kOpen, kDown, kUp, kShut, kUp, kShut},
    {kOpen, kOpen, kDown, kDown, kUp, kUp, kShut, kShut},
}};

using TransTable = std::array<std::array<std::array<std::uint8_t, kPushSteps>, kTransSteps>, kZoneCount>;
constexpr TransTable BuildTransTable()
{
    TransTable table{};
    for (int z = 0; z < kZoneCount; ++z)
        for (int s = 0; s < kTransSteps; ++s)
            for (int p = 0; p < kPushSteps; ++p)
                table[static_cast<std::size_t>(z)][static_cast<std::size_t>(s)][static_cast<std::size_t>(p)] =
                    TransLevel(kTransShapes[static_cast<std::size_t>(z)][static_cast<std::size_t>(s)], p);
    return table;
}
} // namespace detail

/** Trans gate percentage by knob zone, gate step and push step. */
constexpr detail::TransTable cubMtTransTable = detail::BuildTransTable();
} // namespace RhythmTables
