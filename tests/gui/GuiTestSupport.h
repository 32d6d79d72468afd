#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Helpers for headless widget tests: synthetic mouse events, snapshots, solid test images. */
namespace guitest
{
/** A mouse event on `c` at `pos` (component pixels) of a press that happened at `downPos`. */
juce::MouseEvent Event(juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                       juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1);

inline juce::MouseEvent Press(juce::Component& c, juce::Point<float> pos,
                              juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return Event(c, pos, pos, mods);
}

inline juce::MouseWheelDetails Wheel(float deltaY)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = deltaY;
    return wheel;
}

/** `c` painted over opaque black, at its own size. */
juce::Image Render(juce::Component& c);

/** The direct child of parent named name, as a T; nullptr when there is none or it is no T. */
template <typename T = juce::Component> T* Child(juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            return dynamic_cast<T*>(c);
    return nullptr;
}

/** An ARGB image of one colour. */
juce::Image Solid(int w, int h, juce::Colour colour);

/** Records where the widgets put the pointer instead of moving the real one. */
class PointerRecorder
{
public:
    PointerRecorder();
    ~PointerRecorder();
    std::vector<juce::Point<float>> moves;
};

/** Counts text-change notifications of a label. */
struct LabelCounter : juce::Label::Listener
{
    void labelTextChanged(juce::Label*) override { ++count; }
    int count = 0;
};
} // namespace guitest
