// Cost of the whole processor (processBlock) as a real-time factor: seconds of audio processed
// per second of CPU on one core, at 512-sample host blocks.

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int kBlock = 512;

void ProcessBlock(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double rate = static_cast<double>(state.range(0));
    PluginProcessor processor;
    processor.prepareToPlay(rate, kBlock);
    juce::AudioBuffer<float> block(2, kBlock);
    juce::MidiBuffer midi;
    for (int i = 0; i < kBlock; ++i)
        for (int c = 0; c < 2; ++c)
            block.setSample(c, i, 0.5f * std::sin(0.05f * static_cast<float>(i)));

    for (auto _ : state)
    {
        processor.processBlock(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * kBlock / rate;
    state.counters["realtime_factor"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(ProcessBlock)->Arg(48000)->Arg(44100)->ArgName("host_rate")->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
