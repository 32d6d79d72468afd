#pragma once

#include "EngineHarness.h"

#include <functional>
#include <vector>

namespace vornax::test
{
/** The output of an engine run, sample by sample. */
struct Recording
{
    std::vector<float> left;
    std::vector<float> right;
    float At(int frame, int i) const { return left[static_cast<size_t>(frame * EngineHarness::kFrame + i)]; }
};

/** Sets the command words of frame `frame` before it runs (trigger words start each frame at 0,
    as the sequencer writes them afresh). */
using FrameScript = std::function<void(int frame, EngineHarness& engine)>;

/** An engine past its sample load, drums at full hit level. */
inline void PrepareRhythmEngine(EngineHarness& engine)
{
    engine.SkipSampleLoad();
    for (int k = 0; k < kVoiceSlotCount; ++k)
        engine.words[static_cast<size_t>(CMD_VOICE_HIT_LEVEL + k)] = 255;
}

inline void Trigger(EngineHarness& engine, int slot, unsigned short value)
{
    engine.words[static_cast<size_t>(CMD_VOICE_TRIGGER + slot)] = value;
}

/** Runs `frames` frames of silent input, recording the output. */
inline Recording RunSilent(EngineHarness& engine, int frames, const FrameScript& script)
{
    constexpr int kFrame = EngineHarness::kFrame;
    Recording rec;
    rec.left.resize(static_cast<size_t>(frames * kFrame));
    rec.right.resize(static_cast<size_t>(frames * kFrame));
    float silence[kFrame] = {};
    for (int f = 0; f < frames; ++f)
    {
        for (int k = 0; k < kVoiceSlotCount; ++k)
            Trigger(engine, k, 0);
        script(f, engine);
        engine.RunFrame(silence, silence, rec.left.data() + f * kFrame, rec.right.data() + f * kFrame);
    }
    return rec;
}
} // namespace vornax::test
