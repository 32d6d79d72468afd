/*
 * Paints the large backgrounds of the skin in code: the main panel, three section plates, the lamp
 * ring quadrants, the well and the custom pages. Each painter works from back to front on an image
 * whose size comes from the manifest entry, while most inner positions are fixed pixels that have
 * to agree with the editor's layout. The unlit lamp track on the plates and the lit quadrants
 * share the same radii, lamp count and gap, so a change to those constants moves both together.
 * Brushing is applied to the image itself, which is why the painters receive it next to the
 * Graphics.
 */
#include "PanelArt.h"

#include "SkinStyle.h"

#include <vector>

using namespace juce;
using namespace skin;

namespace
{
constexpr float kPi = MathConstants<float>::pi;

// Centres of the two lamp rings in the coordinates of the section plates (editor 205,177 and 594,177).
const Point<float> kRhythmRingCentre{205.0f, 177.0f};
// The ring lies at editor x 594, so x 158 here puts the left edge of the scene plate at editor x
// 436.
const Point<float> kSceneRingCentre{158.0f, 177.0f};
constexpr float kLampInner = 137.0f;
constexpr float kLampOuter = 146.0f;
constexpr int kLampsPerQuadrant = 6;
constexpr float kLampGap = 0.035f; // radians between two lamps of the ring

void Screw(Graphics& g, Point<float> c)
{
    g.setColour(kShadow);
    g.fillEllipse(Rectangle<float>(8.0f, 8.0f).withCentre(c.translated(0.0f, 0.5f)));
    g.setGradientFill(
        ColourGradient(Colour(0xff5c626a), c.x - 2.0f, c.y - 3.0f, Colour(0xff26292d), c.x + 2.0f, c.y + 3.0f, false));
    g.fillEllipse(Rectangle<float>(7.0f, 7.0f).withCentre(c));
    g.setColour(kShadow);
    g.drawLine(Line<float>(c.translated(-2.5f, 1.2f), c.translated(2.5f, -1.2f)), 1.0f);
}

// The brushing goes on after the plate, which would otherwise cover it, and stays about 2 pixels
// inside its edge. Each plate passes its own seed.
void PlateBody(Graphics& g, Image& image, Rectangle<float> area, int seed)
{
    DrawPlate(g, area, 10.0f, Colour(0xff25282d), Colour(0xff1b1d21));
    DrawBrushing(image, area.reduced(2.0f).getSmallestIntegerContainer(), seed, 0.05f);
}

// The unlit track of a lamp ring; the ring widget lights it with its quadrant images.
void LampTrack(Graphics& g, Point<float> centre)
{
    for (int i = 0; i < 4 * kLampsPerQuadrant; ++i)
    {
        // Four quadrants of six lamps give 24 steps of 15 degrees, the same step PaintRingQuadrant
        // uses. The angles must stay equal there, or the lit lamps would miss their unlit places.
        const float step = 2.0f * kPi / (4 * kLampsPerQuadrant);
        g.setColour(kShadow);
        // The dark sector reaches 1 pixel further in and out than the face drawn over it, which
        // leaves a thin rim along both arcs.
        g.fillPath(
            RingSector(centre, kLampInner - 1.0f, kLampOuter + 1.0f, i * step + kLampGap, (i + 1) * step - kLampGap));
        g.setColour(Colour(0xff23262b));
        g.fillPath(RingSector(centre, kLampInner, kLampOuter, i * step + kLampGap, (i + 1) * step - kLampGap));
    }
}

struct Caption
{
    String text;
    Rectangle<float> area;
};

// What each group of buttons on a custom page chooses. The pages lie below the 31-pixel tab bar,
// so a widget at page y sits at y + 31 of the page picture.
constexpr float kPageTop = 31.0f;
constexpr float kCaptionHeight = 11.0f;

// Places a caption so that it ends 2 pixels above a widget at pageY. For pageY 52 the top is 31 +
// 52 - 11 - 2 = 70 and the bottom 81, with the widget starting at 83.
Caption Above(const String& text, float x, float pageY, float width)
{
    return {text, {x, kPageTop + pageY - kCaptionHeight - 2.0f, width, kCaptionHeight}};
}

// Pages 1 and 2 have their own sets; any other number gets the three release effects. The
// multipliers are the column pitch of the widgets: the voices of page 1 start at x 145, 273, 401,
// 529 and 657.
std::vector<Caption> PageCaptions(int page)
{
    std::vector<Caption> captions;
    if (page == 1)
    {
        captions.push_back(Above("OVERDUB LENGTH", 34.0f, 52.0f, 90.0f));
        const char* voices[] = {"KICK", "SNARE", "CLAP", "HI-HAT", "CYMBAL"};
        // Left of each voice's level number, which sits at the top right of its type grid.
        for (int v = 0; v < 5; ++v)
            captions.push_back(Above(voices[v], 145.0f + 128.0f * v, 45.0f, 74.0f));
    }
    else if (page == 2)
    {
        const char* top[] = {"MOD", "ECHO", "NOISE", "SPIRAL UP", "REVERB UP"};
        const char* bottom[] = {"HPF", "LPF", "PITCH", "SPIRAL DOWN", "REVERB DOWN"};
        for (int c = 0; c < 5; ++c)
        {
            captions.push_back(Above(top[c], 53.0f + 143.0f * c, 24.0f, 121.0f));
            captions.push_back(Above(bottom[c], 53.0f + 143.0f * c, 93.0f, 121.0f));
        }
    }
    else
    {
        const char* effects[] = {"VINYL BRAKE", "RELEASE ECHO", "BACKSPIN"};
        for (int r = 0; r < 3; ++r)
            captions.push_back(Above(String(effects[r]) + "  LENGTH", 129.0f + 192.0f * r, 45.0f, 158.0f));
    }
    return captions;
}

// Paints all seven segments of three digits in a dark red, as the unlit display. The shapes come
// from SevenSegment, which the lit segment images use too, so both have the same outline. Digits
// are 20 pixels apart: from x 371 they start at 371, 391 and 411.
void GhostDigits(Graphics& g, Point<float> origin)
{
    g.setColour(Colour(0xff2a1210));
    for (int digit = 0; digit < 3; ++digit)
        for (char s = 'a'; s <= 'g'; ++s)
        {
            auto p = SevenSegment(s);
            p.applyTransform(AffineTransform::translation(origin.x + 20.0f * digit, origin.y));
            g.fillPath(p);
        }
}
} // namespace

