#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/**
    Loading and driving a built plug-in binary through JUCE's own plug-in hosting, the way a host
    does. Shared by the render tool and the end-to-end tests.
*/
namespace vornax::host
{
/** Loads a .vst3 bundle or an .lv2 bundle; returns null and fills error on failure. */
std::unique_ptr<juce::AudioPluginInstance> LoadPlugin(const juce::File& bundle, double sampleRate, int blockSize,
                                                      juce::String& error);

/** Index of the parameter with this name, or -1. */
int FindParameter(juce::AudioProcessor& plugin, const juce::String& name);

/** A parameter change at a sample position of the render. */
struct ParameterChange
{
    juce::int64 samplePosition = 0;
    int parameterIndex = -1;
    float value = 0.0f;
};

/** A play head that advances with the rendered samples. */
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    double startPpq = 0.0;
    bool playing = true;
    double sampleRate = 48000.0;
    juce::int64 samplePosition = 0;

    juce::Optional<PositionInfo> getPosition() const override;
};

struct RenderOptions
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    /** When maxBlock > 0, block sizes are drawn uniformly from [minBlock, maxBlock]. */
    int minBlock = 0;
    int maxBlock = 0;
    juce::int64 seed = 1;
    double bpm = 120.0;
    double startPpq = 0.0;
    bool playing = true;
    bool withPlayHead = true;
    std::vector<ParameterChange> changes;
};

/** Processes the input through the plug-in in place, block by block. The block sizes used are
    appended to blockSizes when it is given. The plug-in must be prepared by the caller. */
void Render(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, const RenderOptions& options,
            std::vector<int>* blockSizes = nullptr);

bool ReadWav(const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error);
bool WriteWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error);
} // namespace vornax::host
