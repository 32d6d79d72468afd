/*
 * Runs a heap-held engine one frame at a time with command words chosen by a test. RunFrame passes
 * the harness itself as the command source, so the engine fetches the words back through
 * WriteFrameCommands. Reset must come before the sample load, and SkipSampleLoad before frames
 * whose output matters.
 */
#include "EngineHarness.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vornax::test
{
namespace
{
#if defined(__SSE__) || defined(__x86_64__)
constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x0040;
#endif

void SeedDefaults(std::array<unsigned short, kCommandWordCount>& w)
{
    w.fill(0);
    w[CMD_BEAT_MS] = 500;
    w[CMD_ADD_FX_DELAY_MS] = 500;
    w[CMD_RELEASE_BEAT_MS] = 500;
    w[CMD_RELEASE_FX_TYPE] = 1;
    w[CMD_RELEASE_CUSTOM] = 3;
    w[CMD_SCN_NOISE_VOL] = 40;
    w[CMD_RYTM_COMM_INST_VOL] = 127;
    for (int k = 0; k < kVoiceSlotCount; ++k)
    {
        w[static_cast<size_t>(CMD_VOICE_SPARE + k)] = 1;
        w[static_cast<size_t>(CMD_VOICE_VOLUME + k)] = 240;
    }
}
} // namespace

ScopedFlushDenormals::ScopedFlushDenormals()
{
#if defined(__SSE__) || defined(__x86_64__)
    // The whole control register is kept, so the destructor also undoes any rounding or exception
    // mask changed meanwhile.
    saved = _mm_getcsr();
    _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero);
#endif
}

ScopedFlushDenormals::~ScopedFlushDenormals()
{
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(saved);
#endif
}

EngineHarness::EngineHarness() : dsp(std::make_unique<PluginDSP>()) { Reset(); }

void EngineHarness::Reset()
{
    dsp->InitBuffer();
    SeedDefaults(words);
}

bool EngineHarness::RunFrame(const float* inL, const float* inR, float* outL, float* outR)
{
    return dsp->ProcessFrame(*this, inL, inR, outL, outR);
}

void EngineHarness::WriteFrameCommands(unsigned short* block)
{
    // The block is marked not ready first and ready last, so it is not flagged as complete during
    // the copy. The loop starts at 1 to leave that flag alone.
    block[CMD_READY] = kCommandNotReady;
    for (int w = 1; w < kCommandWordCount; ++w)
        block[w] = words[static_cast<size_t>(w)];
    block[CMD_READY] = kCommandReady;
    words[CMD_BEAT_TICKS] = 0;
}

void EngineHarness::SkipSampleLoad()
{
    float silence[kFrame] = {};
    float out[kFrame] = {};
    while (dsp->sampleCopyRequest != 0)
        RunFrame(silence, silence, out, out);
}
} // namespace vornax::test
