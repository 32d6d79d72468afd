/*
 * Shows three characters as seven-segment digits and reports mouse gestures as value steps.
 * SetDisplayText translates characters into a table of lit segments, which paint reads to place
 * one image per lit segment. Drags and wheel turns leave the shown text alone and only notify the
 * listeners, so a new value appears once SetDisplayText is called. The blink state hides the
 * digits in its dark phase.
 */
#include "gui/widgets/WidgetBlinkDigits.h"

#include "gui/widgets/WidgetMouse.h"

namespace
{
// Segment bits: a = bit 0 (top) .. g = bit 6 (middle).
enum : uint8_t
{
    // A segment's bit number is also its index in segmentImages, so the images must be supplied in
    // the order a to g.
    A = 1,
    B = 2,
    C = 4,
    D = 8,
    E = 16,
    F = 32,
    G = 64
};

// Fixed pixel positions, which do not follow a change of digitWidth.
const juce::Point<int> kSecondPointAt{36, 24};
const juce::Point<int> kFirstPointAt{16, 24};

// Returns the lit segments as a bit mask: '5' gives 1 + 4 + 8 + 32 + 64 = 109. Lower-case letters
// look like capitals, and characters without a pattern, the space among them, give a blank digit.
uint8_t SegmentsOf(juce::juce_wchar character)
{
    switch (juce::CharacterFunctions::toUpperCase(character))
    {
        case '0': return A | B | C | D | E | F;
        case '1':
        case 'I': return B | C;
        case '2':
        case 'Z': return A | B | D | E | G;
        case '3': return A | B | C | D | G;
        case '4': return B | C | F | G;
        case '5':
        case 'S': return A | C | D | F | G;
        case '6': return A | C | D | E | F | G;
        case '7': return A | B | C;
        case '8': return A | B | C | D | E | F | G;
        case '9': return A | B | C | D | F | G;
        case 'A': return A | B | C | E | F | G;
        case 'B': return C | D | E | F | G;
        case 'C': return A | D | E | F;
        case 'D': return B | C | D | E | G;
        case 'E': return A | D | E | F | G;
        case 'F': return A | E | F | G;
        case 'G': return A | C | D | E | F;
        case 'H':
        case 'X': return B | C | E | F | G;
        case 'J': return B | C | D | E;
        case 'K': return A | C | E | F | G;
        case 'L': return D | E | F;
        case 'M': return A | B | C | E | F;
        case 'N': return C | E | G;
        case 'O': return C | D | E | G;
        case 'P': return A | B | E | F | G;
        case 'Q': return A | B | C | F | G;
        case 'R': return E | G;
        case 'T': return D | E | F | G;
        case 'U': return B | C | D | E | F;
        case 'V': return C | D | E | F;
        case 'W': return B | C | D | E | F | G;
        case 'Y': return B | C | D | F | G;
        case '-': return G;
        case '_': return D;
        case '/': return B | E | G;
        default: return 0;
    }
}
} // namespace

WidgetBlinkDigits::WidgetBlinkDigits(const juce::String& name)
    : juce::Component(name), BlinkControlInterface(BLINK_STATE_OFF)
{
    SetBlinkComponent(this);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

// A null segments pointer keeps the present segment images; otherwise it must point to at least
// kSegments images. A width of 0 takes the digit spacing from the first segment's image.
void WidgetBlinkDigits::SetImages(const juce::Image* segments, juce::Image point, int width)
{
    if (segments != nullptr)
        std::copy(segments, segments + kSegments, segmentImages.begin());
    decimalPointImage = point;
    digitWidth = width != 0 ? width : segmentImages[0].getWidth();
    repaint();
}

void WidgetBlinkDigits::SetDisplayText(juce::String text, Digit_t digit)
{
    // A single place takes the first character of the text and leaves the other two places as they
    // are. The enumerator itself serves as the place's index.
    if (digit == DIGIT_FIRST || digit == DIGIT_SECOND || digit == DIGIT_THIRD)
        LightDigit(digit, text[0]);
    else if (digit == DIGIT_ALL)
    {
        // Short text is padded on the left, so "57" becomes " 57". Of longer text only the first
        // three characters are shown.
        while (text.length() < kDigits)
            text = " " + text;
        for (int i = 0; i < kDigits; ++i)
            LightDigit(i, text[i]);
    }
    repaint();
}

void WidgetBlinkDigits::LightDigit(int digit, juce::juce_wchar character)
{
    const auto segments = SegmentsOf(character);
    // Unpacks the mask bit by bit, writing unlit segments too, so nothing of the previous
    // character remains. '4' is 102, which leaves bit 0 (top) off and sets bit 1.
    for (int s = 0; s < kSegments; ++s)
        litSegments[size_t(s)][size_t(digit)] = (segments >> s) & 1;
}

void WidgetBlinkDigits::SetDecimalPoint(DecimalPointIndex_t pointFlags)
{
    // Replaces both points at once; a flag left out switches its point off.
    decimalPoint = pointFlags;
    repaint();
}

void WidgetBlinkDigits::AddListener(Listener* listener)
{
    if (listener != nullptr)
        listeners.add(listener);
}

template <typename Call> void WidgetBlinkDigits::NotifyListeners(Call&& call)
{
    // juce::ListenerList calls the last registered first and copes with removals during the call.
    listeners.call(call);
}

void WidgetBlinkDigits::mouseDown(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NoCursor);
    NotifyListeners(
        [](Listener& l)
        {
            l.BlinkDigitsMouseDown();
        });
}

