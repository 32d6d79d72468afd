#pragma once

#include "Manifest.h"

/** The typefaces baked into the skin, loaded from fixed TTF files so every run draws the same glyphs. */
struct SkinFonts
{
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr bold;
    juce::Typeface::Ptr condensedBold;

    juce::Font Regular(float height) const { return juce::Font(regular).withHeight(height); }
    juce::Font Bold(float height) const { return juce::Font(bold).withHeight(height); }
    juce::Font Condensed(float height) const { return juce::Font(condensedBold).withHeight(height); }
};

/** Loads DejaVu Sans, Sans Bold and Sans Condensed Bold from a font folder; throws when one is missing. */
SkinFonts LoadSkinFonts(const juce::File& folder);

/** Draws one image of the skin from its recipe; throws std::runtime_error for an unknown recipe. */
juce::Image PaintSkinImage(const SkinEntry& entry, const SkinFonts& fonts);
