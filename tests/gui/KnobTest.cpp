/*
 * Drives the big knob, the linear slider and the assist line overlay without a window, by calling
 * their mouse handlers directly and by rendering them into images. The knob tests share a fixture
 * whose log records the listener callbacks and whose recorder catches pointer moves. The knob
 * reports changes as deltas, so those tests set a start value and then compare the deltas and the
 * order of the callbacks. Drawing is checked by probing pixels against geometry worked out in the
 * test.
 */
#include "GuiTestSupport.h"
#include "ResCommon.h"
#include "gui/SkinImage.h"
#include "gui/widgets/WidgetAssistLine.h"
#include "gui/widgets/WidgetBigKnob.h"
#include "gui/widgets/WidgetLinearSlider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using guitest::Event;
using guitest::Press;
using guitest::Render;
using guitest::Solid;

namespace
{
constexpr int kKnobSize = 160;
// Angles run clockwise from 12 o'clock. The end is written as 483 degrees (360 + 123) rather than
// 123, so that the 246 degree sweep stays one increasing interval and can be interpolated and
// compared directly.
constexpr double kStartAngle = 237.0 * juce::MathConstants<double>::pi / 180.0;
constexpr double kEndAngle = 483.0 * juce::MathConstants<double>::pi / 180.0;
const auto kShift = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
const auto kCtrl = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

// Keeps one list of call names for the order across callbacks, and separate lists of deltas for
// the amounts.
struct KnobLog : WidgetBigKnob::Listener
{
    void BigKnobMouseDownOrUp(WidgetBigKnob*, bool isDown) override { calls.push_back(isDown ? "down" : "up"); }
    void BigKnobRotateValueChanged(WidgetBigKnob*, double delta) override
    {
        calls.push_back("rot");
        rotation.push_back(delta);
    }
    void BigKnobPushValueChanged(WidgetBigKnob*, double delta) override
    {
        calls.push_back("push");
        push.push_back(delta);
    }
    void ValueChangeByNotMouseDrag(WidgetBigKnob*, bool r, bool p) override
    {
        // The two digits are the rotation and push flags, so "notdrag 10" means that only rotation
        // changed.
        calls.push_back(std::string("notdrag ") + (r ? "1" : "0") + (p ? "1" : "0"));
    }
    double Sum(const std::vector<double>& v) const { return std::accumulate(v.begin(), v.end(), 0.0); }
    std::vector<std::string> calls;
    std::vector<double> rotation, push;
};

class BigKnob : public ::testing::Test
{
protected:
    BigKnob()
    {
        // With an origin other than (0, 0), local and screen positions differ, so a pointer put
        // back in the wrong coordinate space fails the comparison.
        knob.setBounds(127, 97, kKnobSize, kKnobSize);
        knob.setRange(0.0, 255.0, 0.5);
        knob.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        knob.AddListener(&log);
    }

    /** Press at the centre, then drag events each `dy` pixels from the press (the pointer returns after each). */
    void Drag(int events, float dx, float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const juce::Point<float> centre(80.0f, 80.0f);
        knob.mouseDown(Press(knob, centre, mods));
        // Each event carries the same offset from the press, as if the pointer had been put back
        // in between. Three events of 10 pixels are therefore three separate movements, not one
        // movement reported three times.
        for (int i = 0; i < events; ++i)
            knob.mouseDrag(Event(knob, centre.translated(dx, dy), centre, mods));
        knob.mouseUp(Press(knob, centre, mods));
    }

    // Declared before the knob, so it is built first and destroyed last: pointer moves are
    // recorded for the knob's whole life.
    guitest::PointerRecorder pointer;
    WidgetBigKnob knob{"RtmKnob"};
    KnobLog log;
};
} // namespace

