/*
 * Paints the building blocks of a dark hardware panel: key caps, glows, captions, brushed metal,
 * recessed and raised plates, ring sectors and digit bars. The functions keep no state between
 * calls. Most of them draw into the Graphics they are given, DrawBrushing changes an image's
 * pixels in place, and RingSector and SevenSegment return a Path for the caller to fill. Within a
 * function the layers go from back to front, and later ones cover all but a thin rim of earlier
 * ones, so the order of the fills makes the edges.
 */
#include "SkinStyle.h"

namespace skin
{
using namespace juce;

void DrawKey(Graphics& g, const Path& shape, bool lit, Colour accent)
{
    const auto b = shape.getBounds();
    if (lit)
    {
        g.setGradientFill(ColourGradient(accent.brighter(0.45f), b.getX(), b.getY(), accent.darker(0.15f), b.getX(),
                                         b.getBottom(), false));
        g.fillPath(shape);
        // A hot spot in the middle, as if the lamp sat under the cap.
        g.setGradientFill(ColourGradient(Colours::white.withAlpha(0.35f), b.getCentreX(), b.getCentreY(),
                                         Colours::white.withAlpha(0.0f), b.getCentreX(),
                                         b.getY() - b.getHeight() * 0.1f, true));
        // The radial gradient's radius is the distance between its two points, 0.6 of the height.
        // For a cap 20 high at y 0 it runs from y 10 to y -2, so the light fades out just beyond
        // the top edge.
        g.fillPath(shape);
        g.setColour(accent.darker(0.8f));
        g.strokePath(shape, PathStrokeType(1.0f));
        return;
    }
    g.setGradientFill(ColourGradient(kPanelHi.brighter(0.12f), b.getX(), b.getY(), kPanelLo.brighter(0.05f), b.getX(),
                                     b.getBottom(), false));
    g.fillPath(shape);
    // The unlit lamp still tints the cap faintly with its colour.
    g.setColour(accent.withAlpha(0.10f));
    g.fillPath(shape);
    g.setColour(kShadow);
    g.strokePath(shape, PathStrokeType(1.0f));
    // The clip set next must end with this function, or the caller's later drawing would be cut to
    // this key.
    Graphics::ScopedSaveState save(g);
    g.reduceClipRegion(shape);
    g.setColour(Colours::white.withAlpha(0.10f));
    // Moved down by one pixel and clipped to the cap, the outline shows as a highlight inside the
    // top edge, while its bottom part falls outside the clip.
    Path inner(shape);
    inner.applyTransform(AffineTransform::translation(0.0f, 1.0f));
    g.strokePath(inner, PathStrokeType(1.0f));
}

void DrawGlow(Graphics& g, const Path& shape, Colour colour, int radius)
{
    DropShadow(colour, radius, {}).drawForPath(g, shape);
}

void DrawCaption(Graphics& g, const String& text, Rectangle<float> area, const Font& font, Colour colour,
                 Justification justification)
{
    g.setFont(font);
    g.setColour(colour);
    const int lines = StringArray::fromLines(text).size();
    // The line limit stays at 1 or more even if the text splits into no lines. Text that is too
    // wide may be squeezed to 0.6 of its width.
    g.drawFittedText(text, area.getSmallestIntegerContainer(), justification, jmax(1, lines), 0.6f);
}

void DrawKeyText(Graphics& g, const String& text, Rectangle<float> area, const Font& font, bool lit)
{
    if (text.isEmpty())
        return;
    if (!lit)
        DrawCaption(g, text, area.translated(0.0f, 1.0f), font, kShadow.withAlpha(0.8f));
    DrawCaption(g, text, area, font, lit ? kTextOnLamp : kText);
}

void DrawBrushing(Image& image, Rectangle<int> area, int seed, float strength)
{
    // A local generator makes the pattern depend on the seed and the clipped area alone, not on
    // earlier calls.
    Random random(seed);
    Image::BitmapData pixels(image, Image::BitmapData::readWrite);
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // Each row gets its own shade, drifting along x, like a brushed aluminium sheet seen dark.
        float shade = (random.nextFloat() - 0.5f) * strength;
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // The shade walks in small random steps, and the factor 0.98 pulls it back towards
            // zero so that a long row doesn't drift far. With strength 0.1 it starts within 0.05
            // of zero and moves by at most 0.0075 a pixel.
            shade += (random.nextFloat() - 0.5f) * strength * 0.15f;
            shade *= 0.98f;
            auto c = pixels.getPixelColour(x, y);
            // Transparent pixels are skipped only after their random number is drawn, so holes in
            // the image don't shift the pattern around them.
            if (c.getAlpha() == 0)
                continue;
            c = shade > 0.0f ? c.brighter(shade) : c.darker(-shade);
            pixels.setPixelColour(x, y, c);
        }
    }
}

