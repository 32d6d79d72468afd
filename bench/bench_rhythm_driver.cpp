// Cost of the per-frame rhythm driver on its own: the beat clock's frame advance with the nudge
// and the sequencer's key, mode, knob and beat-grid procedures.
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
} // namespace