TEST_F(BigKnob, UpwardDragReportsRotationPerEventAndReturnsThePointer)
{
    // A value well inside 0 to 255 leaves room to move, as deltas past an end are not reported.
    knob.SetRotValue(100);
    Drag(3, 0.0f, -10.0f);
    EXPECT_EQ(log.rotation, (std::vector<double>{10.0, 10.0, 10.0}));
    EXPECT_TRUE(log.push.empty());
    EXPECT_EQ(log.calls.front(), "down");
    EXPECT_EQ(log.calls.back(), "up");
    const auto pressOnScreen = knob.localPointToGlobal(juce::Point<float>(80.0f, 80.0f));
    // Three drag events plus the release make four moves.
    ASSERT_EQ(pointer.moves.size(), 4u) << "after every drag event and at the release";
    for (auto p : pointer.moves)
        EXPECT_EQ(p, pressOnScreen);
}

TEST_F(BigKnob, ShiftDividesTheDragByTen)
{
    knob.SetRotValue(100);
    knob.SetPushValue(100);
    Drag(3, 20.0f, -10.0f, kShift);
    // Three events of 10 pixels up and 20 across, divided by ten, add up to 3 and 6. Only the sums
    // are compared, so the split over the events is left open.
    EXPECT_DOUBLE_EQ(log.Sum(log.rotation), 3.0);
    EXPECT_DOUBLE_EQ(log.Sum(log.push), 6.0);
}

TEST_F(BigKnob, NothingIsReportedPastEitherEnd)
{
    struct Case
    {
        int rotation, push;
        float dx, dy;
    };
    // At the top the drag goes up and right, at the bottom down and left, so both axes push
    // against their end. The wheel turns the same way and must add no call either, not even
    // "notdrag".
    for (const auto& c : {Case{255, 255, 10.0f, -10.0f}, Case{0, 0, -10.0f, 10.0f}})
    {
        // Assigning in place empties the log but keeps its address, so the knob's registration of
        // it stays valid.
        log = {};
        knob.SetRotValue(c.rotation);
        knob.SetPushValue(c.push);
        Drag(2, c.dx, c.dy);
        knob.mouseWheelMove(Press(knob, {80, 80}), guitest::Wheel(c.dy < 0 ? 1.0f : -1.0f));
        EXPECT_EQ(log.calls, (std::vector<std::string>{"down", "up"})) << "at " << c.rotation;
    }
}

TEST_F(BigKnob, DoubleClickAndCtrlClickResetBoth)
{
    const std::vector<std::string> reset{"rot", "push", "notdrag 11"};
    knob.mouseDoubleClick(Press(knob, {80, 80}));
    EXPECT_EQ(log.calls, reset);
    // The test sets no value first; the reset is expected as minus the full range of 255 on both
    // axes.
    EXPECT_EQ(log.rotation, std::vector<double>{-255.0});
    EXPECT_EQ(log.push, std::vector<double>{-255.0});

    log = {};
    // A Ctrl press counts as the reset itself, so neither "down" nor "up" appears. The plain drag
    // further on shows that the release ended this state.
    Drag(2, 10.0f, -10.0f, kCtrl);
    EXPECT_EQ(log.calls, reset) << "the Ctrl-click's drag and release report nothing";
    log = {};
    Drag(1, 0.0f, -10.0f);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"down", "rot", "up"})) << "dragging works again";
}

TEST_F(BigKnob, WheelStepsNineOrPointNine)
{
    knob.SetRotValue(100);
    knob.mouseWheelMove(Press(knob, {80, 80}), guitest::Wheel(0.5f));
    knob.mouseWheelMove(Press(knob, {80, 80}, kShift), guitest::Wheel(-0.5f));
    knob.mouseWheelMove(Press(knob, {80, 80}), guitest::Wheel(0.0f));
    // The vectors compare exactly, so the Shift step has to be the double -0.9; a float 0.9
    // widened to double would not match. The zero wheel delta adds nothing to either list.
    EXPECT_EQ(log.rotation, (std::vector<double>{9.0, -0.9}));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"rot", "notdrag 10", "rot", "notdrag 10"}));
}

