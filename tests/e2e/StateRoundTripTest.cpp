// A project saved in a host restores every parameter and setting exactly: the built VST3 and
// LV2 loaded through JUCE's hosting, our chunk carried inside each wrapper's own state.

#include "FreshInstance.h"
#include "HostedState.h"
#include "MessagePump.h"
#include "PluginHost.h"
#include "SavedState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vornax::test;

namespace
{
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
    SettleFresh(*plugin, GetParam().unwrap);
    EXPECT_EQ(GetParam().unwrap(Save(*plugin)), BuildChunk(FreshState()).bytes);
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

TEST_P(StateRoundTrip, RandomHostValuesReadBackAsTheirStepsInAFreshInstance)
{
    // The external validator's round trip: random values from the host, a save, a restore into
    // a fresh instance; each parameter reads back within 0.1 of what it read before the save.
    constexpr int kShownPercentSteps = 100;
    std::mt19937 random(33);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        auto saving = Load();
        ASSERT_NE(saving, nullptr);
        std::vector<juce::AudioProcessorParameter*> params;
        std::vector<float> steps;
        for (int i = 0; i < kSavedHostCount; ++i)
        {
            const int index = vornax::host::FindParameter(*saving, kSavedHostNames[i]);
            ASSERT_GE(index, 0) << kSavedHostNames[i];
            params.push_back(saving->getParameters()[index]);
            const float x = unit(random);
            params.back()->setValue(x);
            // Buttons and selectors report the step applied; finer parameters keep the host's value.
            const auto range = kSavedHostRanges[static_cast<size_t>(i)];
            const bool stepped = range.max - range.min < kShownPercentSteps;
            steps.push_back(
                stepped ? SavedView(range.min + static_cast<int>(std::lround(x * float(range.max - range.min))), range)
                        : x);
        }
        // The host's view follows the plug-in once it has run and delivered.
        auto settled = [&]
        {
            ProcessABlock(*saving);
            for (size_t i = 0; i < params.size(); ++i)
                if (params[i]->getValue() != steps[i])
                    return false;
            return true;
        };
        EXPECT_TRUE(vornax::test::PumpUntil(settled, 2000)) << "the host's view never reached the steps applied";
        std::vector<float> shown;
        for (auto* parameter : params)
            shown.push_back(parameter->getValue());

        const auto project = Save(*saving);
        auto loading = Load();
        ASSERT_NE(loading, nullptr);
        Restore(*loading, project);
        ProcessABlock(*loading);
        for (int i = 0; i < kSavedHostCount; ++i)
        {
            const int index = vornax::host::FindParameter(*loading, kSavedHostNames[i]);
            EXPECT_NEAR(loading->getParameters()[index]->getValue(), shown[static_cast<size_t>(i)], 0.1f)
                << kSavedHostNames[i] << " not restored";
        }
    }
}

TEST_P(StateRoundTrip, ADamagedChunkChangesNothing)
{
    auto plugin = Load();
    ASSERT_NE(plugin, nullptr);
    SettleFresh(*plugin, GetParam().unwrap);
    auto chunk = BuildChunk(Everything());
    chunk.PatchU32(0, 271); // one more than follows
    Restore(*plugin, GetParam().wrap(Save(*plugin), chunk.bytes));
    EXPECT_EQ(GetParam().unwrap(Save(*plugin)), BuildChunk(FreshState()).bytes);
}

INSTANTIATE_TEST_SUITE_P(Formats, StateRoundTrip, ::testing::ValuesIn(kFormats),
                         [](const auto& test)
                         {
                             return std::string(test.param.name);
                         });
