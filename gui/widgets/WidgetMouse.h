#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Mouse helpers shared by the widgets. */
namespace WidgetMouse
{
/** A copy of `e` whose keyboard and button modifiers are `mods`. */
juce::MouseEvent WithModifiers(const juce::MouseEvent& e, juce::ModifierKeys mods);

/** `e`'s mouse-button flags only, without keyboard modifiers. */
juce::ModifierKeys ButtonsOnly(const juce::MouseEvent& e);

/**
    Puts the pointer at a screen position: endless drags return it to the press after each drag
    event. Goes through a replaceable mover so that tests can watch it without a display.
*/
void MovePointerTo(juce::Point<float> screenPosition);

using PointerMover = std::function<void(juce::Point<float>)>;
/** Replaces the mover (an empty function restores the desktop's); returns the previous one. */
PointerMover SetPointerMover(PointerMover mover);

/** True when the pixel of `image` at (x, y) exists and is not fully transparent. */
bool IsOpaqueAt(const juce::Image& image, int x, int y);
} // namespace WidgetMouse
