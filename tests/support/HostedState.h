#pragma once

// How each plug-in wrapper carries our saved-state chunk inside the state its host stores, for
// tests that hand a crafted chunk to a built binary as a host loading a project would.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace vornax::test
{
using Bytes = std::vector<std::uint8_t>;

/** Our chunk at the start of data: its 32-bit length and what follows, clipped to size. */
inline Bytes OurChunk(const void* data, size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (size < 4)
        return {};
    const size_t length = 4 + (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<size_t>(bytes[3]) << 24);
    return {bytes, bytes + std::min(length, size)};
}

// VST3: JUCE's host keeps the component state as base64 in an XML element; the plug-in's
// wrapper appends its own private data after our chunk.
inline Bytes UnwrapVst3(const juce::MemoryBlock& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
    return OurChunk(component.getData(), component.getSize());
}

inline juce::MemoryBlock WrapVst3(const juce::MemoryBlock&, const Bytes& chunk)
{
    juce::XmlElement xml("VST3PluginState");
    xml.createNewChildElement("IComponent")
        ->addTextElement(juce::MemoryBlock(chunk.data(), chunk.size()).toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(xml, state);
    return state;
}

// LV2: a Turtle preset whose StateString property holds our chunk in JUCE's base64.
constexpr const char* kStateProperty = ":StateString> \"";

inline Bytes UnwrapLv2(const juce::MemoryBlock& state)
{
    const auto text = state.toString();
    const auto start = text.indexOf(kStateProperty);
    if (start < 0)
        return {};
    const auto encoded =
        text.substring(start + static_cast<int>(strlen(kStateProperty))).upToFirstOccurrenceOf("\"", false, false);
    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding(encoded);
    return OurChunk(chunk.getData(), chunk.getSize());
}

/** base is a state of the same plug-in, whose chunk is replaced. */
inline juce::MemoryBlock WrapLv2(const juce::MemoryBlock& base, const Bytes& chunk)
{
    const auto text = base.toString();
    const auto start = text.indexOf(kStateProperty) + static_cast<int>(strlen(kStateProperty));
    const auto end = text.indexOf(start, "\"");
    const auto replaced = text.substring(0, start) + juce::MemoryBlock(chunk.data(), chunk.size()).toBase64Encoding() +
                          text.substring(end);
    return juce::MemoryBlock(replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
}
} // namespace vornax::test
