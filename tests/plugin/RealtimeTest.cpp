// Counts heap allocations made by processBlock: the audio thread must never allocate.

#include "AllocationCounter.h"
#include "AudioChecks.h"
#include "ProcessorHarness.h"
#include "RecordingEditor.h"

#include <gtest/gtest.h>

TEST(Realtime, ProcessBlockNeverAllocates)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (double rate : {48000.0, 44100.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        auto p = vornax::test::MakeProcessor();
        p->prepareToPlay(rate, 512);
        juce::MidiBuffer midi;
        const auto sine = vornax::test::Sine(300.0, rate, 2048, 0.5);
        const int sizes[] = {512, 1, 300, 2048, 512}; // 2048 exceeds the announced maximum
        std::vector<juce::AudioBuffer<float>> blocks;
        for (int n : sizes)
            blocks.emplace_back(2, n);
        vornax::test::AllocationCounter counter;
        for (int call = 0; call < 10000; ++call)
        {
            auto& block = blocks[static_cast<size_t>(call % 5)];
            block.copyFrom(0, 0, sine.data(), block.getNumSamples());
            block.copyFrom(1, 0, sine.data(), block.getNumSamples());
            p->processBlock(block, midi);
        }
        EXPECT_EQ(counter.Count(), 0u);
    }
}

TEST(Realtime, PlayingRhythmSectionWithLampsNeverAllocates)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = vornax::test::MakeProcessor();
    vornax::test::RecordingEditor editor;
    p->GetParamManager().SetGuiEditor(&editor);
    p->prepareToPlay(48000.0, 512);
    auto set = [&](HostParamIndex_t i, int v)
    {
        auto& m = p->GetParamManager();
        p->setParameter(i, static_cast<float>(v - m.GetHostParamMin(i)) /
                               static_cast<float>(m.GetHostParamMax(i) - m.GetHostParamMin(i)));
    };
    set(HOST_PARAM_RYTM_KNOB_ROT, 200);
    set(HOST_PARAM_RYTM_KNOB_PUSH, 255);
    set(HOST_PARAM_OVERDUB, 1);
    set(HOST_PARAM_RYTM_KICK, 1);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, 512);
    vornax::test::AllocationCounter counter;
    for (int call = 0; call < 2000; ++call)
    {
        block.clear();
        p->processBlock(block, midi);
    }
    const auto count = counter.Count();
    p->GetParamManager().SetGuiEditor(nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_GT(editor.posted.load(), 40) << "lamps were posted";
    EXPECT_EQ(editor.dropped.load(), 0);
}
