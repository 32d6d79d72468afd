/*
 * Chooses the lamp image from the blink state, the steady state and the mouse. While blinking, the
 * phase held by BlinkControlInterface decides between dark and bright; otherwise steadyState does.
 * Painting has two modes: a single image, or the bright image laid over the dark one at a set
 * opacity.
 */
#include "gui/widgets/WidgetBlinkButton.h"

#include "gui/widgets/WidgetMouse.h"

WidgetBlinkButton::WidgetBlinkButton(const juce::String& name)
    : WidgetGateButton(name, false), BlinkControlInterface(BLINK_STATE_OFF)
{
    // Makes blink state changes repaint this button.
    SetBlinkComponent(this);
}

void WidgetBlinkButton::SetImages(const juce::Image& darkNormal, const juce::Image& darkOver,
                                  const juce::Image& darkDown, const juce::Image& brightNormal,
                                  const juce::Image& brightOver, const juce::Image& brightDown,
                                  const juce::Image& disabled)
{
    dark = {darkNormal, darkOver, darkDown};
    bright = {brightNormal, brightOver, brightDown};
    disabledImage = disabled;
    repaint();
}

void WidgetBlinkButton::StopBlink(ButtonState_t state)
{
    // Blinking has to end first, since steadyState is ignored while it runs. The base call
    // requests a repaint even if the steady state is unchanged.
    BlinkControlInterface::StopBlink();
    if (state != steadyState)
    {
        steadyState = state;
        repaint();
    }
}

void WidgetBlinkButton::SetBrightImageOpacity(float opacity)
{
    // Values outside the range are clamped: 1.5 becomes 1 and -0.2 becomes 0.
    brightImageOpacity = juce::jlimit(0.0f, 1.0f, opacity);
    repaint();
}

void WidgetBlinkButton::SetForcedBrightness(bool forced)
{
    forcedBrightness = forced;
    repaint();
}

void WidgetBlinkButton::SetDarkImagePreDraw(bool preDraw)
{
    darkImagePreDraw = preDraw;
    repaint();
}

const juce::Image& WidgetBlinkButton::SetImage(const ImageSet& set, bool isOver, bool isDown) const
{
    // Disabled takes precedence over pressed, and pressed over hovered. A missing image falls back
    // to the set's normal one, so a pressed button without a down image does not show the hover
    // image.
    if (!isEnabled())
        return disabledImage.isValid() ? disabledImage : set.normal;
    if (isDown)
        return set.down.isValid() ? set.down : set.normal;
    if (isOver)
        return set.over.isValid() ? set.over : set.normal;
    return set.normal;
}

bool WidgetBlinkButton::ShowsBrightLayer() const
{
    return IsBlinkOn() ? IsBlinkBright() : steadyState == BUTTON_STATE_BRIGHT;
}

const juce::Image& WidgetBlinkButton::GetCurrentImage(bool isOver, bool isDown) const
{
    return SetImage(ShowsBrightLayer() ? bright : dark, isOver, isDown);
}

void WidgetBlinkButton::paintButton(juce::Graphics& g, bool isOver, bool isDown)
{
    // In layered mode the dark image stays beneath, so a partly transparent bright layer fades
    // between the two. forcedBrightness draws the bright layer even in the dark phase;
    // darkImagePreDraw alone leaves that to the lamp state.
    if (forcedBrightness || darkImagePreDraw)
    {
        g.setOpacity(1.0f);
        g.drawImageAt(SetImage(dark, isOver, isDown), 0, 0);
        if (forcedBrightness || ShowsBrightLayer())
        {
            g.setOpacity(brightImageOpacity);
            g.drawImageAt(SetImage(bright, isOver, isDown), 0, 0);
        }
        return;
    }
    g.setOpacity(1.0f);
    // This mode ignores brightImageOpacity.
    g.drawImageAt(GetCurrentImage(isOver, isDown), 0, 0);
}

// The dark normal image defines the hit area whichever image is shown, so the area does not change
// as the lamp blinks.
bool WidgetBlinkButton::hitTest(int x, int y) { return WidgetMouse::IsOpaqueAt(dark.normal, x, y); }
