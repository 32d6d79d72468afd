/*
 * Draws a button from up to four state images and reports press and release to its listeners,
 * apart from JUCE's own click. ImageToPaint puts the forced-down state first and otherwise defers
 * to ImageForHitTest, which follows the JUCE button state and also supplies the image for the
 * mouse test. Missing images fall back towards the normal one through FirstGiven.
 */
#include "gui/widgets/WidgetGateButton.h"

#include "gui/EmbeddedTypeface.h"
#include "gui/widgets/WidgetMouse.h"

namespace
{
constexpr float kDisabledTextAlpha = 0.5f;

const juce::Image& FirstGiven(const juce::Image& first, const juce::Image& second)
{
    return first.isValid() ? first : second;
}

const juce::Image& FirstGiven(const juce::Image& first, const juce::Image& second, const juce::Image& third)
{
    return first.isValid() ? first : FirstGiven(second, third);
}
} // namespace

WidgetGateButton::WidgetGateButton(const juce::String& name, bool withLabel) : ForcedDownableButton(name)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus(false);
    // The label also decides whether text is painted: without it paintButton draws the image alone
    // and SetFont does nothing.
    if (withLabel)
    {
        label = std::make_unique<WidgetLabel>(name + "Label", name);
        addAndMakeVisible(*label);
    }
}

WidgetGateButton::~WidgetGateButton() { listeners.clear(); }

void WidgetGateButton::SetImages(const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                                 const juce::Image& disabled)
{
    normalImage = normal;
    overImage = over;
    downImage = down;
    disabledImage = disabled;
    repaint();
}

void WidgetGateButton::SetFont(const juce::Font& font)
{
    if (label != nullptr)
        label->setFont(EmbeddedTypeface::Map(font));
}

void WidgetGateButton::AddListener(Listener* listener)
{
    if (listener != nullptr)
        listeners.add(listener);
}

void WidgetGateButton::NotifyListeners(bool isDown)
{
    // juce::ListenerList calls the last registered first and copes with removals during the call.
    listeners.call(
        [this, isDown](Listener& l)
        {
            l.MouseUpDownGateButton(this, isDown);
        });
}

// Listeners are told before juce::Button handles the event, so during the call getState() has not
// yet been updated for this press.
void WidgetGateButton::mouseDown(const juce::MouseEvent& e)
{
    SetForcedDown(true);
    NotifyListeners(true);
    juce::Button::mouseDown(e);
}

void WidgetGateButton::mouseUp(const juce::MouseEvent& e)
{
    SetForcedDown(false);
    NotifyListeners(false);
    juce::Button::mouseUp(e);
}

const juce::Image& WidgetGateButton::ImageToPaint() const
{
    if (!isEnabled())
        return FirstGiven(disabledImage, normalImage);
    if (IsForcedDown())
        return FirstGiven(downImage, overImage, normalImage);
    return ImageForHitTest();
}

// Leaves out the forced-down state, so forcing a button down changes its look but not the area
// that takes the mouse.
const juce::Image& WidgetGateButton::ImageForHitTest() const
{
    if (!isEnabled())
        return FirstGiven(disabledImage, normalImage);
    switch (getState())
    {
        case buttonDown: return FirstGiven(downImage, overImage, normalImage);
        case buttonOver: return FirstGiven(overImage, normalImage);
        case buttonNormal:
        default: return normalImage;
    }
}

void WidgetGateButton::paintButton(juce::Graphics& g, bool, bool)
{
    const auto& image = ImageToPaint();
    if (image.isValid())
    {
        g.setOpacity(isEnabled() ? 1.0f : kDisabledOpacity);
        g.drawImageAt(image, 0, 0);
    }
    if (label != nullptr)
        PaintText(g);
}

void WidgetGateButton::PaintText(juce::Graphics& g)
{
    const auto font = label->getFont();
    g.setFont(font);
    g.setColour(
        findColour(juce::TextButton::textColourOffId).withMultipliedAlpha(isEnabled() ? 1.0f : kDisabledTextAlpha));
    // For a 52 by 25 button with a font height of 12, yIndent is 4, cornerSize 12 and fontHeight
    // 7. An unconnected side gets min(7, 2 + 12 / 2) = 7, leaving 38 pixels for the text. Narrow
    // buttons can come out at zero or less, hence the check before drawing.
    const int yIndent = juce::jmin(4, juce::roundToInt(getHeight() * 0.3f));
    const int cornerSize = juce::jmin(getWidth(), getHeight()) / 2;
    const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin(fontHeight, 2 + cornerSize / (isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(fontHeight, 2 + cornerSize / (isConnectedOnRight() ? 4 : 2));
    const int textWidth = getWidth() - leftIndent - rightIndent;
    if (textWidth > 0)
        g.drawFittedText(getButtonText(), leftIndent, yIndent, textWidth, getHeight() - yIndent * 2,
                         juce::Justification::centred, 2, 0.7f);
}

bool WidgetGateButton::hitTest(int x, int y) { return WidgetMouse::IsOpaqueAt(ImageForHitTest(), x, y); }
