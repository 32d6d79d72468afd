/*
 * Feeds the render from the input file and takes its output back, keeping a copy of each block's
 * input between Read and Write. Each Write must therefore follow the Read of the same block, or
 * the check compares unrelated audio.
 */
#include "StreamIo.h"

namespace vornax::render
{
StreamIo::StreamIo(WavInput& in, WavOutput& out, Progress& p, SpanCheck* spans, int channels, int maxBlock,
                   const std::atomic<bool>& stopFlag)
    : input(in)
    , output(out)
    , progress(p)
    , check(spans)
    , inputCopy(channels, check != nullptr ? maxBlock : 0)
    , stop(stopFlag)
{
}

bool StreamIo::Read(juce::AudioBuffer<float>& block, juce::int64 position, int n)
{
    if (stop.load())
        return Stop("interrupted");
    if (!input.Read(block, position, n))
        return Stop("reading the input failed");
    if (check != nullptr)
        for (int c = 0; c < block.getNumChannels(); ++c)
            inputCopy.copyFrom(c, 0, block, c, 0, n);
    return true;
}

bool StreamIo::Write(const juce::AudioBuffer<float>& block, juce::int64 position, int n)
{
    // A signal can make the write itself fail, so a raised flag is reported as the cause.
    if (!output.Write(block, n))
        return Stop(stop.load() ? juce::String("interrupted") : "writing the output failed: " + output.GetFailure());
    if (check != nullptr)
        check->Add(inputCopy, block, position, n);
    progress.Update(position + n);
    return true;
}
} // namespace vornax::render
