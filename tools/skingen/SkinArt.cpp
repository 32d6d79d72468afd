/*
 * Paints any single image of the skin from its manifest entry. PaintSkinImage looks the entry's
 * recipe up in one table, makes a transparent image of the requested size and hands it to the
 * painter found there. The painters share one signature, read their options from the entry with
 * defaults for absent ones, and keep no state between calls. Parts that the editor lays over each
 * other, such as the knob's face, cap, pointer and gauge, are separate images that fit only
 * because they use the same geometry constants. The fonts are loaded beforehand with LoadSkinFonts
 * and passed to each painter.
 */
#include "SkinArt.h"

#include "PanelArt.h"
#include "SkinStyle.h"

#include <map>
#include <stdexcept>

using namespace juce;
using namespace skin;

namespace
{
constexpr float kPi = MathConstants<float>::pi;
constexpr float kDegree = kPi / 180.0f;

// Knob geometry inside the 160 x 160 knob images, matched to the slider pads and the hit disc.
constexpr float kKnobCentre = 80.0f;
constexpr float kKnobBodyRadius = 46.0f;
constexpr float kGaugeInner = 68.0f;
constexpr float kGaugeOuter = 75.0f;
// Angles run clockwise from 12 o'clock, so the gauge spans 246 degrees and its opening is at the
// bottom.
constexpr float kGaugeStart = -123.0f * kDegree;
constexpr float kGaugeEnd = 123.0f * kDegree;

// Ring pads: sectors around the knob centre, narrow enough that neighbours never touch.
constexpr float kPadInner = 86.0f;
constexpr float kPadOuter = 124.0f;
// A pad covers 18 degrees, which is about 27 pixels along its inner arc and 39 along its outer
// one.
constexpr float kPadHalfWidth = 9.0f * kDegree;

Colour AccentOf(const SkinEntry& e) { return e.GetColour("accent", kRhythm); }
// Any non-zero number counts as lit. A word such as "yes" reads as 0 and leaves the key unlit.
bool IsLit(const SkinEntry& e) { return e.GetInt("lit", 0) != 0; }
Rectangle<float> Bounds(const SkinEntry& e) { return {0.0f, 0.0f, float(e.width), float(e.height)}; }

// cx and cy give the knob's centre in this image's own coordinates and may lie outside it. The
// direction from there to the image centre decides where the pad sits on the ring. In a 60 x 60
// image with the knob at (30, 135) the angle is 0, and the pad spans y 11 to 49 on the centre
// line.
void Pad(Graphics& g, Image&, const SkinEntry& e, const SkinFonts& f)
{
    const Point<float> knob(e.GetFloat("cx", 0), e.GetFloat("cy", 0));
    const Point<float> centre(e.width * 0.5f, e.height * 0.5f);
    const float angle = knob.getAngleToPoint(centre);
    const auto shape = RingSector(knob, kPadInner, kPadOuter, angle - kPadHalfWidth, angle + kPadHalfWidth)
                           .createPathWithRoundedCorners(4.0f);
    const bool lit = IsLit(e);
    // The glow goes first so that the key covers its inner part and only the halo shows. The other
    // lit keys follow the same order.
    if (lit)
        DrawGlow(g, shape, AccentOf(e).withAlpha(0.7f), 6);
    DrawKey(g, shape, lit, AccentOf(e));
    // Half way between the radii, at 105 pixels from the knob. The text box is only moved there,
    // not turned, so the label stays upright at every angle.
    const auto mid = knob.getPointOnCircumference((kPadInner + kPadOuter) * 0.5f, angle);
    DrawKeyText(g, e.GetText(), Rectangle<float>(36.0f, 24.0f).withCentre(mid), f.Condensed(8.5f), lit);
}

// A round key with an optional lamp ring (Auto, Tap, Exit, Overdub, Add FX up/down, ...).
void RoundKey(Graphics& g, Image&, const SkinEntry& e, const SkinFonts& f)
{
    // The inset keeps a margin around the cap, without which the glow would have no room inside
    // the image.
    const auto area = Bounds(e).reduced(e.GetFloat("inset", 2.0f));
    const bool lit = IsLit(e);
    const auto accent = AccentOf(e);
    Path cap;
    cap.addEllipse(area);
    if (lit)
        DrawGlow(g, cap, accent.withAlpha(0.8f), 4);
    DrawKey(g, cap, lit, accent);
    const auto icon = e.Get("icon");
    const auto centre = area.getCentre();
    const float r = area.getWidth() * 0.2f;
    Path glyph;
    if (icon == "up" || icon == "down")
    {
        // The sign mirrors the triangle about the centre. For "up" it is -1, which puts the base
        // 0.5 r below the centre and the tip 0.7 r above it.
        const float s = icon == "up" ? -1.0f : 1.0f;
        glyph.addTriangle(centre.x - r, centre.y - s * r * 0.5f, centre.x + r, centre.y - s * r * 0.5f, centre.x,
                          centre.y + s * r * 0.7f);
    }
    else if (icon == "flow")
    {
        // Runs clockwise from 0.6 radians to 0.6 short of a full turn, which leaves an opening of
        // 1.2 radians at the top.
        glyph.addCentredArc(centre.x, centre.y, r * 1.4f, r * 1.4f, 0.0f, 0.6f, 2.0f * kPi - 0.6f, true);
        // The arc is only a line, and fillPath below would fill the area it encloses. Converting
        // it to its stroked outline keeps it a ring 1.6 pixels thick and lets the arrowhead join
        // the same path.
        glyph = [&]
        {
            Path stroked;
            PathStrokeType(1.6f).createStrokedPath(stroked, glyph);
            return stroked;
        }();
        // The arrowhead sits where the arc begins, so its angle and radius must follow those of
        // the arc.
        const auto tip = centre.getPointOnCircumference(r * 1.4f, 0.6f);
        glyph.addTriangle(tip.x - 3.0f, tip.y - 3.5f, tip.x + 3.0f, tip.y - 1.0f, tip.x - 1.5f, tip.y + 2.5f);
    }
    if (!glyph.isEmpty())
    {
        g.setColour(lit ? kTextOnLamp : kText);
        g.fillPath(glyph);
    }
    DrawKeyText(g, e.GetText(), area.reduced(area.getWidth() * 0.12f), f.Condensed(e.GetFloat("font", 7.5f)), lit);
}

// A rectangular key or lamp key (Delete, Add FX, release selection, radio buttons, tabs of the settings).
void RectKey(Graphics& g, Image&, const SkinEntry& e, const SkinFonts& f)
{
    const auto area = Bounds(e).reduced(e.GetFloat("inset", 1.5f));
    const float corner = e.GetFloat("corner", 3.0f);
    const bool lit = IsLit(e);
    const auto accent = AccentOf(e);
    Path cap;
    cap.addRoundedRectangle(area, corner);
    // A lit key glows unless the entry sets glow=0.
    if (lit && e.GetInt("glow", 1) != 0)
        DrawGlow(g, cap, accent.withAlpha(0.6f), 3);
    DrawKey(g, cap, lit, accent);
    if (e.GetInt("lamp", 0) != 0)
    {
        // A small lamp window at the left end of the key.
        const auto lamp =
            Rectangle<float>(4.0f, area.getHeight() * 0.45f).withCentre({area.getX() + 6.0f, area.getCentreY()});
        g.setColour(lit ? Colours::white.withAlpha(0.9f) : accent.withAlpha(0.25f));
        g.fillRoundedRectangle(lamp, 1.5f);
    }
    const auto icon = e.Get("icon");
    if (icon == "chevron")
    {
        const auto c = area.getCentre();
        Path v;
        // Y grows downwards, so the middle point at +2 makes the chevron point down.
        v.startNewSubPath(c.x - 4.0f, c.y - 1.5f);
        v.lineTo(c.x, c.y + 2.0f);
        v.lineTo(c.x + 4.0f, c.y - 1.5f);
        g.setColour(kText);
        g.strokePath(v, PathStrokeType(1.5f, PathStrokeType::curved, PathStrokeType::rounded));
    }
    DrawKeyText(g, e.GetText(), area.reduced(2.0f, 0.0f), f.Condensed(e.GetFloat("font", 8.0f)), lit);
}

// Volume plus/minus keys and the Add FX arrows: round keys with a bold sign.
void SignKey(Graphics& g, Image& image, const SkinEntry& e, const SkinFonts& f)
{
    // RoundKey would print the entry's text, so it gets a copy without it. The other options, such
    // as lit, accent and inset, still take effect through the copy.
    SkinEntry plain = e;
    plain.params.remove("text");
    RoundKey(g, image, plain, f);
    const auto c = Bounds(e).getCentre();
    // Each bar is 0.4 of the shorter side long: 12 pixels on a 30-pixel key. The horizontal bar is
    // common to both signs, and any sign other than "plus" leaves it alone as a minus.
    const float r = jmin(e.width, e.height) * 0.2f;
    g.setColour(kText);
    g.fillRect(Rectangle<float>(2.0f * r, 2.0f).withCentre(c));
    if (e.Get("sign") == "plus")
        g.fillRect(Rectangle<float>(2.0f, 2.0f * r).withCentre(c));
}

void Settings(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    // Opaque only in the top part: Link lies under the same corner and takes the clicks below.
    const Rectangle<float> plate(3.0f, 4.0f, e.width - 6.0f, 44.0f);
    DrawPlate(g, plate, 4.0f, kPanelHi, kPanelLo);
    const auto c = plate.getCentre();
    Path gear;
    gear.addStar(c, 8, 6.0f, 9.0f, 0.0f);
    // The corners are rounded before the hole is added, so only the teeth are affected.
    gear = gear.createPathWithRoundedCorners(1.2f);
    gear.addEllipse(Rectangle<float>(7.0f, 7.0f).withCentre(c));
    // With the even-odd rule the inner circle becomes a hole through the gear; under non-zero
    // winding it could be filled along with the star.
    gear.setUsingNonZeroWinding(false);
    g.setColour(kText);
    g.fillPath(gear);
}

// Has three states: "on" lights the key, "disabled" swaps the key text for a dimmed caption, and
// any other value is drawn as off.
void Link(Graphics& g, Image&, const SkinEntry& e, const SkinFonts& f)
{
    // Opaque only below the Settings key that shares the corner.
    const auto state = e.Get("state", "off");
    const bool lit = state == "on";
    const auto accent = e.GetColour("accent", Colour(0xff3ee07a));
    const Rectangle<float> plate(3.0f, 56.0f, e.width - 6.0f, 41.0f);
    Path key;
    key.addRoundedRectangle(plate, 4.0f);
    DrawKey(g, key, lit, accent);
    const auto lamp = Rectangle<float>(14.0f, 4.0f).withCentre({plate.getCentreX(), plate.getY() + 9.0f});
    g.setColour(lit ? Colours::white.withAlpha(0.9f) : accent.withAlpha(0.18f));
    g.fillRoundedRectangle(lamp, 2.0f);
    // Starts below the lamp window and spans y 72 to 91 of the image.
    const auto textArea = plate.withTrimmedTop(16.0f).withTrimmedBottom(6.0f);
    if (state == "disabled")
        DrawCaption(g, "LINK", textArea, f.Condensed(8.5f), kTextDim.withAlpha(0.6f));
    else
        DrawKeyText(g, "LINK", textArea, f.Condensed(8.5f), lit);
}

void Led(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    // White so that the peak meter can tint it; its alpha is its shape.
    g.setColour(Colours::white);
    g.fillRoundedRectangle(Bounds(e).reduced(0.5f), 1.0f);
}

void Segment(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    // Uses the first character of the option. The shape is the one GhostDigits paints unlit on the
    // panel, so a lit segment covers its ghost when both share an origin.
    const auto shape = SevenSegment(e.Get("seg", "g")[0]);
    DrawGlow(g, shape, kSegment.withAlpha(0.6f), 3);
    g.setColour(kSegment);
    g.fillPath(shape);
}

void DecimalPoint(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    g.setColour(kSegment);
    g.fillEllipse(Rectangle<float>(3.4f, 3.4f).withCentre(Bounds(e).getCentre()));
}

// The pop-up slider's back: a small raised panel with a slot for the track.
void VolumeBack(Graphics& g, Image&, const SkinEntry& e, const SkinFonts& f)
{
    const auto area = Bounds(e).reduced(1.0f);
    g.setColour(kShadow.withAlpha(0.9f));
    g.fillRoundedRectangle(area, 5.0f);
    g.setGradientFill(ColourGradient(kPanelHi, 0.0f, 0.0f, kPanelLo, 0.0f, float(e.height), false));
    g.fillRoundedRectangle(area.reduced(1.0f), 4.0f);
    g.setColour(kEdge);
    g.drawRoundedRectangle(area.reduced(1.0f), 4.0f, 1.0f);
    // The track's position and height come from the entry and must match where the slider is laid
    // over this back.
    const Rectangle<float> track(e.GetFloat("tx", 10), e.GetFloat("ty", 28), 20.0f, e.GetFloat("th", 100));
    g.setColour(kTextDim);
    for (int i = 0; i <= 4; ++i)
    {
        // Five marks from end to end of the travel, 2 pixels in from either end of the track. With
        // the defaults, top 28 and height 100, they lie at y 30, 54, 78, 102 and 126.
        const float y = track.getY() + 2.0f + (track.getHeight() - 4.0f) * i / 4.0f;
        g.fillRect(Rectangle<float>(track.getX() - 4.0f, y - 0.5f, 3.0f, 1.0f));
        g.fillRect(Rectangle<float>(track.getRight() + 1.0f, y - 0.5f, 3.0f, 1.0f));
    }
}

void Track(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    const auto area = Bounds(e);
    DrawRecess(g, Rectangle<float>(6.0f, area.getHeight() - 2.0f).withCentre(area.getCentre()), 3.0f, kWell);
}

void Fill(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    const auto area = Bounds(e);
    // Stops 2 pixels short at both ends, like the marks in VolumeBack, and is 2 pixels narrower
    // than the recess that Track draws.
    const auto bar = Rectangle<float>(4.0f, area.getHeight() - 4.0f).withCentre(area.getCentre());
    const auto accent = AccentOf(e);
    g.setGradientFill(
        ColourGradient(accent.brighter(0.3f), 0.0f, bar.getY(), accent.darker(0.4f), 0.0f, bar.getBottom(), false));
    g.fillRoundedRectangle(bar, 2.0f);
}

void Thumb(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    const auto area = Bounds(e);
    g.setColour(kShadow);
    g.fillRoundedRectangle(area.reduced(0.5f), 1.5f);
    g.setGradientFill(
        ColourGradient(Colour(0xfff2f4f6), 0.0f, 0.0f, Colour(0xffa9aeb5), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle(area.reduced(1.0f), 1.0f);
}

void Lcd(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    DrawRecess(g, Bounds(e), 2.5f, Colour(0xff08090a));
}

// Hit-test shapes: never drawn by the editor, only their alpha matters.
void HitBar(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    g.setColour(Colour(0xff808080));
    g.fillRect(Bounds(e));
}

void HitDisc(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    // An opaque grey; any colour would do as long as the alpha is full, and the rest of the image
    // stays transparent.
    g.setColour(Colour(0xff808080));
    // The default radius of 48 is 2 pixels more than the knob's body, so its edge is still part of
    // the disc.
    g.fillEllipse(
        Rectangle<float>(2.0f * e.GetFloat("r", 48), 2.0f * e.GetFloat("r", 48)).withCentre(Bounds(e).getCentre()));
}

// Built from back to front: outer ring, shadow, skirt with its ridges, then the top. The top has a
// radius of 40 and the ridges run from 41 to 45.2, so they stay visible as a band around it.
void KnobFace(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    const Point<float> c(kKnobCentre, kKnobCentre);
    const auto accent = AccentOf(e);
    // The faint outer ring that frames the glow.
    g.setColour(accent.withAlpha(0.22f));
    // The radius of 78.5 plus half the line width reaches 79, just inside the 80 available.
    g.drawEllipse(Rectangle<float>(157.0f, 157.0f).withCentre(c), 1.0f);
    // Drop shadow of the body.
    Path body;
    body.addEllipse(Rectangle<float>(2.0f * kKnobBodyRadius, 2.0f * kKnobBodyRadius).withCentre(c));
    DropShadow(Colours::black.withAlpha(0.9f), 8, {0, 3}).drawForPath(g, body);
    // Knurled skirt.
    g.setColour(Colour(0xff17191c));
    g.fillPath(body);
    g.setColour(Colour(0xff3a3e45));
    for (int i = 0; i < 60; ++i)
    {
        // Sixty ridges, one every 6 degrees.
        const float a = i * 2.0f * kPi / 60.0f;
        g.drawLine(Line<float>(c.getPointOnCircumference(kKnobBodyRadius - 5.0f, a),
                               c.getPointOnCircumference(kKnobBodyRadius - 0.8f, a)),
                   1.2f);
    }
    // Top of the body, lit from above.
    const float top = kKnobBodyRadius - 6.0f;
    g.setGradientFill(ColourGradient(Colour(0xff4a4f57), c.x - 20.0f, c.y - 35.0f, Colour(0xff1b1d21), c.x + 15.0f,
                                     c.y + 40.0f, false));
    g.fillEllipse(Rectangle<float>(2.0f * top, 2.0f * top).withCentre(c));
    g.setColour(Colours::white.withAlpha(0.12f));
    g.drawEllipse(Rectangle<float>(2.0f * top, 2.0f * top).withCentre(c).reduced(0.5f), 1.0f);
}

void KnobCap(Graphics& g, Image&, const SkinEntry&, const SkinFonts&)
{
    const Point<float> c(kKnobCentre, kKnobCentre);
    const float r = 27.0f;
    const auto disc = Rectangle<float>(2.0f * r, 2.0f * r).withCentre(c);
    // Concave: darker at the top, lighter at the bottom.
    g.setGradientFill(ColourGradient(Colour(0xff16181b), c.x, c.y - r, Colour(0xff3b3f46), c.x, c.y + r, false));
    g.fillEllipse(disc);
    g.setColour(Colours::black.withAlpha(0.6f));
    g.drawEllipse(disc, 1.0f);
}

void KnobPointer(Graphics& g, Image&, const SkinEntry&, const SkinFonts&)
{
    // Pointing to 12 o'clock; the knob rotates it about the image centre.
    const Line<float> line(kKnobCentre, kKnobCentre - 16.0f, kKnobCentre, kKnobCentre - kKnobBodyRadius + 8.0f);
    g.setColour(Colours::black.withAlpha(0.6f));
    // Negative shortening lengthens the line by 1 pixel at both ends. With the width of 4.5
    // against 2.5, this leaves a dark outline 1 pixel wide around the light pointer.
    g.drawLine(line.withShortenedStart(-1.0f).withShortenedEnd(-1.0f), 4.5f);
    g.setColour(Colour(0xfff4f5f7));
    g.drawLine(line, 2.5f);
}

Path GaugeArc(float from, float to)
{
    return RingSector({kKnobCentre, kKnobCentre}, kGaugeInner, kGaugeOuter, from, to);
}

// The full arc is laid down dark first, then a band 1 pixel narrower on both radii, so the dark
// arc remains as its border.
void GaugeBack(Graphics& g, Image&, const SkinEntry&, const SkinFonts&)
{
    const auto arc = GaugeArc(kGaugeStart, kGaugeEnd);
    g.setColour(kShadow);
    g.fillPath(arc);
    g.setColour(Colour(0xff26292e));
    g.fillPath(RingSector({kKnobCentre, kKnobCentre}, kGaugeInner + 1.0f, kGaugeOuter - 1.0f, kGaugeStart, kGaugeEnd));
    // Ticks every tenth of the travel.
    g.setColour(kShadow);
    for (int i = 1; i < 10; ++i)
    {
        // The step is 24.6 degrees. The two ends get no tick, and the fifth falls on 0, at 12
        // o'clock.
        const float a = kGaugeStart + (kGaugeEnd - kGaugeStart) * i / 10.0f;
        g.drawLine(Line<float>(Point<float>(kKnobCentre, kKnobCentre).getPointOnCircumference(kGaugeInner, a),
                               Point<float>(kKnobCentre, kKnobCentre).getPointOnCircumference(kGaugeOuter, a)),
                   1.0f);
    }
}

// Paints the whole travel as lit. Its band has the same radii and angles as the inner band of
// GaugeBack, so the two must be changed together.
void Gauge(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    const auto accent = AccentOf(e);
    const auto arc = GaugeArc(kGaugeStart, kGaugeEnd);
    DrawGlow(g, arc, accent.withAlpha(0.5f), 3);
    g.setColour(accent);
    g.fillPath(RingSector({kKnobCentre, kKnobCentre}, kGaugeInner + 1.0f, kGaugeOuter - 1.0f, kGaugeStart, kGaugeEnd));
}

void AssistBack(Graphics& g, Image&, const SkinEntry&, const SkinFonts&)
{
    // A faint field under the crosshair so the lines read over the knob.
    const Rectangle<float> field(22.0f, 22.0f, 111.0f, 111.0f);
    g.setColour(Colours::black.withAlpha(0.35f));
    g.fillRoundedRectangle(field, 6.0f);
    g.setColour(Colours::white.withAlpha(0.18f));
    for (int i = 1; i < 4; ++i)
    {
        // The dots mark the inner quarter points, a grid of three by three. Along x they fall on
        // 49.75, 77.5 and 105.25, with the middle one at the centre of the field.
        const float p = field.getX() + field.getWidth() * i / 4.0f;
        for (int j = 1; j < 4; ++j)
            g.fillRect(Rectangle<float>(2.0f, 2.0f).withCentre({p, field.getY() + field.getHeight() * j / 4.0f}));
    }
}

void Marker(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    const auto c = Bounds(e).getCentre();
    const auto accent = AccentOf(e);
    Path ring;
    // With its stroke the ring reaches 11 pixels from the centre, so the image must be larger than
    // 22 pixels to show the glow around it.
    ring.addEllipse(Rectangle<float>(20.0f, 20.0f).withCentre(c));
    DrawGlow(g, ring, accent.withAlpha(0.7f), 4);
    g.setColour(accent);
    g.strokePath(ring, PathStrokeType(2.0f));
    g.fillEllipse(Rectangle<float>(5.0f, 5.0f).withCentre(c));
}

void SliderTrack(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    DrawRecess(g, Bounds(e).reduced(1.0f), 3.0f, kWell);
}

void SliderThumb(Graphics& g, Image& image, const SkinEntry& e, const SkinFonts& f) { Thumb(g, image, e, f); }

void Arrow(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    // Leaves a pixel on each side for the glow. Any direction other than "left" gives an arrow to
    // the right.
    const auto b = Bounds(e).reduced(1.0f);
    Path p;
    if (e.Get("dir") == "left")
        p.addTriangle(b.getRight(), b.getY(), b.getRight(), b.getBottom(), b.getX(), b.getCentreY());
    else
        p.addTriangle(b.getX(), b.getY(), b.getX(), b.getBottom(), b.getRight(), b.getCentreY());
    const auto accent = e.GetColour("accent", Colour(0xff3ee07a));
    DrawGlow(g, p, accent.withAlpha(0.8f), 2);
    g.setColour(accent);
    g.fillPath(p);
}

void FlowBack(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    DrawRecess(g, Bounds(e).reduced(0.5f), 11.0f, kWell);
    // Sockets where the direction arrows light.
    g.setColour(Colour(0xff1a1c1f));
    // The sockets have fixed places that don't follow the size of the entry. Centres at 15.5 and
    // 56.5 are symmetric only in an image 72 pixels wide.
    g.fillEllipse(Rectangle<float>(13.0f, 13.0f).withCentre({15.5f, 10.5f}));
    g.fillEllipse(Rectangle<float>(13.0f, 13.0f).withCentre({56.5f, 10.5f}));
}

void ReleaseKey(Graphics& g, Image&, const SkinEntry& e, const SkinFonts& f)
{
    const auto area = Bounds(e).reduced(2.0f);
    const auto accent = AccentOf(e);
    Path cap;
    cap.addEllipse(area);
    // The shadow falls 2 pixels downwards and must come before the cap, which covers all but its
    // lower fringe.
    DropShadow(Colours::black, 5, {0, 2}).drawForPath(g, cap);
    g.setGradientFill(ColourGradient(Colour(0xff8a9098), area.getX(), area.getY(), Colour(0xff2a2d32), area.getRight(),
                                     area.getBottom(), false));
    g.fillPath(cap);
    // The 4 pixels left around the face show the metal gradient as a rim.
    const auto face = area.reduced(4.0f);
    g.setGradientFill(ColourGradient(accent.brighter(0.2f), face.getCentreX(), face.getY(), accent.darker(0.7f),
                                     face.getCentreX(), face.getBottom(), false));
    g.fillEllipse(face);
    g.setColour(Colours::white.withAlpha(0.25f));
    g.drawEllipse(face.reduced(1.0f), 1.0f);
    DrawCaption(g, e.GetText(), face.reduced(6.0f), f.Condensed(9.0f), Colours::white);
}

void ReleaseBezel(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    // The circle fills the width and rests on the bottom, so any extra height ends up above it,
    // where the notch goes. In a 60 x 68 image the centre is (30, 38) and the circle's top is at
    // 8.5, while the notch spans y 1 to 6.
    const Point<float> c(e.width * 0.5f, e.height - e.width * 0.5f);
    const float r = e.width * 0.5f - 0.5f;
    g.setColour(kShadow);
    g.fillEllipse(Rectangle<float>(2.0f * r, 2.0f * r).withCentre(c));
    g.setColour(Colour(0xff2e3136));
    g.drawEllipse(Rectangle<float>(2.0f * r - 2.0f, 2.0f * r - 2.0f).withCentre(c), 1.0f);
    // A short pointer notch above the key.
    g.setColour(kTextDim);
    g.fillRoundedRectangle(Rectangle<float>(3.0f, 5.0f).withCentre({c.x, 3.5f}), 1.0f);
}

// Nine pieces of one rounded frame; the settings overlay stretches the edges and the centre.
void FramePiece(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    constexpr int piece = 7;
    Image frame(Image::ARGB, 3 * piece, 3 * piece, true);
    {
        Graphics fg(frame);
        const auto area = frame.getBounds().toFloat();
        fg.setColour(Colour(0xff1e2024));
        fg.fillRoundedRectangle(area, 6.0f);
        fg.setColour(Colour(0xff5a5f68));
        fg.drawRoundedRectangle(area.reduced(0.5f), 6.0f, 1.0f);
    }
    // Pieces are numbered from 1 in the manifest. Piece 4 becomes index 3, column 2 and row 1, and
    // is cut out at (14, 7).
    const int index = e.GetInt("piece", 9) - 1;
    // Order around the frame: top left, top, top right, right, bottom right, bottom, bottom left, left, centre.
    static const int column[] = {0, 1, 2, 2, 2, 1, 0, 0, 1};
    static const int row[] = {0, 0, 0, 1, 2, 2, 2, 1, 1};
    g.drawImageAt(frame.getClippedImage({column[index] * piece, row[index] * piece, piece, piece}), 0, 0);
}

void Tab(Graphics& g, Image&, const SkinEntry& e, const SkinFonts& f)
{
    const bool current = e.GetInt("current", 0) != 0;
    const auto accent = AccentOf(e);
    const auto area = Bounds(e).reduced(2.0f, 0.0f).withTrimmedTop(2.0f);
    Path p;
    // Only the upper corners are rounded. The shape runs 4 pixels past the image and is clipped
    // there, so the tab has no lower edge where it meets the page.
    p.addRoundedRectangle(area.getX(), area.getY(), area.getWidth(), area.getHeight() + 4.0f, 5.0f, 5.0f, true, true,
                          false, false);
    g.setGradientFill(ColourGradient(current ? Colour(0xff30343a) : Colour(0xff1c1e22), 0.0f, area.getY(),
                                     current ? Colour(0xff22252a) : Colour(0xff141518), 0.0f, area.getBottom(), false));
    g.fillPath(p);
    g.setColour(current ? accent : kEdge.withAlpha(0.6f));
    g.fillRect(area.withY(area.getY() + 1.0f).withHeight(current ? 2.0f : 1.0f).reduced(4.0f, 0.0f));
    DrawCaption(g, e.GetText(), area.withTrimmedTop(3.0f), f.Condensed(10.0f), current ? kText : kTextDim);
}

// The default fill is the same kPanel that PaintCustomPage uses for its flat body, which is what
// makes a cover invisible on the page.
void Cover(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&) { g.fillAll(e.GetColour("fill", kPanel)); }

using Recipe = void (*)(Graphics&, Image&, const SkinEntry&, const SkinFonts&);

// Maps the recipe names of the manifest to their painters. The table is built on the first call
// and reused afterwards; a new recipe needs an entry here as well as its function. Names must
// match exactly, including case.
const std::map<String, Recipe>& Recipes()
{
    static const std::map<String, Recipe> recipes{
        {"panel", PaintMainPanel},
        {"rhythmplate", PaintRhythmPlate},
        {"sceneplate", PaintScenePlate},
        {"releaseplate", PaintReleasePlate},
        {"ringquad", PaintRingQuadrant},
        {"well", PaintWell},
        {"page", PaintCustomPage},
        {"pad", Pad},
        {"roundkey", RoundKey},
        {"rectkey", RectKey},
        {"signkey", SignKey},
        {"settings", Settings},
        {"link", Link},
        {"led", Led},
        {"segment", Segment},
        {"decimalpoint", DecimalPoint},
        {"volumeback", VolumeBack},
        {"track", Track},
        {"fill", Fill},
        {"thumb", Thumb},
        {"lcd", Lcd},
        {"hitbar", HitBar},
        {"hitdisc", HitDisc},
        {"knobface", KnobFace},
        {"knobcap", KnobCap},
        {"knobpointer", KnobPointer},
        {"gaugeback", GaugeBack},
        {"gauge", Gauge},
        {"assistback", AssistBack},
        {"marker", Marker},
        {"slidertrack", SliderTrack},
        {"sliderthumb", SliderThumb},
        {"arrow", Arrow},
        {"flowback", FlowBack},
        {"releasekey", ReleaseKey},
        {"releasebezel", ReleaseBezel},
        {"frame", FramePiece},
        {"tab", Tab},
        {"cover", Cover},
    };
    return recipes;
}
} // namespace

// Throws when one of the three files can't be read or isn't a usable font, so a result holds three
// loaded typefaces. They are passed by position, which makes the order regular, bold, condensed
// significant.
SkinFonts LoadSkinFonts(const File& folder)
{
    auto load = [&](const char* fileName)
    {
        MemoryBlock data;
        const auto file = folder.getChildFile(fileName);
        if (!file.loadFileAsData(data))
            throw std::runtime_error(("cannot read font " + file.getFullPathName()).toStdString());
        auto typeface = Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
        if (typeface == nullptr)
            throw std::runtime_error(("cannot load font " + file.getFullPathName()).toStdString());
        return typeface;
    };
    return {load("DejaVuSans.ttf"), load("DejaVuSans-Bold.ttf"), load("DejaVuSansCondensed-Bold.ttf")};
}

Image PaintSkinImage(const SkinEntry& entry, const SkinFonts& fonts)
{
    // The lookup comes before the image is made. An unknown recipe is reported with the entry's
    // line, in the same wording as the errors of ParseManifest.
    const auto found = Recipes().find(entry.recipe);
    if (found == Recipes().end())
        throw std::runtime_error(
            ("manifest line " + String(entry.line) + ": unknown recipe " + entry.recipe).toStdString());
    // Cleared to transparent, so whatever the painter leaves alone stays see-through.
    Image image(Image::ARGB, entry.width, entry.height, true, SoftwareImageType());
    {
        // The scope ends the Graphics, and with it the drawing, before the image is handed to the
        // caller.
        Graphics g(image);
        found->second(g, image, entry, fonts);
    }
    return image;
}
