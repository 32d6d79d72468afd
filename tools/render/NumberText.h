#pragma once

#include <juce_core/juce_core.h>

/** Numbers read from the command line and the performance script: the whole text must be the
    number, so "12abc" or "" is refused instead of read as 12 or 0. */
namespace vornax::render
{
/** A finite decimal number. */
bool ParseNumber(const juce::String& text, double& value);
/** A decimal integer. */
bool ParseInteger(const juce::String& text, juce::int64& value);
} // namespace vornax::render
