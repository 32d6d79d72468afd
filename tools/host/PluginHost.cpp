#include "PluginHost.h"

namespace vornax::host
{
namespace
{
constexpr int kWavBitsPerSample = 24;

juce::String FindLv2Uri(juce::LV2PluginFormat& format, const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile("manifest.ttl").loadFileAsString();
    const auto uris =
        format.searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false, false);
    for (const auto& uri : uris)
        if (manifest.contains("<" + uri + ">"))
            return uri;
    return {};
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> LoadPlugin(const juce::File& bundle, double sampleRate, int blockSize,
                                                      juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    std::unique_ptr<juce::AudioPluginFormat> format;

    if (bundle.hasFileExtension(".vst3"))
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile(found, bundle.getFullPathName());
    }
    else if (bundle.hasFileExtension(".lv2"))
    {
        auto lv2 = std::make_unique<juce::LV2PluginFormat>();
        const auto uri = FindLv2Uri(*lv2, bundle);
        if (uri.isNotEmpty())
            lv2->findAllTypesForFile(found, uri);
        format = std::move(lv2);
    }
    else
    {
        error = "not a .vst3 or .lv2 bundle: " + bundle.getFullPathName();
        return nullptr;
    }

    if (found.isEmpty())
    {
        error = "no plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }
    return format->createInstanceFromDescription(*found[0], sampleRate, blockSize, error);
}

int FindParameter(juce::AudioProcessor& plugin, const juce::String& name)
{
    const auto& params = plugin.getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (params[i]->getName(256) == name)
            return i;
    return -1;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> TransportPlayHead::getPosition() const
{
    PositionInfo info;
    const double seconds = static_cast<double>(samplePosition) / sampleRate;
    info.setBpm(bpm);
    info.setTimeInSamples(samplePosition);
    info.setTimeInSeconds(seconds);
    info.setPpqPosition(playing ? startPpq + seconds * bpm / 60.0 : startPpq);
    info.setIsPlaying(playing);
    info.setTimeSignature(TimeSignature{});
    return info;
}

void Render(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, const RenderOptions& options,
            std::vector<int>* blockSizes)
{
    TransportPlayHead head;
    head.bpm = options.bpm;
    head.startPpq = options.startPpq;
    head.playing = options.playing;
    head.sampleRate = options.sampleRate;
    plugin.setPlayHead(options.withPlayHead ? &head : nullptr);

    const int channels = std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const int total = audio.getNumSamples();
    const int largest = options.maxBlock > 0 ? options.maxBlock : options.blockSize;
    juce::AudioBuffer<float> block(channels, largest);
    juce::MidiBuffer midi;
    juce::Random random(options.seed);
    auto& params = plugin.getParameters();
    size_t nextChange = 0;

    for (int pos = 0; pos < total;)
    {
        int n = options.maxBlock > 0 ? options.minBlock + random.nextInt(options.maxBlock - options.minBlock + 1)
                                     : options.blockSize;
        n = std::min(n, total - pos);

        while (nextChange < options.changes.size() && options.changes[nextChange].samplePosition <= pos)
        {
            const auto& change = options.changes[nextChange++];
            if (auto* p = params[change.parameterIndex])
                p->setValue(change.value);
        }

        block.setSize(channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            block.copyFrom(c, 0, audio, std::min(c, audio.getNumChannels() - 1), pos, n);
        head.samplePosition = pos;
        plugin.processBlock(block, midi);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.copyFrom(c, pos, block, std::min(c, channels - 1), 0, n);
        if (blockSizes != nullptr)
            blockSizes->push_back(n);
        pos += n;
    }
    plugin.setPlayHead(nullptr);
}

bool ReadWav(const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
    {
        error = "cannot read WAV file " + file.getFullPathName();
        return false;
    }
    audio.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return true;
}

bool WriteWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned int>(audio.getNumChannels()), kWavBitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot create a WAV writer for " + file.getFullPathName();
        return false;
    }
    stream.release();
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}
} // namespace vornax::host
