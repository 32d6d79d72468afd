/*
 * Converts a stream of samples from one rate to another with a table of windowed-sinc filters, one
 * for each output position within a repeating cycle. Init builds the filters and must succeed
 * before Convert gives any output. Convert appends input to a history buffer, and each output is a
 * weighted sum over a stretch of that history. The sums run one at a time or, where the processor
 * and the rates allow, several lanes at once. History, phase and base carry over between calls, so
 * a stream may be cut into blocks of any size.
 */
#include "C_src.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr float kWindowHalfWidth = 15.0f; // the Hann window reaches zero 15 input samples away

// Multiples of the grid make both the number of phases and the input step of a cycle whole
// numbers.
bool IsAcceptedRate(int rate) { return rate >= 1 && rate <= C_src::kMaxRate && rate % C_src::kRateGrid == 0; }

bool AllFinite(const float* x, int n)
{
    // Bit tests rather than std::isfinite, so the loop runs in vector registers.
    constexpr uint32_t kExponent = 0x7f800000u;
    // An exponent of all ones means infinity or NaN. The loop gathers hits without leaving early.
    uint32_t nonFinite = 0;
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        nonFinite |= static_cast<uint32_t>((bits & kExponent) == kExponent);
    }
    return nonFinite == 0;
}

C_srcLaneKernel KernelFor(C_src::Path path, int tableSteps)
{
#if defined(__x86_64__)
    return path == C_src::Path::Avx ? C_srcAvxKernel(tableSteps) : C_srcSse2Kernel(tableSteps);
#else
    (void)path;
    (void)tableSteps;
    return nullptr;
#endif
}

int TableStepsFor(int widestSpread)
{
    for (const int steps : kC_srcTableSteps)
        if (steps >= C_src::kTaps + widestSpread)
            return steps;
    return 0;
}
} // namespace

C_src::C_src() : path(FastestPath()) {}

