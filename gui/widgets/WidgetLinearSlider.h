#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The X/Y slider beside a big knob, drawn from a track and a thumb image; the track dims while the
    mouse is elsewhere. It is its own look-and-feel and keeps its thumb point for the assist lines.
*/
class WidgetLinearSlider : public juce::Slider, public juce::LookAndFeel_V2
{
public:
    WidgetLinearSlider(const juce::String& name, juce::Slider::SliderStyle style);
    ~WidgetLinearSlider() override;

    void SetImages(const juce::Image& track, const juce::Image& thumb, const juce::Image& hitImage);
    /** Moves the thumb point to `value` (and the slider, when `setSlider`) without notification. */
    void SetValue(double value, bool setSlider);
    juce::Point<float> GetThumbPoint() const { return thumbPoint; }

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest(int x, int y) override;

    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, const juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle style,
                                    juce::Slider& slider) override;
    void drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle style,
                               juce::Slider& slider) override;
    int getSliderThumbRadius(juce::Slider& slider) override;

private:
    juce::Image trackImage, thumbImage, hitTestImage;
    juce::Point<float> thumbPoint;
    int thumbRadius = 0;
    bool dragEnabled = true;
};
