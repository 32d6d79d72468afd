// Loads the built VST3 and LV2 binaries through JUCE's plug-in hosting, as a host does.

#include "AudioChecks.h"
#include "PluginHost.h"
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <map>
#include <random>
#include <set>

using namespace vornax::test;

namespace
{
// The order counts: TextsAndTail expects the VST3 parameter at each index to have the name at that
// position. The names also serve as search keys in the LV2 manifest, so they must match it letter
// for letter.
const char* const kHostParameterNames[] = {
    "Auto",         "InternalBpm", "SignalFlow",  "RytmRoll",      "RytmTrans",     "RytmAdd",     "RytmRevDelay",
    "RytmOffset",   "RytmKick",    "RytmSnare",   "RytmClap",      "RytmHihat",     "RytmCymbal",  "RytmKnobRot",
    "RytmKnobPush", "Overdub",     "ScnMod",      "ScnEcho",       "ScnNoise",      "ScnSpiralUp", "ScnReverbUp",
    "ScnHpf",       "ScnLpf",      "ScnZip",      "ScnSpiralDown", "ScnReverbDown", "ScnKnobRot",  "ScnKnobPush",
    "AddFxBeat",    "AddFxOn",     "RlsFxSelect", "RlsOn",
};

struct Format
{
    // Becomes the last part of each test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    const char* bundle;
};

class PluginBinary : public ::testing::TestWithParam<Format>
{
protected:
    // As a fixture member it outlives the plug-in that a test body holds in a local variable.
    juce::ScopedJuceInitialiser_GUI juce;

    // Returns null after a recorded failure, since a fatal assertion cannot be used in a function
    // that returns a value. Each caller must therefore assert on the result before using it.
    std::unique_ptr<juce::AudioPluginInstance> Load(double rate, int block)
    {
        juce::String error;
        auto plugin = vornax::host::LoadPlugin(juce::File(GetParam().bundle), rate, block, error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin != nullptr)
            plugin->prepareToPlay(rate, block);
        return plugin;
    }

    /** Renders a mono signal copied to both channels and returns channel 0. */
    static std::vector<float> Render(juce::AudioPluginInstance& plugin, const std::vector<float>& in,
                                     vornax::host::RenderOptions options, std::vector<int>* sizes = nullptr)
    {
        juce::AudioBuffer<float> audio(2, static_cast<int>(in.size()));
        for (int c = 0; c < 2; ++c)
            audio.copyFrom(c, 0, in.data(), static_cast<int>(in.size()));
        // Renders in place, so the input is overwritten by the output. When sizes is given it
        // receives the block lengths used.
        vornax::host::Render(plugin, audio, options, sizes);
        return {audio.getReadPointer(0), audio.getReadPointer(0) + in.size()};
    }
};

const Format kFormats[] = {{"VST3", VORNAX_VST3_BUNDLE}, {"LV2", VORNAX_LV2_BUNDLE}};
} // namespace

TEST_P(PluginBinary, DescribesItself)
{
    auto plugin = Load(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "VORNAX Plug-in");
    EXPECT_EQ(plugin->getNumPrograms(), 0);

    std::set<juce::String> names;
    for (auto* p : plugin->getParameters())
    {
        names.insert(p->getName(64));
        // A fresh instance starts at its defaults (the wrapper's own Bypass included).
        EXPECT_FLOAT_EQ(p->getDefaultValue(), p->getValue()) << p->getName(64);
    }
    // Together with the count below, this leaves room for exactly one name outside the list.
    for (const char* name : kHostParameterNames)
        EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_EQ(names.size(), 33u) << "32 parameters and the wrapper's bypass";
}

