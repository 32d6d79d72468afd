#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A rotary slider drawn from skin images: face, a gauge lit exactly up to the current angle, cap
    and a pointer rotated to the angle. It is its own look-and-feel.
*/
class WidgetRotary : public juce::Slider, public juce::LookAndFeel_V2
{
public:
    explicit WidgetRotary(const juce::String& name);
    ~WidgetRotary() override;

    void SetImages(const juce::Image& face, const juce::Image& cap, const juce::Image& pointer,
                   const juce::Image& gaugeBack, juce::Array<juce::Image> gauges, const juce::Image& hitImage);
    /** Which gauge image is lit (none outside the array); shown at the next repaint. */
    void SetGaugeOnIndex(int index) { gaugeOnIndex = index; }

    bool hitTest(int x, int y) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float startAngle,
                          float endAngle, juce::Slider& slider) override;

protected:
    const juce::Image& GetFaceImage() const { return faceImage; }

private:
    juce::Image faceImage, capImage, pointerImage, gaugeBackImage;
    juce::Array<juce::Image> gaugeImages;
    juce::Image hitTestImage;
    int gaugeOnIndex = 0;
};
