/*
 * Draws a slider from two images and acts as its own look-and-feel, so that the layout uses the
 * thumb image's size.
 */
#include "gui/widgets/VolumeSlider.h"

VolumeSlider::VolumeSlider(const juce::String& name) : juce::Slider(name) { setLookAndFeel(this); }

// The look-and-feel is a base of this same object, so the slider must let go of it before that
// base is destroyed.
VolumeSlider::~VolumeSlider() { setLookAndFeel(nullptr); }

void VolumeSlider::SetImages(const juce::Image& fill, const juce::Image& thumb)
{
    fillImage = fill;
    thumbImage = thumb;
    repaint();
}

void VolumeSlider::paint(juce::Graphics& g)
{
    if (fillImage.isNull())
    {
        juce::Slider::paint(g);
        return;
    }
    const int pos = int(getPositionOfValue(getValue()));
    const int w = getWidth(), h = getHeight();
    // Source and target are the same rectangle: with a height of 100 and pos 30, rows 30 to 99 of
    // the fill appear unscaled.
    g.drawImage(fillImage, 0, pos, w, h - pos, 0, pos, w, h - pos);
    if (isVertical())
        g.drawImageAt(thumbImage, 0, pos - thumbImage.getHeight() / 2);
    else
        g.drawImageAt(thumbImage, pos - thumbImage.getWidth() / 2, 0);
}

int VolumeSlider::getSliderThumbRadius(juce::Slider& slider)
{
    // JUCE insets the track by this radius, which leaves room for half the thumb at both ends.
    if (slider.isVertical())
        return thumbImage.getHeight() / 2;
    if (slider.isHorizontal())
        return thumbImage.getWidth() / 2;
    return juce::LookAndFeel_V2::getSliderThumbRadius(slider);
}
