#pragma once

#include <juce_graphics/juce_graphics.h>

/** Image choice shared by the radio and toggle buttons for one set ("off" or "on"). */
namespace ToggleImageSet
{
inline const juce::Image& Choose(const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                                 const juce::Image& disabled, bool enabled, bool isOver, bool isDown)
{
    if (!enabled)
        return disabled.isValid() ? disabled : normal;
    if (isDown)
        return down.isValid() ? down : normal;
    if (isOver)
        return over.isValid() ? over : normal;
    return normal;
}
} // namespace ToggleImageSet
