/*
 * Paints four quadrant images and then a centre image over them. Each quadrant keeps its own
 * opacity, which SetRingLedOpacity changes for the quadrants named in a bit mask before asking for
 * a repaint.
 */
#include "gui/widgets/WidgetRingSection.h"

namespace
{
// Quadrants sit edge to edge in a 302-pixel box; the centre image lies inside the ring.
constexpr int kQuadrantSize = 151;
// The order must match Quadrant_t, as one index picks image, opacity and position.
const std::array<juce::Point<int>, WidgetRingSection::kQuadrants> kQuadrantAt{
    {{0, 0}, {kQuadrantSize, 0}, {0, kQuadrantSize}, {kQuadrantSize, kQuadrantSize}}};
const juce::Point<int> kCentreAt{18, 17};
} // namespace

WidgetRingSection::WidgetRingSection(const juce::String& name) : juce::Component(name) {}

void WidgetRingSection::SetImages(const juce::Image& topLeft, const juce::Image& topRight,
                                  const juce::Image& bottomLeft, const juce::Image& bottomRight,
                                  const juce::Image& centre)
{
    quadrantImages = {topLeft, topRight, bottomLeft, bottomRight};
    centreImage = centre;
    repaint();
}

void WidgetRingSection::SetRingLedOpacity(int mask, float opacity)
{
    // Mask 5 sets quadrants 0 and 2, both on the left; the others keep their opacity, and bits
    // above 3 are ignored.
    for (int q = 0; q < kQuadrants; ++q)
        if ((mask & (1 << q)) != 0)
            opacities[size_t(q)] = opacity;
    repaint();
}

bool WidgetRingSection::hitTest(int, int) { return false; }

void WidgetRingSection::paint(juce::Graphics& g)
{
    for (size_t q = 0; q < kQuadrants; ++q)
    {
        g.setOpacity(opacities[q]);
        g.drawImageAt(quadrantImages[q], kQuadrantAt[q].x, kQuadrantAt[q].y);
    }
    // Otherwise the centre would take on the last quadrant's opacity.
    g.setOpacity(1.0f);
    g.drawImageAt(centreImage, kCentreAt.x, kCentreAt.y);
}
