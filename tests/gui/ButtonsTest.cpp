/*
 * Drives the image buttons and the blink logic by hand: each test sets images, states or mouse
 * events, then compares painted pixels, hit tests, a listener log or a repaint count with what is
 * expected. Colours act as labels, so one sampled pixel tells which image was drawn. Images and
 * states carry over between the checks within a test, so the order of those lines matters. Widgets
 * are painted into an image through Render, and mouse handlers are called directly.
 */
#include "GuiTestSupport.h"
#include "gui/widgets/WidgetBlinkButton.h"
#include "gui/widgets/WidgetRadioButton.h"
#include "gui/widgets/WidgetToggleButton.h"

#include <gtest/gtest.h>

using guitest::Press;
using guitest::Render;
using guitest::Solid;

namespace
{
// The hit tests use fixed points that rely on this size: x = 2 lies in the left half (0 to 9) and
// x = 15 in the right half.
constexpr int kSize = 20;
const juce::Colour kRed{0xffff0000}, kGreen{0xff00ff00}, kBlue{0xff0000ff}, kWhite{0xffffffff};

/** An image opaque only in its left half: the right half must pass clicks through. */
juce::Image LeftHalf(juce::Colour colour)
{
    // The image starts fully transparent because clear() below fills only the rectangle it is
    // given, leaving columns 10 to 19 at alpha 0.
    auto image = Solid(kSize, kSize, juce::Colours::transparentBlack);
    image.clear({0, 0, kSize / 2, kSize}, colour);
    return image;
}

// Samples (5, 10), a quarter of the way across, so the point lies in the opaque part even of a
// LeftHalf image.
juce::Colour Centre(juce::Component& c) { return Render(c).getPixelAt(kSize / 4, kSize / 2); }

// Several recorders can share one log, which makes the order of calls between listeners visible.
// The log is held by reference and must outlive the recorder.
struct Recorder : WidgetGateButton::Listener
{
    Recorder(std::vector<std::string>& sharedLog, std::string listenerName)
        : log(sharedLog), name(std::move(listenerName))
    {
    }
    void MouseUpDownGateButton(WidgetGateButton* b, bool isDown) override
    {
        log.push_back(name + (isDown ? " down" : " up"));
        // The state has to be read during the call, since the button may change it as soon as the
        // listeners return. A later call overwrites the value.
        stateWhenCalled = b->getState();
    }
    std::vector<std::string>& log;
    std::string name;
    // Starts at the value the listener test expects, so it is the log that shows the call took
    // place.
    juce::Button::ButtonState stateWhenCalled = juce::Button::buttonNormal;
};
} // namespace

// Each SetImages call replaces the whole set, so an empty argument removes an image given earlier.
// The fallback for a pressed button runs from down to over to normal.
TEST(WidgetGateButton, PaintFallsBackThroughTheImages)
{
    WidgetGateButton button("Gate", false);
    button.setSize(kSize, kSize);
    const auto normal = Solid(kSize, kSize, kRed), over = Solid(kSize, kSize, kGreen);

    button.SetImages(normal, over, {}, {});
    button.setState(juce::Button::buttonDown);
    EXPECT_EQ(Centre(button), kGreen) << "no down image: the over image";
    button.SetImages(normal, {}, {}, {});
    EXPECT_EQ(Centre(button), kRed) << "no down or over image: the normal image";
    button.SetImages(normal, over, Solid(kSize, kSize, kBlue), {});
    EXPECT_EQ(Centre(button), kBlue);
    // The mouse state goes back to normal so that only the forced flag can account for the blue
    // pixel that follows.
    button.setState(juce::Button::buttonNormal);
    button.SetForcedDown(true);
    EXPECT_EQ(Centre(button), kBlue) << "forced down paints pressed whatever the mouse does";
    button.SetImages(normal, over, {}, {});
    EXPECT_EQ(Centre(button), kGreen) << "forced down without a down image: the over image";
}

