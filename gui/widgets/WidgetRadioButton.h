#pragma once

#include "gui/widgets/ToggleImageSet.h"

#include "gui/widgets/WidgetGateButton.h"

#include <memory>

/**
    A gate button in a framework radio group, with an "off" and an "on" image set and an optional
    centred text. It takes clicks anywhere in its rectangle.
*/
class WidgetRadioButton : public WidgetGateButton
{
public:
    explicit WidgetRadioButton(const juce::String& name);

    /** Joins the framework radio group and stores the 1-based position within it. */
    void SetRadioGroupAndButtonIndex(int groupId, int index);
    int GetGroupButtonIndex() const { return groupButtonIndex; }
    bool GetToggleState() const { return juce::Button::getToggleState(); }
    void SetImages(const juce::Image& offNormal, const juce::Image& offOver, const juce::Image& offDown,
                   const juce::Image& onNormal, const juce::Image& onOver, const juce::Image& onDown,
                   const juce::Image& disabled);
    const juce::Image& GetCurrentImage(bool isOver, bool isDown) const;
    /** The first non-empty text stays (one word per line); an empty text removes it. */
    void SetButtonText(juce::String newText, float fontHeight);
    juce::String GetButtonText() const;
    void SetTextColour(const juce::Colour& off, const juce::Colour& on);

    bool hitTest(int x, int y) override;

protected:
    void paintButton(juce::Graphics& g, bool isOver, bool isDown) override;

private:
    ToggleImageSet images;
    std::unique_ptr<WidgetLabel> textLabel;
    juce::Colour textColourOff{juce::Colours::black};
    juce::Colour textColourOn{juce::Colours::black};
    int groupButtonIndex = 0;
};
