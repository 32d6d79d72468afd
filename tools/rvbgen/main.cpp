// vornax_rvbgen <output.cpp>: writes scene_rvb_bpf_in_t, the reverb's input band-pass by slewed
// knob position: 256 rows of b0, b1, b2, a1, a2 (denominator 1 + a1 z^-1 + a2 z^-2).
//
// Rows 0..3 pass the signal unchanged. Rows 4..255 are constant-peak band-passes
// (alpha = sin w0 / (2 Q), b0 = alpha / (1 + alpha), b1 = 0, b2 = -b0, a1 = -2 cos w0 / (1 + alpha),
// a2 = (1 - alpha) / (1 + alpha)). Six anchor rows fix the sweep: their centre and Q are recovered
// from their coefficients, the centre between them follows a monotone cubic in ln f, and Q follows
// 0.01 up to row 26 and a parabola above it, plus a monotone cubic through the anchors' small
// departures from that law. The anchors are reproduced to 1e-6, checked before anything is written.

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kRows = 256;
constexpr int kFirstBandRow = 4;
constexpr double kTolerance = 1e-6;

struct Anchor
{
    int row;
    double b0, a1, a2;
};
constexpr std::array<Anchor, 6> kAnchors{{
    {4, 0.582480133, -0.834714651, -0.16496025},
    {26, 0.592215478, -0.815224648, -0.184430972},
    {64, 0.150522396, -1.69802094, 0.698955178},
    {128, 0.0449876636, -1.90689993, 0.910024703},
    {192, 0.0489079095, -1.87665141, 0.902184188},
    {255, 0.0885275081, -1.47886682, 0.822944999},
}};

/** The Q law: flat at 0.01 up to row 26, then a parabola to about 3.01 at row 255. */
double QLaw(double row)
{
    constexpr double kFloor = 0.01, kRise = 3.0, kStart = 25.73, kSpan = 229.27;
    if (row <= 26.0)
        return kFloor;
    const double t = (row - kStart) / kSpan;
    return kFloor + kRise * t * t;
}

/** Fritsch-Carlson monotone cubic through (x[i], y[i]). */
class MonotoneCubic
{
public:
    MonotoneCubic(std::vector<double> xs, std::vector<double> ys) : x(std::move(xs)), y(std::move(ys))
    {
        const size_t n = x.size();
        std::vector<double> d(n - 1);
        for (size_t i = 0; i + 1 < n; ++i)
            d[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
        m.assign(n, 0.0);
        m[0] = d[0];
        m[n - 1] = d[n - 2];
        for (size_t i = 1; i + 1 < n; ++i)
            m[i] = d[i - 1] * d[i] <= 0.0 ? 0.0 : (d[i - 1] + d[i]) / 2.0;
        for (size_t i = 0; i + 1 < n; ++i)
        {
            if (d[i] == 0.0)
            {
                m[i] = m[i + 1] = 0.0;
                continue;
            }
            const double a = m[i] / d[i], b = m[i + 1] / d[i], s = a * a + b * b;
            if (s > 9.0)
            {
                const double tau = 3.0 / std::sqrt(s);
                m[i] = tau * a * d[i];
                m[i + 1] = tau * b * d[i];
            }
        }
    }

    double operator()(double at) const
    {
        size_t i = 0;
        while (i + 2 < x.size() && at > x[i + 1])
            ++i;
        const double h = x[i + 1] - x[i], t = (at - x[i]) / h;
        const double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * y[i] + (t3 - 2 * t2 + t) * h * m[i] + (-2 * t3 + 3 * t2) * y[i + 1] +
               (t3 - t2) * h * m[i + 1];
    }

private:
    std::vector<double> x, y, m;
};

struct Row
{
    double b0, b1, b2, a1, a2;
};

Row BandPass(double centre, double q)
{
    const double w0 = 2.0 * kPi * centre / kRate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double n = 1.0 / (1.0 + alpha);
    return Row{alpha * n, 0.0, -alpha * n, -2.0 * std::cos(w0) * n, (1.0 - alpha) * n};
}

std::vector<Row> BuildTable()
{
    std::vector<double> rows, logCentres, qDepartures;
    for (const Anchor& a : kAnchors)
    {
        const double alpha = (1.0 - a.a2) / (1.0 + a.a2);
        const double w0 = std::acos(-a.a1 * (1.0 + alpha) / 2.0);
        rows.push_back(a.row);
        logCentres.push_back(std::log(w0 * kRate / (2.0 * kPi)));
        qDepartures.push_back(std::sin(w0) / (2.0 * alpha) - QLaw(a.row));
    }
    const MonotoneCubic logCentre(rows, logCentres);
    const MonotoneCubic qDeparture(rows, qDepartures);

    std::vector<Row> table(kRows, Row{1.0, 0.0, 0.0, 0.0, 0.0});
    for (int r = kFirstBandRow; r < kRows; ++r)
        table[static_cast<size_t>(r)] = BandPass(std::exp(logCentre(r)), QLaw(r) + qDeparture(r));
    return table;
}

bool MatchesAnchors(const std::vector<Row>& table)
{
    bool ok = true;
    for (const Anchor& a : kAnchors)
    {
        const Row& r = table[static_cast<size_t>(a.row)];
        const double error = std::fmax(
            std::fabs(static_cast<float>(r.b0) - a.b0),
            std::fmax(std::fabs(static_cast<float>(r.a1) - a.a1), std::fabs(static_cast<float>(r.a2) - a.a2)));
        if (error > kTolerance)
        {
            std::fprintf(stderr, "vornax_rvbgen: row %d is off by %g\n", a.row, error);
            ok = false;
        }
    }
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: vornax_rvbgen <output.cpp>\n");
        return 2;
    }
    const std::vector<Row> table = BuildTable();
    if (!MatchesAnchors(table))
        return 1;

    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr)
    {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated by vornax_rvbgen: do not edit.\n#include \"scene/ReverbTables.h\"\n\n");
    std::fprintf(out, "namespace vornax\n{\nconst float scene_rvb_bpf_in_t[kReverbBpfInRows * kBiquadCoefs] = {\n");
    for (const Row& r : table)
        std::fprintf(out, "    %#.9gf, %#.9gf, %#.9gf, %#.9gf, %#.9gf,\n", r.b0, r.b1, r.b2, r.a1, r.a2);
    std::fprintf(out, "};\n} // namespace vornax\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
