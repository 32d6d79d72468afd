#include "WavStream.h"

namespace vornax::render
{
namespace
{
constexpr int kOutputBits = 24;
constexpr int kMaxChannels = 2;

bool Fail(juce::String& error, const juce::String& message)
{
    error = message;
    return false;
}
} // namespace

bool WavInput::Open(const juce::File& file, juce::String& error)
{
    const auto path = file.getFullPathName();
    if (!file.exists())
        return Fail(error, "input not found: " + path);
    if (file.isDirectory())
        return Fail(error, "input is a directory: " + path);
    auto stream = file.createInputStream();
    if (stream == nullptr || stream->failedToOpen())
        return Fail(error, "cannot read input: " + path);
    juce::WavAudioFormat wav;
    reader.reset(wav.createReaderFor(stream.release(), true));
    if (reader == nullptr)
        return Fail(error, "input is not a WAV file: " + path);
    if (reader->numChannels < 1 || reader->numChannels > kMaxChannels)
        return Fail(error,
                    "input has " + juce::String(reader->numChannels) + " channels, the plug-in takes 1 or 2: " + path);
    if (!(reader->sampleRate > 0.0))
        return Fail(error, "input has no valid sample rate: " + path);
    return true;
}

bool WavInput::Read(juce::AudioBuffer<float>& block, juce::int64 position, int n)
{
    const int fileChannels = GetNumChannels();
    const int read = std::min(fileChannels, block.getNumChannels());
    if (!reader->read(block.getArrayOfWritePointers(), read, position, n))
        return false;
    for (int c = read; c < block.getNumChannels(); ++c)
        block.copyFrom(c, 0, block, read - 1, 0, n);
    return true;
}

bool WavOutput::Open(const juce::File& file, double sampleRate, int channels, juce::String& error)
{
    target = file;
    const auto path = file.getFullPathName();
    if (file.isDirectory())
        return Fail(error, "output is a directory: " + path);
    if (!file.getParentDirectory().isDirectory())
        return Fail(error, "cannot write output, no directory " + file.getParentDirectory().getFullPathName());
    if (file.exists() && !file.hasWriteAccess())
        return Fail(error, "cannot write output: " + path);

    temporary = std::make_unique<juce::TemporaryFile>(file, juce::TemporaryFile::useHiddenFile);
    auto out = temporary->getFile().createOutputStream();
    if (out == nullptr || out->failedToOpen())
        return Fail(error, "cannot write output in " + file.getParentDirectory().getFullPathName());
    juce::WavAudioFormat wav;
    writer.reset(wav.createWriterFor(out.get(), sampleRate, static_cast<unsigned int>(channels), kOutputBits, {}, 0));
    if (writer == nullptr)
        return Fail(error, "cannot write a WAV file at " + juce::String(sampleRate) + " Hz: " + path);
    stream = out.release();
    return true;
}

bool WavOutput::Write(const juce::AudioBuffer<float>& block, int n)
{
    return writer->writeFromAudioSampleBuffer(block, 0, n) && stream->getStatus().wasOk();
}

bool WavOutput::Commit(juce::String& error)
{
    const bool written = writer->flush() && (stream->flush(), stream->getStatus().wasOk());
    const auto reason = stream->getStatus().getErrorMessage();
    writer.reset();
    stream = nullptr;
    if (!written)
        return Fail(error, "cannot write output " + target.getFullPathName() + ": " + reason);
    if (!temporary->overwriteTargetFileWithTemporary())
        return Fail(error, "cannot move the output into place at " + target.getFullPathName());
    return true;
}
} // namespace vornax::render