namespace
{
/** The lv2:default of each parameter that the bundle's dsp.ttl declares. */
std::map<juce::String, float> Lv2Defaults()
{
    // Reads the manifest as plain text, without loading the plug-in, so it shows what a host
    // learns from the bundle alone.
    const auto ttl = juce::File(VORNAX_LV2_BUNDLE).getChildFile("dsp.ttl").loadFileAsString();
    std::map<juce::String, float> defaults;
    for (const char* name : kHostParameterNames)
    {
        // The newline in the key picks the place where the name ends a line, not a mention
        // followed by more text. The block then runs to the next full stop that ends a line.
        const auto block = ttl.fromFirstOccurrenceOf(juce::String("plug:") + name + "\n", false, false)
                               .upToFirstOccurrenceOf(".\n", false, false);
        const auto value =
            block.fromFirstOccurrenceOf("lv2:default", false, false).upToFirstOccurrenceOf(";", false, false);
        // A parameter without a default gets no entry rather than a 0, so the caller's size check
        // notices it.
        if (value.isNotEmpty())
            defaults[name] = value.trim().getFloatValue();
    }
    return defaults;
}

std::unique_ptr<juce::AudioPluginInstance> LoadFresh(const char* bundle)
{
    juce::String error;
    auto plugin = vornax::host::LoadPlugin(juce::File(bundle), 48000.0, 512, error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

// Keyed by name, not by index, so that two formats can be compared even if they order their
// parameters differently or add their own.
std::map<juce::String, float> Values(juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, float> values;
    for (auto* p : plugin.getParameters())
        values[p->getName(64)] = p->getValue();
    return values;
}
} // namespace

TEST(PluginDefaults, TheLv2ManifestAndAFreshLv2InstanceAgreeWithAFreshVst3Instance)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto vst3 = LoadFresh(VORNAX_VST3_BUNDLE);
    auto lv2 = LoadFresh(VORNAX_LV2_BUNDLE);
    ASSERT_NE(vst3, nullptr);
    ASSERT_NE(lv2, nullptr);

    const auto manifest = Lv2Defaults();
    const auto fromVst3 = Values(*vst3);
    const auto fromLv2 = Values(*lv2);
    // Must stop the test here: at() below throws for a name that the manifest lacks.
    ASSERT_EQ(manifest.size(), std::size(kHostParameterNames));
    for (const char* name : kHostParameterNames)
    {
        SCOPED_TRACE(name);
        EXPECT_NEAR(manifest.at(name), fromVst3.at(name), 1e-6f);
        EXPECT_NEAR(fromLv2.at(name), fromVst3.at(name), 1e-6f);
    }
    // Not all at the bottom of their range: Auto, the tempo, the flow and the selections start up.
    EXPECT_EQ(fromVst3.at("Auto"), 1.0f);
    // 0 is the bottom of the range, 40 BPM, so this tells a real default from a value that was
    // never set.
    EXPECT_GT(fromVst3.at("InternalBpm"), 0.0f);
}

TEST(PluginHostLv2, ABundleThatAnotherInADefaultFolderCouldStandInForIsRefused)
{
    // JUCE's LV2 hosting also reads ~/.lv2: a home of the test's own holds the other bundle.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = OwnTemporary("vornax-two-lv2");
    const auto first = folder.getChildFile("build").getChildFile("First.lv2");
    // Both copies come from the same bundle, so they describe the same plug-in. Only this one lies
    // in the .lv2 folder of the home set below.
    const auto second = folder.getChildFile(".lv2").getChildFile("Second.lv2");
    ASSERT_TRUE(juce::File(VORNAX_LV2_BUNDLE).copyDirectoryTo(first));
    ASSERT_TRUE(juce::File(VORNAX_LV2_BUNDLE).copyDirectoryTo(second));
    const juce::String home = juce::SystemStats::getEnvironmentVariable("HOME", {});
    setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    juce::String error;
    // Only non-fatal checks stand between the two setenv calls, so HOME is put back for later
    // tests even if one fails.
    EXPECT_EQ(vornax::host::LoadPlugin(first, 48000.0, 512, error), nullptr);
    EXPECT_TRUE(error.contains(second.getFullPathName())) << error;
    setenv("HOME", home.toRawUTF8(), 1);
    EXPECT_TRUE(folder.deleteRecursively());
}

TEST_P(PluginBinary, At48kTheOutputIsTheInputOneFrameLaterAfterPriming)
{
    auto plugin = Load(48000.0, 64);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getTotalNumInputChannels(), 2);
    const auto in = IndexRamp(24000);
    vornax::host::RenderOptions options;
    options.blockSize = 64;
    const auto out = Render(*plugin, in, options);
    // Compares exactly, without a tolerance, and stops at the first wrong sample, so that a
    // shifted output gives one failure instead of thousands.
    for (size_t j = 0; j < out.size(); ++j)
        ASSERT_EQ(out[j], in[static_cast<size_t>(ExpectedSourceIndex(static_cast<long>(j)))]) << j;
}

