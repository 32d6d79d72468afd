#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The picture of a value label's pop-up: a fill below the value and a thumb on it. Never takes the mouse. */
class VolumeSlider : public juce::Slider, public juce::LookAndFeel_V2
{
public:
    explicit VolumeSlider(const juce::String& name);
    ~VolumeSlider() override;

    void SetImages(const juce::Image& fill, const juce::Image& thumb);

    void paint(juce::Graphics& g) override;
    int getSliderThumbRadius(juce::Slider& slider) override;

private:
    juce::Image fillImage, thumbImage;
};
