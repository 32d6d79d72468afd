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

/** The section with every slot struck on every 1/16 beat and one rhythm audio effect at its
    heaviest: zone 4, full push and rotation (six taps, a reverse event every quarter beat), the
    beat ticks of 999.99 BPM, the roll re-positioned and the trans gate stepped every 1/16 beat. */
void BM_RytmfxEffect(benchmark::State& state)
{
    Rig rig;
    const auto type = static_cast<std::int16_t>(state.range(0));
    std::int16_t* word = rig.dsp->cmdWords.value;
    word[vornax::CMD_BEAT_MS] = 60;
    word[vornax::CMD_RYTM_KNOB_ZONE] = 4;
    word[vornax::CMD_RYTM_KNOB_ROT] = 255;
    word[vornax::CMD_RYTM_KNOB_PUSH] = 255;
    word[vornax::CMD_TRANS_MIX] = 255;
    rig.dsp->cmdWords.rollMixCopy = 255;
    long frame = 0;
    for (int k = 0; k < 20; ++k) // through the switch to the effect
    {
        word[vornax::CMD_RHYTHM_AUDIO_FX] = type;
        rig.Frame(frame++, true);
    }
    const auto crosses = [](long f, long samples)
    {
        return ((f + 1) * kFrame - 1 + samples) / samples != (f * kFrame - 1 + samples) / samples;
    };
    for (auto _ : state)
    {
        const bool sixteenth = crosses(frame, kSixteenthSamples);
        rig.dsp->cmdWords.sixteenthBeatFlag = sixteenth ? 1 : 0;
        rig.dsp->cmdWords.quarterBeatFlag = crosses(frame, 4 * kSixteenthSamples) ? 1 : 0;
        rig.dsp->cmdWords.halfBeatFlag = crosses(frame, 8 * kSixteenthSamples) ? 1 : 0;
        word[vornax::CMD_TRANS_GATE_LEVEL] = static_cast<std::int16_t>(sixteenth && frame % 2 == 0 ? 0 : 100);
        word[vornax::CMD_ROLL_COMMAND] = static_cast<std::int16_t>(type != 1 ? 85 : sixteenth ? 68 : 0);
        rig.Frame(frame++, true);
    }
}
BENCHMARK(BM_RytmfxEffect)->ArgName("effect_type")->DenseRange(1, 5);
} // namespace

BENCHMARK_MAIN();
