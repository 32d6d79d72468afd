#pragma once

#include "gui/widgets/WidgetGateButton.h"

/**
    The signal-flow indicator: a plate with an arrow that shows which effect section comes first,
    and the small button that swaps them. Only the button takes clicks; the rest of the plate
    lets them through to the editor.
*/
class WidgetSignalFlow : public juce::Component
{
public:
    enum FlowDirection_t
    {
        FLOW_DIRECTION_SCENE_TO_RHYTHM = 0,
        FLOW_DIRECTION_RHYTHM_TO_SCENE = 1,
    };

    explicit WidgetSignalFlow(const juce::String& name);

    void SetFlowDirection(FlowDirection_t direction);
    FlowDirection_t GetFlowDirection() const { return flowDirection; }
    WidgetGateButton* GetSignalFlowBtn() { return &signalFlowButton; }

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Image backgroundImage, leftArrowImage, rightArrowImage;
    WidgetGateButton signalFlowButton;
    FlowDirection_t flowDirection = FLOW_DIRECTION_RHYTHM_TO_SCENE;
};