void WidgetBlinkDigits::mouseDrag(const juce::MouseEvent& e)
{
    // mouseDrag returns the pointer to the press point each time, so this difference is the latest
    // movement, positive upwards. Summing it lets slow drags of a pixel or so per event still add
    // up to a step.
    dragAccumulator += juce::roundToInt(e.mouseDownPosition.y - e.position.y);
    if (dragAccumulator >= kPixelsPerStep || dragAccumulator <= -kPixelsPerStep)
    {
        // Division and remainder both round towards zero, so no pixels are lost in either
        // direction. If kPixelsPerStep were 4, a sum of 11 would report 2 steps and keep 3, and
        // -11 would report -2 and keep -3.
        const int steps = dragAccumulator / kPixelsPerStep;
        NotifyListeners(
            [steps](Listener& l)
            {
                l.BlinkDigitsValueChanged(steps, true);
            });
        dragAccumulator %= kPixelsPerStep;
    }
    // Without this the next event would count the same distance again, and the drag would stop at
    // the screen's edge.
    WidgetMouse::MovePointerTo(e.getMouseDownScreenPosition().toFloat());
}

void WidgetBlinkDigits::mouseUp(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    NotifyListeners(
        [](Listener& l)
        {
            l.BlinkDigitsMouseUp();
        });
}

void WidgetBlinkDigits::mouseDoubleClick(const juce::MouseEvent&)
{
    NotifyListeners(
        [](Listener& l)
        {
            l.BlinkDigitsMouseDoubleClicked();
        });
}

void WidgetBlinkDigits::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;
    // One step per wheel event, whatever its size. The false passed below tells listeners that the
    // step did not come from a drag.
    const int step = wheel.deltaY > 0.0f ? 1 : -1;
    NotifyListeners(
        [step](Listener& l)
        {
            l.BlinkDigitsValueChanged(step, false);
        });
    // Drops pixels left over from a drag, so the next one starts its count at zero.
    dragAccumulator = 0;
}

// The whole rectangle takes the mouse, including the gaps between segments.
bool WidgetBlinkDigits::hitTest(int, int) { return true; }

void WidgetBlinkDigits::paint(juce::Graphics& g)
{
    // Digits show when blinking is off or in its bright phase, and never while disabled. The
    // decimal points below are outside this test and stay visible throughout.
    if (isEnabled() && !IsBlinkDark())
        for (int digit = 0; digit < kDigits; ++digit)
            for (int s = 0; s < kSegments; ++s)
                if (IsSegmentLit(digit, s))
                    g.drawImageAt(segmentImages[size_t(s)], digit * digitWidth, 0);
    if ((decimalPoint & DECIMAL_POINT_SECOND) != 0)
        g.drawImageAt(decimalPointImage, kSecondPointAt.x, kSecondPointAt.y);
    if ((decimalPoint & DECIMAL_POINT_FIRST) != 0)
        g.drawImageAt(decimalPointImage, kFirstPointAt.x, kFirstPointAt.y);
}
