#pragma once

/**
    The converter's lane sums: a group computes consecutive outputs side by side, one per
    lane. Step m of a group multiplies history sample m by the group's coefficients for that
    step (lane l's tap m - spread of that lane, or 0 outside its taps) and adds the products
    lane by lane, so each lane adds its own taps in order, starting from +0: exactly the scalar
    sum, as adding the +-0 products outside its taps never changes a sum that started at +0.
    The history must be finite wherever a group reads.
*/
struct C_srcLaneGroup
{
    const float* history;      // history sample 0 of the group's reads
    const float* coefficients; // steps x lanes
};

/** Sums count groups of `steps` steps into out, count x lanes values. */
using C_srcLaneKernel = void (*)(const C_srcLaneGroup* groups, int count, int steps, float* out);

constexpr int kC_srcMaxGroups = 8; // groups summed together, so their dependency chains overlap
constexpr int kC_srcMaxLanes = 8;  // outputs of the widest group

void C_srcSumSse2(const C_srcLaneGroup* groups, int count, int steps, float* out);
void C_srcSumAvx(const C_srcLaneGroup* groups, int count, int steps, float* out);

/** The sum of G groups on one lane type: Lanes gives the vector type and its operations. Each
    file that instantiates it uses a lane type of its own, so no instance is shared between
    files compiled for different instruction sets. */
template <class Lanes, int G> inline void C_srcSumLanes(const C_srcLaneGroup* groups, int steps, float* out)
{
    typename Lanes::Vector sum[G];
    for (int g = 0; g < G; ++g)
        sum[g] = Lanes::Zero();
    for (int m = 0; m < steps; ++m)
        for (int g = 0; g < G; ++g)
            sum[g] = Lanes::Add(sum[g], Lanes::Multiply(Lanes::Load(groups[g].coefficients + m * Lanes::kLanes),
                                                        Lanes::Broadcast(groups[g].history + m)));
    for (int g = 0; g < G; ++g)
        Lanes::Store(out + g * Lanes::kLanes, sum[g]);
}

template <class Lanes> inline void C_srcSumLaneGroups(const C_srcLaneGroup* groups, int count, int steps, float* out)
{
    switch (count)
    {
        case 1: C_srcSumLanes<Lanes, 1>(groups, steps, out); break;
        case 2: C_srcSumLanes<Lanes, 2>(groups, steps, out); break;
        case 3: C_srcSumLanes<Lanes, 3>(groups, steps, out); break;
        case 4: C_srcSumLanes<Lanes, 4>(groups, steps, out); break;
        case 5: C_srcSumLanes<Lanes, 5>(groups, steps, out); break;
        case 6: C_srcSumLanes<Lanes, 6>(groups, steps, out); break;
        case 7: C_srcSumLanes<Lanes, 7>(groups, steps, out); break;
        default: C_srcSumLanes<Lanes, kC_srcMaxGroups>(groups, steps, out); break;
    }
}
