/*
 * Sends a one-sample impulse through a freshly loaded plug-in and takes the loudest sample that
 * comes back as its delayed copy.
 */
#include "DelayProbe.h"

#include "PluginHost.h"

namespace vornax::render
{
namespace
{
/** Late enough to follow the plug-in's start-up, early enough to leave room for its delay. */
constexpr int kImpulseAt = 8192;
// The impulse is followed by 16383 samples, so a peak at the last index, 24575, gives the longest
// delay that can be returned.
constexpr int kProbeLength = 3 * kImpulseAt;
constexpr float kFoundFrom = 0.25f;
} // namespace

int MeasureDelay(const juce::File& bundle, double sampleRate, int blockSize, int channels)
{
    juce::String error;
    auto plugin = vornax::host::LoadPlugin(bundle, sampleRate, blockSize, error);
    if (plugin == nullptr)
        return -1;
    if (!vornax::host::SetMainChannels(*plugin, channels))
        return -1;
    plugin->prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> audio(channels, kProbeLength);
    audio.clear();
    for (int c = 0; c < channels; ++c)
        audio.setSample(c, kImpulseAt, 1.0f);
    vornax::host::RenderOptions options;
    options.sampleRate = sampleRate;
    options.blockSize = blockSize;
    vornax::host::Render(*plugin, audio, options);
    plugin->releaseResources();

    // Every channel gets the impulse but only the first is searched; of equally loud samples
    // max_element picks the earliest.
    const float* out = audio.getReadPointer(0);
    const auto peak = std::max_element(out, out + kProbeLength,
                                       [](float x, float y)
                                       {
                                           return std::abs(x) < std::abs(y);
                                       });
    // A peak weaker than a quarter of the impulse, or ahead of it, is not taken for its return. A
    // peak at 8704 gives 512.
    if (std::abs(*peak) < kFoundFrom || peak - out < kImpulseAt)
        return -1;
    return static_cast<int>(peak - out) - kImpulseAt;
}
} // namespace vornax::render
