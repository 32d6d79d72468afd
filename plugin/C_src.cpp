#include "C_src.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr float kWindowHalfWidth = 15.0f; // the Hann window reaches zero 15 input samples away

bool IsAcceptedRate(int rate) { return rate >= 1 && rate <= C_src::kMaxRate && rate % C_src::kRateGrid == 0; }
} // namespace

int C_src::Init(int newInRate, int newOutRate, float cutoff)
{
    if (!IsAcceptedRate(newInRate) || !IsAcceptedRate(newOutRate))
        return 0;

    inRate = newInRate;
    outRate = newOutRate;
    numPhases = outRate / kRateGrid;
    inStep = inRate / kRateGrid;
    firstTap.assign(static_cast<size_t>(numPhases), 0);
    coefficients.assign(static_cast<size_t>(numPhases) * kTaps, 0.0f);

    const float fc = static_cast<float>(std::min(inRate, outRate)) * 0.5f * cutoff;

    for (int i = 0; i < numPhases; ++i)
    {
        const float outInstant = static_cast<float>(i) / static_cast<float>(outRate);
        const int nearest = static_cast<int>(outInstant * static_cast<float>(inRate) + 0.5f);
        firstTap[static_cast<size_t>(i)] = nearest - kHalfTaps;
        float* c = coefficients.data() + i * kTaps;

        for (int k = 0; k < kTaps; ++k)
        {
            const float t = static_cast<float>(nearest - kHalfTaps + k) / static_cast<float>(inRate) - outInstant;
            const float windowArg = static_cast<float>(kPi * t * inRate / kWindowHalfWidth);
            const float w = 0.5f * (1.0f + std::cos(windowArg));

            if (t == 0.0f)
            {
                c[k] = 2.0f * w * fc / static_cast<float>(outRate);
            }
            else
            {
                const float sincArg = static_cast<float>(2.0 * kPi * fc * t);
                const float denominator = static_cast<float>(kPi * t * outRate);
                c[k] = w * std::sin(sincArg) / denominator;
            }
        }
    }

    // Every phase shares phase 0's normalisation.
    float sum = 0.0f;
    for (int k = 0; k < kTaps; ++k)
        sum += coefficients[static_cast<size_t>(k)];
    const float scale = 1.0f / sum;
    for (auto& c : coefficients)
        c *= scale;

    BuildLaneTables();
    Clear();
    return 1;
}

void C_src::Clear()
{
    std::fill(std::begin(history), std::end(history), 0.0f);
    fill = kHistoryKept;
    phase = 0;
    base = 0;
}

int C_src::MaxOutputFor(int n) const
{
    if (!IsConfigured())
        return 0;
    const long long proportional = (static_cast<long long>(n) * outRate + inRate - 1) / inRate;
    return static_cast<int>(proportional) + 2;
}

void C_src::Emit(float* out, int* produced)
{
    // Outputs are computed in batches of independent sums, so their dependency chains overlap;
    // each sum still runs from tap 0 upwards, so the results are those of one at a time.
    int histories[kBatch];
    int phases[kBatch];
    for (;;)
    {
        int lanes = 0;
        int p = phase;
        int b = base;
        while (lanes < kBatch)
        {
            const int first = firstTap[static_cast<size_t>(p)] + kHalfTaps - b;
            if (first + kTaps > fill)
                break;
            histories[lanes] = first;
            phases[lanes++] = p;
            if (++p == numPhases)
            {
                p = 0;
                b -= inStep;
            }
        }
        if (lanes == 0)
            return;

        float acc[kBatch];
        int grouped = 0;
        const int groups = lanes / kLanes;
        if (!scalarPath && groups > 0)
        {
            AccumulateGroups(groups, histories, phases, acc);
            grouped = groups * kLanes;
        }
        for (int lane = grouped; lane < lanes; ++lane)
            acc[lane] = Accumulate(history + histories[lane], PhaseCoefficients(phases[lane]));

        std::copy(acc, acc + lanes, out + *produced);
        *produced += lanes;
        phase = p;
        base = b;
    }
}

float C_src::Accumulate(const float* taps, const float* c)
{
    float acc = 0.0f;
    for (int k = 0; k < kTaps; ++k)
        acc += c[k] * taps[k];
    return acc;
}

void C_src::BuildLaneTables()
{
    lanePatterns.clear();
    laneCoefficients.clear();
#if defined(__SSE2__)
    if (numPhases > kMaxLanePhases)
        return;
    lanePatterns.resize(static_cast<size_t>(numPhases));
    for (int p = 0; p < numPhases; ++p)
    {
        LanePattern& pattern = lanePatterns[static_cast<size_t>(p)];
        for (int lane = 0; lane < kLanes; ++lane)
        {
            const int q = p + lane;
            pattern.spread[lane] = firstTap[static_cast<size_t>(q % numPhases)] + (q / numPhases) * inStep -
                                   firstTap[static_cast<size_t>(p)];
        }
        if (pattern.spread[kLanes - 1] > kMaxLaneSpread)
        {
            pattern.offset = -1;
            continue;
        }
        pattern.offset = static_cast<int>(laneCoefficients.size());
        laneCoefficients.resize(laneCoefficients.size() + kLaneSteps * kLanes, 0.0f);
        float* table = laneCoefficients.data() + pattern.offset;
        for (int lane = 0; lane < kLanes; ++lane)
        {
            const float* c = PhaseCoefficients((p + lane) % numPhases);
            for (int k = 0; k < kTaps; ++k)
                table[(k + pattern.spread[lane]) * kLanes + lane] = c[k];
        }
    }
#endif
}

