#pragma once

#include <cstdint>

/** The three stored cymbal recordings: signed 16-bit mono at 48 kHz. The crash and ride bodies
    loop every 32,768 samples; the crash attack hands over to the crash body over its length.
    Generated at build time by tools/cymbalgen. */
constexpr int kCymbalBodyLength = 32768;
constexpr int kCymbalAttackLength = 8192;
constexpr int kCymbalSampleTotal = 2 * kCymbalBodyLength + kCymbalAttackLength;
/** Where the loops start in the engine's sample memory: crash body, crash attack, ride. */
constexpr int kCymbalCrashBodyOffset = 0;
constexpr int kCymbalRideBodyOffset = kCymbalBodyLength + kCymbalAttackLength;

extern const std::int16_t cymbal_crash_data[kCymbalBodyLength];
extern const std::int16_t cymbal_crash_atk[kCymbalAttackLength];
extern const std::int16_t cymbal_ride_data[kCymbalBodyLength];
