/*
 * Paints a knob in layers from skin images, with the slider's proportional position turned into
 * one angle that drives both the lit gauge and the pointer. The object is its own look-and-feel,
 * so the framework's slider calls drawRotarySlider here. Images that are not given are skipped,
 * except that a missing hit image leaves the knob without mouse input.
 */
#include "gui/widgets/WidgetRotary.h"

#include "gui/widgets/WidgetMouse.h"

namespace
{
// 237 to 483 degrees clockwise from 12 o'clock: the unit's knob travel.
constexpr float kRotaryStart = 4.1364303f;
// The end lies beyond a full turn (360 + 123 degrees), so the angle keeps growing as the knob
// passes 12 o'clock.
constexpr float kRotaryEnd = 8.4299412f;
// The lit gauge is clipped to a pie segment with a small hole, so the centre is never lit.
constexpr float kGaugeHole = 0.1f;
} // namespace

WidgetRotary::WidgetRotary(const juce::String& name) : juce::Slider(name)
{
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    setRotaryParameters(kRotaryStart, kRotaryEnd, true);
    setLookAndFeel(this);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

// The slider must drop its pointer to this look-and-feel before that base is destroyed.
WidgetRotary::~WidgetRotary() { setLookAndFeel(nullptr); }

void WidgetRotary::SetImages(const juce::Image& face, const juce::Image& cap, const juce::Image& pointer,
                             const juce::Image& gaugeBack, juce::Array<juce::Image> gauges, const juce::Image& hitImage)
{
    faceImage = face;
    capImage = cap;
    pointerImage = pointer;
    gaugeBackImage = gaugeBack;
    gaugeImages = std::move(gauges);
    hitTestImage = hitImage;
    repaint();
}

bool WidgetRotary::hitTest(int x, int y) { return WidgetMouse::IsOpaqueAt(hitTestImage, x, y); }

void WidgetRotary::drawRotarySlider(juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                    float startAngle, float endAngle, juce::Slider&)
{
    // Position 0.5 gives 4.136 + 0.5 * 4.294 = 6.283, a full turn, so the pointer stands straight
    // up.
    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    if (faceImage.isValid())
        g.drawImageAt(faceImage, 0, 0);
    {
        // The saved state undoes the pie-shaped clip at the end of the block; without it the cap
        // and pointer would be cut off too.
        juce::Graphics::ScopedSaveState state(g);
        if (gaugeBackImage.isValid())
            g.drawImageAt(gaugeBackImage, 0, 0);
        juce::Path segment;
        segment.addPieSegment(0.0f, 0.0f, float(width), float(height), startAngle, angle, kGaugeHole);
        if (juce::isPositiveAndBelow(gaugeOnIndex, gaugeImages.size()) && gaugeImages[gaugeOnIndex].isValid())
        {
            g.reduceClipRegion(segment);
            g.drawImageAt(gaugeImages[gaugeOnIndex], 0, 0);
        }
    }
    if (capImage.isValid())
        g.drawImageAt(capImage, 0, 0);
    // The rotation is about the component's centre, so the pointer image must be drawn for 12
    // o'clock in a frame of the knob's size.
    if (pointerImage.isValid())
        g.drawImageTransformed(pointerImage,
                               juce::AffineTransform::rotation(angle, float(width) * 0.5f, float(height) * 0.5f));
}
