// The converter's four-lane sums in SSE2, which every x86-64 CPU has.
#include "C_srcLanes.h"

#include <emmintrin.h>

namespace
{
// Supplies the four-lane vector operations from which the shared lane-sum template is
// instantiated. Multiply and Add stay two separately rounded instructions, matching the scalar
// sums, and Load and Store accept addresses without 16-byte alignment.
struct Sse2Lanes
{
    using Vector = __m128;
    static constexpr int kLanes = 4;
    static Vector Zero() { return _mm_setzero_ps(); }
    static Vector Load(const float* p) { return _mm_loadu_ps(p); }
    static Vector Broadcast(const float* p) { return _mm_set1_ps(*p); }
    static Vector Multiply(Vector a, Vector b) { return _mm_mul_ps(a, b); }
    static Vector Add(Vector a, Vector b) { return _mm_add_ps(a, b); }
    static void Store(float* p, Vector v) { _mm_storeu_ps(p, v); }
};
} // namespace

C_srcLaneKernel C_srcSse2Kernel(int tableSteps) { return C_srcLaneKernelFor<Sse2Lanes>(tableSteps); }
