#pragma once

#include "gui/widgets/BlinkControlInterface.h"

#include <array>
#include <cstdint>

/**
    A three-digit seven-segment display drawn from segment images. Dragging it up or down reports
    a step for every ten pixels and the wheel one step per notch; the editor turns the steps into
    a tempo. It blinks through BlinkControlInterface: the dark phase hides the digits, never the
    decimal points.
*/
class WidgetBlinkDigits : public juce::Component, public BlinkControlInterface
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void BlinkDigitsMouseDown() = 0;
        virtual void BlinkDigitsMouseUp() = 0;
        virtual void BlinkDigitsMouseDoubleClicked() = 0;
        virtual void BlinkDigitsValueChanged(int delta, bool byDrag) = 0;
    };

    enum Digit_t
    {
        DIGIT_FIRST = 0,
        DIGIT_SECOND = 1,
        DIGIT_THIRD = 2,
        DIGIT_ALL = 100,
    };

    /** Bit flags of the two decimal points. */
    enum DecimalPointIndex_t
    {
        DECIMAL_POINT_NONE = 0,
        DECIMAL_POINT_SECOND = 1,
        DECIMAL_POINT_FIRST = 2,
    };

    static constexpr int kDigits = 3;
    static constexpr int kSegments = 7;
    static constexpr int kPixelsPerStep = 10;

    explicit WidgetBlinkDigits(const juce::String& name);

    /** Seven segment images a..g at `segments`, each a whole digit cell with one segment lit; a
        digit width of 0 takes the width of the first segment image. */
    void SetImages(const juce::Image* segments, juce::Image decimalPoint, int digitWidth);
    void SetDisplayText(juce::String text, Digit_t digit);
    void SetDecimalPoint(DecimalPointIndex_t pointFlags);
    /** Appends a listener; null and repeated listeners are ignored. Listeners are told last-added first. */
    void AddListener(Listener* listener);

    /** Whether segment (0 = a .. 6 = g) of digit (0 = left) is lit. */
    bool IsSegmentLit(int digit, int segment) const { return litSegments[size_t(segment)][size_t(digit)] != 0; }
    int GetDecimalPoint() const { return decimalPoint; }
    int GetDragAccumulator() const { return dragAccumulator; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

private:
    void LightDigit(int digit, juce::juce_wchar character);
    template <typename Call> void NotifyListeners(Call&& call);

    std::array<juce::Image, kSegments> segmentImages;
    juce::Image decimalPointImage;
    std::array<std::array<uint8_t, kDigits>, kSegments> litSegments{};
    int digitWidth = 0;
    int decimalPoint = DECIMAL_POINT_NONE;
    int dragAccumulator = 0;
    juce::ListenerList<Listener> listeners;
};