TEST_P(PluginBinary, At44k1RandomBlocksComeBackWholeAtAConstantDelay)
{
    auto plugin = Load(44100.0, 4096);
    ASSERT_NE(plugin, nullptr);
    // One period is 176.4 samples at 44.1 kHz, about three times the expected delay, so the phase
    // gives the delay without ambiguity.
    const double f = 250.0;
    const auto in = Sine(f, 44100.0, 44100 * 5, 0.5);
    vornax::host::RenderOptions options;
    options.sampleRate = 44100.0;
    // Blocks vary from a single sample up to the size the plug-in was prepared for; the seed is
    // fixed so that a run can be repeated.
    options.minBlock = 1;
    options.maxBlock = 4096;
    options.seed = 11;
    std::vector<int> sizes;
    const auto out = Render(*plugin, in, options, &sizes);

    // The block lengths must add up to the input, so no sample was skipped or played twice.
    size_t total = 0;
    for (int n : sizes)
        total += static_cast<size_t>(n);
    EXPECT_EQ(total, in.size());
    // In samples at 44.1 kHz: the last two terms are counted at 48 kHz and scaled by 0.91875,
    // which gives 14 + 12.8625 + 29.4 = 56.2625.
    const double nominal = 14.0 + 14.0 * 44100.0 / 48000.0 + 32.0 * 44100.0 / 48000.0;
    const size_t window = 44100 / 2;
    // Half-second windows from 1.5 s on, past the start-up, to the end of the five seconds: seven
    // in all. Each must show the same delay, so a slow drift would fail the later ones.
    for (size_t begin = 3 * window; begin + window <= out.size(); begin += window)
    {
        EXPECT_NEAR(SineDelay(in, out, f, 44100.0, begin, begin + window), nominal, 0.01) << begin;
        EXPECT_LT(SineResidual(out, f, 44100.0, begin, begin + window), 0.002) << begin;
    }
}

TEST_P(PluginBinary, UnsupportedRatePassesAudioThrough)
{
    auto plugin = Load(22050.0, 256);
    ASSERT_NE(plugin, nullptr);
    const auto in = IndexRamp(10000);
    vornax::host::RenderOptions options;
    options.sampleRate = 22050.0;
    options.blockSize = 256;
    // Equality of the whole vectors allows no delay and no change of level, not even in the first
    // samples.
    EXPECT_EQ(Render(*plugin, in, options), in);
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginBinary, ::testing::ValuesIn(kFormats),
                         [](const auto& format)
                         {
                             return std::string(format.param.name);
                         });

TEST(PluginBinaryVst3, TextsAndTail)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    auto plugin = vornax::host::LoadPlugin(juce::File(VORNAX_VST3_BUNDLE), 48000.0, 512, error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_EQ(plugin->getTailLengthSeconds(), 30.0);
    const auto& params = plugin->getParameters();
    // Stops at 32, leaving out the wrapper's own bypass.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(params[i]->getName(64), kHostParameterNames[i]) << "VST3 keeps the index order";

    struct Case
    {
        int index;
        int value, min, max;
        const char* text;
    };
    // The text is the position within the range, not the plain value: 12,000 lies 8,000 / 95,999
    // up, or 8.3%, shown as 8%, and 128 of 255 is 50.2%, shown as 50%. The two-valued ones read ON
    // and OFF instead.
    const Case cases[] = {
        {1, 12000, 4000, 99999, "8%"}, {13, 128, 0, 255, "50%"}, {28, 6, 1, 6, "100%"},
        {15, 3, 0, 6, "50%"},          {0, 1, 0, 1, "ON"},       {31, 0, 0, 1, "OFF"},
    };
    for (const auto& c : cases)
    {
        // Needs max above min in every row. The minimum is taken off first, so 6 in the range 1 to
        // 6 gives 5 / 5 = 1.
        const float x = float(c.value - c.min) / float(c.max - c.min);
        EXPECT_EQ(params[c.index]->getText(x, 64), c.text) << kHostParameterNames[c.index];
    }
    EXPECT_EQ(params[0]->getCurrentValueAsText(), "ON");
    // The default tempo is 120 BPM: (12,000 - 4,000) / 95,999, about 0.083.
    EXPECT_FLOAT_EQ(params[1]->getValue(), 8000.0f / 95999.0f);
}