// Returns 1 on success. A refused rate returns 0 before anything is changed, so an earlier setup
// stays usable.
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

    // The cutoff is a fraction of half the lower rate, so lowering the rate also filters out what
    // the output could not hold.
    const float fc = static_cast<float>(std::min(inRate, outRate)) * 0.5f * cutoff;

    for (int i = 0; i < numPhases; ++i)
    {
        const float outInstant = static_cast<float>(i) / static_cast<float>(outRate);
        // The input sample closest to the output instant, on which the taps are centred. With 2
        // input samples for 3 outputs the instants 0, 0.67 and 1.33 give 0, 1 and 1.
        const int nearest = static_cast<int>(outInstant * static_cast<float>(inRate) + 0.5f);
        firstTap[static_cast<size_t>(i)] = nearest - kHalfTaps;
        float* c = coefficients.data() + i * kTaps;

        for (int k = 0; k < kTaps; ++k)
        {
            const float t = static_cast<float>(nearest - kHalfTaps + k) / static_cast<float>(inRate) - outInstant;
            const float windowArg = static_cast<float>(kPi * t * inRate / kWindowHalfWidth);
            // The weight is 1 at the output instant, 0.5 at 7.5 input samples away and 0 at 15.
            const float w = 0.5f * (1.0f + std::cos(windowArg));

            // The quotient below would be 0/0 here; this is its limit. Phase 0 meets this case at
            // its centre tap.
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

    // The lane tables copy the coefficients, so they are built after the scaling.
    BuildLaneTables();
    Clear();
    return 1;
}

// The zeros stand in for past input, so the first outputs have a full history. The rates and
// tables stay.
void C_src::Clear()
{
    std::fill(std::begin(historyStore), std::end(historyStore), 0.0f);
    fill = kHistoryKept;
    phase = 0;
    base = 0;
    sinceNonFinite = kNonFiniteReach;
}

int C_src::MaxOutputFor(int n) const
{
    if (!IsConfigured())
        return 0;
    // Rounds up in 64 bits, as the product can exceed an int. At 2 input samples for 3 outputs,
    // 100 samples give 150, and the margin makes it 152.
    const long long proportional = (static_cast<long long>(n) * outRate + inRate - 1) / inRate;
    return static_cast<int>(proportional) + 2;
}

bool C_src::Supports(Path p)
{
#if defined(__x86_64__)
    if (p == Path::Avx)
        return __builtin_cpu_supports("avx");
    if (p == Path::Sse2)
        return __builtin_cpu_supports("sse2");
#endif
    return p == Path::Scalar;
}

C_src::Path C_src::FastestPath()
{
    for (const Path p : {Path::Avx, Path::Sse2})
        if (Supports(p))
            return p;
    return Path::Scalar;
}

// A refused path leaves the present one in use. History and phase are not touched, so a stream can
// go on after the switch.
bool C_src::UsePath(Path p)
{
    if (!Supports(p))
        return false;
    path = p;
    BuildLaneTables();
    return true;
}

void C_src::NextPhase(int& p, int& b) const
{
    if (++p == numPhases)
    {
        p = 0;
        // A full cycle of outputs spans inStep input samples, so base moves by that much when the
        // phase wraps.
        b -= inStep;
    }
}

void C_src::Emit(float* out, int* produced, bool last)
{
    // Lanes read history samples beside their own taps, weighed by 0: only a finite history
    // keeps those products at 0.
    if (lanes > 0 && sinceNonFinite >= kNonFiniteReach)
        EmitLanes(out, produced, last);
    else
        EmitScalar(out, produced);
}

void C_src::EmitScalar(float* out, int* produced)
{
    for (; Computable(phase, base); NextPhase(phase, base))
        out[(*produced)++] = Accumulate(History() + FirstIndex(phase, base), PhaseCoefficients(phase));
}

const float* C_src::GroupTable(int p) const
{
    // The division picks the group: with 8 lanes, phase 19 lies in group 2, whose table starts
    // after two tables of tableSteps * 8 values.
    return laneCoefficients.data() + static_cast<size_t>(p / lanes) * static_cast<size_t>(tableSteps * lanes);
}

void C_src::EmitLanes(float* out, int* produced, bool last)
{
    // Groups start at every `lanes`-th phase of a cycle. Whole groups of one cycle are summed
    // together; a group begun in an earlier call, cut by the cycle's end or not yet computable
    // to its last lane is summed alone and only its due outputs are kept. Before the last
    // emission of a call, a group that cannot be finished waits: the history keeps its samples.
    const float* histories[kC_srcMaxGroups];
    float partial[kC_srcMaxLanes];
    for (;;)
    {
        int count = 0;
        if (phase % lanes == 0)
            for (int p = phase; count < kC_srcMaxGroups && p + lanes <= numPhases && Computable(p + lanes - 1, base);
                 p += lanes)
                histories[count++] = History() + FirstIndex(p, base);
        if (count > 0)
        {
            laneKernel(histories, GroupTable(phase), count, laneSteps, out + *produced);
            *produced += count * lanes;
            // Stops one phase short so that NextPhase takes the final step and handles the end of
            // the cycle.
            phase += count * lanes - 1;
            NextPhase(phase, base);
            continue;
        }

        const int start = phase - phase % lanes;
        const int groupEnd = std::min(start + lanes, numPhases);
        int end = phase;
        while (end < groupEnd && Computable(end, base))
            ++end;
        // With 4 lanes, 6 phases and phase 5 due, start is 4 and groupEnd is 6: the whole group is
        // summed, but only lane 1 is copied out.
        if (end == phase || (!last && end < groupEnd))
            return;
        histories[0] = History() + FirstIndex(start, base);
        laneKernel(histories, GroupTable(start), 1, laneSteps, partial);
        std::copy(partial + (phase - start), partial + (end - start), out + *produced);
        *produced += end - phase;
        phase = end - 1;
        NextPhase(phase, base);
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
    // Reset first, so that each early return below leaves Emit on the scalar sums.
    lanes = 0;
    laneSteps = 0;
    tableSteps = 0;
    laneKernel = nullptr;
    laneCoefficients.clear();
    if (!IsConfigured() || numPhases > kMaxLanePhases || path == Path::Scalar)
        return;
    const int width = path == Path::Avx ? 8 : 4;
    const int groupCount = (numPhases + width - 1) / width;

    // Lane l of a group starts its taps spread[l] history samples after lane 0.
    std::vector<int> spread(static_cast<size_t>(numPhases));
    int widest = 0;
    for (int p = 0; p < numPhases; ++p)
    {
        // Tap starts of 0, 1 and 1 within one group give spreads of 0, 1 and 1, so the kernel
        // needs one step more than kTaps.
        spread[static_cast<size_t>(p)] =
            firstTap[static_cast<size_t>(p)] - firstTap[static_cast<size_t>(p - p % width)];
        widest = std::max(widest, spread[static_cast<size_t>(p)]);
    }
    if (widest > kMaxLaneSpread)
        return;

    lanes = width;
    laneSteps = kTaps + widest;
    tableSteps = TableStepsFor(widest);
    laneKernel = KernelFor(path, tableSteps);
    laneCoefficients.assign(static_cast<size_t>(groupCount * tableSteps * lanes), 0.0f);
    for (int p = 0; p < numPhases; ++p)
    {
        float* table = laneCoefficients.data() + (p / lanes) * tableSteps * lanes;
        const float* c = PhaseCoefficients(p);
        // A row holds one step and a column one lane. With 4 lanes, tap 0 of lane 2 at spread 1
        // lands at index 6; cells without a tap stay 0.
        for (int k = 0; k < kTaps; ++k)
            table[(k + spread[static_cast<size_t>(p)]) * lanes + p % lanes] = c[k];
    }
}

void C_src::WatchForNonFinite(const float* in, int n)
{
    if (AllFinite(in, n))
    {
        // Capped, so a long finite stream cannot overflow the count.
        sinceNonFinite = std::min(sinceNonFinite + n, kNonFiniteReach);
        return;
    }
    // Only the latest bad sample matters: among 10 samples with the last one at index 6, 3 finite
    // samples follow. The search ends because AllFinite has found one.
    int last = n - 1;
    while (std::isfinite(in[last]))
        --last;
    sinceNonFinite = n - 1 - last;
}

void C_src::Convert(int n, const float* in, float* out, int* produced)
{
    *produced = 0;
    if (!IsConfigured())
        return;

    float* history = History();
    for (int s = 0; s < n;)
    {
        const int take = std::min(n - s, kHistorySize - fill);
        WatchForNonFinite(in + s, take);
        std::copy(in + s, in + s + take, history + fill);
        fill += take;
        s += take;
        if (fill == kHistorySize)
        {
            Emit(out, produced, false);
            // Keep the samples unfinished outputs need, and those a lane group may read before them.
            std::memmove(historyStore, historyStore + (kHistorySize - kHistoryKept),
                         (kHistoryFront + kHistoryKept) * sizeof(float));
            fill = kHistoryKept;
            // The samples have moved down by this distance, and base follows so that unfinished
            // outputs still find their taps.
            base += kHistorySize - kHistoryKept;
        }
    }
    // The final emission also releases groups that were waiting, so outputs that are already
    // computable do not wait for the next call.
    Emit(out, produced, true);
}
