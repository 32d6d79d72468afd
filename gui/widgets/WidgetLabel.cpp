/*
 * Makes a borderless label that lets every click fall through to what lies below.
 */
#include "gui/widgets/WidgetLabel.h"

WidgetLabel::WidgetLabel(const juce::String& labelName, const juce::String& labelText)
    : juce::Label(labelName, labelText)
{
    setBorderSize(juce::BorderSize<int>(0));
}

bool WidgetLabel::hitTest(int, int) { return false; }
