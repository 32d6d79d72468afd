#include "WavStream.h"

#include <cstring>
#include <limits>

namespace vornax::render
{
namespace
{
constexpr int kOutputBits = 24;
constexpr int kMaxChannels = 2;
constexpr int kBitsPerByte = 8;
/** RIFF: "RIFF", the size of what follows, "WAVE", then chunks of an id, a size and the size's
    bytes padded to an even length. */
constexpr juce::int64 kRiffSizeAt = 4;
constexpr juce::int64 kFirstChunkAt = 12;
constexpr juce::int64 kChunkHeaderBytes = 8;
constexpr juce::int64 kSizeBytes = 4;

bool Fail(juce::String& error, const juce::String& message)
{
    error = message;
    return false;
}

/** Where the audio of the last data chunk begins, as the WAV reader takes it, or -1. Chunks are
    walked by their sizes within the file only, so a size that says more than there is ends the
    walk instead of reaching beyond it. */
juce::int64 FindAudio(juce::InputStream& in)
{
    const auto dataId = static_cast<int>(juce::ByteOrder::littleEndianInt("data"));
    const auto total = in.getTotalLength();
    juce::int64 audio = -1;
    for (auto at = kFirstChunkAt; at + kChunkHeaderBytes <= total && in.setPosition(at);)
    {
        const int id = in.readInt();
        const auto size = static_cast<juce::uint32>(in.readInt());
        if (id == dataId)
            audio = at + kChunkHeaderBytes;
        at += kChunkHeaderBytes + size + (size & 1);
    }
    return audio;
}

/** A RIFF size field: more than 32 bits hold is written as the largest, "to the end". */
int SizeField(juce::uint64 bytes)
{
    return static_cast<int>(std::min<juce::uint64>(bytes, std::numeric_limits<juce::uint32>::max()));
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
    const auto audioAt = FindAudio(*stream);
    const auto fileBytes = stream->getTotalLength();
    stream->setPosition(0);
    juce::WavAudioFormat wav;
    reader.reset(wav.createReaderFor(stream.release(), true));
    if (reader == nullptr)
        return Fail(error, "input is not a WAV file: " + path);
    if (reader->numChannels < 1 || reader->numChannels > kMaxChannels)
        return Fail(error,
                    "input has " + juce::String(reader->numChannels) + " channels, the plug-in takes 1 or 2: " + path);
    if (!(reader->sampleRate > 0.0))
        return Fail(error, "input has no valid sample rate: " + path);

    const auto frameBytes = static_cast<juce::int64>(reader->numChannels * reader->bitsPerSample / kBitsPerByte);
    const auto held = audioAt >= 0 && frameBytes > 0 ? (fileBytes - audioAt) / frameBytes : 0;
    length = std::min(reader->lengthInSamples, held);
    if (length < reader->lengthInSamples)
        warning = "warning: " + path + " holds " + juce::String(held) + " frames of audio, its header says " +
                  juce::String(reader->lengthInSamples) + "; rendering the " + juce::String(held);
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

bool WavOutput::Open(const juce::File& file, double sampleRate, int channels, juce::int64 frames, juce::String& error)
{
    if (!target.Open(file.getFullPathName(), error))
        return false;
    auto out = std::make_unique<DescriptorStream>(target.GetDescriptor(), !target.IsDirect(), failure);
    juce::WavAudioFormat wav;
    writer.reset(wav.createWriterFor(out.get(), sampleRate, static_cast<unsigned int>(channels), kOutputBits, {}, 0));
    if (writer == nullptr)
        return Fail(error, "cannot write a WAV file at " + juce::String(sampleRate) + " Hz: " + file.getFullPathName());
    stream = out.release();
    if (target.IsDirect() && !SizeStreamHeader(frames, channels))
        return Fail(error, "cannot write output " + file.getFullPathName() + ": " + GetFailure());
    return true;
}

bool WavOutput::SizeStreamHeader(juce::int64 frames, int channels)
{
    // The writer's header says no audio yet and is rewritten with the sizes at the end, which a
    // device or FIFO cannot do: it is still held, so it goes out sized for the whole render.
    const auto audioAt = stream->getPosition();
    const auto audioBytes =
        static_cast<juce::uint64>(frames) * static_cast<juce::uint64>(channels) * kOutputBits / kBitsPerByte;
    const auto riffBytes =
        static_cast<juce::uint64>(audioAt - kRiffSizeAt - kSizeBytes) + audioBytes + (audioBytes & 1);
    return stream->setPosition(kRiffSizeAt) && stream->writeInt(SizeField(riffBytes)) &&
           stream->setPosition(audioAt - kSizeBytes) && stream->writeInt(SizeField(audioBytes)) &&
           stream->setPosition(audioAt);
}

bool WavOutput::Write(const juce::AudioBuffer<float>& block, int n)
{
    return writer->writeFromAudioSampleBuffer(block, 0, n) && failure == 0;
}

juce::String WavOutput::GetFailure() const
{
    return failure != 0 ? juce::String::fromUTF8(std::strerror(failure)) : juce::String("the writer failed");
}

bool WavOutput::Commit(juce::String& error)
{
    writer.reset(); // the closing header, and whatever the stream holds, go out
    stream = nullptr;
    if (failure != 0)
        return Fail(error, "cannot write output " + target.GetPath() + ": " + GetFailure());
    return target.Commit(error);
}
} // namespace vornax::render
