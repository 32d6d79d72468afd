#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vornax::render
{
/**
    A buffered output stream on a file descriptor that its owner opens and closes. On a file it
    seeks as any file stream does. A device or FIFO cannot seek: there the stream moves freely
    among the bytes it still holds, so a header written first can be amended before it goes out
    with the audio, and a later rewrite of bytes already sent (the WAV writer's closing header)
    is dropped.
*/
class DescriptorStream : public juce::OutputStream
{
public:
    /** failure receives the errno of the first write that fails and stays 0 while all go
        through; it outlives the stream, whose owner (a WAV writer) deletes it. */
    DescriptorStream(int descriptor, bool seekable, int& failure);
    /** Passes on what it holds. */
    ~DescriptorStream() override;

    void flush() override;
    bool setPosition(juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write(const void* data, size_t bytes) override;

private:
    const int descriptor;
    const bool seekable;
    int& failure;
    std::vector<char> held; // the bytes from heldFrom on, not yet passed to the descriptor
    juce::int64 heldFrom = 0;
    juce::int64 position = 0;
};
} // namespace vornax::render
