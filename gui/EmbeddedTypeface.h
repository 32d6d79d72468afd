#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The editor's text is set in the DejaVu Sans faces embedded in the plug-in, so that it looks the
    same on every machine. "Arial", the face the panel was laid out for, maps to them.
*/
namespace EmbeddedTypeface
{
/** The embedded regular or bold face (loaded once). */
juce::Typeface::Ptr Get(bool bold);

/** A font of the embedded face with the given height; bold when the style flags ask for it. */
juce::Font Make(float height, int styleFlags);

/** `font` itself, unless it asks for "Arial": then the embedded face of the same height and weight. */
juce::Font Map(const juce::Font& font);
} // namespace EmbeddedTypeface
