/*
 * Paints a plate and one of two arrows at fixed pixel positions, and keeps a swap button between
 * those arrows. The direction is plain state: SetFlowDirection stores it and asks for a repaint,
 * and paint picks the arrow from it. A click on the button changes nothing here, so the code that
 * listens to the button has to call SetFlowDirection for the arrow to turn.
 */
#include "gui/widgets/WidgetSignalFlow.h"

#include "ResCommon.h"
#include "gui/ImageCustomizer.h"
#include "gui/SkinImage.h"

namespace
{
constexpr float kPressedDarkness = 0.25f;
const juce::Point<int> kBackgroundAt{0, 1};
const juce::Point<int> kLeftArrowAt{11, 7};
const juce::Point<int> kRightArrowAt{52, 7};
const juce::Rectangle<int> kButtonBounds{24, 0, 24, 24};
} // namespace

WidgetSignalFlow::WidgetSignalFlow(const juce::String& name)
    : juce::Component(name)
    , backgroundImage(VORNAX_SKIN(nog_030))
    , leftArrowImage(VORNAX_SKIN(nog_031))
    , rightArrowImage(VORNAX_SKIN(nog_032))
    , signalFlowButton("SignalFlowButton", false)
{
    const auto buttonImage = VORNAX_SKIN(nog_033);
    // Without a valid image the button never becomes a child, so it is not shown, while the plate
    // and arrow still paint.
    if (buttonImage.isValid())
    {
        addAndMakeVisible(signalFlowButton);
        signalFlowButton.SetImages(buttonImage, {}, ImageCustomizer::CreateDarkImage(buttonImage, kPressedDarkness),
                                   {});
    }
    signalFlowButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void WidgetSignalFlow::SetFlowDirection(FlowDirection_t direction)
{
    flowDirection = direction;
    repaint();
}

// The button's bounds are in this component's coordinates, as x and y are: x 24 to 47 hits, x 48
// falls through.
bool WidgetSignalFlow::hitTest(int x, int y) { return signalFlowButton.getBounds().contains(x, y); }

void WidgetSignalFlow::paint(juce::Graphics& g)
{
    g.drawImageAt(backgroundImage, kBackgroundAt.x, kBackgroundAt.y);
    if (flowDirection != FLOW_DIRECTION_SCENE_TO_RHYTHM)
        g.drawImageAt(rightArrowImage, kRightArrowAt.x, kRightArrowAt.y);
    else
        g.drawImageAt(leftArrowImage, kLeftArrowAt.x, kLeftArrowAt.y);
}

void WidgetSignalFlow::resized() { signalFlowButton.setBounds(kButtonBounds); }
