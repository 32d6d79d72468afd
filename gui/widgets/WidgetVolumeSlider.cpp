/*
 * Turns drag, wheel and double-click gestures into a clamped integer. The label holds the current
 * value: drag and wheel read it from there, work out the new one and hand it to ShowValue, which
 * writes the label first and then moves the slider picture. The slider never feeds a value back
 * here; it is only faded in on mouse down and out on mouse up.
 */
#include "gui/widgets/WidgetVolumeSlider.h"

#include "gui/widgets/WidgetMouse.h"

namespace
{
constexpr int kPixelsPerStep = 30;
constexpr int kFadeMs = 150;
} // namespace

WidgetVolumeSlider::WidgetVolumeSlider(const juce::String& name, int minimumValue, int maximumValue, int defaultVal)
    : juce::Component(name)
    , valueLabel("VolumeLabel", juce::String(defaultVal))
    , sliderBack("SliderBack")
    , slider("VolumeSlider")
    , minimum(minimumValue)
    , maximum(maximumValue)
    , defaultValue(defaultVal)
{
    addAndMakeVisible(sliderBack);
    // Neither the picture nor the slider inside it takes the mouse, so the gestures stay with this
    // component.
    sliderBack.setInterceptsMouseClicks(false, false);
    // Transparent rather than hidden, so that a fade only has to change the alpha.
    sliderBack.setAlpha(0.0f);

    sliderBack.addAndMakeVisible(slider);
    slider.setSliderStyle(juce::Slider::LinearVertical);
    slider.setRange(minimum, maximum, 1.0);
    slider.setValue(defaultValue, juce::dontSendNotification);
    slider.setDoubleClickReturnValue(false, 0.0);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);

    addAndMakeVisible(valueLabel);
    valueLabel.setBorderSize(juce::BorderSize<int>(0));
    valueLabel.setVisible(true);
    valueLabel.setEditable(false, false, false);
}

void WidgetVolumeSlider::SetImages(const juce::Image& back, const juce::Image& labelBackground, const juce::Image& fill,
                                   const juce::Image& thumb)
{
    sliderBack.setImage(back);
    sliderBack.setBounds(0, 0, back.getWidth(), back.getHeight());
    valueLabel.SetBackgroundImage(labelBackground);
    slider.SetImages(fill, thumb);
}

void WidgetVolumeSlider::SetLabelAndSliderBounds(int lx, int ly, int lw, int lh, int sx, int sy, int sw, int sh)
{
    valueLabel.setBounds(lx, ly, lw, lh);
    slider.setBounds(sx, sy, sw, sh);
    repaint();
}

void WidgetVolumeSlider::SetSliderValue(int value) { slider.setValue(value, juce::sendNotificationAsync); }

void WidgetVolumeSlider::ShowValue(int value)
{
    valueLabel.setText(juce::String(value), juce::sendNotification);
    slider.setValue(value, juce::sendNotificationAsync);
}

void WidgetVolumeSlider::FadeSliderTo(float alpha)
{
    // The target bounds are the present ones, so the animation changes nothing but the alpha.
    fadeAnimator.animateComponent(&sliderBack, sliderBack.getBounds(), alpha, kFadeMs, false, 0.0, 1.0);
}

void WidgetVolumeSlider::mouseDown(const juce::MouseEvent&)
{
    toFront(false);
    // The pointer is hidden because mouseDrag keeps putting it back where it was pressed.
    setMouseCursor(juce::MouseCursor::NoCursor);
    FadeSliderTo(1.0f);
}

void WidgetVolumeSlider::mouseUp(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    FadeSliderTo(0.0f);
}

void WidgetVolumeSlider::mouseDrag(const juce::MouseEvent& e)
{
    // Since the pointer returns to the press position after each event, the distance is the
    // movement since the last event and can be summed. Screen y grows downwards, hence the minus
    // sign. Two moves of 20 pixels up give 20, which does nothing, then 40, which makes one step
    // and leaves 10.
    dragAccumulator += -e.getDistanceFromDragStartY();
    if (std::abs(dragAccumulator) >= kPixelsPerStep)
    {
        const int current = valueLabel.GetValue();
        const int value = juce::jlimit(minimum, maximum, current + dragAccumulator / kPixelsPerStep);
        // At a limit the clamped value equals the current one, so the label's listeners are not
        // called again.
        if (value != current)
            ShowValue(value);
    }
    // Whole steps are dropped even when the limit swallowed them, so dragging back responds
    // without first undoing the excess.
    dragAccumulator %= kPixelsPerStep;
    WidgetMouse::MovePointerTo(e.getMouseDownScreenPosition().toFloat());
}

void WidgetVolumeSlider::mouseDoubleClick(const juce::MouseEvent&) { ShowValue(defaultValue); }

void WidgetVolumeSlider::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A purely horizontal scroll has no deltaY and would otherwise count as a step down.
    if (wheel.deltaY == 0.0f)
        return;
    ShowValue(juce::jlimit(minimum, maximum, valueLabel.GetValue() + (wheel.deltaY > 0.0f ? 1 : -1)));
    // A wheel step discards the unfinished part of a drag.
    dragAccumulator = 0;
}

bool WidgetVolumeSlider::hitTest(int x, int y) { return valueLabel.getBounds().contains(x, y); }
