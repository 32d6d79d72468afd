#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A button that can be shown pressed from outside, so the editor can mirror a control held down
    on the unit. Painting is left to the subclasses.
*/
class ForcedDownableButton : public juce::Button
{
public:
    explicit ForcedDownableButton(const juce::String& name);

    void SetForcedDown(bool forcedDown);
    bool IsForcedDown() const { return forcedDown; }

private:
    bool forcedDown = false;
};
