#include "FiniteSample.h"
#include "PluginBase.h"

#include <cmath>

namespace
{
/** Below this magnitude a block counts as silent and the decaying state is flushed, so that a
    filter ringing out never runs into denormal numbers. */
constexpr float kSilence = 1e-37f;
constexpr double kSilenceState = kSilence;

struct Section
{
    double b0, b1, b2, a1, a2;
    double s0, s1;

    Section(const float* b, const float* a, const float* state)
        : b0(b[0]), b1(b[1]), b2(b[2]), a1(a[0]), a2(a[1]), s0(state[0]), s1(state[1])
    {
    }

    /** Transposed direct form II. */
    double Tick(double x)
    {
        const double y = b0 * x + s0;
        s0 = b1 * x - a1 * y + s1;
        s1 = b2 * x - a2 * y;
        return y;
    }

    /** The same with the input taken as 0 and a tiny state flushed first. */
    double TickSilent()
    {
        if (std::fabs(s0) < kSilenceState)
            s0 = 0.0;
        const double y = s0;
        s0 = (std::fabs(s1) < kSilenceState ? 0.0 : s1) - a1 * y;
        s1 = -a2 * y;
        return y;
    }

    /** A state that is no longer finite (NaN or infinite input) would stay so for ever. */
    void Store(float* state) const
    {
        const auto f0 = static_cast<float>(s0);
        const auto f1 = static_cast<float>(s1);
        const bool finite = std::isfinite(f0) && std::isfinite(f1);
        state[0] = finite ? f0 : 0.0f;
        state[1] = finite ? f1 : 0.0f;
    }
};

bool IsSilent(const float* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(x[i]) < kSilence))
            return false;
    return true;
}
/** Both channels of a filter over n samples; a block silent on both only decays the states. */
template <class Filter>
void RunChannels(Filter& one, Filter& two, const float* x1, float* y1, const float* x2, float* y2, int n)
{
    if (IsSilent(x1, n) && IsSilent(x2, n))
    {
        for (int i = 0; i < n; ++i)
        {
            y1[i] = static_cast<float>(one.TickSilent());
            y2[i] = static_cast<float>(two.TickSilent());
        }
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const double in1 = x1[i];
        const double in2 = x2[i];
        y1[i] = static_cast<float>(one.Tick(in1));
        y2[i] = static_cast<float>(two.Tick(in2));
    }
}
} // namespace

void PluginBase::DSPF_sp_biquad2_sa(const float* x1, const float* b1, const float* a1, float* y1, const float* x2,
                                    const float* b2, const float* a2, float* y2, float* state, int n)
{
    Section one(b1, a1, state);
    Section two(b2, a2, state + 2);
    RunChannels(one, two, x1, y1, x2, y2, n);
    one.Store(state);
    two.Store(state + 2);
}

namespace
{
/** One channel of the first-order filter: y = b0 x + s, s = b1 x - a1 y. */
struct FirstOrder
{
    double b0, b1, a1;
    double s;

    double Tick(double x)
    {
        const double y = b0 * x + s;
        s = b1 * x - a1 * y;
        return y;
    }

    /** The input taken as 0; a state below the silence threshold becomes 0. */
    double TickSilent()
    {
        const double y = s;
        s = -a1 * s;
        if (std::fabs(s) < kSilenceState)
            s = 0.0;
        return y;
    }

    void Store(float* state) const
    {
        const auto f = static_cast<float>(s);
        *state = vornax::FiniteOrSilent(f);
    }
};
} // namespace

void PluginBase::DSPF_sp_1st_order_sa(const float* xL, const float* b, const float* a, float* yL, const float* xR,
                                      const float*, const float*, float* yR, float* state, int count)
{
    if (count <= 0)
        return;
    FirstOrder left{b[0], b[1], a[0], state[0]};
    FirstOrder right{b[0], b[1], a[0], state[1]};
    RunChannels(left, right, xL, yL, xR, yR, count);
    left.Store(state);
    right.Store(state + 1);
}
