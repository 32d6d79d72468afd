// Cost of one call of the shared DSP primitives: the pitch shifter (fetch plus shift of one
// 32-sample stereo frame) and the two-channel biquad over one frame.
#include "core/PluginBase.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kBlock = 32;

struct Rig
{
    std::unique_ptr<PluginBase> engine = std::make_unique<PluginBase>();
    std::vector<float> ringDefault = std::vector<float>(vornax::kPitchRingFloats);
    std::vector<float> ringAux = std::vector<float>(vornax::kPitchRingFloats);
    std::vector<float> history = std::vector<float>(vornax::kPitchHistoryRingFloats);

    Rig()
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (auto* ring : {&ringDefault, &ringAux, &history})
            for (float& v : *ring)
                v = noise(rng);
        engine->InitPitchShifter(ringDefault.data(), ringAux.data(), history.data());
    }

    /** The owner's per-frame step without the ring write: advance the writer, fetch, shift. */
    void Frame(int channel, bool shortFetch)
    {
        PitchChannel& c = engine->pitchChannels[channel];
        c.pitchWritePos += 2 * kBlock;
        if (c.pitchWritePos >= c.pitchRingStart + c.pitchRingSize)
            c.pitchWritePos = c.pitchRingStart;
        if (shortFetch)
            engine->PitchSdRead2(static_cast<unsigned short>(channel), c.pitchReadPos);
        else
            engine->PitchSdRead(static_cast<unsigned short>(channel), c.pitchReadPos);
        engine->Pitch1Fx(static_cast<short>(channel));
    }
};

/** Channel 3 as the Add FX echo runs it: linear word, fast head, long fetch. Crossfades come
    every few dozen frames, so the time includes their share. */
void BM_Pitch1FxLinearUp(benchmark::State& state)
{
    Rig rig;
    PitchChannel& c = rig.engine->pitchChannels[3];
    c.pitchReadPos = c.pitchRingStart + 2 * 3456;
    c.pitchWord = static_cast<short>(state.range(0));
    for (auto _ : state)
    {
        rig.engine->pitchDirection = 0;
        rig.Frame(3, false);
        benchmark::DoNotOptimize(rig.engine->pitchOutL);
    }
}
BENCHMARK(BM_Pitch1FxLinearUp)->Arg(0)->Arg(6296)->Arg(32767);

/** Channel 0 as the Scene FX pitch effect runs it: slow sign-and-magnitude word, short fetch. */
void BM_Pitch1FxHistoryDown(benchmark::State& state)
{
    Rig rig;
    PitchChannel& c = rig.engine->pitchChannels[0];
    c.pitchReadPos = c.pitchRingStart + c.pitchRingSize - 2 * 2176;
    c.pitchWord = static_cast<short>(0x8000 | 16368);
    for (auto _ : state)
    {
        rig.Frame(0, true);
        benchmark::DoNotOptimize(rig.engine->pitchOutL);
    }
}
BENCHMARK(BM_Pitch1FxHistoryDown);

/** Every frame inside a crossfade: the worst case, two heads, two fetches. */
void BM_Pitch1FxCrossfading(benchmark::State& state)
{
    Rig rig;
    PitchChannel& c = rig.engine->pitchChannels[3];
    c.pitchReadPos = c.pitchRingStart + 2 * 3456;
    c.pitchWord = 16384;
    for (auto _ : state)
    {
        c.pitchXfadeFrame = 1;
        c.pitchNextReadPos = c.pitchReadPos;
        rig.engine->pitchDirection = 0;
        rig.Frame(3, false);
        benchmark::DoNotOptimize(rig.engine->pitchOutL);
    }
}
BENCHMARK(BM_Pitch1FxCrossfading);

void BM_Biquad2(benchmark::State& state)
{
    const bool silent = state.range(0) != 0;
    float x1[kBlock], x2[kBlock], y1[kBlock], y2[kBlock];
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < kBlock; ++i)
    {
        x1[i] = silent ? 0.0f : noise(rng);
        x2[i] = silent ? 0.0f : noise(rng);
    }
    float filterState[4] = {};
    for (auto _ : state)
    {
        PluginBase::DSPF_sp_biquad2_sa(x1, vornax::kPitchPostB, vornax::kPitchPostA, y1, x2, vornax::kPitchPostB,
                                       vornax::kPitchPostA, y2, filterState, kBlock);
        benchmark::DoNotOptimize(y1);
        benchmark::DoNotOptimize(y2);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Biquad2)->Arg(0)->Arg(1);

void BM_BlockCopyFrame(benchmark::State& state)
{
    std::vector<float> src(64, 1.0f), dst(64);
    BlockCopyParams p{};
    for (auto _ : state)
    {
        vornax::SetBlockCopy(p, src.data(), dst.data(), 64);
        BlockCopy(p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlockCopyFrame);

void BM_BlockCopyInterleave(benchmark::State& state)
{
    std::vector<float> src(32, 1.0f), dst(64);
    BlockCopyParams p{};
    for (auto _ : state)
    {
        vornax::SetBlockCopy(p, src.data(), dst.data(), 32, vornax::kStrideFloat, vornax::kStridePair);
        BlockCopy(p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlockCopyInterleave);
} // namespace
