#pragma once

#include <vector>

/**
    One channel of sample-rate conversion between two rates that are whole multiples of
    100 Hz, by a polyphase windowed-sinc filter of 29 taps per output sample.

    The pattern of output instants against input samples repeats every 1/100 s, so each of the
    outRate / 100 output phases of a cycle has its own precomputed taps. The converter delays
    by 14 input samples, the filter's centre.
*/
class C_src
{
public:
    static constexpr int kTaps = 29;
    static constexpr int kHalfTaps = 14;
    static constexpr int kMaxPhases = 10000;
    static constexpr int kHistorySize = 284; // 28 kept from before plus 256 new samples
    static constexpr int kHistoryKept = kTaps - 1;
    static constexpr int kMaxRate = 1000000;
    static constexpr int kRateGrid = 100;

    C_src() = default;
    ~C_src() = default;

    /** Configures the converter for inRate -> outRate (Hz) with the cutoff as a fraction of the
        lower Nyquist frequency. Returns 1 when configured, 0 when refused; a refusal changes
        nothing. Allocates, so call it outside the audio callback. */
    int Init(int inRate, int outRate, float cutoff);

    /** Resets the stream (history, phase, base), keeping the configuration. */
    void Clear();

    /** Pushes n input samples and writes every output sample that has become computable to out;
        the count goes to *produced. out must hold about n * outRate / inRate + 2 samples.
        Produces nothing while unconfigured. */
    void Convert(int n, const float* in, float* out, int* produced);

    bool IsConfigured() const { return numPhases > 0; }
    int GetNumPhases() const { return numPhases; }
    int GetInStep() const { return inStep; }

    /** The most samples one Convert call of n input samples can produce. */
    int MaxOutputFor(int n) const;

    /** Computes every output on its own, one tap after the other: the reference the grouped
        sums must equal bit for bit. For tests and benchmarks. */
    void UseScalarPath(bool scalar) { scalarPath = scalar; }

private:
    static constexpr int kLanes = 4;  // outputs of one group
    static constexpr int kGroups = 8; // groups computed together, so their sums overlap
    static constexpr int kBatch = kLanes * kGroups;
    static constexpr int kMaxLaneSpread = 8;
    static constexpr int kLaneSteps = kTaps + kMaxLaneSpread;
    static constexpr int kMaxLanePhases = 2000; // group tables up to 200 kHz output

    /** Four consecutive outputs from one phase on read one run of the history, lane l starting
        spread[l] samples after lane 0. Step m of the run weighs history sample m by
        laneCoefficients[offset + kLanes * m + l]: tap m - spread[l] of lane l's phase, or 0
        outside its taps (where the history sample is masked out as well, so a NaN or Inf
        beside the taps cannot reach the sum). offset is -1 where the lanes spread too far. */
    struct LanePattern
    {
        int offset;
        int spread[kLanes];
    };

    void Emit(float* out, int* produced);
    static float Accumulate(const float* taps, const float* coefficients);
    void AccumulateGroups(int groups, const int* histories, const int* phases, float* acc) const;
    bool HasGroupTables(int groups, const int* phases) const;
    void AccumulateVector(int groups, const int* histories, const int* phases, float* acc) const;
    template <int G>
    static void SumGroups(const float* const* h, const LanePattern* const* patterns, const float* table, float* acc);
    void BuildLaneTables();
    const float* PhaseCoefficients(int p) const { return coefficients.data() + p * kTaps; }

    int inRate = 0;
    int outRate = 0;
    std::vector<int> firstTap;             // per phase, cycle-relative index of the input under tap 0
    std::vector<float> coefficients;       // kTaps per phase
    std::vector<LanePattern> lanePatterns; // per phase; empty where groups are not used
    std::vector<float> laneCoefficients;   // kLaneSteps * kLanes per usable pattern
    float history[kHistorySize] = {};
    int numPhases = 0;
    int inStep = 0;
    int phase = 0;
    int base = 0;
    int fill = kHistoryKept;
    bool scalarPath = false;
};
