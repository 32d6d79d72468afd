#pragma once

#include "RhythmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vornax::test
{
/** An engine past its sample load that runs frames of a known signal and keeps every input and
    output sample, with beat ticks from a tempo when asked for. */
class RhythmEffectsFixture : public ::testing::Test
{
protected:
    static constexpr int kFrame = EngineHarness::kFrame;

    void SetUp() override { PrepareRhythmEngine(engine); }

    /** The test signal: a sum of two sines, a different sample in every position. */
    static float SignalL(long n)
    {
        return 0.4f * std::sin(0.0123f * static_cast<float>(n)) + 0.2f * std::sin(0.0031f * static_cast<float>(n));
    }
    static float SignalR(long n) { return 0.5f * std::cos(0.0171f * static_cast<float>(n)); }

    /** Frames of a beat division of `samples` length whose boundary falls in frame f. */
    static bool Crosses(long f, long samples)
    {
        return ((f + 1) * kFrame - 1 + samples) / samples != (f * kFrame - 1 + samples) / samples;
    }

    /** Beat ticks of frame f at a beat of `beatMs` ms (0: none). */
    static unsigned short Ticks(long f, int beatMs)
    {
        if (beatMs == 0)
            return 0;
        const long beat = 48L * beatMs;
        unsigned short t = 0;
        t |= Crosses(f, beat / 2) ? kBeatTickHalf : 0;
        t |= Crosses(f, beat / 4) ? kBeatTickQuarter : 0;
        t |= Crosses(f, beat / 16) ? kBeatTickSixteenth : 0;
        return static_cast<unsigned short>(t);
    }

    /** Runs the next frame with the signal (scaled) or the given input. */
    void Run(float scale = 1.0f)
    {
        float l[kFrame], r[kFrame];
        for (int i = 0; i < kFrame; ++i)
        {
            l[i] = scale * SignalL(frame * kFrame + i);
            r[i] = scale * SignalR(frame * kFrame + i);
        }
        RunInput(l, r);
    }
    void RunInput(const float* l, const float* r)
    {
        engine.words[CMD_BEAT_TICKS] = Ticks(frame, tickBeatMs);
        float ol[kFrame], orr[kFrame];
        engine.RunFrame(l, r, ol, orr);
        inL.insert(inL.end(), l, l + kFrame);
        inR.insert(inR.end(), r, r + kFrame);
        outL.insert(outL.end(), ol, ol + kFrame);
        outR.insert(outR.end(), orr, orr + kFrame);
        ++frame;
    }
    void RunFrames(int count, float scale = 1.0f)
    {
        for (int k = 0; k < count; ++k)
            Run(scale);
    }

    /** Selects a rhythm effect and runs the 10 frames of the switch. */
    void Select(int type, float scale = 1.0f)
    {
        engine.words[CMD_RHYTHM_AUDIO_FX] = static_cast<unsigned short>(type);
        RunFrames(10, scale);
        ASSERT_EQ(Dsp().rhythmFxType, type);
        ASSERT_EQ(Dsp().rhythmFxPhase, 0);
    }

    /** Hands one word over for the next frame only (a one-shot delivery). */
    void RunWithOnce(int word, unsigned short value, float scale = 1.0f)
    {
        engine.words[static_cast<size_t>(word)] = value;
        Run(scale);
        engine.words[static_cast<size_t>(word)] = 0;
    }

    float Out(long n) const { return outL[static_cast<size_t>(n)]; }
    float In(long n) const { return inL[static_cast<size_t>(n)]; }

    PluginDSP& Dsp() { return engine.Dsp(); }

    ScopedFlushDenormals ftz;
    EngineHarness engine;
    long frame = 0;
    int tickBeatMs = 0;
    std::vector<float> inL, inR, outL, outR;
};
} // namespace vornax::test
