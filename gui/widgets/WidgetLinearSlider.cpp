/*
 * Draws a slider from images and adapts mouse input before the framework's slider acts on it. The
 * object is its own look-and-feel, so the framework's painting calls come back into the draw
 * methods here. Press and drag are forwarded with rewritten modifiers, while the wheel sets the
 * value directly. The thumb point is separate state filled in two halves: SetImages centres it
 * across the travel, SetValue places it along the travel.
 */
#include "gui/widgets/WidgetLinearSlider.h"

#include "gui/widgets/WidgetMouse.h"

namespace
{
constexpr float kIdleTrackOpacity = 0.4f;
constexpr double kWheelStep = 9.0;
constexpr double kFineWheelStep = 0.9;
const auto kUnscaledCentred = juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize;
} // namespace

WidgetLinearSlider::WidgetLinearSlider(const juce::String& name, juce::Slider::SliderStyle style) : juce::Slider(name)
{
    setSliderStyle(style);
    setLookAndFeel(this);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

// The look-and-feel base is destroyed before the slider base, so the slider must let go of it
// here.
WidgetLinearSlider::~WidgetLinearSlider() { setLookAndFeel(nullptr); }

void WidgetLinearSlider::SetImages(const juce::Image& track, const juce::Image& thumb, const juce::Image& hitImage)
{
    trackImage = track;
    thumbImage = thumb;
    hitTestImage = hitImage;
    // The radius is half the shorter side, rounded to a whole pixel: a 21 x 30 thumb gives 10.5 +
    // 0.6, cut to 11. A null thumb keeps the previous radius.
    if (thumb.isValid())
        thumbRadius = int(juce::jmin(thumb.getWidth() / 2.0f, thumb.getHeight() / 2.0f) + 0.1f + 0.5f);
    // This reads the current size, so the bounds must be set before the images.
    if (isVertical())
        thumbPoint.x = getWidth() / 2.0f;
    else
        thumbPoint.y = getHeight() / 2.0f;
    repaint();
}

void WidgetLinearSlider::SetValue(double value, bool setSlider)
{
    if (setSlider)
        setValue(value, juce::dontSendNotification);
    // The position follows the value passed in, even when the slider itself is left alone, and is
    // cut to a whole pixel: 87.9 becomes 87.
    const auto position = float(int(getPositionOfValue(value)));
    if (isVertical())
        thumbPoint.y = position;
    else
        thumbPoint.x = position;
}

void WidgetLinearSlider::mouseEnter(const juce::MouseEvent& e) { juce::Slider::mouseEnter(e); }

void WidgetLinearSlider::mouseExit(const juce::MouseEvent& e) { juce::Slider::mouseExit(e); }

void WidgetLinearSlider::mouseDown(const juce::MouseEvent& e)
{
    // A Command-click acts as a double click, which resets the slider if a return value is set.
    // Dragging stays off until the release, so moving the mouse in the same gesture cannot change
    // the value again.
    if (e.mods.isCommandDown())
    {
        dragEnabled = false;
        juce::Slider::mouseDoubleClick(e);
        return;
    }
    juce::Slider::mouseDown(WidgetMouse::WithModifiers(e, WidgetMouse::ButtonsOnly(e)));
}

void WidgetLinearSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragEnabled)
        return;
    // Shift becomes the framework's mode switch between absolute and velocity dragging.
    auto mods = WidgetMouse::ButtonsOnly(e);
    if (e.mods.isShiftDown())
        mods = mods.withFlags(juce::ModifierKeys::commandModifier);
    juce::Slider::mouseDrag(WidgetMouse::WithModifiers(e, mods));
}

void WidgetLinearSlider::mouseUp(const juce::MouseEvent& e)
{
    dragEnabled = true;
    juce::Slider::mouseUp(e);
}

void WidgetLinearSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;
    // Just the sign of the wheel movement counts, not its size. With a maximum of 255, one notch
    // up from 250 gives 259, which is limited to 255.
    const double step = e.mods.isShiftDown() ? kFineWheelStep : kWheelStep;
    const double value = getValue() + (wheel.deltaY > 0.0f ? step : -step);
    setValue(juce::jlimit(0.0, getMaximum(), value), juce::sendNotificationAsync);
}

// Without a hit image the slider gets no mouse events at all.
bool WidgetLinearSlider::hitTest(int x, int y) { return WidgetMouse::IsOpaqueAt(hitTestImage, x, y); }

void WidgetLinearSlider::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    g.setOpacity(slider.isMouseOverOrDragging() ? 1.0f : kIdleTrackOpacity);
    drawLinearSliderBackground(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    // Opacity stays set in the graphics context, so without this the thumb would be dimmed along
    // with the track.
    g.setOpacity(1.0f);
    drawLinearSliderThumb(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void WidgetLinearSlider::drawLinearSliderBackground(juce::Graphics& g, int, int, int, int, float, float, float,
                                                    const juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.drawImageWithin(trackImage, 0, 0, slider.getWidth(), slider.getHeight(), kUnscaledCentred);
}

void WidgetLinearSlider::drawLinearSliderThumb(juce::Graphics& g, int, int, int, int, float sliderPos, float, float,
                                               const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // sliderPos is the thumb's centre: at 60 with radius 11 the image starts at 49.
    const int start = int(sliderPos - float(thumbRadius));
    if (style == juce::Slider::LinearHorizontal)
        g.drawImageWithin(thumbImage, start, 0, thumbImage.getWidth(), slider.getHeight(), kUnscaledCentred);
    else
        g.drawImageWithin(thumbImage, 0, start, slider.getWidth(), thumbImage.getHeight(), kUnscaledCentred);
}

// The framework's layout keeps this margin free at both ends of the travel, so the thumb does not
// run over the edge.
int WidgetLinearSlider::getSliderThumbRadius(juce::Slider&) { return thumbRadius; }