// Two image sets are needed: the first has no disabled image and must fall back to the normal one,
// the second has one. Blue stays at 0 in the first, which shows that the forced down state does
// not select the down image while the button is disabled.
TEST(WidgetGateButton, DisabledPaintsAtThirtyPercentEvenWhenForcedDown)
{
    WidgetGateButton button("Gate", false);
    button.setSize(kSize, kSize);
    button.SetImages(Solid(kSize, kSize, kRed), {}, Solid(kSize, kSize, kBlue), {});
    button.setEnabled(false);
    button.SetForcedDown(true);
    const auto pixel = Centre(button);
    // 0.3 * 255 is 76.5, so 75 to 78 pass; the tolerance absorbs rounding in the blend.
    EXPECT_NEAR(pixel.getRed(), 0.3 * 255, 2.0) << "normal image at 30 % over black";
    EXPECT_EQ(pixel.getBlue(), 0);
    button.SetImages(Solid(kSize, kSize, kRed), {}, Solid(kSize, kSize, kBlue), Solid(kSize, kSize, kWhite));
    // Green is the telling channel: the white disabled image has it, the red and blue images do
    // not. Red alone could not tell the disabled image from the normal one.
    EXPECT_NEAR(Centre(button).getGreen(), 0.3 * 255, 2.0) << "disabled image at 30 %";
}

TEST(WidgetGateButton, WithoutImagesDrawsNothingAndTakesNoClicks)
{
    WidgetGateButton button("Gate", false);
    button.setSize(kSize, kSize);
    // Black is the ground the widget is rendered on, so it means that nothing was painted there.
    EXPECT_EQ(Centre(button), juce::Colours::black);
    EXPECT_FALSE(button.hitTest(kSize / 2, kSize / 2));
}

TEST(WidgetButtons, TransparentPixelsPassClicksThroughExceptOnRadioButtons)
{
    juce::Component parent;
    parent.setSize(kSize, kSize);
    // getComponentAt finds nothing inside an invisible component, and a new JUCE component is
    // invisible.
    parent.setVisible(true);
    WidgetGateButton gate("Gate", false);
    WidgetBlinkButton blink("Blink");
    WidgetToggleButton toggle("Toggle");
    WidgetRadioButton radio("Radio");
    const auto shape = LeftHalf(kRed);
    gate.SetImages(shape, {}, {}, {});
    // The bright image is fully opaque while the dark one is half transparent, so the answer at x
    // = 15 tells which of the two shapes the hit test uses.
    blink.SetImages(shape, {}, {}, Solid(kSize, kSize, kGreen), {}, {}, {});
    blink.StopBlink(BUTTON_STATE_BRIGHT); // the hit test stays on the dark image's shape
    toggle.SetImages(shape, {}, {}, Solid(kSize, kSize, kGreen), {}, {}, {});
    // Switching the toggle on selects the opaque image for painting, yet the expected miss at x =
    // 15 shows that clicks still follow the shape of the off image.
    toggle.setToggleState(true, juce::dontSendNotification);
    // Both radio images are half transparent, so a hit at x = 15 can only come from the button
    // taking its whole rectangle.
    radio.SetImages(shape, {}, {}, shape, {}, {}, {});
    for (juce::Button* button : std::initializer_list<juce::Button*>{&gate, &blink, &toggle, &radio})
    {
        parent.addAndMakeVisible(button);
        button->setBounds(parent.getLocalBounds());
        button->toFront(false);
        EXPECT_EQ(parent.getComponentAt(2, 10), button) << button->getName();
        const bool takesWholeRect = button == &radio;
        // When the button refuses the point, getComponentAt returns the parent instead, which
        // makes the comparison false as expected for all but the radio button.
        EXPECT_EQ(parent.getComponentAt(15, 10) == button, takesWholeRect) << button->getName();
        // Only one button is in the parent at a time, so an earlier one cannot answer for the
        // next.
        parent.removeChildComponent(button);
    }
}