TEST_F(BigKnob, ListenersDeduplicatedAndRemovable)
{
    KnobLog other;
    // The fixture has already added this log. A second registration would double the three calls
    // of a reset to six, and the null listener must be ignored.
    knob.AddListener(&log);
    knob.AddListener(nullptr);
    knob.AddListener(&other);
    knob.mouseDoubleClick(Press(knob, {80, 80}));
    EXPECT_EQ(log.calls.size(), 3u);
    knob.RemoveListener(&other);
    knob.mouseDoubleClick(Press(knob, {80, 80}));
    EXPECT_EQ(other.calls.size(), 3u);
}

TEST_F(BigKnob, AListenerRemovedDuringACallIsNotCalledAgain)
{
    struct Remover : KnobLog
    {
        void BigKnobRotateValueChanged(WidgetBigKnob* k, double delta) override
        {
            KnobLog::BigKnobRotateValueChanged(k, delta);
            // Removes the other listener while the knob is still going through its list. The
            // victim must be skipped from this very callback on, while the remover still gets its
            // own rotation, push and "notdrag" calls.
            k->RemoveListener(victim);
        }
        WidgetBigKnob::Listener* victim = nullptr;
    } remover;
    remover.victim = &log; // registered first, so told after the remover
    knob.AddListener(&remover);
    knob.mouseDoubleClick(Press(knob, {80, 80}));
    EXPECT_EQ(remover.calls.size(), 3u);
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(BigKnob, HitTestFollowsTheHitImage)
{
    EXPECT_FALSE(knob.hitTest(80, 80)) << "no hit image";
    auto disc = Solid(kKnobSize, kKnobSize, juce::Colours::transparentBlack);
    // The opaque disc covers 30 to 130 on both axes, so the centre hits and (5, 5) falls on a
    // transparent pixel although it lies inside the bounds.
    juce::Graphics(disc).fillEllipse(30, 30, 100, 100);
    knob.SetImages({}, {}, {}, {}, {}, disc);
    EXPECT_TRUE(knob.hitTest(80, 80));
    EXPECT_FALSE(knob.hitTest(5, 5));
}

namespace
{
/** Whether the probe at `angle` (clockwise from 12 o'clock, radius 60) shows the lit gauge. */
bool LitAt(const juce::Image& image, double angle)
{
    const int x = juce::roundToInt(80.0 + 60.0 * std::sin(angle));
    // Image y grows downwards, hence the minus: angle 0 probes (80, 20).
    const int y = juce::roundToInt(80.0 - 60.0 * std::cos(angle));
    // Lime has green 255 and grey exactly 128, so the comparison must stay strict to count grey as
    // unlit.
    return image.getPixelAt(x, y).getGreen() > 128;
}
} // namespace

TEST_F(BigKnob, GaugeIsLitExactlyUpToTheAngle)
{
    const auto lit = Solid(kKnobSize, kKnobSize, juce::Colours::lime);
    knob.SetImages({}, {}, {}, {}, {Solid(kKnobSize, kKnobSize, juce::Colours::grey), lit}, {});
    knob.SetGaugeOnIndex(1);
    constexpr double margin = 2.0 * juce::MathConstants<double>::pi / 180.0;
    for (int value : {0, 128, 255})
    {
        knob.SetRotValue(value);
        const auto image = Render(knob);
        // Value 128 gives 237 + 128 / 255 * 246 = 360.5 degrees, just past 12 o'clock. Value 0
        // must leave the probes dark and value 255 must light them.
        const double angle = kStartAngle + value / 255.0 * (kEndAngle - kStartAngle);
        for (double a = kStartAngle + margin; a < kEndAngle - margin; a += margin)
        {
            // Skips probes within 2 degrees of the gauge's edge, where a rounded or blended pixel
            // could read either way.
            if (std::abs(a - angle) < margin)
                continue;
            EXPECT_EQ(LitAt(image, a), a < angle) << "value " << value << " probe " << a;
        }
    }
    // The value is still 255 from the loop's last pass, so this probe would be lit if index 2
    // selected a frame; the list holds only 0 and 1.
    knob.SetGaugeOnIndex(2);
    EXPECT_FALSE(LitAt(Render(knob), kEndAngle - margin)) << "index outside the gauge images lights nothing";
}

TEST_F(BigKnob, GlowOnlyWithAVisibleColourAndWiderWithPush)
{
    knob.SetImages(Solid(kKnobSize, kKnobSize, juce::Colours::transparentBlack), {}, {}, {}, {}, {});
    EXPECT_EQ(Render(knob).getPixelAt(80, 80), juce::Colours::black);
    knob.SetGradColours(juce::Colours::red, juce::Colours::transparentBlack);
    const auto glow = [this](int push)
    {
        knob.SetPushValue(push);
        // 64 of 80 pixels is 80 % of the radius.
        return Render(knob).getPixelAt(80 + 64, 80).getRed();
    };
    EXPECT_EQ(Render(knob).getPixelAt(80, 80).getRed(), 255);
    EXPECT_GT(glow(255), glow(0) + 60) << "at 80 % of the radius: faded at push 0, bright at 255";

    // Solid to 56 % of the radius (80 pixels), then fading out by 66 % + push / 750.
    knob.SetGradColours(juce::Colours::red, juce::Colours::red.withAlpha(0.0f));
    for (int push : {0, 128, 255})
        for (int x = 80; x < 160; x += 3)
        {
            knob.SetPushValue(push);
            const double f = (x + 0.5 - 80.0) / 80.0; // the pixel centre's share of the radius
            const double end = 0.66 + push / 750.0;
            // Over black, the red channel is simply 255 times the glow's alpha. At push 255 the
            // fade ends at 0.66 + 0.34 = 1.0, so x = 144 (f = 0.806) gives 1 - 0.246 / 0.44 =
            // 0.44, or red 112. At push 0 the fade has ended by 0.66 and the same pixel is black.
            const double alpha = f <= 0.56 ? 1.0 : f >= end ? 0.0 : 1.0 - (f - 0.56) / (end - 0.56);
            EXPECT_NEAR(Render(knob).getPixelAt(x, 80).getRed(), 255.0 * alpha, 6.0) << "push " << push << " x " << x;
        }
}

TEST_F(BigKnob, PointerHiddenWhileHeld)
{
    const juce::Point<float> centre(80.0f, 80.0f);
    knob.mouseDown(Press(knob, centre));
    EXPECT_EQ(knob.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NoCursor));
    knob.mouseUp(Press(knob, centre));
    // The release has to bring the hand cursor back, or the pointer would stay invisible over the
    // knob.
    EXPECT_EQ(knob.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
}

TEST(WidgetLinearSlider, WheelClampsAtTheEnds)
{
    WidgetLinearSlider slider("SldRytmKnobRot", juce::Slider::LinearVertical);
    slider.setRange(0.0, 255.0, 0.5);
    // Starts 5 from the end, so a larger wheel step would overshoot and has to stop at the limit.
    slider.setValue(5.0, juce::dontSendNotification);
    slider.mouseWheelMove(Press(slider, {8, 30}), guitest::Wheel(-1.0f));
    EXPECT_DOUBLE_EQ(slider.getValue(), 0.0);
    slider.setValue(250.0, juce::dontSendNotification);
    slider.mouseWheelMove(Press(slider, {8, 30}), guitest::Wheel(1.0f));
    EXPECT_DOUBLE_EQ(slider.getValue(), 255.0);
    // 255 - 0.9 = 254.1, and the nearest multiple of 0.5 is 254.0.
    slider.mouseWheelMove(Press(slider, {8, 30}, kShift), guitest::Wheel(-1.0f));
    EXPECT_DOUBLE_EQ(slider.getValue(), 254.0) << "0.9 steps snap to the 0.5 interval";
}

TEST(WidgetLinearSlider, ThumbPointFollowsTheValueAndCtrlClickResets)
{
    WidgetLinearSlider slider("SldRytmKnobPush", juce::Slider::LinearHorizontal);
    slider.setBounds(0, 0, 65, 16);
    slider.setRange(0.0, 255.0, 1.0);
    slider.setDoubleClickReturnValue(true, 0.0);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider.SetImages(Solid(61, 8, juce::Colours::grey), Solid(5, 8, juce::Colours::white),
                     Solid(65, 16, juce::Colours::grey));
    EXPECT_EQ(slider.GetThumbPoint().y, 8.0f);
    slider.SetValue(255.0, true);
    // The thumb's x is cut to a whole pixel, so the expected position is truncated the same way.
    EXPECT_EQ(slider.GetThumbPoint().x, float(int(slider.getPositionOfValue(255.0))));
    EXPECT_GT(slider.GetThumbPoint().x, 55.0f);
    // Goes back to the double-click return value set above, 0.
    slider.mouseDown(Press(slider, {60, 8}, kCtrl));
    EXPECT_DOUBLE_EQ(slider.getValue(), 0.0);
    slider.mouseDrag(Event(slider, {30, 8}, {60, 8}, kCtrl));
    EXPECT_DOUBLE_EQ(slider.getValue(), 0.0) << "no drag after a Ctrl-click";
    slider.mouseUp(Press(slider, {30, 8}));
    // Pressing where the thumb already sits keeps the press itself from explaining a changed
    // value; the rise must come from the drag.
    const juce::Point<float> thumb{float(slider.getPositionOfValue(0.0)), 8.0f}; // a press on the thumb
    slider.mouseDown(Press(slider, thumb));
    slider.mouseDrag(Event(slider, {40, 8}, thumb));
    EXPECT_GT(slider.getValue(), 0.0) << "the release after the Ctrl-click lets it drag again";
    slider.mouseUp(Press(slider, {40, 8}));
}

TEST(WidgetLinearSlider, ShiftSwitchesBetweenAbsoluteAndVelocityDragging)
{
    // Builds a fresh slider for each call, so no value or drag state carries over between the two
    // modes. Both calls use the same geometry, so the value under the pointer is the same for
    // both.
    auto dragged = [](juce::ModifierKeys mods)
    {
        WidgetLinearSlider slider("SldRytmKnobRot", juce::Slider::LinearVertical);
        slider.setBounds(0, 0, 16, 65);
        slider.setRange(0.0, 255.0, 1.0);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        slider.SetImages(Solid(8, 61, juce::Colours::grey), Solid(16, 5, juce::Colours::white),
                         Solid(16, 65, juce::Colours::grey));
        const juce::Point<float> press{8.0f, float(slider.getPositionOfValue(0.0))};
        slider.mouseDown(Press(slider, press, mods));
        slider.mouseDrag(Event(slider, {8.0f, 20.0f}, press, mods));
        const double value = slider.getValue();
        slider.mouseUp(Event(slider, {8.0f, 20.0f}, press, mods));
        double underPointer = 0.0; // the value whose track position is nearest the pointer
        // Searches the whole range for the value drawn nearest y = 20, so the test relies on the
        // slider's own mapping and not on a copy of its track margins.
        for (double v = 0.0; v <= 255.0; v += 1.0)
            if (std::abs(slider.getPositionOfValue(v) - 20.0) <
                std::abs(slider.getPositionOfValue(underPointer) - 20.0))
                underPointer = v;
        return std::pair{value, underPointer};
    };
    const auto [absolute, underPointer] = dragged(juce::ModifierKeys::leftButtonModifier);
    EXPECT_NEAR(absolute, underPointer, 1.0) << "the thumb follows the pointer";
    EXPECT_GT(std::abs(dragged(kShift).first - underPointer), 10.0) << "with Shift the drag is velocity-based";
}

namespace
{
/** Lit pixels along the vertical assist line at x, from y0 to y1 (a 1-pixel line on a pixel edge
    covers two columns at half strength). */
int LitRun(const juce::Image& image, int x, int y0, int y1)
{
    int lit = 0;
    // Half-strength white has a brightness of about 0.5 and passes the 0.3 limit, so reading one
    // of the two columns is enough.
    for (int y = y0; y < y1; ++y)
        lit += image.getPixelAt(x, y).getBrightness() > 0.3f ? 1 : 0;
    return lit;
}
} // namespace

TEST(WidgetAssistLine, DashedUnlessTheSliderSitsAtAnEnd)
{
    WidgetAssistLine overlay("DispRhythmAssistLine");
    overlay.setSize(kKnobSize, kKnobSize);
    overlay.SetCurrentControlCompName("RtmKnob");
    overlay.SetLineColour(WidgetAssistLine::COLOUR_CHANGE_RHYTHM_WHITE);
    EXPECT_FALSE(overlay.hitTest(80, 80));
    // Marker at (30 + 47, 20 + 47): probe the vertical line well below it.
    overlay.SetHorizontalLine(20.0f, 8.0f, true);
    overlay.SetVerticalLine(30.0f, 8.0f, false);
    const int dashed = LitRun(Render(overlay), 77, 90, 130);
    // 40 rows hold eight periods of 5, so 24 are lit; the tolerance of 3 allows for where the
    // pattern starts.
    EXPECT_NEAR(dashed, 40 * 3 / 5, 3) << "3 on, 2 off";
    overlay.SetVerticalLine(30.0f, 8.0f, true);
    EXPECT_EQ(LitRun(Render(overlay), 77, 90, 130), 40);
    EXPECT_EQ(LitRun(Render(overlay), 77, 134, 150), 0) << "lines end at 133";
}

TEST(WidgetAssistLine, LinesStartAtTheSlidersAndEachColourHasItsMarker)
{
    WidgetAssistLine overlay("DispSceneAssistLine");
    overlay.setSize(kKnobSize, kKnobSize);
    overlay.SetCurrentControlCompName("BtnScnKnob");
    overlay.SetLineColour(WidgetAssistLine::COLOUR_CHANGE_SCENE_WHITE);
    // Slider coordinates move by 47 across and 14 along into the overlay.
    overlay.SetVerticalLine(30.0f, 8.0f, true);     // x 77 from y 22
    overlay.SetHorizontalLine(100.0f, 20.0f, true); // y 147 from x 34
    const auto lines = Render(overlay);
    // Rows 21 and 22 are left out of both runs, since the line's start may be blended there.
    EXPECT_EQ(LitRun(lines, 77, 5, 21), 0) << "nothing above the vertical line's start";
    EXPECT_EQ(LitRun(lines, 77, 23, 60), 37);
    int horizontal = 0, beforeStart = 0;
    for (int x = 5; x < 33; ++x)
        beforeStart += lines.getPixelAt(x, 147).getBrightness() > 0.3f ? 1 : 0;
    for (int x = 35; x < 60; ++x)
        horizontal += lines.getPixelAt(x, 147).getBrightness() > 0.3f ? 1 : 0;
    EXPECT_EQ(beforeStart, 0);
    EXPECT_EQ(horizontal, 25);

    // The marker of the colour, centred on the crossing (77, 147).
    struct Case
    {
        WidgetAssistLine::ColourChangeIndex_t index;
        juce::Image marker;
    } cases[] = {{WidgetAssistLine::COLOUR_CHANGE_SCENE_PINK, VORNAX_SKIN(scn_302)},
                 {WidgetAssistLine::COLOUR_CHANGE_SCENE_AQUA, VORNAX_SKIN(scn_304)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        overlay.SetLineColour(c.index);
        const auto image = Render(overlay);
        // The corner is truncated from 62.5 and 132.5 to (62, 132). A marker 29 pixels high would
        // then reach row 160, one below the overlay's last row, which is why the loop checks the
        // height.
        const int left = int(77.0f - 14.5f), top = int(147.0f - 14.5f);
        int compared = 0;
        for (int y = 0; y < c.marker.getHeight(); ++y)
            for (int x = 0; x < c.marker.getWidth(); ++x)
                if (c.marker.getPixelAt(x, y).getAlpha() == 255 && top + y < kKnobSize)
                {
                    EXPECT_EQ(image.getPixelAt(left + x, top + y), c.marker.getPixelAt(x, y)) << x << "," << y;
                    ++compared;
                }
        // Keeps the comparison from passing without having compared anything, as it would with an
        // empty or fully translucent marker.
        EXPECT_GT(compared, 20);
    }
}
