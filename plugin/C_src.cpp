#include "C_src.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    // Outputs are computed in groups of kLanes independent sums, so their dependency chains
    // overlap; each sum still runs from tap 0 upwards, so the results are those of one at a time.
    int histories[kLanes];
    int phases[kLanes];
    for (;;)
    {
        int lanes = 0;
        int p = phase;
        int b = base;
        while (lanes < kLanes)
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

        float acc[kLanes] = {};
        if (lanes == kLanes)
            AccumulateLanes(histories, phases, acc);
        else
            for (int lane = 0; lane < lanes; ++lane)
                acc[lane] = Accumulate(history + histories[lane], PhaseCoefficients(phases[lane]));

        for (int lane = 0; lane < lanes; ++lane)
            out[(*produced)++] = acc[lane];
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

void C_src::AccumulateLanes(const int* histories, const int* phases, float* acc) const
{
    const float* h[kLanes];
    const float* c[kLanes];
    for (int lane = 0; lane < kLanes; ++lane)
    {
        h[lane] = history + histories[lane];
        c[lane] = PhaseCoefficients(phases[lane]);
    }
    for (int k = 0; k < kTaps; ++k)
        for (int lane = 0; lane < kLanes; ++lane)
            acc[lane] += c[lane][k] * h[lane][k];
}

void C_src::Convert(int n, const float* in, float* out, int* produced)
{
    *produced = 0;
    if (!IsConfigured())
        return;

    for (int s = 0; s < n; ++s)
    {
        history[fill++] = in[s];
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
