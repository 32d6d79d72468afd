// A project saved in a host restores every parameter and setting exactly: the built VST3 and
// LV2 loaded through JUCE's hosting, our chunk carried inside each wrapper's own state.

#include "PluginHost.h"
#include "SavedState.h"

#include <gtest/gtest.h>

using namespace vornax::test;

namespace
{
using Bytes = std::vector<std::uint8_t>;

/** How one wrapper carries our chunk inside the state its host stores. */
struct Format
{
    const char* name;
    const char* bundle;
    /** Our chunk out of a host-side state. */
    Bytes (*unwrap)(const juce::MemoryBlock& state);
    /** A host-side state that hands chunk to the plug-in; base is a state of the same plug-in. */
    juce::MemoryBlock (*wrap)(const juce::MemoryBlock& base, const Bytes& chunk);
};

Bytes OurChunk(const void* data, size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (size < 4)
        return {};
    const size_t length = 4 + (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<size_t>(bytes[3]) << 24);
    return {bytes, bytes + std::min(length, size)};
}

// VST3: JUCE's host keeps the component state as base64 in an XML element; the plug-in's
// wrapper appends its own private data after our chunk.
Bytes UnwrapVst3(const juce::MemoryBlock& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
    return OurChunk(component.getData(), component.getSize());
}

juce::MemoryBlock WrapVst3(const juce::MemoryBlock&, const Bytes& chunk)
{
    juce::XmlElement xml("VST3PluginState");
    xml.createNewChildElement("IComponent")
        ->addTextElement(juce::MemoryBlock(chunk.data(), chunk.size()).toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(xml, state);
    return state;
}

// LV2: a Turtle preset whose StateString property holds our chunk in JUCE's base64.
constexpr const char* kStateProperty = ":StateString> \"";

Bytes UnwrapLv2(const juce::MemoryBlock& state)
{
    const auto text = state.toString();
    const auto start = text.indexOf(kStateProperty);
    if (start < 0)
        return {};
    const auto encoded =
        text.substring(start + static_cast<int>(strlen(kStateProperty))).upToFirstOccurrenceOf("\"", false, false);
    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding(encoded);
    return OurChunk(chunk.getData(), chunk.getSize());
}

juce::MemoryBlock WrapLv2(const juce::MemoryBlock& base, const Bytes& chunk)
{
    const auto text = base.toString();
    const auto start = text.indexOf(kStateProperty) + static_cast<int>(strlen(kStateProperty));
    const auto end = text.indexOf(start, "\"");
    const auto replaced = text.substring(0, start) + juce::MemoryBlock(chunk.data(), chunk.size()).toBase64Encoding() +
                          text.substring(end);
    return juce::MemoryBlock(replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
}

const char* const kSavedHostNames[kSavedHostCount] = {
    "Auto",         "InternalBpm", "SignalFlow",  "RytmRoll",      "RytmTrans",     "RytmAdd",     "RytmRevDelay",
    "RytmOffset",   "RytmKick",    "RytmSnare",   "RytmClap",      "RytmHihat",     "RytmCymbal",  "RytmKnobRot",
    "RytmKnobPush", "Overdub",     "ScnMod",      "ScnEcho",       "ScnNoise",      "ScnSpiralUp", "ScnReverbUp",
    "ScnHpf",       "ScnLpf",      "ScnZip",      "ScnSpiralDown", "ScnReverbDown", "ScnKnobRot",  "ScnKnobPush",
    "AddFxBeat",    "AddFxOn",     "RlsFxSelect",
};

const Format kFormats[] = {
    {"VST3", VORNAX_VST3_BUNDLE, UnwrapVst3, WrapVst3},
    {"LV2", VORNAX_LV2_BUNDLE, UnwrapLv2, WrapLv2},
};

class StateRoundTrip : public ::testing::TestWithParam<Format>
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;

    std::unique_ptr<juce::AudioPluginInstance> Load()
    {
        juce::String error;
        auto plugin = vornax::host::LoadPlugin(juce::File(GetParam().bundle), 48000.0, 512, error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin != nullptr)
            plugin->prepareToPlay(48000.0, 512);
        return plugin;
    }

    static juce::MemoryBlock Save(juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation(state);
        return state;
    }

    static void Restore(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
    {
        plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }

    /** One block with the transport stopped, so the wrappers pass on what changed. */
    static void ProcessABlock(juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> audio(2, 512);
        audio.clear();
        vornax::host::RenderOptions options;
        options.playing = false;
        vornax::host::Render(plugin, audio, options);
    }

    /** Puts a crafted chunk into a fresh instance, as a host loading a project would. */
    std::unique_ptr<juce::AudioPluginInstance> LoadWith(const Bytes& chunk)
    {
        auto plugin = Load();
        if (plugin != nullptr)
            Restore(*plugin, GetParam().wrap(Save(*plugin), chunk));
        return plugin;
    }

    static void ExpectHostValues(juce::AudioPluginInstance& plugin, const SavedState& s)
    {
        for (int i = 0; i < kSavedHostCount; ++i)
        {
            const int index = vornax::host::FindParameter(plugin, kSavedHostNames[i]);
            ASSERT_GE(index, 0) << kSavedHostNames[i];
            EXPECT_EQ(plugin.getParameters()[index]->getValue(),
                      SavedView(s.host[static_cast<size_t>(i)], kSavedHostRanges[static_cast<size_t>(i)]))
                << kSavedHostNames[i];
        }
    }
};
} // namespace

TEST_P(StateRoundTrip, AFreshInstanceSavesTheDefaultChunk)
{
    auto plugin = Load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(GetParam().unwrap(Save(*plugin)), BuildChunk(SavedState::Defaults()).bytes);
}

TEST_P(StateRoundTrip, EveryParameterAndSettingComesBackExactly)
{
    // Nudge both ways, negative drum volumes, the release page, plug-and-play off.
    SavedState forward = Everything();
    SavedState backward = Everything();
    backward.Internal(4) = -2500; // Nudge
    backward.Internal(12) = -9;   // RytmKickVol
    backward.Internal(17) = -8;   // ScnNoiseVol
    backward.customFxSelect = 1;
    backward.customMode = 0;
    for (const SavedState& want : {forward, backward})
    {
        const Bytes chunk = BuildChunk(want).bytes;
        auto saving = LoadWith(chunk);
        ASSERT_NE(saving, nullptr);
        const auto project = Save(*saving);
        ASSERT_EQ(GetParam().unwrap(project), chunk);

        auto loading = Load();
        ASSERT_NE(loading, nullptr);
        Restore(*loading, project);
        EXPECT_EQ(GetParam().unwrap(Save(*loading)), chunk);
        ProcessABlock(*loading);
        ExpectHostValues(*loading, want);
        EXPECT_EQ(GetParam().unwrap(Save(*loading)), chunk) << "a processed block changes nothing saved";
    }
}

TEST_P(StateRoundTrip, ADamagedChunkChangesNothing)
{
    auto plugin = Load();
    ASSERT_NE(plugin, nullptr);
    auto chunk = BuildChunk(Everything());
    chunk.PatchU32(0, 271); // one more than follows
    Restore(*plugin, GetParam().wrap(Save(*plugin), chunk.bytes));
    EXPECT_EQ(GetParam().unwrap(Save(*plugin)), BuildChunk(SavedState::Defaults()).bytes);
}

INSTANTIATE_TEST_SUITE_P(Formats, StateRoundTrip, ::testing::ValuesIn(kFormats),
                         [](const auto& test)
                         {
                             return std::string(test.param.name);
                         });
