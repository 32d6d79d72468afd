#pragma once

#include <cstdint>

/** The engine's white-noise generator: two 32-bit words, seeded by each user at its start. The
    drum voices and the noise Scene FX run the same sequence from their own seeds. */
namespace vornax
{
struct NoiseState
{
    std::uint32_t a;
    std::uint32_t b;
};

/** Seeds the generator; its first output is b read as a signed 32-bit integer. */
inline void SeedNoise(NoiseState& state, std::uint32_t a, std::uint32_t b)
{
    state.a = a;
    state.b = b;
}
/** n samples of noise in -1..1; consecutive blocks continue one sequence. */
void NoiseBlock(NoiseState& state, float* out, int n);
} // namespace vornax
