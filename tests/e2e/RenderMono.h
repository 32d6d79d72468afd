#pragma once

// One channel rendered through a built plug-in on both inputs, at 48 kHz in blocks of 512, with
// host parameter changes along the way.

#include "PluginHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace vornax::test
{
/** The left output; empty (with a failure) when the bundle does not load. */
inline std::vector<float> RenderMono(const juce::File& bundle, const std::vector<float>& in,
                                     const std::vector<vornax::host::ParameterChange>& changes)
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 512;
    juce::String error;
    auto plugin = vornax::host::LoadPlugin(bundle, kRate, kBlock, error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin == nullptr)
        return {};
    plugin->prepareToPlay(kRate, kBlock);
    vornax::host::RenderOptions options;
    options.changes = changes;
    juce::AudioBuffer<float> audio(2, static_cast<int>(in.size()));
    for (int c = 0; c < 2; ++c)
        audio.copyFrom(c, 0, in.data(), static_cast<int>(in.size()));
    vornax::host::Render(*plugin, audio, options);
    return {audio.getReadPointer(0), audio.getReadPointer(0) + in.size()};
}
} // namespace vornax::test
