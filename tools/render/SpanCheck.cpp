/*
 * Measures how far the output strays from the latency-aligned input, span by span. Add delays each
 * input block through a ring that carries over to the next call, so blocks must come in order and
 * without gaps, then sums squared differences and squared reference samples. DifferenceDb turns
 * those sums into a ratio.
 */
#include "SpanCheck.h"

#include <cmath>
#include <limits>

namespace vornax::render
{
SpanCheck::SpanCheck(const std::vector<PlaySpan>& s, int latencySamples, int channels, int maxBlock)
    : spans(s)
    , energy(s.size())
    , history(channels, std::max(1, latencySamples))
    , delayed(channels, maxBlock)
    , latency(latencySamples)
{
    history.clear();
}

void SpanCheck::Add(const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, juce::int64 position,
                    int n)
{
    const int channels = delayed.getNumChannels();
    for (int c = 0; c < channels; ++c)
    {
        const float* in = input.getReadPointer(c);
        float* ring = history.getWritePointer(c);
        float* out = delayed.getWritePointer(c);
        int at = historyAt;
        for (int i = 0; i < n; ++i)
        {
            if (latency == 0)
            {
                out[i] = in[i];
                continue;
            }
            // Reading the slot before overwriting it yields the sample from exactly latency
            // samples ago; the first ones are the cleared zeros.
            out[i] = ring[at];
            ring[at] = in[i];
            at = (at + 1) % latency;
        }
    }
    if (latency > 0)
        historyAt = static_cast<int>((historyAt + n) % latency);

    for (size_t k = 0; k < spans.size(); ++k)
    {
        // A span from 100 to 300 in a block of 128 at 256 counts samples 256 to 299; without
        // overlap the loop does not run.
        const auto from = std::max(spans[k].from, position);
        const auto to = std::min(spans[k].to, position + n);
        for (int c = 0; c < channels; ++c)
            for (auto j = from; j < to; ++j)
            {
                const auto i = static_cast<int>(j - position);
                const double reference = delayed.getSample(c, i);
                const double difference = output.getSample(c, i) - reference;
                energy[k].difference += difference * difference;
                energy[k].reference += reference * reference;
            }
    }
}

double SpanCheck::DifferenceDb(size_t i) const
{
    const auto& e = energy[i];
    // Tested first, so silence in both gives -inf.
    if (e.difference == 0.0)
        return -std::numeric_limits<double>::infinity();
    if (e.reference == 0.0)
        return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(e.difference / e.reference);
}
} // namespace vornax::render
