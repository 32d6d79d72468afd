/*
 * Rebuilds mouse events with other modifiers, moves the pointer through a replaceable function and
 * tests image pixels for clicks.
 */
#include "gui/widgets/WidgetMouse.h"

namespace WidgetMouse
{
namespace
{
PointerMover& Mover()
{
    // Built empty on first use, so it is ready whenever the first caller comes.
    static PointerMover mover;
    return mover;
}
} // namespace

juce::MouseEvent WithModifiers(const juce::MouseEvent& e, juce::ModifierKeys mods)
{
    // An event's fields are constant, so changing the modifiers means building a new event.
    return juce::MouseEvent(e.source, e.position, mods, e.pressure, e.orientation, e.rotation, e.tiltX, e.tiltY,
                            e.eventComponent, e.originalComponent, e.eventTime, e.mouseDownPosition, e.mouseDownTime,
                            e.getNumberOfClicks(), e.mouseWasDraggedSinceMouseDown());
}

juce::ModifierKeys ButtonsOnly(const juce::MouseEvent& e) { return e.mods.withOnlyMouseButtons(); }

void MovePointerTo(juce::Point<float> screenPosition)
{
    if (Mover())
        Mover()(screenPosition);
    else
        juce::Desktop::setMousePosition(screenPosition.roundToInt());
}

PointerMover SetPointerMover(PointerMover mover) { return std::exchange(Mover(), std::move(mover)); }

bool IsOpaqueAt(const juce::Image& image, int x, int y)
{
    if (image.isNull() || !image.getBounds().contains(x, y))
        return false;
    // Partly transparent pixels count as hits, down to an alpha of 1.
    return image.getPixelAt(x, y).getAlpha() != 0;
}
} // namespace WidgetMouse
