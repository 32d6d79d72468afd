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
    // Declared before the processor so that it is destroyed after it: JUCE's message-thread state
    // has to outlive the objects that may use it.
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
    // Each iteration stands for kBlock / rate seconds of audio, 10.67 ms at 48 kHz and 11.61 ms at
    // 44.1 kHz. kIsRate divides the total by the measured time, which is wall time here because of
    // UseRealTime() at registration.
    const double audioSeconds = static_cast<double>(state.iterations()) * kBlock / rate;
    state.counters["realtime_factor"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

/** The same at 48 kHz with a reverb button held: args are the button's host parameter, its type
    (1 reverb, 2 space) and whether the knob sweeps 0..255..0 (one step per block) or stays at 255. */
void ProcessBlockReverb(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto button = static_cast<int>(state.range(0));
    PluginProcessor processor;
    processor.prepareToPlay(48000.0, kBlock);
    // The type goes in before the button is pressed, under the parameter belonging to that button;
    // a button other than reverb up selects the down parameter.
    processor.GetParamManager().SetInternalParamInt(button == HOST_PARAM_SCN_REVERB_UP
                                                        ? INTERNAL_PARAM_SCN_REVERB_UP_CUSTOM
                                                        : INTERNAL_PARAM_SCN_REVERB_DOWN_CUSTOM,
                                                    static_cast<int>(state.range(1)), false);
    // Host parameters are normalised, so 1.0 is knob position 255. Without the sweep nothing moves
    // it again.
    processor.setParameter(HOST_PARAM_SCN_KNOB_ROT, 1.0f);
    processor.setParameter(button, 1.0f);
    juce::AudioBuffer<float> block(2, kBlock);
    juce::MidiBuffer midi;
    long n = 0;
    for (auto _ : state)
    {
        // processBlock writes its output into the same buffer, so the sine is put back before each
        // call. This fill runs inside the timed loop and counts in the result.
        for (int i = 0; i < kBlock; ++i)
            for (int c = 0; c < 2; ++c)
                block.setSample(c, i, 0.5f * std::sin(0.05f * static_cast<float>(i)));
        if (state.range(2) != 0)
        {
            // A triangle of 510 blocks: phase 255 gives 255, 256 gives 254 and 509 gives 1, then 0
            // again. One full sweep lasts 5.44 s of audio.
            const long phase = n++ % 510;
            processor.setParameter(HOST_PARAM_SCN_KNOB_ROT,
                                   static_cast<float>(phase < 255 ? phase : 510 - phase) / 255.0f);
        }
        processor.processBlock(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * kBlock / 48000.0;
    state.counters["realtime_factor"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
/** The four converters of one 44.1 kHz block (two in, two out), on each path the CPU has. */
void Converters(benchmark::State& state)
{
    const auto path = static_cast<C_src::Path>(state.range(0));
    if (!C_src::Supports(path))
    {
        state.SkipWithError("this CPU lacks the path");
        return;
    }
    C_src in[2], out[2];
    // 512 samples at 44.1 kHz become about 557 at 48 kHz, so the converted buffers need more room
    // than kBlock.
    std::vector<float> host(kBlock), engine(kBlock * 2), back(kBlock * 2);
    for (int i = 0; i < kBlock; ++i)
        host[static_cast<size_t>(i)] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    for (int c = 0; c < 2; ++c)
    {
        in[c].Init(44100, 48000, 0.9f);
        out[c].Init(48000, 44100, 0.9f);
        in[c].UsePath(path);
        out[c].UsePath(path);
    }
    for (auto _ : state)
        for (int c = 0; c < 2; ++c)
        {
            int produced = 0, returned = 0;
            // The count from the first converter can differ between calls, so it is handed on as
            // the input length of the second.
            in[c].Convert(kBlock, host.data(), engine.data(), &produced);
            out[c].Convert(produced, engine.data(), back.data(), &returned);
            benchmark::DoNotOptimize(back.data());
        }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / 44100.0, benchmark::Counter::kIsRate);
}
} // namespace

// Registered without UseRealTime(), so the rate counter is over CPU time.
BENCHMARK(Converters)
    ->Arg(static_cast<int>(C_src::Path::Scalar))
    ->Arg(static_cast<int>(C_src::Path::Sse2))
    ->Arg(static_cast<int>(C_src::Path::Avx))
    ->ArgName("path")
    ->Unit(benchmark::kMicrosecond);

// Eight runs, two values for each argument; the order must match state.range(0) to state.range(2).
BENCHMARK(ProcessBlockReverb)
    ->ArgNames({"button", "type", "sweep"})
    ->ArgsProduct({{HOST_PARAM_SCN_REVERB_UP, HOST_PARAM_SCN_REVERB_DOWN}, {1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(ProcessBlock)->Arg(48000)->Arg(44100)->ArgName("host_rate")->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
