// The audio thread never allocates or locks: processBlock runs on a thread of its own, as hosts
// run it, while a host thread automates parameters and the message thread delivers.

#include "AudioChecks.h"
#include "MessagePump.h"
#include "ProcessorHarness.h"
#include "RealtimeCounter.h"
#include "RecordingEditor.h"
#include "gui/PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

using namespace vornax;
using test::RealtimeCounter;

namespace
{
constexpr int kAnnouncedBlock = 512;
constexpr int kLargestBlock = 3 * kAnnouncedBlock; // above the announced maximum
/** Blocks the audio thread processes after each automation step, however fast it runs. */
constexpr long kBlocksPerStep = 16;
constexpr int kSceneButtonCount = 10;
constexpr int kReleaseFxCount = 3;

/** A host's automation thread: every section of the engine in turn. */
class Automation
{
public:
    Automation(PluginProcessor& processor, const std::atomic<long>& audioBlocks)
        : p(processor), model(processor.GetParamManager()), blocks(audioBlocks)
    {
    }

    void Run()
    {
        Set(HOST_PARAM_AUTO, 0);
        Set(HOST_PARAM_INTERNAL_BPM, 13300);
        PlayEverySceneFx();
        PlayEveryReleaseFx();
        StrikeTheDrums();
        ToggleTheSignalFlow();
        Set(HOST_PARAM_INTERNAL_BPM, 99999);
        StrikeTheDrums();
    }
    /** The pauses taken, each after a change. */
    long Steps() const { return steps; }

private:
    void Set(HostParamIndex_t i, int v)
    {
        const RealtimeCounter::CountedScope counted;
        p.getParameters()[i]->setValue(model.GetHostParamElement(i).ConvertIntToHostScaling(v));
    }
    void Pause()
    {
        const long until = blocks.load() + kBlocksPerStep;
        while (blocks.load() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++steps;
    }

    void SweepSceneKnob()
    {
        for (int k : {0, 4, 128, 255, 60})
        {
            Set(HOST_PARAM_SCN_KNOB_ROT, k);
            Set(HOST_PARAM_SCN_KNOB_PUSH, 255 - k);
            Pause();
        }
    }

    void PlayEverySceneFx()
    {
        for (int button = 1; button <= kSceneButtonCount; ++button)
        {
            const auto typeParam = static_cast<InternalParamIndex_t>(INTERNAL_PARAM_SCN_MOD_CUSTOM + button - 1);
            const auto sceneParam = static_cast<HostParamIndex_t>(HOST_PARAM_SCN_MOD + button - 1);
            for (int type = 1; type <= model.GetInternalParamMax(typeParam); ++type)
            {
                model.SetInternalParamInt(typeParam, type, false);
                Set(HOST_PARAM_ADD_FX_ON, type % 2);
                Set(sceneParam, 1);
                SweepSceneKnob();
                Set(sceneParam, 0);
                Pause(); // the tail rings
            }
        }
        Set(HOST_PARAM_ADD_FX_ON, 0);
    }

    void PlayEveryReleaseFx()
    {
        for (int fx = 1; fx <= kReleaseFxCount; ++fx)
        {
            Set(HOST_PARAM_RLS_FX_SELECT, fx);
            Set(HOST_PARAM_RLS_ON, 1);
            Pause();
            Set(HOST_PARAM_RLS_ON, 0);
            Pause();
        }
    }

    void StrikeTheDrums()
    {
        Set(HOST_PARAM_OVERDUB, 1); // recording, with its lamps
        Set(HOST_PARAM_RYTM_KNOB_ROT, 50);
        for (int key = HOST_PARAM_RYTM_ROLL; key <= HOST_PARAM_RYTM_CYMBAL; ++key)
        {
            Set(static_cast<HostParamIndex_t>(key), 1);
            Set(HOST_PARAM_RYTM_KNOB_PUSH, 185);
            Pause();
        }
        for (int key = HOST_PARAM_RYTM_ROLL; key <= HOST_PARAM_RYTM_CYMBAL; ++key)
            Set(static_cast<HostParamIndex_t>(key), 0);
        Set(HOST_PARAM_OVERDUB, 2);
        Pause(); // plays back what was recorded
        Set(HOST_PARAM_OVERDUB, 0);
        Set(HOST_PARAM_RYTM_KNOB_ROT, 3);
        Pause();
    }

    void ToggleTheSignalFlow()
    {
        for (int i = 0; i < 4; ++i)
        {
            Set(HOST_PARAM_SIGNAL_FLOW, i % 2);
            Set(HOST_PARAM_AUTO, i % 2);
            Pause();
        }
    }

    PluginProcessor& p;
    ParamManager& model;
    const std::atomic<long>& blocks;
    long steps = 0;
};

/** processBlock on a thread of its own, in random block sizes, until told to stop. */
void RunAudio(PluginProcessor& p, double rate, const std::atomic<bool>& stop, std::atomic<long>& blocks)
{
    const auto signal = test::Sine(311.0, rate, kLargestBlock, 0.7);
    std::vector<float> left(kLargestBlock);
    std::vector<float> right(kLargestBlock);
    juce::MidiBuffer midi;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(1, kLargestBlock);
    const RealtimeCounter::CountedScope counted;
    while (!stop.load())
    {
        const int n = size(random);
        std::copy(signal.begin(), signal.begin() + n, left.begin());
        std::copy(signal.begin(), signal.begin() + n, right.begin());
        float* channels[] = {left.data(), right.data()};
        juce::AudioBuffer<float> block(channels, 2, n); // refers to our memory, as a host's buffer does
        p.processBlock(block, midi);
        blocks.fetch_add(1);
    }
}

/** Plays every section on the audio thread while a host thread automates and the message
    thread runs deliverOnMessageThread between its own deliveries; the two threads must neither
    allocate nor lock. */
void ExpectNoAllocationNorLock(PluginProcessor& p, double rate, const std::function<void()>& deliverOnMessageThread)
{
    p.prepareToPlay(rate, kAnnouncedBlock);
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    long steps = 0;
    std::atomic<bool> automationDone{false};
    {
        const RealtimeCounter counter;
        std::thread audio(
            [&]
            {
                RunAudio(p, rate, stop, blocks);
            });
        std::thread host(
            [&]
            {
                Automation automation(p, blocks);
                automation.Run();
                steps = automation.Steps();
                automationDone.store(true);
            });
        test::PumpUntil(
            [&]
            {
                deliverOnMessageThread();
                return automationDone.load();
            },
            60000);
        stop.store(true);
        host.join();
        audio.join();

        EXPECT_EQ(counter.Allocations(), 0u);
        if (RealtimeCounter::CountsLocks())
        {
            EXPECT_EQ(counter.Locks(), 0u);
        }
    }
    EXPECT_GE(blocks.load(), steps * kBlocksPerStep) << "every step was processed";
    EXPECT_GT(steps, 100);
}
} // namespace

TEST(Realtime, TheAudioThreadNeverAllocatesNorLocksWhileEverySectionPlays)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (double rate : {48000.0, 44100.0})
    {
        SCOPED_TRACE(rate);
        auto p = test::MakeProcessor();
        test::RecordingEditor editor;
        p->GetParamManager().SetGuiEditor(&editor);
        ExpectNoAllocationNorLock(*p, rate,
                                  [&]
                                  {
                                      editor.Drain();
                                  });
        p->GetParamManager().SetGuiEditor(nullptr);
        test::PumpFor(20);
    }
}

TEST(Realtime, TheOpenEditorTakesNoLockNorAllocationFromTheAudioOrHostThread)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = test::MakeProcessor();
    {
        // The editor drains its queue on the message thread while the others post into it.
        PluginEditor editor(p.get(), &p->GetParamManager());
        ExpectNoAllocationNorLock(*p, 48000.0, [] {});
    }
    test::PumpFor(20);
}
