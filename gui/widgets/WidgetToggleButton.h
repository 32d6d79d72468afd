#pragma once

#include "gui/widgets/ToggleImageSet.h"

#include "gui/widgets/WidgetGateButton.h"

#include <atomic>

/**
    A gate button whose "off" or "on" image set follows the framework toggle state. A disabled
    button is drawn faded, so that it does not look like one that is merely off.
*/
class WidgetToggleButton : public WidgetGateButton
{
public:
    explicit WidgetToggleButton(const juce::String& name);

    void SetImages(const juce::Image& offNormal, const juce::Image& offOver, const juce::Image& offDown,
                   const juce::Image& onNormal, const juce::Image& onOver, const juce::Image& onDown,
                   const juce::Image& disabled);
    const juce::Image& GetCurrentImage(bool isOver, bool isDown) const;
    /** The toggle state as last shown; safe to read from any thread (the parameter model
        compares it with its own value while it posts a change). */
    bool GetShownToggleState() const { return shownToggleState.load(std::memory_order_relaxed); }

    /** Follows the "off" normal image's alpha whatever the state, so the shape never jumps. */
    bool hitTest(int x, int y) override;

protected:
    void paintButton(juce::Graphics& g, bool isOver, bool isDown) override;
    /** The framework calls it on every toggle change, with or without notification. */
    void buttonStateChanged() override;

private:
    ToggleImageSet images;
    std::atomic<bool> shownToggleState{false};
};
