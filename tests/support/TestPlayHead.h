#pragma once

// A host's play head that a test sets: tempo, position and whether the transport plays.

#include <juce_audio_processors/juce_audio_processors.h>

namespace vornax::test
{
struct TestPlayHead : juce::AudioPlayHead
{
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = true;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setIsPlaying(playing);
        return info;
    }
};
} // namespace vornax::test
