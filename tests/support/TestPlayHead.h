#pragma once

// A play head at 120 BPM whose transport a test starts and stops from any thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vornax::test
{
struct TestPlayHead : juce::AudioPlayHead
{
    std::atomic<bool> playing{false};

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setIsPlaying(playing.load());
        return info;
    }
};
} // namespace vornax::test