void PaintMainPanel(Graphics& g, Image& image, const SkinEntry& e, const SkinFonts& f)
{
    const auto all = Rectangle<float>(0.0f, 0.0f, float(e.width), float(e.height));
    g.setGradientFill(ColourGradient(Colour(0xff202226), 0.0f, 0.0f, Colour(0xff141517), 0.0f, all.getBottom(), false));
    g.fillAll();
    // Has to follow fillAll, which would wipe the brushing out.
    DrawBrushing(image, image.getBounds(), 1, 0.06f);
    g.setColour(Colours::white.withAlpha(0.08f));
    g.drawRect(all, 1.0f);

    // Middle column: meters, tempo display, nudge, custom, signal flow.
    const auto small = f.Condensed(7.5f);
    for (float x : {377.0f, 418.0f})
        DrawRecess(g, {x, 16.0f, 6.0f, 10.0f}, 1.5f, Colour(0xff050505));
    DrawCaption(g, "IN", {385.0f, 16.0f, 12.0f, 10.0f}, small, kTextDim, Justification::centredLeft);
    DrawCaption(g, "OUT", {401.0f, 16.0f, 16.0f, 10.0f}, small, kTextDim, Justification::centredRight);
    DrawCaption(g, "BPM", {364.0f, 31.0f, 72.0f, 10.0f}, small, kTextDim);
    DrawRecess(g, {365.0f, 42.0f, 70.0f, 38.0f}, 4.0f, Colour(0xff0b0606));
    GhostDigits(g, {371.0f, 47.0f});
    DrawCaption(g, "NUDGE", {364.0f, 83.0f, 72.0f, 10.0f}, small, kTextDim);
    DrawRecess(g, {367.0f, 94.0f, 66.0f, 16.0f}, 3.0f, kWell);
    DrawCaption(g, "CUSTOM", {364.0f, 123.0f, 72.0f, 10.0f}, small, kTextDim);
    DrawCaption(g, "SIGNAL FLOW", {364.0f, 191.0f, 72.0f, 10.0f}, small, kTextDim);
    DrawCaption(g, "R", {370.0f, 180.0f, 10.0f, 9.0f}, small, kTextDim);
    DrawCaption(g, "S", {420.0f, 180.0f, 10.0f, 9.0f}, small, kTextDim);
    // The corner that holds Settings and Link.
    DrawRecess(g, {767.0f, -4.0f, 37.0f, 106.0f}, 5.0f, kPanelLo);
}

