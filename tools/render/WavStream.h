#pragma once

#include "DescriptorStream.h"
#include "OutputTarget.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** The render's WAV files, read and written one block at a time so memory stays flat for any
    length. */
namespace vornax::render
{
class WavInput
{
public:
    /** Opens a WAV file of one or two channels; false with error filled otherwise. */
    bool Open(const juce::File& file, juce::String& error);

    /** The frames of audio the file holds: fewer than its header says when it is cut short. */
    juce::int64 GetLength() const { return length; }
    /** Why the length differs from the header's, or nothing. */
    const juce::String& GetWarning() const { return warning; }
    int GetNumChannels() const { return static_cast<int>(reader->numChannels); }
    double GetSampleRate() const { return reader->sampleRate; }

    /** Fills every channel of block[0, n) from position; a channel the file lacks repeats its
        last one. */
    bool Read(juce::AudioBuffer<float>& block, juce::int64 position, int n);

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 length = 0;
    juce::String warning;
};

/**
    The output WAV file (24-bit) of a render of a known number of frames, written where
    OutputTarget says: to a file through a temporary file that Commit renames onto it, so a render
    that fails or is interrupted leaves no partial file behind, or straight to a device or FIFO.
*/
class WavOutput
{
public:
    bool Open(const juce::File& target, double sampleRate, int channels, juce::int64 frames, juce::String& error);
    bool Write(const juce::AudioBuffer<float>& block, int n);
    bool Commit(juce::String& error);

    /** Whether what was written so far has gone out already (a device or FIFO). */
    bool IsDirect() const { return target.IsDirect(); }
    bool IsSameAs(int descriptor) const { return target.IsSameAs(descriptor); }
    /** Why writing failed. */
    juce::String GetFailure() const;

private:
    bool SizeStreamHeader(juce::int64 frames, int channels);

    OutputTarget target;
    int failure = 0;                    // errno of the first failed write, kept by the stream
    DescriptorStream* stream = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
} // namespace vornax::render
