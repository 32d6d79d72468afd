#include "RytmfxLevelTable.h"

#include <cstddef>

namespace
{
constexpr int kSize = 256;
constexpr double kLn10 = 2.302585092994045684;

/** exp(x) for the table's range, at compile time: halve x until it is small, sum the series,
    square back. */
constexpr double Exp(double x)
{
    int halvings = 0;
    while (x < -0.5 || x > 0.5)
    {
        x /= 2.0;
        ++halvings;
    }
    double sum = 1.0;
    double term = 1.0;
    for (int n = 1; n < 24; ++n)
    {
        term *= x / n;
        sum += term;
    }
    for (int k = 0; k < halvings; ++k)
        sum *= sum;
    return sum;
}

constexpr std::array<float, kSize> MakeLevelTable()
{
    std::array<float, kSize> table{};
    for (int i = 1; i < kSize; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<float>(Exp(kLn10 * (i - (kSize - 1)) / 20.0));
    return table;
}
} // namespace

constexpr std::array<float, kSize> g_rytmfx_osc_level_t = MakeLevelTable();