void PaintRhythmPlate(Graphics& g, Image& image, const SkinEntry& e, const SkinFonts& f)
{
    PlateBody(g, image, {4.0f, 4.0f, e.width - 6.0f, e.height - 8.0f}, 2);
    LampTrack(g, kRhythmRingCentre);
    DrawCaption(g, "VORNAX", {16.0f, 9.0f, 90.0f, 16.0f}, f.Bold(14.0f), kText, Justification::centredLeft);
    DrawCaption(g, "RHYTHM FX", {16.0f, 26.0f, 90.0f, 11.0f}, f.Condensed(9.0f), kRhythm, Justification::centredLeft);
    DrawCaption(g, "LEVEL", {27.0f, 333.0f, 40.0f, 9.0f}, f.Condensed(7.5f), kTextDim);
    for (auto c : {Point<float>(12.0f, 338.0f), Point<float>(352.0f, 12.0f)})
        Screw(g, c);
}

void PaintScenePlate(Graphics& g, Image& image, const SkinEntry& e, const SkinFonts& f)
{
    const auto accent = e.GetColour("accent", Colour(0xffff5a6e));
    // The plate stops 38 pixels short of the image's right edge. That leaves transparent room for
    // the recess below, which overhangs the plate.
    PlateBody(g, image, {2.0f, 4.0f, e.width - 40.0f, e.height - 8.0f}, 3);
    LampTrack(g, kSceneRingCentre);
    DrawCaption(g, "SCENE FX", {200.0f, 9.0f, 90.0f, 11.0f}, f.Condensed(9.0f), accent, Justification::centredRight);
    DrawCaption(g, "NOISE", {285.0f, 31.0f, 40.0f, 9.0f}, f.Condensed(7.5f), kTextDim);
    DrawCaption(g, "ADD FX", {238.0f, 164.0f, 44.0f, 9.0f}, f.Condensed(7.5f), kTextDim);
    // Behind the Add FX beat column, which reaches past the plate's edge.
    DrawRecess(g, {302.0f, 108.0f, 60.0f, 138.0f}, 6.0f, kPanelLo);
    Screw(g, {12.0f, 338.0f});
}

void PaintReleasePlate(Graphics& g, Image& image, const SkinEntry& e, const SkinFonts& f)
{
    PlateBody(g, image, {2.0f, 4.0f, e.width - 4.0f, e.height - 8.0f}, 4);
    DrawCaption(g, "RELEASE FX", {2.0f, 12.0f, e.width - 4.0f, 11.0f}, f.Condensed(9.0f),
                e.GetColour("accent", Colour(0xffffd23f)));
}

