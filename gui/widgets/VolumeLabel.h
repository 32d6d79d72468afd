#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The number of a value label with pop-up slider. Its text is the value; it draws itself over a
    small image and passes every mouse gesture on to its parent, the WidgetVolumeSlider.
*/
class VolumeLabel : public juce::Label
{
public:
    VolumeLabel(const juce::String& labelName, const juce::String& labelText);

    void SetBackgroundImage(const juce::Image& image);
    int GetValue() const { return getText().getIntValue(); }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;

private:
    juce::Font textFont;
    juce::Colour textColour{juce::Colours::white};
    juce::Image backgroundImage;
    bool dragEnabled = true;
};
