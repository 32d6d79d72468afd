#pragma once

// Drives one engine through the Release FX: command words for the release control and a record
// of every input and output sample since the fixture started.

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace vornax::test
{
constexpr int kFrame = EngineHarness::kFrame;
constexpr float kRamp = 1.0f / 160.0f;

/** Fills the input pair of one sample. */
using Signal = std::function<void(long sample, float& left, float& right)>;

class ReleaseFx : public ::testing::Test
{
protected:
    void SetUp() override { engine.SkipSampleLoad(); }

    PluginDSP& Dsp() { return engine.Dsp(); }
    void Select(int type, int length)
    {
        engine.words[CMD_RELEASE_FX_TYPE] = static_cast<unsigned short>(type);
        engine.words[CMD_RELEASE_CUSTOM] = static_cast<unsigned short>(length);
    }
    void Beat(int ms) { engine.words[CMD_RELEASE_BEAT_MS] = static_cast<unsigned short>(ms); }
    void Control(bool on) { engine.words[CMD_RELEASE_ON] = on ? 1 : 0; }

    /** Runs frames of the signal; perFrame, when given, runs after each frame. */
    void Run(int frames, const Signal& signal, const std::function<void()>& perFrame = {})
    {
        for (int f = 0; f < frames; ++f)
        {
            float l[kFrame], r[kFrame], ol[kFrame], orr[kFrame];
            for (int i = 0; i < kFrame; ++i)
                signal(Now() + i, l[i], r[i]);
            ASSERT_TRUE(engine.RunFrame(l, r, ol, orr));
            inL.insert(inL.end(), l, l + kFrame);
            inR.insert(inR.end(), r, r + kFrame);
            outL.insert(outL.end(), ol, ol + kFrame);
            outR.insert(outR.end(), orr, orr + kFrame);
            if (perFrame)
                perFrame();
        }
    }
    /** Samples processed so far: the index of the next frame's first sample. */
    long Now() const { return static_cast<long>(inL.size()); }

    static Signal Silence()
    {
        return [](long, float& l, float& r)
        {
            l = r = 0.0f;
        };
    }
    static Signal Dc(float left, float right)
    {
        return [=](long, float& l, float& r)
        {
            l = left;
            r = right;
        };
    }
    static Signal SineWave(double frequency, float amplitude)
    {
        return [=](long n, float& l, float& r)
        {
            const double w = 2.0 * 3.14159265358979323846 * frequency / 48000.0;
            l = amplitude * static_cast<float>(std::sin(w * static_cast<double>(n)));
            r = amplitude * static_cast<float>(std::cos(w * static_cast<double>(n)));
        };
    }

    /** Every output sample from `from` on equals its input sample, bit for bit. */
    ::testing::AssertionResult DryFrom(long from) const
    {
        for (size_t j = static_cast<size_t>(from); j < outL.size(); ++j)
            if (outL[j] != inL[j] || outR[j] != inR[j])
                return ::testing::AssertionFailure() << "sample " << j << " is " << outL[j] << ", " << outR[j]
                                                     << " for input " << inL[j] << ", " << inR[j];
        return ::testing::AssertionSuccess();
    }

    ScopedFlushDenormals ftz;
    EngineHarness engine;
    std::vector<float> inL, inR, outL, outR;
};
} // namespace vornax::test
