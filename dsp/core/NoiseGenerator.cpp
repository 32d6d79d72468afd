#include "NoiseGenerator.h"

namespace vornax
{
namespace
{
constexpr float kNoiseScale = 4.656613e-10f; // 2^-31
} // namespace

void NoiseBlock(NoiseState& state, float* out, int n)
{
    std::uint32_t x = state.a ^ state.b;
    std::uint32_t y = state.b;
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
        {
            y = x + y;
            x = x ^ y;
        }
        out[i] = static_cast<float>(static_cast<std::int32_t>(y)) * kNoiseScale;
    }
    // Stored so that the next block continues the sequence: its first y is this x + y.
    state.b = x + y;
    state.a = x;
}
} // namespace vornax
