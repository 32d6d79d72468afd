// The converter's eight-lane sums in AVX. This file alone is compiled for AVX and is called
// only when the CPU has it; it uses no inline function shared with other files. Multiply and
// add stay separate instructions (AVX has no fused multiply-add), as the scalar sums round.
#include "C_srcLanes.h"

#include <immintrin.h>

namespace
{
struct AvxLanes
{
    using Vector = __m256;
    static constexpr int kLanes = 8;
    static Vector Zero() { return _mm256_setzero_ps(); }
    static Vector Load(const float* p) { return _mm256_loadu_ps(p); }
    static Vector Broadcast(const float* p) { return _mm256_broadcast_ss(p); }
    static Vector Multiply(Vector a, Vector b) { return _mm256_mul_ps(a, b); }
    static Vector Add(Vector a, Vector b) { return _mm256_add_ps(a, b); }
    static void Store(float* p, Vector v) { _mm256_storeu_ps(p, v); }
};
} // namespace

C_srcLaneKernel C_srcAvxKernel(int tableSteps) { return C_srcLaneKernelFor<AvxLanes>(tableSteps); }