// Paints the six lit lamps of one quarter of the ring. The ring's centre is the image corner that
// faces it: for "tl" that is the bottom right corner, for "br" the point (0, 0).
void PaintRingQuadrant(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    const auto quadrant = e.Get("q", "tl");
    const Point<float> centre(quadrant.endsWith("l") ? float(e.width) : 0.0f,
                              quadrant.startsWith("t") ? float(e.height) : 0.0f);
    // Clockwise from 12 o'clock: top right, bottom right, bottom left, top left.
    const float first = quadrant == "tr" ? 0.0f : quadrant == "br" ? 0.5f * kPi : quadrant == "bl" ? kPi : 1.5f * kPi;
    const auto accent = e.GetColour("accent", kRhythm);
    const float step = 0.5f * kPi / kLampsPerQuadrant;
    for (int i = 0; i < kLampsPerQuadrant; ++i)
    {
        const auto lamp =
            RingSector(centre, kLampInner, kLampOuter, first + i * step + kLampGap, first + (i + 1) * step - kLampGap);
        DrawGlow(g, lamp, accent.withAlpha(0.8f), 5);
        // The gradient is radial and reaches the plain accent at the outer radius. The lamps begin
        // at 137 of 146 pixels, so they show only its last few percent.
        g.setGradientFill(
            ColourGradient(accent.brighter(0.5f), centre.x, centre.y, accent, centre.x, centre.y + kLampOuter, true));
        g.fillPath(lamp);
    }
}

// Each disc covers all but a thin edge of the one before it, so the order makes the rim: a light
// disc 1 pixel lower, the shadow, then the face. The centre of a 302-pixel box is at 151, so this
// image belongs at (18, 17) in that box.
void PaintWell(Graphics& g, Image&, const SkinEntry& e, const SkinFonts&)
{
    // The centre of the ring widget's 302-pixel box lies at (133, 134) of this image.
    const Point<float> c(133.0f, 134.0f);
    const float r = 131.0f;
    const auto disc = Rectangle<float>(2.0f * r, 2.0f * r).withCentre(c);
    g.setColour(Colours::white.withAlpha(0.07f));
    g.fillEllipse(disc.translated(0.0f, 1.0f));
    g.setColour(kShadow);
    g.fillEllipse(disc);
    g.setGradientFill(ColourGradient(Colour(0xff0c0d0f), c.x, c.y - r, Colour(0xff17191c), c.x, c.y + r, false));
    g.fillEllipse(disc.reduced(1.5f));
    g.setColour(e.GetColour("accent", kRhythm).withAlpha(0.10f));
    g.drawEllipse(disc.reduced(3.0f), 1.0f);
    g.setColour(Colours::white.withAlpha(0.03f));
    g.drawEllipse(Rectangle<float>(2.0f * 80.0f, 2.0f * 80.0f).withCentre(c), 1.0f);
}

// The picture is filled completely, so it has no transparent parts. The bar height of 31 must
// match kPageTop, from which the captions are placed; its last row, y 30, is the accent line.
void PaintCustomPage(Graphics& g, Image&, const SkinEntry& e, const SkinFonts& f)
{
    const auto accent = e.GetColour("accent", kRhythm);
    g.fillAll(Colour(0xff101113));
    // Tab bar: the tab buttons sit at its bottom edge.
    g.setColour(Colour(0xff0a0b0c));
    g.fillRect(0, 0, e.width, 31);
    g.setColour(accent.withAlpha(0.8f));
    g.fillRect(0, 30, e.width, 1);
    DrawCaption(g, "CUSTOM  " + e.GetText(), {420.0f, 8.0f, 370.0f, 16.0f}, f.Condensed(10.0f), kTextDim,
                Justification::centredRight);
    // Leaves 6 pixels free at the left, right and bottom, and the same below the tab bar.
    const Rectangle<float> body(6.0f, 37.0f, e.width - 12.0f, e.height - 43.0f);
    // Flat, so that the cover of an empty cell blends in.
    DrawPlate(g, body, 6.0f, kPanel, kPanel);
    const auto font = f.Condensed(9.0f);
    for (const auto& caption : PageCaptions(e.GetInt("page", 1)))
        DrawCaption(g, caption.text, caption.area, font, accent, Justification::centredLeft);
}
