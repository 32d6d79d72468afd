#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Derives pressed, hovered and tinted variants of skin images. Each function returns a new image
    and leaves its argument untouched.
*/
class ImageCustomizer
{
public:
    /** Every pixel that is not fully transparent takes `colour`, keeping its own alpha. */
    static juce::Image CreateColourImage(const juce::Image& image, juce::Colour colour);
    /** Every pixel becomes `Colour::brighter(amount)` of itself. */
    static juce::Image CreateBrightImage(const juce::Image& image, float amount);
    /** Every pixel becomes `Colour::darker(amount)` of itself. */
    static juce::Image CreateDarkImage(const juce::Image& image, float amount);
};
