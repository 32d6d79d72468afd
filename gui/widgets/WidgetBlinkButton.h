#pragma once

#include "gui/widgets/BlinkControlInterface.h"
#include "gui/widgets/WidgetGateButton.h"

/**
    A gate button with a lamp in two brightness sets (dark, bright), shown steady or blinking. The
    bright set can be laid over the dark one at an opacity, which the editor uses for fades.
*/
class WidgetBlinkButton : public WidgetGateButton, public BlinkControlInterface
{
public:
    explicit WidgetBlinkButton(const juce::String& name);

    void SetImages(const juce::Image& darkNormal, const juce::Image& darkOver, const juce::Image& darkDown,
                   const juce::Image& brightNormal, const juce::Image& brightOver, const juce::Image& brightDown,
                   const juce::Image& disabled);
    using BlinkControlInterface::StopBlink;
    /** Ends the blinking and shows `state` steadily. */
    void StopBlink(ButtonState_t state);
    void SetBrightImageOpacity(float opacity);
    float GetBrightImageOpacity() const { return brightImageOpacity; }
    const juce::Image& GetBrightNormalImage() const { return bright.normal; }
    void SetForcedBrightness(bool forced);
    void SetDarkImagePreDraw(bool preDraw);
    /** The image that the plain painting mode draws for these mouse states. */
    const juce::Image& GetCurrentImage(bool isOver, bool isDown) const;
    void SetGroupButtonIndex(int index) { groupButtonIndex = index; }
    int GetGroupButtonIndex() const { return groupButtonIndex; }
    ButtonState_t GetSteadyState() const { return steadyState; }

    bool hitTest(int x, int y) override;

protected:
    void paintButton(juce::Graphics& g, bool isOver, bool isDown) override;

private:
    struct ImageSet
    {
        juce::Image normal, over, down;
    };
    const juce::Image& SetImage(const ImageSet& set, bool isOver, bool isDown) const;
    bool ShowsBrightLayer() const;

    ImageSet dark, bright;
    juce::Image disabledImage;
    ButtonState_t steadyState = BUTTON_STATE_DARK;
    float brightImageOpacity = 1.0f;
    int groupButtonIndex = 0;
    bool forcedBrightness = false;
    bool darkImagePreDraw = false;
};
