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
    offNormal = offN;
    offOver = offO;
    offDown = offD;
    onNormal = onN;
    onOver = onO;
    onDown = onD;
    disabledImage = disabled;
    repaint();
}

const juce::Image& WidgetToggleButton::GetCurrentImage(bool isOver, bool isDown) const
{
    const bool on = getToggleState();
    return ToggleImageSet::Choose(on ? onNormal : offNormal, on ? onOver : offOver, on ? onDown : offDown,
                                  disabledImage, isEnabled(), isOver, isDown);
}

void WidgetToggleButton::paintButton(juce::Graphics& g, bool isOver, bool isDown)
{
    g.drawImageAt(GetCurrentImage(isOver, isDown), 0, 0);
}

bool WidgetToggleButton::hitTest(int x, int y) { return WidgetMouse::IsOpaqueAt(offNormal, x, y); }
