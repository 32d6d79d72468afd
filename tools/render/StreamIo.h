#pragma once

#include "Progress.h"
#include "SpanCheck.h"
#include "WavStream.h"

#include <atomic>

namespace vornax::render
{
/** The render's input and output files, block by block, with the progress line and, when the
    performance names spans, their check. A raised stop flag ends the render at the next block. */
class StreamIo : public vornax::host::RenderIo
{
public:
    StreamIo(WavInput& input, WavOutput& output, Progress& progress, SpanCheck* check, int channels, int maxBlock,
             const std::atomic<bool>& stop);

    juce::int64 GetLength() const override { return input.GetLength(); }
    bool Read(juce::AudioBuffer<float>& block, juce::int64 position, int n) override;
    bool Write(const juce::AudioBuffer<float>& block, juce::int64 position, int n) override;

    /** Why the render stopped early. */
    const juce::String& GetFailure() const { return failure; }

private:
    bool Stop(const juce::String& why)
    {
        failure = why;
        return false;
    }

    WavInput& input;
    WavOutput& output;
    Progress& progress;
    SpanCheck* check;
    juce::AudioBuffer<float> inputCopy; // the block's input, which the plug-in overwrites
    const std::atomic<bool>& stop;
    juce::String failure;
};
} // namespace vornax::render