// Adding the first listener twice must neither call it twice nor move it: a second entry would
// lengthen the log, and a move would put "first" ahead of "second". The null listener must be
// dropped on adding, as the press walks the list.
TEST(WidgetGateButton, ListenersAreDeduplicatedAndToldLastAddedFirstBeforeTheButton)
{
    WidgetGateButton button("Gate", false);
    button.setSize(kSize, kSize);
    std::vector<std::string> log;
    Recorder first(log, "first"), second(log, "second");
    button.AddListener(&first);
    button.AddListener(&second);
    button.AddListener(&first);
    button.AddListener(nullptr);

    button.mouseDown(Press(button, {5, 5}));
    EXPECT_TRUE(button.IsForcedDown());
    // This is checked before mouseUp, while the recorder still holds the state seen on the press.
    // Normal means the base class had not yet switched the button to down.
    EXPECT_EQ(first.stateWhenCalled, juce::Button::buttonNormal) << "listeners run before the framework";
    button.mouseUp(Press(button, {5, 5}));
    EXPECT_FALSE(button.IsForcedDown());
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(log, (std::vector<std::string>{"second down", "first down", "second up", "first up"}));
}

// Walks one object through a chain of events, each step starting from the state the previous one
// left. Inserting or moving a step therefore changes what the later ones test.
TEST(BlinkControlInterface, StateMachine)
{
    using B = BlinkControlInterface;
    struct Step
    {
        // Applied to the shared object; the expected state is compared right after it.
        std::function<void(B&)> event;
        B::BlinkState_t expected;
    };
    const std::vector<Step> steps{
        {[](B& b)
         {
             // A trigger while blinking is off is ignored: it sets the phase but cannot start the
             // blinking. The last step repeats this after a stop.
             b.TriggerBlink(BUTTON_STATE_BRIGHT);
         },
         B::BLINK_STATE_OFF},
        {[](B& b)
         {
             b.StartBlinkWithDark();
         },
         B::BLINK_STATE_DARK},
        {[](B& b)
         {
             b.TriggerBlink(BUTTON_STATE_BRIGHT);
         },
         B::BLINK_STATE_BRIGHT},
        {[](B& b)
         {
             // The same phase twice in a row stays bright, which shows that a trigger sets the
             // phase and does not toggle it.
             b.TriggerBlink(BUTTON_STATE_BRIGHT);
         },
         B::BLINK_STATE_BRIGHT},
        {[](B& b)
         {
             b.TriggerBlink(BUTTON_STATE_DARK);
         },
         B::BLINK_STATE_DARK},
        {[](B& b)
         {
             b.StartBlinkWithBright();
         },
         B::BLINK_STATE_BRIGHT},
        {[](B& b)
         {
             b.StopBlink();
         },
         B::BLINK_STATE_OFF},
        {[](B& b)
         {
             b.TriggerBlink(BUTTON_STATE_DARK);
         },
         B::BLINK_STATE_OFF},
    };
    // No component is attached, so the state changes have to work without anything to repaint.
    B blink(B::BLINK_STATE_OFF);
    for (size_t i = 0; i < steps.size(); ++i)
    {
        steps[i].event(blink);
        EXPECT_EQ(blink.GetBlinkState(), steps[i].expected) << "step " << i;
    }
}

namespace
{
/** Counts the repaints asked of the component it caches. */
struct RepaintCounter : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    // JUCE asks the cached image first on each repaint of a visible component. The comparison is
    // true after the increment, so one expression counts the request and lets the repaint go on.
    bool invalidateAll() override { return ++count > 0; }
    bool invalidate(const juce::Rectangle<int>&) override { return ++count > 0; }
    void releaseResources() override {}
    int count = 0;
};
} // namespace

