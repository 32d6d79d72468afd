/*
 * Drives the volume control through its number label with made-up mouse events and checks the
 * resulting value, the notifications and the fading slider picture. The label's text is the value:
 * a drag or wheel step starts from it, changes it and notifies listeners, and the slider follows.
 * A drag gives one step per 30 pixels, upwards being positive, and the remainder is kept for the
 * next event. Animations advance only while messages are dispatched, so tests that need a finished
 * fade pump the message loop.
 */
#include "GuiTestSupport.h"
#include "MessagePump.h"
#include "gui/widgets/WidgetVolumeSlider.h"

#include <gtest/gtest.h>

using guitest::Event;
using guitest::Press;

namespace
{
// The left button is included because Ctrl alone would describe a pointer moving with no button
// held.
const auto kCtrl = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
// Relative to the label, close to the middle of its 29 by 13 pixels.
const juce::Point<float> kOnLabel{15.0f, 6.0f};

// Gives each test a new widget and a notification count that starts at zero.
class VolumeWidget : public ::testing::Test
{
protected:
    VolumeWidget()
    {
        widget.setBounds(27, 197, 40, 140);
        // Each layer has its own flat colour, so one pixel is enough to tell which layer is on top
        // there.
        widget.SetImages(guitest::Solid(40, 140, juce::Colours::darkgrey), guitest::Solid(29, 13, juce::Colours::black),
                         guitest::Solid(20, 100, juce::Colours::orange), guitest::Solid(20, 5, juce::Colours::white));
        widget.SetLabelAndSliderBounds(6, 121, 29, 13, 11, 12, 20, 100);
        label().addListener(&notifications);
    }
    // The counter is declared after the widget and so is destroyed before it. Without this call
    // the label would be left holding a pointer to a dead listener.
    ~VolumeWidget() override { label().removeListener(&notifications); }

    VolumeLabel& label() { return *widget.GetVolumeLabel(); }
    // Reads the number from the text, so it shows what the user sees and not the slider's value.
    int value() { return label().getText().getIntValue(); }

    /** One drag event `dy` pixels from the press, as the label forwards it. */
    void DragBy(float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // The offset is measured from the press, not from the previous event. Because the pointer
        // is moved back to the press point after a drag step, successive calls add up: 29 and then
        // 1 make 30.
        label().mouseDrag(Event(label(), kOnLabel.translated(0.0f, dy), kOnLabel, mods));
    }

    // Declared ahead of the widget, so it exists before the widget is built and outlives it.
    guitest::PointerRecorder pointer;
    WidgetVolumeSlider widget{"SldCommOscVol", -9, 3, 0};
    guitest::LabelCounter notifications;
};
} // namespace

// 65 is two steps of 30 with 5 left over. Both steps arrive in one event and cause a single
// notification.
TEST_F(VolumeWidget, SixtyFivePixelsUpGiveTwoStepsAndKeepFive)
{
    label().mouseDown(Press(label(), kOnLabel));
    DragBy(-65.0f);
    EXPECT_EQ(value(), 2);
    EXPECT_EQ(widget.GetDragAccumulator(), 5);
    EXPECT_EQ(notifications.count, 1);
    EXPECT_DOUBLE_EQ(widget.GetSlider().getValue(), 2.0);
    ASSERT_EQ(pointer.moves.size(), 1u);
    EXPECT_EQ(pointer.moves[0], label().localPointToGlobal(kOnLabel));
}

// The remainder also works downwards: -29 is not yet a step, and one more pixel completes -30,
// leaving nothing over.
TEST_F(VolumeWidget, TwentyNineDownThenOneMoreGivesMinusOne)
{
    label().mouseDown(Press(label(), kOnLabel));
    DragBy(29.0f);
    EXPECT_EQ(value(), 0);
    EXPECT_EQ(notifications.count, 0);
    DragBy(1.0f);
    EXPECT_EQ(value(), -1);
    EXPECT_EQ(widget.GetDragAccumulator(), 0);
}

TEST_F(VolumeWidget, AtTheMaximumUpwardDragAndWheelChangeNothing)
{
    // Set silently, so the notification count still starts at zero.
    label().setText("3", juce::dontSendNotification);
    label().mouseDown(Press(label(), kOnLabel));
    // Ninety pixels would be three steps if the value were not already at its upper limit.
    DragBy(-90.0f);
    label().mouseWheelMove(Press(label(), kOnLabel), guitest::Wheel(1.0f));
    EXPECT_EQ(value(), 3);
    EXPECT_EQ(notifications.count, 0);
    label().mouseWheelMove(Press(label(), kOnLabel), guitest::Wheel(-1.0f));
    EXPECT_EQ(value(), 2);
}

// Without the reset, the 29 pixels left from the drag would turn the next single pixel into an
// extra step.
TEST_F(VolumeWidget, AWheelStepClearsTheDragRemainder)
{
    label().mouseDown(Press(label(), kOnLabel));
    DragBy(-29.0f);
    ASSERT_EQ(widget.GetDragAccumulator(), 29);
    label().mouseWheelMove(Press(label(), kOnLabel), guitest::Wheel(1.0f));
    EXPECT_EQ(value(), 1);
    EXPECT_EQ(widget.GetDragAccumulator(), 0);
}

