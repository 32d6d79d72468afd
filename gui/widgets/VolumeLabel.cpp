/*
 * Relays mouse gestures from the label to its parent, which does the actual work, and paints the
 * label's text over an image. The label itself only manages the cursor and blocks dragging after a
 * Command press; without a parent, gestures have no effect.
 */
#include "gui/widgets/VolumeLabel.h"

#include "gui/EmbeddedTypeface.h"

namespace
{
constexpr float kFontHeight = 11.0f;
} // namespace

VolumeLabel::VolumeLabel(const juce::String& labelName, const juce::String& labelText)
    : juce::Label(labelName, labelText), textFont(EmbeddedTypeface::Make(kFontHeight, juce::Font::bold))
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void VolumeLabel::SetBackgroundImage(const juce::Image& image)
{
    backgroundImage = image;
    repaint();
}

void VolumeLabel::mouseDown(const juce::MouseEvent& e)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    if (e.mods.isCommandDown())
    {
        // Keeps movement before the release from reaching the parent as a drag; mouseUp lifts the
        // block.
        dragEnabled = false;
        parent->mouseDoubleClick(e);
        return;
    }
    setMouseCursor(juce::MouseCursor::NoCursor);
    // The event is passed on unconverted, so its positions are relative to this label, not to the
    // parent.
    parent->mouseDown(e);
}

void VolumeLabel::mouseDrag(const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent(); parent != nullptr && dragEnabled)
        parent->mouseDrag(e);
}

void VolumeLabel::mouseUp(const juce::MouseEvent& e)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    dragEnabled = true;
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    parent->mouseUp(e);
}

void VolumeLabel::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseDoubleClick(e);
}

void VolumeLabel::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (auto* parent = getParentComponent())
        parent->mouseWheelMove(e, wheel);
}

void VolumeLabel::paint(juce::Graphics& g)
{
    // juce::Label::paint is not called, so a font or text colour set through the Label interface
    // does not show.
    g.drawImageAt(backgroundImage, 0, 0);
    g.setColour(textColour);
    g.setFont(textFont);
    g.drawText(getText(), getLocalBounds(), juce::Justification::centred, false);
}