// Counts repaints and not state changes, because a second trigger of the same phase leaves the
// state as it was and would be invisible to GetBlinkState.
TEST(BlinkControlInterface, EveryChangeRepaintsEvenToTheSamePhase)
{
    juce::Component lamp;
    lamp.setSize(kSize, kSize);
    // An invisible component drops its repaints before they reach the cached image, and the count
    // would stay 0.
    lamp.setVisible(true);
    auto* counter = new RepaintCounter; // owned by the component
    lamp.setCachedComponentImage(counter);
    BlinkControlInterface blink(BlinkControlInterface::BLINK_STATE_OFF);
    blink.SetBlinkComponent(&lamp);
    // Discards whatever repaints the setup above asked for, so the 4 below stands for the start,
    // two triggers and the stop.
    counter->count = 0;
    blink.StartBlinkWithDark();
    blink.TriggerBlink(BUTTON_STATE_BRIGHT);
    blink.TriggerBlink(BUTTON_STATE_BRIGHT);
    blink.StopBlink();
    EXPECT_EQ(counter->count, 4);
    blink.TriggerBlink(BUTTON_STATE_BRIGHT); // not blinking: nothing to draw
    EXPECT_EQ(counter->count, 4);
}

// The first image is the dark look and the fourth the bright one. The later checks build on the
// earlier ones: the mixed colour needs the steady bright state left by StopBlink.
TEST(WidgetBlinkButton, PaintModes)
{
    WidgetBlinkButton button("Blink");
    button.setSize(kSize, kSize);
    button.SetImages(Solid(kSize, kSize, kRed), {}, {}, Solid(kSize, kSize, kGreen), {}, {}, {});
    EXPECT_EQ(Centre(button), kRed);
    button.StartBlinkWithBright();
    EXPECT_EQ(Centre(button), kGreen);
    button.TriggerBlink(BUTTON_STATE_DARK);
    EXPECT_EQ(Centre(button), kRed);
    button.StopBlink(BUTTON_STATE_BRIGHT);
    EXPECT_FALSE(button.IsBlinkOn());
    EXPECT_EQ(Centre(button), kGreen) << "StopBlink(bright) shows the steady bright image";

    button.SetDarkImagePreDraw(true);
    button.SetBrightImageOpacity(0.5f);
    const auto mixed = Centre(button);
    // Half of green over opaque red gives about 128 in both channels. Without the dark layer red
    // would be 0, and at full opacity green would be 255.
    EXPECT_NEAR(mixed.getRed(), 128, 2) << "half the bright image over the dark one";
    EXPECT_NEAR(mixed.getGreen(), 128, 2);
    button.StopBlink(BUTTON_STATE_DARK);
    EXPECT_EQ(Centre(button), kRed) << "steady dark shows only the dark layer";
    // The button was just stopped in the dark state, so the green that returns comes from the
    // forced flag alone, still at half opacity over red.
    button.SetForcedBrightness(true);
    EXPECT_NEAR(Centre(button).getGreen(), 128, 2) << "forced brightness ignores the state";
}

