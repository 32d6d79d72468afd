#pragma once

#include <cstdint>

/** State of the space effect (numbers 15 and 20), which lays its six lines over the start of
    sceneDelayMemory, as the reverb does; only one of them runs at a time. All trivial: it lives
    inside the engine object. */
namespace vornax
{
constexpr int kSpaceLines = 6;
constexpr std::int32_t kSpaceLineLength = 32768;
constexpr int kSpacePrimeCounters = 5;

struct SpaceState
{
    /** Shared by the six lines, 0..32,767. */
    std::int32_t spaceWritePos;
    std::uint32_t spaceTapLength[kSpaceLines];
    std::int16_t spacePrimeStage;
    std::uint32_t spacePrimeCount[kSpacePrimeCounters];
    /** Input level of the previous frame. */
    float spaceFeedGain;
    float spaceFeedback[2];
    float spaceDampState[2];
};
} // namespace vornax
