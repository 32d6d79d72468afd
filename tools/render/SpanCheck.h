#pragma once

#include "Performance.h"

#include <vector>

namespace vornax::render
{
/**
    How much the output differs from the input in each span of a performance: the energy of the
    output minus the input delayed by the plug-in's latency, against the energy of that delayed
    input. Where the plug-in leaves the audio alone the difference is nil.
*/
class SpanCheck
{
public:
    /** A span counts as changed when the difference is at least this loud against the input. At
        48 kHz a dry span differs by nothing; at other rates the converters delay by a fraction
        of a sample more than the measured whole samples, and a dry span differs by about -28 dB. */
    static constexpr double kChangedFromDb = -20.0;

    SpanCheck(const std::vector<PlaySpan>& spans, int latency, int channels, int maxBlock);

    /** Takes one block of input and the output the plug-in gave for it. */
    void Add(const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, juce::int64 position,
             int n);

    /** The difference in span i in decibels against the delayed input. */
    double DifferenceDb(size_t i) const;
    bool Changed(size_t i) const { return DifferenceDb(i) >= kChangedFromDb; }
    /** Whether span i sounds as it should: changed where an effect plays, unchanged where dry. */
    bool AsExpected(size_t i) const { return Changed(i) != spans[i].dry; }

private:
    struct Energy
    {
        double difference = 0.0;
        double reference = 0.0;
    };

    std::vector<PlaySpan> spans;
    std::vector<Energy> energy;
    juce::AudioBuffer<float> history; // the last `latency` input samples, a ring
    juce::AudioBuffer<float> delayed; // the delayed input of the current block
    int latency;
    int historyAt = 0;
};
} // namespace vornax::render
