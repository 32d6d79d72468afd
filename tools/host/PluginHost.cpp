#include "PluginHost.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace vornax::host
{
namespace
{
/**
    A temporary directory that holds nothing but a link to one LV2 bundle. JUCE's LV2 hosting
    loads the bundles of whole directories: given this one it reads that bundle alone, not its
    siblings, whose faults would each print a loader error. The plug-in's binary and data are
    read while the instance is created, so the directory is needed only until then; it goes with
    this object, and nothing but the link and the directory this object made is removed. Its
    name holds the process id, so that whose it is can be told.
*/
class SoleBundleDirectory
{
public:
    explicit SoleBundleDirectory(const juce::File& bundle)
    {
        auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("vornax-lv2-" + juce::String(static_cast<int>(getpid())) + "-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        directory = pattern;
        link = directory + "/" + bundle.getFileName().toStdString();
        if (symlink(bundle.getFullPathName().toRawUTF8(), link.c_str()) != 0)
            link.clear();
    }

    ~SoleBundleDirectory()
    {
        if (!link.empty())
            unlink(link.c_str());
        if (!directory.empty())
            rmdir(directory.c_str());
    }

    SoleBundleDirectory(const SoleBundleDirectory&) = delete;
    SoleBundleDirectory& operator=(const SoleBundleDirectory&) = delete;

    bool IsReady() const { return !link.empty(); }
    juce::String GetPath() const { return juce::String::fromUTF8(directory.c_str()); }

private:
    std::string directory;
    std::string link;
};

bool Declares(const juce::File& bundle, const juce::String& uri)
{
    return bundle.getChildFile("manifest.ttl").loadFileAsString().contains("<" + uri + ">");
}

/** The URI of the plug-in in bundle, which the format has loaded: the one its manifest names (the
    format also knows the plug-ins of the default LV2 directories). */
juce::String FindLv2Uri(juce::LV2PluginFormat& format, const juce::File& bundle, const SoleBundleDirectory& sole)
{
    for (const auto& uri : format.searchPathsForPlugins(juce::FileSearchPath(sole.GetPath()), false, false))
        if (Declares(bundle, uri))
            return uri;
    return {};
}

/** Another bundle of the plug-in uri in JUCE's default LV2 folders (~/.lv2, /usr/lib/lv2,
    /usr/local/lib/lv2), which its hosting reads besides the requested one, or none. It finds
    plug-ins by URI only, and with two bundles of one URI it may take the binary of either,
    whichever was asked for. */
juce::File OtherBundleOf(juce::LV2PluginFormat& format, const juce::File& requested, const juce::String& uri)
{
    const auto folders = format.getDefaultLocationsToSearch();
    for (int i = 0; i < folders.getNumPaths(); ++i)
        for (const auto& bundle : folders[i].findChildFiles(juce::File::findDirectories, false, "*.lv2"))
            if (bundle.getLinkedTarget() != requested.getLinkedTarget() && Declares(bundle, uri))
                return bundle;
    return {};
}

/** The input and output of an in-place render of one buffer. */
class BufferIo : public RenderIo
{
public:
    explicit BufferIo(juce::AudioBuffer<float>& a) : audio(a) {}

    juce::int64 GetLength() const override { return audio.getNumSamples(); }

    bool Read(juce::AudioBuffer<float>& block, juce::int64 position, int n) override
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            block.copyFrom(c, 0, audio, std::min(c, audio.getNumChannels() - 1), static_cast<int>(position), n);
        return true;
    }

    bool Write(const juce::AudioBuffer<float>& block, juce::int64 position, int n) override
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.copyFrom(c, static_cast<int>(position), block, std::min(c, block.getNumChannels() - 1), 0, n);
        return true;
    }

private:
    juce::AudioBuffer<float>& audio;
};
} // namespace

std::unique_ptr<juce::AudioPluginInstance> LoadPlugin(const juce::File& bundle, double sampleRate, int blockSize,
                                                      juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<SoleBundleDirectory> sole; // until the instance is made

    if (!bundle.exists())
    {
        error = "no plug-in bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    if (bundle.hasFileExtension(".vst3"))
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile(found, bundle.getFullPathName());
    }
    else if (bundle.hasFileExtension(".lv2"))
    {
        auto lv2 = std::make_unique<juce::LV2PluginFormat>();
        sole = std::make_unique<SoleBundleDirectory>(bundle);
        if (!sole->IsReady())
        {
            error = "cannot make a temporary directory to load " + bundle.getFullPathName() + " from";
            return nullptr;
        }
        const auto uri = FindLv2Uri(*lv2, bundle, *sole);
        if (uri.isNotEmpty())
        {
            const auto other = OtherBundleOf(*lv2, bundle, uri);
            if (other != juce::File())
            {
                error = bundle.getFullPathName() + " cannot be told apart from " + other.getFullPathName() +
                        ", another bundle of " + uri + ": JUCE's LV2 hosting may load either";
                return nullptr;
            }
            lv2->findAllTypesForFile(found, uri);
        }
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

bool SetMainChannels(juce::AudioProcessor& plugin, int channels)
{
    auto layout = plugin.getBusesLayout();
    layout.getMainInputChannelSet() = layout.getMainOutputChannelSet() =
        juce::AudioChannelSet::canonicalChannelSet(channels);
    return plugin.setBusesLayout(layout);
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

bool Render(juce::AudioPluginInstance& plugin, RenderIo& io, const RenderOptions& options, std::vector<int>* blockSizes)
{
    TransportPlayHead head;
    head.bpm = options.bpm;
    head.startPpq = options.startPpq;
    head.playing = options.playing;
    head.sampleRate = options.sampleRate;
    plugin.setPlayHead(options.withPlayHead ? &head : nullptr);

    const int channels = std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const juce::int64 total = io.GetLength();
    const int largest = options.maxBlock > 0 ? options.maxBlock : options.blockSize;
    juce::AudioBuffer<float> block(channels, largest);
    juce::MidiBuffer midi;
    juce::Random random(options.seed);
    auto& params = plugin.getParameters();
    size_t nextChange = 0;
    bool completed = true;

    for (juce::int64 pos = 0; pos < total;)
    {
        int n = options.maxBlock > 0 ? options.minBlock + random.nextInt(options.maxBlock - options.minBlock + 1)
                                     : options.blockSize;
        n = static_cast<int>(std::min<juce::int64>(n, total - pos));

        bool settle = false;
        while (nextChange < options.changes.size() && options.changes[nextChange].samplePosition <= pos)
        {
            const auto& change = options.changes[nextChange++];
            if (auto* p = params[change.parameterIndex])
                p->setValue(change.value);
            settle = settle || change.settle;
        }

        block.setSize(channels, n, false, false, true);
        if (!io.Read(block, pos, n))
        {
            completed = false;
            break;
        }
        head.samplePosition = pos;
        plugin.processBlock(block, midi);
        if (!io.Write(block, pos, n))
        {
            completed = false;
            break;
        }
        if (blockSizes != nullptr)
            blockSizes->push_back(n);
        if (settle && options.settleMs > 0)
            juce::Thread::sleep(options.settleMs);
        pos += n;
    }
    plugin.setPlayHead(nullptr);
    return completed;
}

void Render(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, const RenderOptions& options,
            std::vector<int>* blockSizes)
{
    BufferIo io(audio);
    Render(plugin, io, options, blockSizes);
}
} // namespace vornax::host
