// Cost of the whole processor (processBlock) as a real-time factor: seconds of audio processed
// per second of CPU on one core, at 512-sample host blocks.

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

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

/** The four converters of one 44.1 kHz block (two in, two out), in vector lanes or scalar. */
void Converters(benchmark::State& state)
{
    const bool scalar = state.range(0) != 0;
    C_src in[2], out[2];
    std::vector<float> host(kBlock), engine(kBlock * 2), back(kBlock * 2);
    for (int i = 0; i < kBlock; ++i)
        host[static_cast<size_t>(i)] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    for (int c = 0; c < 2; ++c)
    {
        in[c].Init(44100, 48000, 0.9f);
        out[c].Init(48000, 44100, 0.9f);
        in[c].UseScalarPath(scalar);
        out[c].UseScalarPath(scalar);
    }
    for (auto _ : state)
        for (int c = 0; c < 2; ++c)
        {
            int produced = 0, returned = 0;
            in[c].Convert(kBlock, host.data(), engine.data(), &produced);
            out[c].Convert(produced, engine.data(), back.data(), &returned);
            benchmark::DoNotOptimize(back.data());
        }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / 44100.0, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(Converters)->Arg(0)->Arg(1)->ArgName("scalar")->Unit(benchmark::kMicrosecond);
BENCHMARK(ProcessBlock)->Arg(48000)->Arg(44100)->ArgName("host_rate")->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
