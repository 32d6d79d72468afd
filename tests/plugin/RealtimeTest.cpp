// Counts heap allocations made by processBlock: the audio thread must never allocate.

#include "AllocationCounter.h"
#include "AudioChecks.h"
#include "ProcessorHarness.h"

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
