#pragma once

// A built plug-in loaded and prepared as a host does, and a mono signal rendered through it, for
// the end-to-end tests.

#include "PluginHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vornax::test
{
/** The bundle loaded and prepared; null (with a test failure) when it does not load. */
inline std::unique_ptr<juce::AudioPluginInstance> LoadPrepared(const char* bundle, double rate, int block)
{
    juce::String error;
    auto plugin = vornax::host::LoadPlugin(juce::File(bundle), rate, block, error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin != nullptr)
        plugin->prepareToPlay(rate, block);
    return plugin;
}

/** in on both channels through the plug-in; the left channel of the output. */
inline std::vector<float> RenderMono(juce::AudioPluginInstance& plugin, const std::vector<float>& in,
                                     const vornax::host::RenderOptions& options)
{
    juce::AudioBuffer<float> audio(2, static_cast<int>(in.size()));
    for (int c = 0; c < 2; ++c)
        audio.copyFrom(c, 0, in.data(), static_cast<int>(in.size()));
    vornax::host::Render(plugin, audio, options);
    return {audio.getReadPointer(0), audio.getReadPointer(0) + in.size()};
}

/** in through a fresh instance of the bundle at 48 kHz in blocks of 512, with host parameter
    changes along the way; the left output, empty (with a failure) when the bundle does not load. */
inline std::vector<float> RenderMono(const char* bundle, const std::vector<float>& in,
                                     const std::vector<vornax::host::ParameterChange>& changes)
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 512;
    auto plugin = LoadPrepared(bundle, kRate, kBlock);
    if (plugin == nullptr)
        return {};
    vornax::host::RenderOptions options;
    options.changes = changes;
    return RenderMono(*plugin, in, options);
}
} // namespace vornax::test
