#pragma once

#include <juce_graphics/juce_graphics.h>

/** The seven images of a radio or toggle button ("off" and "on" sets and the disabled image),
    and the choice among them. */
struct ToggleImageSet
{
    juce::Image offNormal, offOver, offDown, onNormal, onOver, onDown, disabledImage;

    const juce::Image& Current(bool on, bool enabled, bool isOver, bool isDown) const
    {
        const juce::Image& normal = on ? onNormal : offNormal;
        if (!enabled)
            return disabledImage.isValid() ? disabledImage : normal;
        const juce::Image& down = on ? onDown : offDown;
        if (isDown)
            return down.isValid() ? down : normal;
        const juce::Image& over = on ? onOver : offOver;
        if (isOver)
            return over.isValid() ? over : normal;
        return normal;
    }
};
