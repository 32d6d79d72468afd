#pragma once

/**
    The converter's lane sums: a group computes consecutive outputs side by side, one per
    lane. Step m of a group multiplies history sample m by the group's coefficients for that
    step (lane l's tap m - spread of that lane, or 0 outside its taps) and adds the products
    lane by lane, so each lane adds its own taps in order, starting from +0: exactly the scalar
    sum, as adding the +-0 products outside its taps never changes a sum that started at +0.
    The history must be finite wherever a group reads.
*/
constexpr int kC_srcMaxGroups = 8; // groups summed together, so their dependency chains overlap
constexpr int kC_srcMaxLanes = 8;  // outputs of the widest group
// Steps of one group's table, the kernels are built for: 29 taps and the widest spread the
// lanes may have. Consecutive groups' tables lie this far apart, so one pointer reaches all the
// groups of a call; the shortest that fits keeps a converter's tables small.
constexpr int kC_srcTableSteps[] = {29 + 8, 29 + 16, 29 + 32};

/** Sums count consecutive groups of `steps` steps into out, count x lanes values: group g reads
    histories[g] and its table at coefficients + g x tableSteps x lanes. */
using C_srcLaneKernel = void (*)(const float* const* histories, const float* coefficients, int count, int steps,
                                 float* out);

/** The kernels for one table length (one of kC_srcTableSteps), or nullptr for another. */
C_srcLaneKernel C_srcSse2Kernel(int tableSteps);
C_srcLaneKernel C_srcAvxKernel(int tableSteps);

/** The sum of G groups on one lane type: Lanes gives the vector type and its operations. Each
    file that instantiates it uses a lane type of its own, so no instance is shared between
    files compiled for different instruction sets. */
template <class Lanes, int TableSteps, int G>
inline void C_srcSumLanes(const float* const* histories, const float* coefficients, int steps, float* out)
{
    constexpr int kTableFloats = TableSteps * Lanes::kLanes;
    const float* h[G];
    typename Lanes::Vector sum[G];
    for (int g = 0; g < G; ++g)
    {
        h[g] = histories[g];
        sum[g] = Lanes::Zero();
    }
    for (int m = 0; m < steps; ++m)
    {
        const float* c = coefficients + m * Lanes::kLanes;
        for (int g = 0; g < G; ++g)
            sum[g] = Lanes::Add(sum[g], Lanes::Multiply(Lanes::Load(c + g * kTableFloats), Lanes::Broadcast(h[g] + m)));
    }
    for (int g = 0; g < G; ++g)
        Lanes::Store(out + g * Lanes::kLanes, sum[g]);
}

template <class Lanes, int TableSteps>
void C_srcSumLaneGroups(const float* const* histories, const float* coefficients, int count, int steps, float* out)
{
    switch (count)
    {
        case 1: C_srcSumLanes<Lanes, TableSteps, 1>(histories, coefficients, steps, out); break;
        case 2: C_srcSumLanes<Lanes, TableSteps, 2>(histories, coefficients, steps, out); break;
        case 3: C_srcSumLanes<Lanes, TableSteps, 3>(histories, coefficients, steps, out); break;
        case 4: C_srcSumLanes<Lanes, TableSteps, 4>(histories, coefficients, steps, out); break;
        case 5: C_srcSumLanes<Lanes, TableSteps, 5>(histories, coefficients, steps, out); break;
        case 6: C_srcSumLanes<Lanes, TableSteps, 6>(histories, coefficients, steps, out); break;
        case 7: C_srcSumLanes<Lanes, TableSteps, 7>(histories, coefficients, steps, out); break;
        default: C_srcSumLanes<Lanes, TableSteps, kC_srcMaxGroups>(histories, coefficients, steps, out); break;
    }
}

template <class Lanes> C_srcLaneKernel C_srcLaneKernelFor(int tableSteps)
{
    if (tableSteps == kC_srcTableSteps[0])
        return C_srcSumLaneGroups<Lanes, kC_srcTableSteps[0]>;
    if (tableSteps == kC_srcTableSteps[1])
        return C_srcSumLaneGroups<Lanes, kC_srcTableSteps[1]>;
    if (tableSteps == kC_srcTableSteps[2])
        return C_srcSumLaneGroups<Lanes, kC_srcTableSteps[2]>;
    return nullptr;
}
