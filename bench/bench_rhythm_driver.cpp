// Cost of the per-frame rhythm driver on its own: the beat clock's frame advance with the nudge,
// the sequencer's procedures and the gathering of its command words and lamps.
#include "rhythm/BeatManager.h"
#include "rhythm/RhythmDriver.h"
#include "rhythm/RhythmManager.h"

#include <benchmark/benchmark.h>

namespace
{
/** One frame per iteration; every 64th frame a rhythm button and the overdub group change. */
void BM_RhythmDriverFrame(benchmark::State& state)
{
    BeatManager clock;
    RhythmManager sequencer(&clock);
    RhythmDriver driver(clock, sequencer);
    RhythmFrameContext context;
    context.bpm = static_cast<double>(state.range(0));
    context.knobRot = 120;
    context.knobPush = 200;
    clock.SetNudgeValue(NUDGE_ADD, 40);
    long frame = 0;
    for (auto _ : state)
    {
        if (frame % 64 == 0)
        {
            sequencer.SetRhythmKeyMode(6 + static_cast<int>(frame / 64 % 5), static_cast<int>(frame / 320 % 2));
            sequencer.SetRhythmKeyMode(RhythmBase::kOverdubKey, static_cast<int>(frame / 4096 % 3));
        }
        driver.RunFrame(context);
        benchmark::DoNotOptimize(sequencer.GetBeatCount());
        ++frame;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RhythmDriverFrame)->Arg(120)->Arg(999);

/** The heaviest case: overdub recording at 999.99 BPM with all ten keys pressed again and again,
    the knob in zone 4 with every tap. Reports the share of a frame's 667 us budget. */
void BM_RhythmDriverAllKeysRecording(benchmark::State& state)
{
    constexpr double kFrameBudgetSeconds = 32.0 / 48000.0;
    constexpr int kKeys = 10;
    BeatManager clock;
    RhythmManager sequencer(&clock);
    sequencer.InitializeBeatOverDubBeatLength(8);
    RhythmDriver driver(clock, sequencer);
    RhythmFrameContext context;
    context.bpm = 999.99;
    context.knobRot = 255;
    context.knobPush = 255;
    context.overdubLampLit = true;
    sequencer.SetRhythmKeyMode(RhythmBase::kOverdubKey, 1);
    long frame = 0;
    for (auto _ : state)
    {
        // Each key goes down and up in turn, one event per frame, so every frame records.
        const int key = 1 + static_cast<int>(frame % kKeys);
        sequencer.SetRhythmKeyMode(key, static_cast<int>(frame / kKeys % 2));
        driver.RunFrame(context);
        benchmark::DoNotOptimize(driver.GetOutput());
        ++frame;
    }
    state.SetItemsProcessed(state.iterations());
    // CPU time over the frames' real time, in percent.
    state.counters["budget_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameBudgetSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RhythmDriverAllKeysRecording);
} // namespace
