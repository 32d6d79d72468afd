#pragma once

// A host's play head that a test sets, from any thread: tempo, position and whether the
// transport plays.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vornax::test
{
struct TestPlayHead : juce::AudioPlayHead
{
    std::atomic<double> bpm{120.0};
    std::atomic<double> ppq{0.0};
    std::atomic<bool> playing{true};

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm.load());
        info.setPpqPosition(ppq.load());
        info.setIsPlaying(playing.load());
        return info;
    }
};
} // namespace vornax::test
