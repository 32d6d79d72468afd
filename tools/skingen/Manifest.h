#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** One image of the skin as the manifest describes it. */
struct SkinEntry
{
    juce::String name;
    int width = 0;
    int height = 0;
    juce::String recipe;
    juce::StringPairArray params;
    /** Where the panel mock-up places the image (editor pixels); empty for images off the panel. */
    std::vector<juce::Point<int>> placements;
    int line = 0;

    juce::String Get(const juce::String& key, const juce::String& fallback = {}) const;
    float GetFloat(const juce::String& key, float fallback) const;
    int GetInt(const juce::String& key, int fallback) const;
    juce::Colour GetColour(const juce::String& key, juce::Colour fallback) const;
    /** The baked-in text: '|' separates lines. */
    juce::String GetText() const;
};

/**
    Reads a manifest: one image per line, "name width height recipe key=value... @x,y...";
    '#' starts a comment. Throws std::runtime_error naming the line on a malformed entry.
*/
std::vector<SkinEntry> ParseManifest(const juce::String& text);
