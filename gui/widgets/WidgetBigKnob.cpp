/*
 * Turns mouse gestures into signed rotation and push deltas for the listeners. The handlers here
 * assign neither value themselves; new values come in through SetRotValue and SetPushValue, and
 * later gestures are checked against them. Painting puts a glow, sized by the push value, beneath
 * the rotary drawing inherited from WidgetRotary.
 */
#include "gui/widgets/WidgetBigKnob.h"

#include "gui/widgets/WidgetMouse.h"

namespace
{
constexpr double kMinValue = 0.0;
constexpr double kMaxValue = 255.0;
constexpr double kShiftDivisor = 10.0;
constexpr double kWheelStep = 9.0;
constexpr double kFineWheelStep = 0.9;
// As large as the whole range, so it takes any value to 0 or below: 255 ends at 0, 100 at -155.
// Listeners have to limit the result.
constexpr double kResetDelta = -255.0;
// The glow is solid inside 56 % of its radius and fades out from 66 % (push 0) to 100 % (push 255).
constexpr double kGlowSolidStop = 0.56;
constexpr double kGlowFadeStart = 0.66;
// At push 255 this adds 255 / 750 = 0.34, which puts the fade stop at 0.66 + 0.34 = 1.0, the
// highest position a gradient stop may have.
constexpr double kGlowFadePerPush = 1.0 / 750.0;

// Refuses a move only when the value already sits at the end it heads for. A step may still
// overshoot: 250 with a delta of 9 passes, so the listener must limit the sum of 259.
bool MayMove(double delta, double value)
{
    return (delta > 0.0 && value < kMaxValue) || (delta < 0.0 && value > kMinValue);
}
} // namespace

WidgetBigKnob::WidgetBigKnob(const juce::String& name) : WidgetRotary(name)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void WidgetBigKnob::SetImages(const juce::Image& face, const juce::Image& cap, const juce::Image& pointer,
                              const juce::Image& gaugeBack, juce::Array<juce::Image> gauges,
                              const juce::Image& hitImage)
{
    WidgetRotary::SetImages(face, cap, pointer, gaugeBack, std::move(gauges), hitImage);
    glowCentreX = float(face.getWidth()) * 0.5f;
    glowCentreY = float(face.getHeight()) * 0.5f;
}

void WidgetBigKnob::SetGradColours(juce::Colour inner, juce::Colour outer)
{
    innerGlowColour = inner;
    outerGlowColour = outer;
    // The radial gradient reaches from the face's centre to the middle of its left edge, so its
    // radius is half the face's width.
    baseGradient = juce::ColourGradient(inner, glowCentreX, glowCentreY, outer, 0.0f, glowCentreY, true);
    repaint();
}

void WidgetBigKnob::SetRotValue(int value)
{
    // Without a notification, setting the value from outside triggers no slider callback.
    setValue(value, juce::dontSendNotification);
    repaint();
}

void WidgetBigKnob::SetPushValue(int value)
{
    pushValue = value;
    repaint();
}

void WidgetBigKnob::AddListener(Listener* listener)
{
    if (listener != nullptr)
        listeners.add(listener);
}

void WidgetBigKnob::RemoveListener(Listener* listener) { listeners.remove(listener); }

template <typename Call> void WidgetBigKnob::CallListeners(Call&& call)
{
    // juce::ListenerList calls the last registered first and copes with removals during the call.
    listeners.call(call);
}

void WidgetBigKnob::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isCommandDown())
    {
        // Blocks dragging until the release. The press is handled as a double-click, so listeners
        // get no BigKnobMouseDownOrUp for it, neither down nor up.
        dragEnabled = false;
        mouseDoubleClick(e);
        return;
    }
    juce::Slider::mouseDown(WidgetMouse::WithModifiers(e, WidgetMouse::ButtonsOnly(e)));
    setMouseCursor(juce::MouseCursor::NoCursor);
    CallListeners(
        [this](Listener& l)
        {
            l.BigKnobMouseDownOrUp(this, true);
        });
}

