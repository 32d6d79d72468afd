// vornax_render: renders a WAV file through a built VST3 or LV2 plug-in with JUCE's hosting.

#include "PluginHost.h"

#include <iostream>

namespace
{
constexpr const char* kUsage = R"(usage: vornax_render --plugin <bundle.vst3|bundle.lv2> [options]
  --in <file.wav>          input audio (required unless --list)
  --out <file.wav>         output audio (required unless --list)
  --rate <Hz>              host sample rate (default: the input file's rate)
  --block <n>              fixed block size (default 512)
  --random-blocks <a:b>    random block sizes between a and b
  --seed <n>               seed of the random block sizes (default 1)
  --bpm <bpm>              play-head tempo (default 120)
  --ppq <beats>            play-head start position in quarter notes (default 0)
  --stopped                the transport stands (default: playing)
  --no-playhead            give the plug-in no play head
  --set <Name=value>       set a parameter (host value 0..1) before the run
  --at <sample:Name=value> set a parameter at a sample position
  --list                   print the plug-in's name and parameters with their texts
)";

struct Arguments
{
    juce::String plugin, in, out;
    double rate = 0.0;
    bool list = false;
    vornax::host::RenderOptions options;
    juce::StringArray sets;
    juce::StringArray ats;
};

bool Fail(const juce::String& message)
{
    std::cerr << "vornax_render: " << message << "\n";
    return false;
}

bool Parse(int argc, char** argv, Arguments& a)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        auto next = [&]() -> juce::String
        {
            return i + 1 < argc ? juce::String(argv[++i]) : juce::String();
        };
        if (arg == "--plugin")
            a.plugin = next();
        else if (arg == "--in")
            a.in = next();
        else if (arg == "--out")
            a.out = next();
        else if (arg == "--rate")
            a.rate = next().getDoubleValue();
        else if (arg == "--block")
            a.options.blockSize = next().getIntValue();
        else if (arg == "--random-blocks")
        {
            const auto range = next();
            a.options.minBlock = range.upToFirstOccurrenceOf(":", false, false).getIntValue();
            a.options.maxBlock = range.fromFirstOccurrenceOf(":", false, false).getIntValue();
        }
        else if (arg == "--seed")
            a.options.seed = next().getLargeIntValue();
        else if (arg == "--bpm")
            a.options.bpm = next().getDoubleValue();
        else if (arg == "--ppq")
            a.options.startPpq = next().getDoubleValue();
        else if (arg == "--stopped")
            a.options.playing = false;
        else if (arg == "--no-playhead")
            a.options.withPlayHead = false;
        else if (arg == "--set")
            a.sets.add(next());
        else if (arg == "--at")
            a.ats.add(next());
        else if (arg == "--list")
            a.list = true;
        else
            return Fail("unknown argument " + arg + "\n" + kUsage);
    }
    if (a.plugin.isEmpty() || (!a.list && (a.in.isEmpty() || a.out.isEmpty())))
        return Fail(juce::String("missing arguments\n") + kUsage);
    if (a.options.maxBlock > 0 && (a.options.minBlock < 1 || a.options.minBlock > a.options.maxBlock))
        return Fail("--random-blocks needs 1 <= a <= b");
    if (a.options.maxBlock == 0 && a.options.blockSize < 1)
        return Fail("--block needs a positive size");
    return true;
}

bool ParseChange(juce::AudioProcessor& plugin, const juce::String& assignment, juce::int64 position,
                 vornax::host::ParameterChange& change)
{
    const auto name = assignment.upToFirstOccurrenceOf("=", false, false).trim();
    const auto value = assignment.fromFirstOccurrenceOf("=", false, false).trim();
    change.parameterIndex = vornax::host::FindParameter(plugin, name);
    change.samplePosition = position;
    change.value = value.getFloatValue();
    if (change.parameterIndex < 0)
        return Fail("no parameter named " + name);
    if (value.isEmpty() || change.value < 0.0f || change.value > 1.0f)
        return Fail("value of " + name + " must be between 0 and 1");
    return true;
}

void List(juce::AudioPluginInstance& plugin)
{
    std::cout << "name: " << plugin.getName() << "\n";
    std::cout << "programs: " << plugin.getNumPrograms() << "\n";
    std::cout << "tail: " << plugin.getTailLengthSeconds() << " s\n";
    const auto& params = plugin.getParameters();
    std::cout << "parameters: " << params.size() << "\n";
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        std::cout << "  " << i << " " << p->getName(64) << " = " << p->getValue() << " \"" << p->getCurrentValueAsText()
                  << "\" default " << p->getDefaultValue() << "\n";
    }
}

int Run(Arguments& a)
{
    juce::AudioBuffer<float> audio;
    double fileRate = 48000.0;
    juce::String error;
    if (!a.list &&
        !vornax::host::ReadWav(juce::File::getCurrentWorkingDirectory().getChildFile(a.in), audio, fileRate, error))
        return Fail(error), 1;

    a.options.sampleRate = a.rate > 0.0 ? a.rate : fileRate;
    const int largest = a.options.maxBlock > 0 ? a.options.maxBlock : a.options.blockSize;
    auto plugin = vornax::host::LoadPlugin(juce::File::getCurrentWorkingDirectory().getChildFile(a.plugin),
                                           a.options.sampleRate, largest, error);
    if (plugin == nullptr)
        return Fail(error), 1;

    if (a.list)
        return List(*plugin), 0;

    for (const auto& s : a.sets)
    {
        vornax::host::ParameterChange change;
        if (!ParseChange(*plugin, s, 0, change))
            return 1;
        plugin->getParameters()[change.parameterIndex]->setValue(change.value);
    }
    for (const auto& s : a.ats)
    {
        vornax::host::ParameterChange change;
        if (!ParseChange(*plugin, s.fromFirstOccurrenceOf(":", false, false),
                         s.upToFirstOccurrenceOf(":", false, false).getLargeIntValue(), change))
            return 1;
        a.options.changes.push_back(change);
    }
    std::sort(a.options.changes.begin(), a.options.changes.end(),
              [](const auto& x, const auto& y)
              {
                  return x.samplePosition < y.samplePosition;
              });

    const int channels = audio.getNumChannels() == 1 ? 1 : 2;
    auto layout = plugin->getBusesLayout();
    layout.getMainInputChannelSet() = layout.getMainOutputChannelSet() =
        juce::AudioChannelSet::canonicalChannelSet(channels);
    plugin->setBusesLayout(layout);
    plugin->prepareToPlay(a.options.sampleRate, largest);
    vornax::host::Render(*plugin, audio, a.options);
    plugin->releaseResources();

    if (!vornax::host::WriteWav(juce::File::getCurrentWorkingDirectory().getChildFile(a.out), audio,
                                a.options.sampleRate, error))
        return Fail(error), 1;
    std::cout << "wrote " << juce::File::getCurrentWorkingDirectory().getChildFile(a.out).getFullPathName() << "\n";
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Arguments a;
    if (!Parse(argc, argv, a))
        return 2;
    return Run(a);
}
