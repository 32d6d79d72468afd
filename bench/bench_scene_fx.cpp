// Cost of one frame of a Scene FX section on its own (the effect function called on the engine
// object with the sine in its input buffers), in nanoseconds per frame and as a real-time factor
// (frames per second / 1500). The knob is held at 255 or swept up and down every 510 frames.

#include "EngineHarness.h"
#include "scene/SceneFxTypes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace
{
using vornax::test::EngineHarness;

constexpr int kFrame = EngineHarness::kFrame;
constexpr double kFramesPerSecond = 48000.0 / kFrame;

template <int Number, bool Sweep> void SceneEffect(benchmark::State& state)
{
    vornax::test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    engine.SkipSampleLoad();
    PluginDSP& e = engine.Dsp();
    e.sceneRunningFx = Number;
    e.sceneFxStartFlag = 1;
    e.sceneFxState = vornax::SCENE_FX_STATE_PLAYING;
    const bool reverb = Number == vornax::SCENE_FX_REVERB_UP_TYPE1 || Number == vornax::SCENE_FX_REVERB_DOWN_TYPE1;
    // A 1 kHz sine repeats every 48 samples: three frames of it, computed before timing.
    constexpr int kSineFrames = 3;
    constexpr double kStep = 2.0 * 3.14159265358979323846 * 1000.0 / 48000.0;
    float sine[kSineFrames * kFrame];
    for (int i = 0; i < kSineFrames * kFrame; ++i)
        sine[i] = static_cast<float>(0.5 * std::sin(kStep * i));
    long frame = 0;
    for (auto _ : state)
    {
        const long phase = frame % 510;
        e.cmdWords.value[vornax::CMD_SCN_KNOB_ROT] = static_cast<std::int16_t>(!Sweep        ? 255
                                                                               : phase < 255 ? phase
                                                                                             : 510 - phase);
        const float* in = sine + (frame % kSineFrames) * kFrame;
        std::copy(in, in + kFrame, e.sceneFxInL);
        std::copy(in, in + kFrame, e.sceneFxInR);
        if (reverb)
            e.ScnfxReverb(e.sceneFxInL, e.sceneFxInR);
        else
            e.ScnfxSpace(e.sceneFxInL, e.sceneFxInR);
        benchmark::DoNotOptimize(e.sceneWetL);
        benchmark::ClobberMemory();
        ++frame;
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / kFramesPerSecond, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(SceneEffect<5, false>)->Name("Section/reverb_up_knob255");
BENCHMARK(SceneEffect<5, true>)->Name("Section/reverb_up_knob_sweep");
BENCHMARK(SceneEffect<10, false>)->Name("Section/reverb_down_knob255");
BENCHMARK(SceneEffect<10, true>)->Name("Section/reverb_down_knob_sweep");
BENCHMARK(SceneEffect<15, false>)->Name("Section/space_up_knob255");
BENCHMARK(SceneEffect<15, true>)->Name("Section/space_up_knob_sweep");
BENCHMARK(SceneEffect<20, false>)->Name("Section/space_down_knob255");
BENCHMARK(SceneEffect<20, true>)->Name("Section/space_down_knob_sweep");
