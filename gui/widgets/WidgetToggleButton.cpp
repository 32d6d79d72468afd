/*
 * Chooses the image to draw from the toggle, enabled and mouse states at each paint, and copies
 * the toggle state into an atomic on each state change, so that other threads need not touch the
 * component.
 */
#include "gui/widgets/WidgetToggleButton.h"

#include "gui/widgets/ToggleImageSet.h"
#include "gui/widgets/WidgetMouse.h"

WidgetToggleButton::WidgetToggleButton(const juce::String& name) : WidgetGateButton(name, false)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void WidgetToggleButton::SetImages(const juce::Image& offN, const juce::Image& offO, const juce::Image& offD,
                                   const juce::Image& onN, const juce::Image& onO, const juce::Image& onD,
                                   const juce::Image& disabled)
{
    // All seven arguments have the same type, so the compiler cannot catch two that are swapped.
    images = ToggleImageSet{offN, offO, offD, onN, onO, onD, disabled};
    repaint();
}

const juce::Image& WidgetToggleButton::GetCurrentImage(bool isOver, bool isDown) const
{
    return images.Current(getToggleState(), isEnabled(), isOver, isDown);
}

void WidgetToggleButton::paintButton(juce::Graphics& g, bool isOver, bool isDown)
{
    // A disabled toggle shows its own disabled image as it is, without the gate button's fade.
    g.drawImageAt(GetCurrentImage(isOver, isDown), 0, 0);
}

// Relaxed order is enough because the flag stands alone: no other data is published with it.
void WidgetToggleButton::buttonStateChanged() { shownToggleState.store(getToggleState(), std::memory_order_relaxed); }

// A point counts only where the image is opaque, not across the whole bounds.
bool WidgetToggleButton::hitTest(int x, int y) { return WidgetMouse::IsOpaqueAt(images.offNormal, x, y); }
