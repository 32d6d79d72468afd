#pragma once

#include "gui/widgets/ToggleImageSet.h"

#include "gui/widgets/WidgetGateButton.h"

/** A gate button whose "off" or "on" image set follows the framework toggle state. */
class WidgetToggleButton : public WidgetGateButton
{
public:
    explicit WidgetToggleButton(const juce::String& name);

    void SetImages(const juce::Image& offNormal, const juce::Image& offOver, const juce::Image& offDown,
                   const juce::Image& onNormal, const juce::Image& onOver, const juce::Image& onDown,
                   const juce::Image& disabled);
    const juce::Image& GetCurrentImage(bool isOver, bool isDown) const;

    /** Follows the "off" normal image's alpha whatever the state, so the shape never jumps. */
    bool hitTest(int x, int y) override;

protected:
    void paintButton(juce::Graphics& g, bool isOver, bool isDown) override;

private:
    ToggleImageSet images;
};
