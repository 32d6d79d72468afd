#pragma once

#include <cmath>

namespace vornax_test
{
/** Two-channel biquad written out from its defining equations: transposed direct form II in
    double precision, state held as floats between blocks, and a block whose every input of
    both channels is below 1e-37 treated as zeros with the tiny state flushed. */
inline void ReferenceBiquad2(const float* x1, const float* b1, const float* a1, float* y1, const float* x2,
                             const float* b2, const float* a2, float* y2, float* state, int n)
{
    const float tiny = 1e-37f;
    bool silent = true;
    for (int i = 0; i < n; ++i)
        silent = silent && std::fabs(x1[i]) < tiny && std::fabs(x2[i]) < tiny;

    const float* xs[2] = {x1, x2};
    const float* bs[2] = {b1, b2};
    const float* as[2] = {a1, a2};
    float* ys[2] = {y1, y2};
    double out[2][64];
    for (int c = 0; c < 2; ++c)
    {
        double s0 = state[2 * c];
        double s1 = state[2 * c + 1];
        const double b0 = bs[c][0], bb1 = bs[c][1], bb2 = bs[c][2];
        const double aa1 = as[c][0], aa2 = as[c][1];
        for (int i = 0; i < n; ++i)
        {
            double y;
            if (silent)
            {
                if (std::fabs(s0) < tiny)
                    s0 = 0.0;
                y = s0;
                s0 = (std::fabs(s1) < tiny ? 0.0 : s1) - aa1 * y;
                s1 = -aa2 * y;
            }
            else
            {
                const double x = xs[c][i];
                y = b0 * x + s0;
                s0 = bb1 * x - aa1 * y + s1;
                s1 = bb2 * x - aa2 * y;
            }
            out[c][i] = y;
        }
        state[2 * c] = static_cast<float>(s0);
        state[2 * c + 1] = static_cast<float>(s1);
    }
    // Written last so that the outputs may be the input buffers.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            ys[c][i] = static_cast<float>(out[c][i]);
}

} // namespace vornax_test
