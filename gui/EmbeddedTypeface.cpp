/*
 * Keeps the two embedded faces in function-local statics and swaps them in for "Arial": Map checks
 * the name, Make sets the height, Get picks the face.
 */
#include "gui/EmbeddedTypeface.h"

#include "ResFonts.h"

namespace EmbeddedTypeface
{
juce::Typeface::Ptr Get(bool bold)
{
    static const juce::Typeface::Ptr regular =
        juce::Typeface::createSystemTypefaceFor(ResFonts::DejaVuSans, ResFonts::DejaVuSansSize);
    static const juce::Typeface::Ptr boldFace =
        juce::Typeface::createSystemTypefaceFor(ResFonts::DejaVuSansBold, ResFonts::DejaVuSansBoldSize);
    return bold ? boldFace : regular;
}

juce::Font Make(float height, int styleFlags)
{
    // Only the bold bit is read, so italic and underline flags are dropped.
    return juce::Font(Get((styleFlags & juce::Font::bold) != 0)).withHeight(height);
}

juce::Font Map(const juce::Font& font)
{
    if (font.getTypefaceName() != "Arial")
        return font;
    return Make(font.getHeight(), font.getStyleFlags());
}
} // namespace EmbeddedTypeface
