/*
 * Stores a pressed look set from outside and repaints on each call.
 */
#include "gui/widgets/ForcedDownableButton.h"

ForcedDownableButton::ForcedDownableButton(const juce::String& name) : juce::Button(name) {}

void ForcedDownableButton::SetForcedDown(bool shouldBeForcedDown)
{
    forcedDown = shouldBeForcedDown;
    repaint();
}
