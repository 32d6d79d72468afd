// Cost of one call of the Rhythm FX section (RytmfxSubproc) alone: idle, and with every drum
// slot struck on every 1/16 beat at 999.99 BPM (a strike every 180 samples), so that every voice
// is always fading out for a retrigger or starting a new hit; with the default types and with
// the heaviest type of every slot.
#include "core/PluginDSP.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr int kFrame = PluginBase::kFrameSize;
constexpr long kSixteenthSamples = 60 * 48 / 16;

struct Rig
{
    std::unique_ptr<PluginDSP> dsp = std::make_unique<PluginDSP>();

    Rig()
    {
        dsp->InitBuffer();
        dsp->cmdWords.value[vornax::CMD_RYTM_COMM_INST_VOL] = 127;
        for (int k = 0; k < vornax::kVoiceSlotCount; ++k)
        {
            dsp->cmdWords.value[vornax::CMD_VOICE_VOLUME + k] = 240;
            dsp->cmdWords.value[vornax::CMD_VOICE_HIT_LEVEL + k] = 255;
        }
    }

    void Frame(long frame, bool strikes)
    {
        for (int i = 0; i < kFrame; ++i)
        {
            dsp->workBufL[i] = 0.25f * std::sin(0.13f * static_cast<float>(i));
            dsp->workBufR[i] = -dsp->workBufL[i];
        }
        const bool strike = (frame * kFrame) / kSixteenthSamples != ((frame + 1) * kFrame) / kSixteenthSamples;
        if (strikes && strike)
            for (int k = 0; k < vornax::kVoiceSlotCount; ++k)
                dsp->cmdWords.value[vornax::CMD_VOICE_TRIGGER + k] = vornax::kVoiceTriggerHit;
        dsp->RytmfxSubproc();
        benchmark::DoNotOptimize(dsp->workBufL);
        benchmark::ClobberMemory();
    }
};

void BM_RytmfxSubproc(benchmark::State& state)
{
    Rig rig;
    const bool strikes = state.range(0) != 0;
    long frame = 0;
    for (auto _ : state)
        rig.Frame(frame++, strikes);
}
BENCHMARK(BM_RytmfxSubproc)->ArgName("strikes_every_sixteenth_999bpm")->Arg(0)->Arg(1);

/** The same strikes with the five slots set to the given type codes (kick, snare, clap, hi-hat,
    cymbal). */
void BM_RytmfxVoiceTypes(benchmark::State& state)
{
    Rig rig;
    for (int k = 0; k < vornax::kVoiceSlotCount; ++k)
        rig.dsp->cmdWords.value[vornax::CMD_VOICE_TYPE + k] = static_cast<std::int16_t>(state.range(k));
    long frame = 0;
    for (auto _ : state)
        rig.Frame(frame++, true);
}
// The heaviest type of every slot (measured): the triangle kick and snare, the clap, and the
// pulse hi-hat in both the hi-hat and the cymbal slot (two biquads of two channels per block).
BENCHMARK(BM_RytmfxVoiceTypes)->ArgNames({"kick", "snare", "clap", "hihat", "cymbal"})->Args({0, 0, 0, 0, 2});
} // namespace

BENCHMARK_MAIN();
