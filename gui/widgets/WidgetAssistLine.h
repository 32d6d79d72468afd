#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The crosshair over a big knob: a vertical line from the push slider's thumb, a horizontal line
    from the rotation slider's thumb and a marker where they cross. Lines are dashed except when
    their slider sits at an end. It never takes the mouse.
*/
class WidgetAssistLine : public juce::Component
{
public:
    enum ColourChangeIndex_t
    {
        COLOUR_CHANGE_NONE = 0,
        COLOUR_CHANGE_RHYTHM_WHITE = 1,
        COLOUR_CHANGE_RHYTHM_ORANGE = 2,
        COLOUR_CHANGE_SCENE_WHITE = 3,
        COLOUR_CHANGE_SCENE_PINK = 4,
        COLOUR_CHANGE_SCENE_AQUA = 5,
    };

    explicit WidgetAssistLine(const juce::String& name);

    /** (x, y) is the push slider's thumb point in that slider's pixels. */
    void SetVerticalLine(float x, float y, bool solid);
    /** (y, x) is the rotation slider's thumb point in that slider's pixels. */
    void SetHorizontalLine(float y, float x, bool solid);
    /** The knob the overlay belongs to; "RtmKnob" selects the rhythm line colour. */
    void SetCurrentControlCompName(juce::String name);
    juce::String GetCurrentControlCompName() const { return currentControlName; }
    /** Changes a line colour and the marker; takes effect at the next repaint. */
    void SetLineColour(ColourChangeIndex_t index);

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

private:
    const juce::Image& MarkerImage() const;

    float verticalX = 0.0f, verticalStartY = 0.0f, verticalEndY = 133.0f;
    bool verticalSolid = false;
    float horizontalY = 0.0f, horizontalStartX = 0.0f, horizontalEndX = 133.0f;
    bool horizontalSolid = false;
    juce::String currentControlName;
    juce::Colour rhythmLineColour{juce::Colours::transparentBlack};
    juce::Colour sceneLineColour{juce::Colours::transparentBlack};
    juce::Image backgroundImage, rhythmWhiteMarker, rhythmOrangeMarker, scenePinkMarker, sceneAquaMarker;
    float markerHalfSize = 0.0f;
    ColourChangeIndex_t colourChangeIndex = COLOUR_CHANGE_NONE;
};
