#pragma once

#include "core/PluginDSP.h"

#include <array>
#include <memory>

namespace vornax::test
{
/** Flush-to-zero and denormals-are-zero for the current thread while it lives, as the
    processor's audio thread has them. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals();
    ~ScopedFlushDenormals();
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    unsigned saved = 0;
};

/**
    One engine on the heap and the parameter model's side of the command block, run frame by
    frame through the engine's own frame sequence, as the processor runs it. Words set in
    `words` are handed over on every frame; the beat ticks (word 3) are handed over once and then
    cleared, as the processor writes them afresh each frame.
*/
class EngineHarness : private FrameCommandSource
{
public:
    static constexpr int kFrame = PluginBase::kFrameSize;

    EngineHarness();

    /** Resets the engine; the next frame only loads the stored samples. */
    void Reset();
    /** Runs one frame. Returns false for a frame that only loaded the samples, in which case
        the output is left as it was. */
    bool RunFrame(const float* inL, const float* inR, float* outL, float* outR);
    /** Runs frames until the sample load is done. */
    void SkipSampleLoad();

    PluginDSP& Dsp() { return *dsp; }
    /** The model's command words with their construction defaults. */
    std::array<unsigned short, vornax::kCommandWordCount> words{};

private:
    void WriteFrameCommands(unsigned short* block) override;

    std::unique_ptr<PluginDSP> dsp;
};
} // namespace vornax::test
