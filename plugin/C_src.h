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

private:
    static constexpr int kLanes = 4;

    void Emit(float* out, int* produced);
    static float Accumulate(const float* taps, const float* coefficients);
    void AccumulateLanes(const int* histories, const int* phases, float* acc) const;
    const float* PhaseCoefficients(int p) const { return coefficients.data() + p * kTaps; }

    int inRate = 0;
    int outRate = 0;
    std::vector<int> firstTap;       // per phase, cycle-relative index of the input under tap 0
    std::vector<float> coefficients; // kTaps per phase
    float history[kHistorySize] = {};
    int numPhases = 0;
    int inStep = 0;
    int phase = 0;
    int base = 0;
    int fill = kHistoryKept;
};
