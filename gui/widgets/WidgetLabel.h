#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A plain text label that never takes the mouse: clicks go to what lies below. */
class WidgetLabel : public juce::Label
{
public:
    WidgetLabel(const juce::String& labelName, const juce::String& labelText);

    bool hitTest(int x, int y) override;
};
