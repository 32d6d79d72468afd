#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Parameter assignments as the user writes them: "Name=value", where the value is a host value
    0..1 or one of the parameter's own texts as --list shows them ("ON", "50%"). */
namespace vornax::render
{
/** The parameter named name; its index, or -1 with error filled. */
int ResolveParameter(juce::AudioProcessor& plugin, const juce::String& name, juce::String& error);

/** The host value that text gives parameter p; false with error filled when text is neither a
    number within 0..1 nor one of the parameter's texts. */
bool ResolveValue(const juce::AudioProcessorParameter& p, const juce::String& text, float& value, juce::String& error);

/** Splits "Name=value" at its first '='; false when there is none or a side is empty. */
bool SplitAssignment(const juce::String& assignment, juce::String& name, juce::String& value);
} // namespace vornax::render
