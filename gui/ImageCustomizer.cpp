/*
 * Makes recoloured copies of an image pixel by pixel. The three public functions differ only in
 * the colour function they hand to MapPixels, which does the copying and the walk.
 */
#include "gui/ImageCustomizer.h"

namespace
{
template <typename PixelFunction> juce::Image MapPixels(const juce::Image& image, PixelFunction&& function)
{
    // A plain copy of a juce::Image shares its pixels, so without createCopy() the writes below
    // would change the caller's image.
    auto copy = image.createCopy();
    if (copy.isNull() || copy.getWidth() == 0 || copy.getHeight() == 0)
        return copy;
    juce::Image::BitmapData pixels(copy, juce::Image::BitmapData::readWrite);
    for (int x = 0; x < copy.getWidth(); ++x)
        for (int y = 0; y < copy.getHeight(); ++y)
            pixels.setPixelColour(x, y, function(pixels.getPixelColour(x, y)));
    return copy;
}
} // namespace

juce::Image ImageCustomizer::CreateColourImage(const juce::Image& image, juce::Colour colour)
{
    return MapPixels(image,
                     [colour](juce::Colour pixel)
                     {
                         // The tint's own alpha is replaced: half-transparent red on a pixel of
                         // alpha 200 gives red at alpha 200.
                         return pixel.getAlpha() == 0 ? pixel : colour.withAlpha(pixel.getAlpha());
                     });
}

juce::Image ImageCustomizer::CreateBrightImage(const juce::Image& image, float amount)
{
    return MapPixels(image,
                     [amount](juce::Colour pixel)
                     {
                         return pixel.brighter(amount);
                     });
}

juce::Image ImageCustomizer::CreateDarkImage(const juce::Image& image, float amount)
{
    return MapPixels(image,
                     [amount](juce::Colour pixel)
                     {
                         return pixel.darker(amount);
                     });
}
