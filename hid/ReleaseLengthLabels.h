#pragma once

/** The display names of the Release FX lengths, by effect (1 vinyl brake, 2 release echo,
    3 backspin) and length (1..9, 1..8 for the echo). */
namespace ReleaseLengthLabels
{
constexpr int kVinylBrakeCount = 9;
constexpr int kReleaseEchoCount = 8;
constexpr int kBackspinCount = 9;

extern const char* const VinylBrake[kVinylBrakeCount];
extern const char* const ReleaseEcho[kReleaseEchoCount];
extern const char* const Backspin[kBackspinCount];

/** The label of a length of an effect; empty text for an effect or length out of range. */
const char* Get(int effect, int length);
} // namespace ReleaseLengthLabels
