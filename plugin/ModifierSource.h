#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Where the parameter model reads the state of the mouse buttons and keyboard modifiers:
    the system's in the plug-in, a test's own in headless tests. */
class ModifierSource
{
public:
    virtual ~ModifierSource() = default;
    virtual juce::ModifierKeys GetCurrentModifiers() const = 0;
};

/** The system's modifiers, read at this moment. */
class SystemModifierSource : public ModifierSource
{
public:
    juce::ModifierKeys GetCurrentModifiers() const override
    {
        return juce::ModifierKeys::getCurrentModifiersRealtime();
    }
};
