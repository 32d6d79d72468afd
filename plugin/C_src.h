#pragma once

#include "C_srcLanes.h"

#include <cstddef>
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
    static constexpr int kHistoryKept = kTaps - 1;
    static constexpr int kHistorySize = kHistoryKept + 1024; // kept from before plus new samples
    static constexpr int kMaxRate = 1000000;
    static constexpr int kRateGrid = 100;

    /** How the sums are computed: one output after the other (the reference), or consecutive
        outputs side by side in four SSE2 or eight AVX lanes, each lane still adding its taps
        in order, so every path gives the same bits. */
    enum class Path
    {
        Scalar,
        Sse2,
        Avx
    };

    C_src();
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

    /** Whether this CPU can run a path. */
    static bool Supports(Path path);

    /** The fastest path this CPU supports: the one a new converter uses. */
    static Path FastestPath();

    /** Chooses the path (for tests and benchmarks); refused, with nothing changed, when the CPU
        lacks it. Allocates, so call it outside the audio callback. */
    bool UsePath(Path path);

private:
    // Reads a group of lanes may make beyond the samples its outputs use, on either side.
    static constexpr int kMaxLaneSpread = kC_srcTableSteps[2] - kTaps;
    static constexpr int kMaxLanePhases = 2000; // lane tables up to 200 kHz output
    // History kept before the oldest sample an unfinished output needs: the reads of a group's
    // earlier lanes, and the taps of outputs left for the next emission.
    static constexpr int kHistoryFront = kMaxLaneSpread + kTaps;
    // Samples after a non-finite input during which it may still lie where lanes read.
    static constexpr int kNonFiniteReach = 2 * (kHistoryFront + kHistorySize + kMaxLaneSpread);

    float* History() { return historyStore + kHistoryFront; }
    int FirstIndex(int p, int b) const { return firstTap[static_cast<size_t>(p)] + kHalfTaps - b; }
    bool Computable(int p, int b) const { return FirstIndex(p, b) + kTaps <= fill; }
    const float* PhaseCoefficients(int p) const { return coefficients.data() + p * kTaps; }
    void NextPhase(int& p, int& b) const;

    /** Emits the computable outputs; last is false while the call has more input to push. */
    void Emit(float* out, int* produced, bool last);
    void EmitScalar(float* out, int* produced);
    void EmitLanes(float* out, int* produced, bool last);
    const float* GroupTable(int p) const;
    static float Accumulate(const float* taps, const float* coefficients);
    void BuildLaneTables();
    void WatchForNonFinite(const float* in, int n);

    int inRate = 0;
    int outRate = 0;
    std::vector<int> firstTap;       // per phase, cycle-relative index of the input under tap 0
    std::vector<float> coefficients; // kTaps per phase
    Path path = Path::Scalar;
    int lanes = 0;      // outputs of one lane group; 0 where only the scalar path runs
    int laneSteps = 0;  // history samples one lane group reads
    int tableSteps = 0; // steps between two groups' tables
    C_srcLaneKernel laneKernel = nullptr;
    std::vector<float> laneCoefficients; // per group of `lanes` phases: tableSteps x lanes
    // The history with room on both sides for the reads of a group's unused lanes.
    float historyStore[kHistoryFront + kHistorySize + kMaxLaneSpread] = {};
    int numPhases = 0;
    int inStep = 0;
    int phase = 0;
    int base = 0;
    int fill = kHistoryKept;
    int sinceNonFinite = kNonFiniteReach;
};
