#pragma once

#include <juce_core/juce_core.h>

class ParamManager;

/**
    What the custom-area tab needs from the editor that holds it: the parameter model it writes
    its choices into, and the popup that names a choice. The tab finds it among its parents.
*/
class CustomAreaHost
{
public:
    virtual ~CustomAreaHost() = default;
    virtual ParamManager* GetParamManager() const = 0;
    /** Shows `text` in the editor's popup, for 2000 ms when `longDisplay` is set, else 1000 ms. */
    virtual void DispCustomAndStartTimer(juce::String text, bool longDisplay) = 0;
};
