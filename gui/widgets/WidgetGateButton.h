#pragma once

#include "gui/widgets/ForcedDownableButton.h"
#include "gui/widgets/WidgetLabel.h"

#include <memory>

/**
    A momentary image button. It tells its listeners about every press and release before the
    framework's own button handling sees it, and paints pressed while forced down from outside.
    Its hit test follows the current image's alpha, so overlapping buttons share a corner.
*/
class WidgetGateButton : public ForcedDownableButton
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void MouseUpDownGateButton(WidgetGateButton* button, bool isDown) = 0;
    };

    /** The opacity of a disabled button's image. */
    static constexpr float kDisabledOpacity = 0.3f;

    WidgetGateButton(const juce::String& name, bool withLabel);
    ~WidgetGateButton() override;

    /** A null image stands for one that is not given; the paint falls back as documented below. */
    void SetImages(const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                   const juce::Image& disabled);
    /** The label's font ("Arial" is set in the embedded face); nothing without a label. */
    void SetFont(const juce::Font& font);
    /** Appends a listener; null and repeated listeners are ignored. Listeners are told last-added first. */
    void AddListener(Listener* listener);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;

    WidgetLabel* GetLabel() const { return label.get(); }

protected:
    void paintButton(juce::Graphics& g, bool isOver, bool isDown) override;

private:
    void NotifyListeners(bool isDown);
    const juce::Image& ImageToPaint() const;
    const juce::Image& ImageForHitTest() const;
    void PaintText(juce::Graphics& g);

    juce::Image normalImage, overImage, downImage, disabledImage;
    std::unique_ptr<WidgetLabel> label;
    juce::ListenerList<Listener> listeners;
};