void C_src::AccumulateGroups(int groups, const int* histories, const int* phases, float* acc) const
{
#if defined(__SSE2__)
    if (HasGroupTables(groups, phases))
    {
        AccumulateVector(groups, histories, phases, acc);
        return;
    }
#endif
    // The same sums in scalar code, the four lanes of a group interleaved.
    for (int g = 0; g < groups; ++g)
    {
        const int first = g * kLanes;
        const float* h[kLanes];
        const float* c[kLanes];
        for (int lane = 0; lane < kLanes; ++lane)
        {
            h[lane] = history + histories[first + lane];
            c[lane] = PhaseCoefficients(phases[first + lane]);
            acc[first + lane] = 0.0f;
        }
        for (int k = 0; k < kTaps; ++k)
            for (int lane = 0; lane < kLanes; ++lane)
                acc[first + lane] += c[lane][k] * h[lane][k];
    }
}

#if defined(__SSE2__)
bool C_src::HasGroupTables(int groups, const int* phases) const
{
    if (lanePatterns.empty())
        return false;
    for (int g = 0; g < groups; ++g)
        if (lanePatterns[static_cast<size_t>(phases[g * kLanes])].offset < 0)
            return false;
    return true;
}

namespace
{
/** Adds step m of one group: its coefficients times history sample m, masked per lane. The
    coefficients are 16-byte aligned: the table starts at the allocator's 16-byte alignment and
    every step is four floats. */
inline __m128 AddStep(__m128 sum, const float* c, float h, __m128 mask)
{
    const __m128 x = _mm_and_ps(_mm_set1_ps(h), mask);
    return _mm_add_ps(sum, _mm_mul_ps(_mm_load_ps(c), x));
}

inline __m128 AddStep(__m128 sum, const float* c, float h)
{
    return _mm_add_ps(sum, _mm_mul_ps(_mm_load_ps(c), _mm_set1_ps(h)));
}
} // namespace

template <int G>
void C_src::SumGroups(const float* const* h, const LanePattern* const* patterns, const float* table, float* acc)
{
    // Lane l of a group adds its taps in order at steps spread[l] .. spread[l] + 28; the steps
    // outside them add +0 (the history sample masked to zero), which leaves its sum unchanged:
    // a sum that starts at +0 and adds products is never -0. Only the first `reach` steps and
    // the last `reach` can lie outside a lane's taps.
    const float* c[G];
    __m128i spread[G];
    __m128i end[G];
    __m128 sum[G];
    int reach = 0;
    for (int g = 0; g < G; ++g)
    {
        c[g] = table + patterns[g]->offset;
        spread[g] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(patterns[g]->spread));
        end[g] = _mm_add_epi32(spread[g], _mm_set1_epi32(kTaps));
        sum[g] = _mm_setzero_ps();
        reach = std::max(reach, patterns[g]->spread[kLanes - 1]);
    }

    int m = 0;
    for (; m < reach; ++m)
    {
        const __m128i next = _mm_set1_epi32(m + 1);
        for (int g = 0; g < G; ++g)
            sum[g] = AddStep(sum[g], c[g] + m * kLanes, h[g][m], _mm_castsi128_ps(_mm_cmpgt_epi32(next, spread[g])));
    }
    for (; m < kTaps; ++m)
        for (int g = 0; g < G; ++g)
            sum[g] = AddStep(sum[g], c[g] + m * kLanes, h[g][m]);
    for (; m < kTaps + reach; ++m)
    {
        const __m128i step = _mm_set1_epi32(m);
        for (int g = 0; g < G; ++g)
            sum[g] = AddStep(sum[g], c[g] + m * kLanes, h[g][m], _mm_castsi128_ps(_mm_cmpgt_epi32(end[g], step)));
    }
    for (int g = 0; g < G; ++g)
        _mm_storeu_ps(acc + g * kLanes, sum[g]);
}

void C_src::AccumulateVector(int groups, const int* histories, const int* phases, float* acc) const
{
    const float* h[kGroups];
    const LanePattern* patterns[kGroups];
    for (int g = 0; g < groups; ++g)
    {
        h[g] = history + histories[g * kLanes];
        patterns[g] = &lanePatterns[static_cast<size_t>(phases[g * kLanes])];
    }
    const float* table = laneCoefficients.data();
    switch (groups)
    {
        case 1: SumGroups<1>(h, patterns, table, acc); break;
        case 2: SumGroups<2>(h, patterns, table, acc); break;
        case 3: SumGroups<3>(h, patterns, table, acc); break;
        case 4: SumGroups<4>(h, patterns, table, acc); break;
        case 5: SumGroups<5>(h, patterns, table, acc); break;
        case 6: SumGroups<6>(h, patterns, table, acc); break;
        case 7: SumGroups<7>(h, patterns, table, acc); break;
        default: SumGroups<kGroups>(h, patterns, table, acc); break;
    }
}
#endif

void C_src::Convert(int n, const float* in, float* out, int* produced)
{
    *produced = 0;
    if (!IsConfigured())
        return;

    for (int s = 0; s < n;)
    {
        const int take = std::min(n - s, kHistorySize - fill);
        std::copy(in + s, in + s + take, history + fill);
        fill += take;
        s += take;
        if (fill == kHistorySize)
        {
            Emit(out, produced);
            std::memmove(history, history + (kHistorySize - kHistoryKept), kHistoryKept * sizeof(float));
            fill = kHistoryKept;
            base += kHistorySize - kHistoryKept;
        }
    }
    Emit(out, produced);
}
