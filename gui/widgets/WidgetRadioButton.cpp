/*
 * Adds radio-group behaviour, two image sets and an optional text to the gate button. The toggle
 * state, which the framework's group keeps exclusive, picks the image and the text colour at each
 * paint. The text is a child label that exists just while there is text, so its absence means a
 * button without text.
 */
#include "gui/widgets/WidgetRadioButton.h"

#include "gui/EmbeddedTypeface.h"
#include "gui/widgets/ToggleImageSet.h"

WidgetRadioButton::WidgetRadioButton(const juce::String& name) : WidgetGateButton(name, false)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void WidgetRadioButton::SetRadioGroupAndButtonIndex(int groupId, int index)
{
    // If this button is already on when it joins, the others in the group are switched off and
    // notified.
    setRadioGroupId(groupId, juce::sendNotification);
    groupButtonIndex = index;
}

void WidgetRadioButton::SetImages(const juce::Image& offN, const juce::Image& offO, const juce::Image& offD,
                                  const juce::Image& onN, const juce::Image& onO, const juce::Image& onD,
                                  const juce::Image& disabled)
{
    images = ToggleImageSet{offN, offO, offD, onN, onO, onD, disabled};
    repaint();
}

const juce::Image& WidgetRadioButton::GetCurrentImage(bool isOver, bool isDown) const
{
    return images.Current(getToggleState(), isEnabled(), isOver, isDown);
}

void WidgetRadioButton::SetButtonText(juce::String newText, float fontHeight)
{
    // While a label exists, a new text or font height has no effect; set an empty text first to
    // replace it.
    if (newText.isEmpty())
        textLabel.reset();
    else if (textLabel == nullptr)
    {
        textLabel = std::make_unique<WidgetLabel>("ButtonText", newText.replaceCharacter(' ', '\n'));
        addAndMakeVisible(*textLabel);
        textLabel->setFont(EmbeddedTypeface::Make(fontHeight, juce::Font::plain));
        textLabel->setJustificationType(juce::Justification::centred);
    }
    repaint();
}

// The text comes back with line breaks where the spaces were.
juce::String WidgetRadioButton::GetButtonText() const { return textLabel != nullptr ? textLabel->getText() : ""; }

void WidgetRadioButton::SetTextColour(const juce::Colour& off, const juce::Colour& on)
{
    textColourOff = off;
    textColourOn = on;
    repaint();
}

void WidgetRadioButton::paintButton(juce::Graphics& g, bool isOver, bool isDown)
{
    g.drawImageAt(GetCurrentImage(isOver, isDown), 0, 0);
    if (textLabel == nullptr)
        return;
    // Children paint after their parent, so the colour set here shows in the same pass and follows
    // the toggle state.
    textLabel->setColour(juce::Label::textColourId, getToggleState() ? textColourOn : textColourOff);
    textLabel->setBounds(getLocalBounds());
    textLabel->toFront(false);
}

// SetImages here does not fill the base class's images, so the inherited alpha test would have
// nothing to go by.
bool WidgetRadioButton::hitTest(int x, int y) { return getLocalBounds().contains(x, y); }
