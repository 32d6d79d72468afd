#include "ResonantDesign.h"

#include <cmath>

// The crush high-pass rows: pass-through below knob 4, then the resonant high-pass at frequencies
// from 60 Hz to 4129 Hz spaced evenly in pitch and rounded to whole hertz.

namespace vornax
{
namespace
{
constexpr int kFirstSweptRow = 4;
constexpr double kLowHz = 60.0;
constexpr double kHighHz = 4129.0;

struct CrushTables
{
    float hpf[kCrushTableRows][5];
    float hpffb[kCrushTableRows][3];

    CrushTables() : hpf{}, hpffb{}
    {
        for (int c = 0; c < kFirstSweptRow; ++c)
            hpf[c][0] = 1.0f;
        const double sweptSteps = kCrushTableRows - 1 - kFirstSweptRow;
        for (int c = kFirstSweptRow; c < kCrushTableRows; ++c)
        {
            const double f = std::round(kLowHz * std::pow(kHighHz / kLowHz, (c - kFirstSweptRow) / sweptSteps));
            DesignResonantHighPass(f, hpf[c], hpffb[c]);
        }
    }
};

const CrushTables& Tables()
{
    static const CrushTables tables;
    return tables;
}
} // namespace

const float* SceneCrushHpfTable() { return Tables().hpf[0]; }
const float* SceneCrushHpfFbTable() { return Tables().hpffb[0]; }
} // namespace vornax
