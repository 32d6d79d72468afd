// Saving and restoring on host threads while the audio thread processes and the editor drains
// its queue on the message thread (run under ThreadSanitizer).

#include "MessagePump.h"
#include "ProcessorHarness.h"
#include "RecordingEditor.h"
#include "SavedState.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vornax;
using namespace vornax::test;

namespace
{
/** Processes silent 64-sample blocks on its own thread until stopped; counts them. */
class AudioThread
{
public:
    explicit AudioThread(PluginProcessor& p) : processor(p)
    {
        worker = std::thread(
            [this]
            {
                juce::AudioBuffer<float> block(2, 64);
                juce::MidiBuffer midi;
                while (!stop.load())
                {
                    block.clear();
                    processor.processBlock(block, midi);
                    blocks.fetch_add(1);
                }
            });
    }
    ~AudioThread()
    {
        stop.store(true);
        worker.join();
    }
    /** Waits (pumping the message thread) until n more blocks have run. */
    bool RunBlocks(int n)
    {
        const int target = blocks.load() + n;
        return PumpUntil(
            [&]
            {
                return blocks.load() >= target;
            },
            10000);
    }

private:
    PluginProcessor& processor;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread worker;
};
} // namespace

TEST(StateThreads, RestoresAndSavesWhileAudioRunsAndTheSceneWaitsForTheTransport)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = MakeProcessor();
    auto& model = p->GetParamManager();
    TestPlayHead head;
    head.playing = false; // the transport stands until the test starts it
    p->setPlayHead(&head);
    p->prepareToPlay(48000.0, 64);
    RecordingEditor gui;
    model.SetGuiEditor(&gui);

    SavedState noise = SavedState::Defaults();
    noise.host[HOST_PARAM_SCN_NOISE] = 1;
    noise.host[HOST_PARAM_RYTM_KICK] = 1;
    noise.Internal(INTERNAL_PARAM_SCN_NOISE_CUSTOM) = 3;
    noise.Internal(INTERNAL_PARAM_NUDGE) = -2500;
    noise.customMode = 1;
    const auto noiseChunk = BuildChunk(noise).bytes;
    const auto everythingChunk = BuildChunk(Everything()).bytes;
    {
        AudioThread audio(*p);
        ASSERT_TRUE(audio.RunBlocks(40)); // past the start-up frames
        std::atomic<bool> done{false};
        std::thread restorer(
            [&]
            {
                for (int i = 0; i < 200; ++i)
                {
                    const auto& chunk = i % 2 == 0 ? everythingChunk : noiseChunk;
                    p->setStateInformation(chunk.data(), static_cast<int>(chunk.size()));
                }
                done.store(true);
            });
        std::thread saver(
            [&]
            {
                while (!done.load())
                {
                    juce::MemoryBlock saved;
                    p->getStateInformation(saved);
                    EXPECT_EQ(saved.getSize(), kChunkBytes);
                }
            });
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                return done.load();
            },
            20000));
        restorer.join();
        saver.join();
        // The editor follows on this thread.
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                return !gui.ValuesOf("SetCustomArea").empty();
            },
            2000));
        gui.Drain();

        // The last restore held the noise back and muted the rhythm; blocks with the transport
        // stopped keep it so.
        ASSERT_TRUE(audio.RunBlocks(8));
        EXPECT_FALSE(model.IsRestoring());
        EXPECT_EQ(model.GetCommandWord(CMD_SCENE_FX), 0);
        EXPECT_EQ(model.GetDeferredScene(), 3);
        EXPECT_TRUE(model.IsRhythmMute());
        EXPECT_EQ(p->GetBeatManager().GetNudgeCount(), -2500);

        head.playing.store(true);
        ASSERT_TRUE(audio.RunBlocks(8));
        EXPECT_EQ(model.GetCommandWord(CMD_SCENE_FX), 3 + 10 * (3 - 1));
        EXPECT_FALSE(model.IsRhythmMute());
    }
    for (const int shown : gui.ValuesOf("SetCustomArea"))
        EXPECT_EQ(shown, 1);
    model.SetGuiEditor(nullptr);
    p->setPlayHead(nullptr);
}