TEST_F(VolumeWidget, ThePictureFadesInOverAHundredAndFiftyMilliseconds)
{
    // Taken before the press, so the measured time covers the whole fade. The limit of 140 leaves
    // 10 ms for the coarseness of the clock.
    const auto start = juce::Time::getMillisecondCounter();
    label().mouseDown(Press(label(), kOnLabel));
    ASSERT_TRUE(vornax::test::PumpUntil(
        [&]
        {
            return !widget.GetAnimator().isAnimating(&widget.GetSliderBack());
        },
        3000));
    // An animation never ends early: whenever it is over, its time has passed.
    EXPECT_GE(juce::Time::getMillisecondCounter() - start, 140u);
    EXPECT_FLOAT_EQ(widget.GetSliderBack().getAlpha(), 1.0f);
    label().mouseUp(Press(label(), kOnLabel));
}

TEST_F(VolumeWidget, TheFillShowsBelowTheValue)
{
    widget.SetSliderValue(-3);
    auto& slider = widget.GetSlider();
    ASSERT_TRUE(vornax::test::PumpUntil(
        [&]
        {
            return slider.getValue() == -3.0;
        },
        1000));
    // The picture as a press shows it; the slider sits at (11, 12) in it.
    widget.GetSliderBack().setAlpha(1.0f);
    const auto image = guitest::Render(widget.GetSliderBack());
    // Column 21 is the middle of the 20 pixel wide slider. The value -3 is halfway between -9 and
    // 3, which leaves room on both sides, and 8 pixels up or down clears the 5 pixel high thumb.
    const int x = 11 + 10, pos = 12 + int(slider.getPositionOfValue(-3.0));
    EXPECT_NE(image.getPixelAt(x, pos - 8), juce::Colours::orange) << "above the value: no fill";
    EXPECT_EQ(image.getPixelAt(x, pos + 8), juce::Colours::orange) << "below the value: the fill";
    EXPECT_EQ(image.getPixelAt(x, pos), juce::Colours::white) << "the thumb on the value";
}

TEST_F(VolumeWidget, CtrlClickResetsAndTheFollowingDragIsSilent)
{
    label().setText("-5", juce::dontSendNotification);
    label().mouseDown(Press(label(), kOnLabel, kCtrl));
    EXPECT_EQ(value(), 0);
    EXPECT_EQ(notifications.count, 1);
    // This would be four steps upwards, but the press that reset the value blocks dragging until
    // the button is released.
    DragBy(-120.0f, kCtrl);
    EXPECT_EQ(value(), 0);
    EXPECT_EQ(notifications.count, 1);
    label().mouseUp(Press(label(), kOnLabel));
    label().mouseDown(Press(label(), kOnLabel));
    DragBy(-30.0f);
    EXPECT_EQ(value(), 1) << "dragging works again after the release";
}

TEST_F(VolumeWidget, DoubleClickSetsTheDefault)
{
    label().mouseDoubleClick(Press(label(), kOnLabel));
    EXPECT_EQ(notifications.count, 0) << "already the default: the label sends nothing";
    label().setText("-7", juce::dontSendNotification);
    label().mouseDoubleClick(Press(label(), kOnLabel));
    EXPECT_EQ(value(), 0);
    EXPECT_EQ(notifications.count, 1);
}

// The link is one way: a value set from code moves the picture but neither changes the number nor
// notifies.
TEST_F(VolumeWidget, SetSliderValueLeavesTheLabel)
{
    widget.SetSliderValue(-6);
    EXPECT_DOUBLE_EQ(widget.GetSlider().getValue(), -6.0);
    EXPECT_EQ(value(), 0);
    EXPECT_EQ(notifications.count, 0);
}

TEST_F(VolumeWidget, OnlyTheNumberTakesTheMouseAndThePictureFadesWithThePress)
{
    // The label covers x 6 to 34 and y 121 to 133, so this point is on it. The next one lies on
    // the slider picture.
    EXPECT_TRUE(widget.hitTest(10, 125));
    EXPECT_FALSE(widget.hitTest(20, 60)) << "the faded-in picture never takes clicks";
    EXPECT_EQ(widget.GetSliderBack().getAlpha(), 0.0f);
    label().mouseDown(Press(label(), kOnLabel));
    EXPECT_TRUE(widget.GetAnimator().isAnimating(&widget.GetSliderBack()));
    label().mouseUp(Press(label(), kOnLabel));
    // The release starts a fade of its own, so the animator is still busy.
    EXPECT_TRUE(widget.GetAnimator().isAnimating(&widget.GetSliderBack()));
}

TEST_F(VolumeWidget, LabelPaintsItsNumberOverItsBackground)
{
    label().setText("-9", juce::dontSendNotification);
    const auto image = guitest::Render(label());
    int white = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            white += image.getPixelAt(x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT(white, 10);
    // The number's ink is centred in the label.
    double sumX = 0.0, sumY = 0.0, ink = 0.0;
    // Finds the centre of the ink as an average of pixel centres weighted by brightness; the black
    // background adds nothing. For a label of 29 by 13 the result must lie within 2 pixels of
    // (14.5, 6.5).
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const double b = image.getPixelAt(x, y).getBrightness();
            sumX += b * (x + 0.5);
            sumY += b * (y + 0.5);
            ink += b;
        }
    EXPECT_NEAR(sumX / ink, image.getWidth() / 2.0, 2.0);
    EXPECT_NEAR(sumY / ink, image.getHeight() / 2.0, 2.0);
}
