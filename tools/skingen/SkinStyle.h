#pragma once

#include "SkinArt.h"

/** Palette and drawing helpers shared by the recipes: one dark hardware-panel look. */
namespace skin
{
inline const juce::Colour kPanel{0xff1d1f23};
inline const juce::Colour kPanelHi{0xff2b2e33};
inline const juce::Colour kPanelLo{0xff141518};
inline const juce::Colour kWell{0xff0e0f11};
inline const juce::Colour kEdge{0xff454a52};
inline const juce::Colour kShadow{0xff060708};
inline const juce::Colour kText{0xffd8dce2};
inline const juce::Colour kTextDim{0xff8a9099};
inline const juce::Colour kTextOnLamp{0xff1c1008};
inline const juce::Colour kSegment{0xffff3b2f};
inline const juce::Colour kRhythm{0xfffe7b14};

/** A key cap (dark) or a lit lamp key (bright) of the given shape. */
void DrawKey(juce::Graphics& g, const juce::Path& shape, bool lit, juce::Colour accent);

/** A soft light of the shape's outline, used under lit lamps. */
void DrawGlow(juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius);

/** Text centred in an area, one line per '\n', shrunk to fit. */
void DrawCaption(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                 juce::Colour colour, juce::Justification justification = juce::Justification::centred);

/** Text for a key: dark ink on a lit lamp, light ink on a dark key. */
void DrawKeyText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                 bool lit);

/** Fine horizontal brushing over an area, from a fixed seed so every run draws the same. */
void DrawBrushing(juce::Image& image, juce::Rectangle<int> area, int seed, float strength);

/** A recessed rounded plate: darker fill, shadowed top edge, lit bottom edge. */
void DrawRecess(juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour fill);

/** A raised rounded plate with a lit top edge. */
void DrawPlate(juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour top, juce::Colour bottom);

/** Annular sector around a centre, angles in radians clockwise from 12 o'clock. */
juce::Path RingSector(juce::Point<float> centre, float innerRadius, float outerRadius, float fromAngle, float toAngle);
/** One segment ('a'..'g') of a seven-segment digit cell of 18 x 25 pixels, as tapered bars. */
juce::Path SevenSegment(char segment);
} // namespace skin
