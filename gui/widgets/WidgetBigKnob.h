#pragma once

#include "gui/widgets/WidgetRotary.h"

/**
    One of the two big effect knobs. It never changes its own values: a vertical drag or the wheel
    reports rotation deltas, a horizontal drag push deltas, a double-click (or Ctrl-click) asks for
    both to return to 0. The pointer is hidden while dragging and put back at the press after every
    drag event, so the knob turns without limit. A glow under the face grows with the push value.
*/
class WidgetBigKnob : public WidgetRotary
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void BigKnobMouseDownOrUp(WidgetBigKnob* knob, bool isDown) = 0;
        virtual void BigKnobRotateValueChanged(WidgetBigKnob* knob, double delta) = 0;
        virtual void BigKnobPushValueChanged(WidgetBigKnob* knob, double delta) = 0;
        virtual void ValueChangeByNotMouseDrag(WidgetBigKnob* knob, bool rotationChanged, bool pushChanged) = 0;
    };

    explicit WidgetBigKnob(const juce::String& name);

    void SetImages(const juce::Image& face, const juce::Image& cap, const juce::Image& pointer,
                   const juce::Image& gaugeBack, juce::Array<juce::Image> gauges, const juce::Image& hitImage);
    /** Call after SetImages: the gradient is built around the face's centre. */
    void SetGradColours(juce::Colour inner, juce::Colour outer);
    void SetRotValue(int value);
    void SetPushValue(int value);
    int GetPushValue() const { return pushValue; }
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float startAngle,
                          float endAngle, juce::Slider& slider) override;

private:
    template <typename Call> void CallListeners(Call&& call);
    double RotationValue() const { return getValue(); }

    float glowCentreX = 0.0f, glowCentreY = 0.0f;
    juce::Colour innerGlowColour{juce::Colours::transparentBlack};
    juce::Colour outerGlowColour{juce::Colours::transparentBlack};
    juce::ColourGradient baseGradient, workingGradient;
    int pushValue = 0;
    bool dragEnabled = true;
    juce::ListenerList<Listener> listeners;
};