void WidgetBigKnob::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragEnabled)
        return;
    // The pointer returns to the press point after each drag event, so the distance from the drag
    // start is just the latest movement. A move of 5 pixels to the right gives 5, or 0.5 with
    // Shift.
    const double divisor = e.mods.isShiftDown() ? kShiftDivisor : 1.0;
    if (const int dx = e.getDistanceFromDragStartX(); dx != 0)
    {
        const double delta = dx / divisor;
        if (MayMove(delta, pushValue))
            CallListeners(
                [this, delta](Listener& l)
                {
                    l.BigKnobPushValueChanged(this, delta);
                });
    }
    if (const int dy = e.getDistanceFromDragStartY(); dy != 0)
    {
        // Screen y grows downwards, so the sign is turned: 12 pixels up give a rotation delta of
        // +12.
        const double delta = -dy / divisor;
        if (MayMove(delta, RotationValue()))
            CallListeners(
                [this, delta](Listener& l)
                {
                    l.BigKnobRotateValueChanged(this, delta);
                });
    }
    // Must follow every processed drag event; otherwise the next distance would include this
    // movement again and be reported twice.
    WidgetMouse::MovePointerTo(e.getMouseDownScreenPosition().toFloat());
}

void WidgetBigKnob::mouseUp(const juce::MouseEvent& e)
{
    // Ends a Command press: the cursor was never hidden and no press was reported, so only the
    // drag block is lifted and the base slider told.
    if (!dragEnabled)
    {
        dragEnabled = true;
        juce::Slider::mouseUp(e);
        return;
    }
    juce::Slider::mouseUp(e);
    WidgetMouse::MovePointerTo(e.getMouseDownScreenPosition().toFloat());
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    CallListeners(
        [this](Listener& l)
        {
            l.BigKnobMouseDownOrUp(this, false);
        });
}

void WidgetBigKnob::mouseDoubleClick(const juce::MouseEvent&)
{
    // The resets skip MayMove, so they are sent even when a value is already 0.
    // ValueChangeByNotMouseDrag comes last, when both deltas have been delivered.
    CallListeners(
        [this](Listener& l)
        {
            l.BigKnobRotateValueChanged(this, kResetDelta);
        });
    CallListeners(
        [this](Listener& l)
        {
            l.BigKnobPushValueChanged(this, kResetDelta);
        });
    CallListeners(
        [this](Listener& l)
        {
            l.ValueChangeByNotMouseDrag(this, true, true);
        });
}

void WidgetBigKnob::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;
    // Only the sign of the wheel movement counts, so a fast turn and a slow one give the same step
    // per event.
    const double step = e.mods.isShiftDown() ? kFineWheelStep : kWheelStep;
    const double delta = wheel.deltaY > 0.0f ? step : -step;
    if (!MayMove(delta, RotationValue()))
        return;
    CallListeners(
        [this, delta](Listener& l)
        {
            l.BigKnobRotateValueChanged(this, delta);
        });
    CallListeners(
        [this](Listener& l)
        {
            l.ValueChangeByNotMouseDrag(this, true, false);
        });
}

void WidgetBigKnob::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     float startAngle, float endAngle, juce::Slider& slider)
{
    if (innerGlowColour.getAlpha() != 0)
    {
        // Starts from a fresh copy on each paint, because addColour adds stops; reusing the
        // gradient would pile up those of earlier push values.
        workingGradient = baseGradient;
        workingGradient.addColour(kGlowSolidStop, innerGlowColour);
        // A push value of 75 puts this stop at 0.66 + 0.1 = 0.76.
        workingGradient.addColour(kGlowFadeStart + pushValue * kGlowFadePerPush, outerGlowColour);
        g.setGradientFill(workingGradient);
        g.fillRect(0, 0, width, height);
    }
    WidgetRotary::drawRotarySlider(g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
}
