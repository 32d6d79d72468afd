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
/** Loads a .vst3 bundle or an .lv2 bundle; returns null and fills error on failure, also when
    JUCE's LV2 hosting sees another bundle of the same LV2 plug-in, which it may load instead. */
std::unique_ptr<juce::AudioPluginInstance> LoadPlugin(const juce::File& bundle, double sampleRate, int blockSize,
                                                      juce::String& error);

/** Sets the main input and output buses to `channels` channels; false when the plug-in refuses. */
bool SetMainChannels(juce::AudioProcessor& plugin, int channels);

/** Index of the parameter with this name, or -1. */
int FindParameter(juce::AudioProcessor& plugin, const juce::String& name);

/** A parameter change at a sample position of the render. */
struct ParameterChange
{
    juce::int64 samplePosition = 0;
    int parameterIndex = -1;
    float value = 0.0f;
    /** Whether the render waits for the plug-in's message thread after the block that applies it. */
    bool settle = false;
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
    /** Changes in the order of their positions. */
    std::vector<ParameterChange> changes;
    /** How long the render waits after a block with a settling change. Some changes act through
        the plug-in's own message thread (a release ends by timer, milliseconds later): the wait
        lets them land at the next block instead of wherever the faster-than-real-time render
        has got to by then. */
    int settleMs = 0;
};

/** Where a render takes its input from and where its output goes, one host block at a time. */
class RenderIo
{
public:
    virtual ~RenderIo() = default;
    virtual juce::int64 GetLength() const = 0;
    /** Fills channels [0, block.getNumChannels()) of block[0, n) with the input at position; a
        channel the input lacks repeats its last one. Returns false to stop the render. */
    virtual bool Read(juce::AudioBuffer<float>& block, juce::int64 position, int n) = 0;
    /** Takes the output in block[0, n) for position. Returns false to stop the render. */
    virtual bool Write(const juce::AudioBuffer<float>& block, juce::int64 position, int n) = 0;
};

/** Runs the input of io through the plug-in, block by block, and hands each output block back.
    The block sizes used are appended to blockSizes when it is given. The plug-in must be prepared
    by the caller. Returns false when io stopped the render. */
bool Render(juce::AudioPluginInstance& plugin, RenderIo& io, const RenderOptions& options,
            std::vector<int>* blockSizes = nullptr);

/** Processes the audio through the plug-in in place. */
void Render(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, const RenderOptions& options,
            std::vector<int>* blockSizes = nullptr);
} // namespace vornax::host
