// Cost of one engine frame in the processor's frame order, per scenario: frames per second, the
// real-time factor (frames per second / 1500, the frame rate at 48 kHz) and the mean, 99th
// percentile and worst time per frame. Each frame is timed on its own with steady_clock, so
// the figures include the clock's own cost (a few tens of nanoseconds).

#include "EngineScenarios.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace
{
using vornax::bench::EngineScenario;
using vornax::test::EngineHarness;

constexpr double kFramesPerSecond = 48000.0 / EngineHarness::kFrame;
constexpr long kMaxRecordedFrames = 1L << 21;

void RunScenario(benchmark::State& state, const EngineScenario& scenario)
{
    vornax::test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    engine.SkipSampleLoad();
    scenario.prepare(engine);

    float inL[EngineHarness::kFrame], inR[EngineHarness::kFrame];
    float outL[EngineHarness::kFrame], outR[EngineHarness::kFrame];
    std::vector<double> frameNs;
    frameNs.reserve(static_cast<size_t>(kMaxRecordedFrames));
    long frame = 0;

    for (auto _ : state)
    {
        scenario.frame(engine, frame++, inL, inR);
        const auto start = std::chrono::steady_clock::now();
        engine.RunFrame(inL, inR, outL, outR);
        benchmark::DoNotOptimize(outL);
        benchmark::ClobberMemory();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        if (static_cast<long>(frameNs.size()) < kMaxRecordedFrames)
            frameNs.push_back(elapsed.count() * 1e9);
    }

    if (frameNs.empty())
        return;
    double total = 0.0;
    for (double ns : frameNs)
        total += ns;
    const double mean = total / static_cast<double>(frameNs.size());
    std::sort(frameNs.begin(), frameNs.end());
    const double p99 = frameNs[static_cast<size_t>(0.99 * static_cast<double>(frameNs.size() - 1))];
    state.counters["frames_per_s"] = 1e9 / mean;
    state.counters["realtime_factor"] = 1e9 / mean / kFramesPerSecond;
    state.counters["mean_ns"] = mean;
    state.counters["p99_ns"] = p99;
    state.counters["max_ns"] = frameNs.back();
}
} // namespace

int main(int argc, char** argv)
{
    for (const auto& scenario : vornax::bench::EngineScenarios())
        benchmark::RegisterBenchmark((std::string("Engine/") + scenario.name).c_str(),
                                     [&scenario](benchmark::State& state)
                                     {
                                         RunScenario(state, scenario);
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kNanosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
