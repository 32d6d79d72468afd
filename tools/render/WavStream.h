#pragma once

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

    juce::int64 GetLength() const { return reader->lengthInSamples; }
    int GetNumChannels() const { return static_cast<int>(reader->numChannels); }
    double GetSampleRate() const { return reader->sampleRate; }

    /** Fills every channel of block[0, n) from position; a channel the file lacks repeats its
        last one. */
    bool Read(juce::AudioBuffer<float>& block, juce::int64 position, int n);

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
};

/**
    The output WAV file (24-bit). It is written under a hidden temporary name next to the target
    and renamed onto the target by Commit, so a render that fails or is interrupted leaves no
    partial file behind: the temporary file goes with this object.
*/
class WavOutput
{
public:
    bool Open(const juce::File& target, double sampleRate, int channels, juce::String& error);
    bool Write(const juce::AudioBuffer<float>& block, int n);
    bool Commit(juce::String& error);

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
} // namespace vornax::render
