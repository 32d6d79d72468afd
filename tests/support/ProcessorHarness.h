#pragma once

// Drives a PluginProcessor directly, the way a wrapper does.

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace vornax::test
{
/** Runs in through the processor in blocks of the given sizes (cycled), one channel copied to
    every input, and returns channel 0 of the output. */
inline std::vector<float> ProcessMono(PluginProcessor& p, const std::vector<float>& in, const std::vector<int>& sizes,
                                      int channels = 2)
{
    std::vector<float> out(in.size());
    juce::AudioBuffer<float> block(channels, 1);
    juce::MidiBuffer midi;
    size_t pos = 0;
    for (size_t b = 0; pos < in.size(); ++b)
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(sizes[b % sizes.size()]), in.size() - pos));
        block.setSize(channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            block.copyFrom(c, 0, in.data() + pos, n);
        p.processBlock(block, midi);
        std::copy(block.getReadPointer(0), block.getReadPointer(0) + n, out.begin() + static_cast<long>(pos));
        pos += static_cast<size_t>(n);
    }
    return out;
}

inline std::unique_ptr<PluginProcessor> MakeProcessor(int channels = 2)
{
    auto p = std::make_unique<PluginProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    p->setBusesLayout(layout);
    return p;
}
} // namespace vornax::test
