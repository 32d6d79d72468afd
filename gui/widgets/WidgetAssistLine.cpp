/*
 * Draws two lines and a marker at their crossing over a background image. The two line setters
 * turn thumb points into overlay coordinates, SetLineColour records the colours and the marker
 * choice, and paint combines them. The control name decides which of the two stored line colours
 * is used.
 */
#include "gui/widgets/WidgetAssistLine.h"

#include "ResCommon.h"
#include "gui/SkinImage.h"

namespace
{
// Offsets of the two sliders inside the overlay's box.
constexpr float kSliderOffsetAcross = 47.0f;
constexpr float kSliderOffsetAlong = 14.0f;
// Both lines run from their thumb to this coordinate, the vertical one downwards and the
// horizontal one to the right.
constexpr float kLineEnd = 133.0f;
constexpr float kLineThickness = 1.0f;
// 3 pixels drawn, then 2 left out.
const float kDashPattern[] = {3.0f, 2.0f};
const juce::Colour kRhythmOrange{0xfffe7b14};
const juce::Colour kScenePink{0xffe9989b};

void DrawLine(juce::Graphics& g, juce::Line<float> line, bool solid)
{
    if (solid)
        g.drawLine(line, kLineThickness);
    else
        g.drawDashedLine(line, kDashPattern, juce::numElementsInArray(kDashPattern), kLineThickness);
}
} // namespace

// The white rhythm marker's half width centres whichever marker is drawn, in both directions, so
// the centring fits square markers of that size. The member must stay declared after
// rhythmWhiteMarker, because members are initialised in order of declaration.
WidgetAssistLine::WidgetAssistLine(const juce::String& name)
    : juce::Component(name)
    , backgroundImage(SkinImage(ResCommon::rtm_206, ResCommon::rtm_206Size))
    , rhythmWhiteMarker(SkinImage(ResCommon::rtm_208, ResCommon::rtm_208Size))
    , rhythmOrangeMarker(SkinImage(ResCommon::rtm_207, ResCommon::rtm_207Size))
    , scenePinkMarker(SkinImage(ResCommon::scn_302, ResCommon::scn_302Size))
    , sceneAquaMarker(SkinImage(ResCommon::scn_304, ResCommon::scn_304Size))
    , markerHalfSize(rhythmWhiteMarker.getWidth() * 0.5f)
{
}

void WidgetAssistLine::SetVerticalLine(float x, float y, bool solid)
{
    verticalSolid = solid;
    // A thumb at (10, 5) in the slider gives a line at x = 57 that starts at y = 19.
    verticalX = x + kSliderOffsetAcross;
    verticalStartY = y + kSliderOffsetAlong;
    repaint();
}

void WidgetAssistLine::SetHorizontalLine(float y, float x, bool solid)
{
    horizontalSolid = solid;
    // The offsets swap axes here, since this slider stands at right angles to the other: 47 goes
    // to y and 14 to x.
    horizontalY = y + kSliderOffsetAcross;
    horizontalStartX = x + kSliderOffsetAlong;
    repaint();
}

void WidgetAssistLine::SetCurrentControlCompName(juce::String name)
{
    currentControlName = std::move(name);
    repaint();
}

void WidgetAssistLine::SetLineColour(ColourChangeIndex_t index)
{
    // Rhythm and scene colours are kept separately, so changing one leaves the other as it was.
    // COLOUR_CHANGE_NONE keeps both, yet still switches the marker to the white one.
    colourChangeIndex = index;
    switch (index)
    {
        case COLOUR_CHANGE_RHYTHM_WHITE: rhythmLineColour = juce::Colours::white; break;
        case COLOUR_CHANGE_RHYTHM_ORANGE: rhythmLineColour = kRhythmOrange; break;
        case COLOUR_CHANGE_SCENE_WHITE: sceneLineColour = juce::Colours::white; break;
        case COLOUR_CHANGE_SCENE_PINK: sceneLineColour = kScenePink; break;
        case COLOUR_CHANGE_SCENE_AQUA: sceneLineColour = juce::Colours::aqua; break;
        case COLOUR_CHANGE_NONE:
        default: break;
    }
}

// Mouse events fall through to the components beneath the overlay.
bool WidgetAssistLine::hitTest(int, int) { return false; }

const juce::Image& WidgetAssistLine::MarkerImage() const
{
    // The marker follows the last index set, not the control name that selects the line colour.
    switch (colourChangeIndex)
    {
        case COLOUR_CHANGE_SCENE_AQUA: return sceneAquaMarker;
        case COLOUR_CHANGE_SCENE_PINK: return scenePinkMarker;
        case COLOUR_CHANGE_RHYTHM_ORANGE: return rhythmOrangeMarker;
        default: return rhythmWhiteMarker;
    }
}

void WidgetAssistLine::paint(juce::Graphics& g)
{
    g.drawImageAt(backgroundImage, 0, 0);
    g.setColour(currentControlName == "RtmKnob" ? rhythmLineColour : sceneLineColour);
    // JUCE applies this alpha to images as well as to the lines, so the marker is opaque too.
    g.setOpacity(1.0f);
    DrawLine(g, {verticalX, verticalStartY, verticalX, kLineEnd}, verticalSolid);
    DrawLine(g, {horizontalStartX, horizontalY, kLineEnd, horizontalY}, horizontalSolid);
    g.drawImageAt(MarkerImage(), int(verticalX - markerHalfSize), int(horizontalY - markerHalfSize));
}
