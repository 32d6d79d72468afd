#pragma once

#include "gui/widgets/VolumeLabel.h"
#include "gui/widgets/VolumeSlider.h"

/**
    A small integer setting shown as a number. Dragging the number up or down steps the value every
    30 pixels, the wheel steps it by one and a double-click (or Ctrl-click) returns it to its
    default; while the mouse is held a slider picture fades in to show where the value lies. The
    value changes only through the label's text, which the editor listens to.
*/
class WidgetVolumeSlider : public juce::Component
{
public:
    WidgetVolumeSlider(const juce::String& name, int minimum, int maximum, int defaultValue);

    void SetImages(const juce::Image& back, const juce::Image& labelBackground, const juce::Image& fill,
                   const juce::Image& thumb);
    void SetLabelAndSliderBounds(int lx, int ly, int lw, int lh, int sx, int sy, int sw, int sh);
    VolumeLabel* GetVolumeLabel() { return &valueLabel; }
    /** Moves the picture only; the editor sets the label itself. */
    void SetSliderValue(int value);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest(int x, int y) override;

    // Read by tests and the editor's checks of the pop-up.
    juce::ImageComponent& GetSliderBack() { return sliderBack; }
    const VolumeSlider& GetSlider() const { return slider; }
    const juce::ComponentAnimator& GetAnimator() const { return fadeAnimator; }
    int GetDragAccumulator() const { return dragAccumulator; }

private:
    void ShowValue(int value);
    void FadeSliderTo(float alpha);

    VolumeLabel valueLabel;
    juce::ImageComponent sliderBack;
    VolumeSlider slider;
    int minimum, maximum, defaultValue;
    int dragAccumulator = 0;
    juce::ComponentAnimator fadeAnimator;
};
