#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/**
    The lamp ring around an effect section: four quadrant images, each at its own opacity, and a
    centre image on top. It takes no clicks.
*/
class WidgetRingSection : public juce::Component
{
public:
    enum Quadrant_t
    {
        QUADRANT_TOP_LEFT = 0,
        QUADRANT_TOP_RIGHT = 1,
        QUADRANT_BOTTOM_LEFT = 2,
        QUADRANT_BOTTOM_RIGHT = 3,
    };
    static constexpr int kQuadrants = 4;
    static constexpr int kAllQuadrants = 15;

    explicit WidgetRingSection(const juce::String& name);

    void SetImages(const juce::Image& topLeft, const juce::Image& topRight, const juce::Image& bottomLeft,
                   const juce::Image& bottomRight, const juce::Image& centre);
    /** Bit q of mask (a Quadrant_t) sets that quadrant's opacity. */
    void SetRingLedOpacity(int mask, float opacity);
    float GetRingLedOpacity(Quadrant_t quadrant) const { return opacities[size_t(quadrant)]; }

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

private:
    std::array<juce::Image, kQuadrants> quadrantImages;
    juce::Image centreImage;
    std::array<float, kQuadrants> opacities{1.0f, 1.0f, 1.0f, 1.0f};
};