// The text lives in a child label that is made by the first non-empty text. A later text is
// ignored while that label exists, and an empty one removes it.
TEST(WidgetRadioButton, ButtonTextIsOneWordPerLineAndTheFirstTextStays)
{
    WidgetRadioButton button("Radio");
    button.setSize(40, 30);
    button.SetButtonText("TYPE 1", 12.0f);
    EXPECT_EQ(button.GetButtonText(), "TYPE\n1");
    ASSERT_EQ(button.getNumChildComponents(), 1);
    EXPECT_EQ(button.getChildComponent(0)->getName(), "ButtonText");
    button.SetButtonText("OTHER", 12.0f);
    EXPECT_EQ(button.GetButtonText(), "TYPE\n1");
    button.SetTextColour(juce::Colours::grey, juce::Colours::white);
    button.setToggleState(true, juce::dontSendNotification);
    // Painting comes before the label is read, so a colour or position that is updated while
    // painting counts too.
    Render(button);
    const auto* label = dynamic_cast<juce::Label*>(button.getChildComponent(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->findColour(juce::Label::textColourId), juce::Colours::white);
    EXPECT_EQ(label->getBounds(), button.getLocalBounds());
    EXPECT_EQ(label->getJustificationType(), juce::Justification(juce::Justification::centred));
    button.SetButtonText("", 12.0f);
    EXPECT_EQ(button.GetButtonText(), "");
    EXPECT_EQ(button.getNumChildComponents(), 0);
}

TEST(WidgetRadioButton, GroupAndIndex)
{
    // JUCE switches off the other buttons of a radio group only among children of the same parent,
    // so both need this one.
    juce::Component parent;
    WidgetRadioButton one("One"), two("Two");
    for (auto* b : {&one, &two})
    {
        parent.addAndMakeVisible(b);
        b->setClickingTogglesState(true);
    }
    one.SetRadioGroupAndButtonIndex(184, 1);
    two.SetRadioGroupAndButtonIndex(184, 2);
    EXPECT_EQ(two.GetGroupButtonIndex(), 2);
    one.setToggleState(true, juce::dontSendNotification);
    two.setToggleState(true, juce::dontSendNotification);
    // Nobody switched this button off directly: turning on the second one of group 184 did it.
    EXPECT_FALSE(one.GetToggleState());
    EXPECT_TRUE(two.GetToggleState());
}

// Covers both the label, which carries the text and font, and the text the button itself paints.
// The enabled image is rendered before the button is disabled, as it gives the reference for the
// half alpha check.
TEST(WidgetGateButton, LabelTakesTheButtonNameAndArialMapsToTheEmbeddedFace)
{
    WidgetGateButton button("OK", true);
    button.setSize(76, 23);
    ASSERT_NE(button.GetLabel(), nullptr);
    EXPECT_EQ(button.GetLabel()->getName(), "OKLabel");
    EXPECT_EQ(button.GetLabel()->getText(), "OK");
    button.SetFont(juce::Font("Arial", 14.0f, juce::Font::plain));
    EXPECT_EQ(button.GetLabel()->getFont().getTypefaceName(), "DejaVu Sans");
    EXPECT_FLOAT_EQ(button.GetLabel()->getFont().getHeight(), 14.0f);
    button.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    const auto image = Render(button);
    int lit = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            lit += image.getPixelAt(x, y).getBrightness() > 0.5f ? 1 : 0;
    EXPECT_GT(lit, 10) << "the button text is drawn by the button";
    auto brightest = [](const juce::Image& im)
    {
        int most = 0;
        // The text is white on black, so the red channel alone measures its brightness. The
        // highest value is used because edge pixels of the glyphs are blended.
        for (int y = 0; y < im.getHeight(); ++y)
            for (int x = 0; x < im.getWidth(); ++x)
                most = std::max(most, int(im.getPixelAt(x, y).getRed()));
        return most;
    };
    const int enabled = brightest(image);
    button.setEnabled(false);
    // With an enabled peak of 255, for example, the disabled peak must lie between 123.5 and
    // 131.5.
    EXPECT_NEAR(brightest(Render(button)), enabled * 0.5, 4) << "a disabled button's text at half alpha";
}

// The first three images belong to the off state and the fourth begins the on set. Only the off
// set has a down image here, so a pressed button that is on must fall back within its own set and
// not borrow the blue one.
TEST(WidgetToggleButton, ImageSetFollowsTheToggleState)
{
    WidgetToggleButton button("BtnAuto");
    button.setSize(kSize, kSize);
    button.SetImages(Solid(kSize, kSize, kRed), {}, Solid(kSize, kSize, kBlue), Solid(kSize, kSize, kGreen), {}, {},
                     {});
    EXPECT_EQ(Centre(button), kRed);
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(Centre(button), kGreen);
    button.setState(juce::Button::buttonDown);
    EXPECT_EQ(Centre(button), kGreen) << "no 'on down' image: the 'on' normal image";
    button.setToggleState(false, juce::dontSendNotification);
    // The button is still held down from the check before, so switching the toggle off brings up
    // the down image of the off set.
    EXPECT_EQ(Centre(button), kBlue);
}