void DrawRecess(Graphics& g, Rectangle<float> area, float corner, Colour fill)
{
    g.setColour(Colours::white.withAlpha(0.07f));
    g.fillRoundedRectangle(area.translated(0.0f, 1.0f), corner);
    g.setColour(kShadow);
    g.fillRoundedRectangle(area, corner);
    g.setColour(fill);
    // The inset leaves 1.5 pixels of shadow at the top and 1 on the other sides, which gives the
    // depth. The corner is held at 0 for plates with almost square corners.
    g.fillRoundedRectangle(area.reduced(1.0f).withTrimmedTop(0.5f), jmax(0.0f, corner - 1.0f));
}

void DrawPlate(Graphics& g, Rectangle<float> area, float corner, Colour top, Colour bottom)
{
    g.setColour(kShadow.withAlpha(0.8f));
    g.fillRoundedRectangle(area.translated(0.0f, 1.0f), corner);
    g.setGradientFill(ColourGradient(top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle(area, corner);
    g.setColour(Colours::white.withAlpha(0.09f));
    // Reduced by half a pixel, the one-pixel line lies wholly inside the plate.
    g.drawRoundedRectangle(area.reduced(0.5f), corner, 1.0f);
}

Path RingSector(Point<float> centre, float innerRadius, float outerRadius, float fromAngle, float toAngle)
{
    Path p;
    p.addCentredArc(centre.x, centre.y, outerRadius, outerRadius, 0.0f, fromAngle, toAngle, true);
    // The inner arc runs backwards and continues the same sub-path, so a straight side joins the
    // arcs and closing adds the other one.
    p.addCentredArc(centre.x, centre.y, innerRadius, innerRadius, 0.0f, toAngle, fromAngle, false);
    p.closeSubPath();
    return p;
}
// Seven-segment cell: a..g lit one per image, drawn as tapered bars.
Path SevenSegment(char segment)
{
    constexpr float left = 3.0f, right = 15.0f, top = 2.0f, mid = 12.5f, bottom = 23.0f, t = 1.6f;
    Path p;
    auto horizontal = [&](float y)
    {
        // Each bar is a hexagon with pointed ends, 1 pixel short of the corner so that neighbours
        // stay apart. For 'a', y is 2 and the bar spans y 0.4 to 3.6 and x 4 to 14.
        p.startNewSubPath(left + 1.0f, y);
        p.lineTo(left + 1.0f + t, y - t);
        p.lineTo(right - 1.0f - t, y - t);
        p.lineTo(right - 1.0f, y);
        p.lineTo(right - 1.0f - t, y + t);
        p.lineTo(left + 1.0f + t, y + t);
        p.closeSubPath();
    };
    auto vertical = [&](float x, float y0, float y1)
    {
        p.startNewSubPath(x, y0 + 1.0f);
        p.lineTo(x + t, y0 + 1.0f + t);
        p.lineTo(x + t, y1 - 1.0f - t);
        p.lineTo(x, y1 - 1.0f);
        p.lineTo(x - t, y1 - 1.0f - t);
        p.lineTo(x - t, y0 + 1.0f + t);
        p.closeSubPath();
    };
    switch (segment)
    {
        case 'a': horizontal(top); break;
        case 'b': vertical(right, top, mid); break;
        case 'c': vertical(right, mid, bottom); break;
        case 'd': horizontal(bottom); break;
        case 'e': vertical(left, mid, bottom); break;
        case 'f': vertical(left, top, mid); break;
        // Takes 'g' and also any character outside 'a' to 'f'.
        default: horizontal(mid); break;
    }
    return p;
}

} // namespace skin
