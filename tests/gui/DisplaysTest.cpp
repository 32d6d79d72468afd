/*
 * Checks small display widgets by calling their mouse, timer and tick methods directly, then
 * reading state back or rendering the widget to an image and comparing pixels. The event helpers
 * and renderer come from guitest, while local recorders turn listener callbacks into lists that
 * can be compared in one go. Many checks build on the state left by the lines before them in the
 * same test, so the order of calls inside a test matters. Test images carry single marker pixels
 * or flat colours, so one pixel read tells which layer was drawn.
 */
#include "GuiTestSupport.h"
#include "ResCommon.h"
#include "gui/SkinImage.h"
#include "gui/widgets/BlinkClock.h"
#include "gui/widgets/TempoDigits.h"
#include "gui/widgets/WidgetBlinkDigits.h"
#include "gui/widgets/WidgetPeakMeter.h"
#include "gui/widgets/WidgetRingSection.h"
#include "gui/widgets/WidgetSignalFlow.h"
#include "gui/widgets/WidgetToggleButton.h"

#include <gtest/gtest.h>

#include <map>

using guitest::Event;
using guitest::Press;
using guitest::Render;
using guitest::Solid;
using D = WidgetBlinkDigits;

namespace
{
// The lit segments of every character, a..g, as the display's character table gives them.
const std::map<char, std::string> kSegmentTable = {
    {'0', "abcdef"}, {'1', "bc"},     {'I', "bc"},    {'2', "abdeg"},  {'Z', "abdeg"},  {'3', "abcdg"},
    {'4', "bcfg"},   {'5', "acdfg"},  {'S', "acdfg"}, {'6', "acdefg"}, {'7', "abc"},    {'8', "abcdefg"},
    {'9', "abcdfg"}, {'A', "abcefg"}, {'B', "cdefg"}, {'C', "adef"},   {'D', "bcdeg"},  {'E', "adefg"},
    {'F', "aefg"},   {'G', "acdef"},  {'H', "bcefg"}, {'X', "bcefg"},  {'J', "bcde"},   {'K', "acefg"},
    {'L', "def"},    {'M', "abcef"},  {'N', "ceg"},   {'O', "cdeg"},   {'P', "abefg"},  {'Q', "abcfg"},
    {'R', "eg"},     {'T', "defg"},   {'U', "bcdef"}, {'V', "cdef"},   {'W', "bcdefg"}, {'Y', "bcdfg"},
    {'-', "g"},      {'_', "d"},      {'/', "beg"},   {'.', ""},       {' ', ""},       {'?', ""},
};

// Segments are visited in index order, so the result is in alphabetical order and can be compared
// directly with the strings in the table. A dark digit gives an empty string, the same as the
// blank entry.
std::string LitOf(const D& d, int digit)
{
    std::string lit;
    for (int s = 0; s < D::kSegments; ++s)
        if (d.IsSegmentLit(digit, s))
            lit += char('a' + s);
    return lit;
}

// Throws std::out_of_range for a character that has no entry in the table, so a mistyped
// expectation fails the test instead of matching an empty string.
std::string Expected(char c) { return kSegmentTable.at(c); }

/** The three digits read back as the table's characters (digits and blanks only). */
std::string Shown(const D& d)
{
    std::string text;
    for (int digit = 0; digit < D::kDigits; ++digit)
    {
        // The question mark stays when the pattern is neither blank nor a digit. The eleven
        // candidates have distinct patterns, so at most one matches and the loop needs no early
        // exit. Letters that share a pattern with a digit read back as the digit: S comes out as
        // 5.
        char found = '?';
        for (const char c : std::string(" 0123456789"))
            if (LitOf(d, digit) == Expected(c))
                found = c;
        text += found;
    }
    return text;
}

// Writes callbacks into a log owned by the test, held by reference, so the log must outlive the
// recorder. Several recorders can share one log, and their name prefixes then show the order in
// which they were told.
struct DigitsRecorder : D::Listener
{
    explicit DigitsRecorder(std::vector<std::string>& sharedLog, std::string n = "") : log(sharedLog), name(n) {}
    void BlinkDigitsMouseDown() override { log.push_back(name + "down"); }
    void BlinkDigitsMouseUp() override { log.push_back(name + "up"); }
    void BlinkDigitsMouseDoubleClicked() override { log.push_back(name + "double"); }
    void BlinkDigitsValueChanged(int delta, bool byDrag) override
    {
        // Gives entries such as "drag 2" or "wheel -1", so both the source of the change and its
        // signed amount are compared.
        log.push_back(name + (byDrag ? "drag " : "wheel ") + std::to_string(delta));
    }
    std::vector<std::string>& log;
    std::string name;
};

// Segment images for paint tests: segment s lights only the pixel (2 s, 0) of a 20 x 29 cell.
std::array<juce::Image, D::kSegments> MarkerSegments()
{
    std::array<juce::Image, D::kSegments> images;
    for (int s = 0; s < D::kSegments; ++s)
    {
        // Starting from a clear image keeps stacked segments from hiding one another: a marks
        // column 0, b column 2, and so on up to g at column 12.
        images[size_t(s)] = Solid(20, 29, juce::Colours::transparentBlack);
        images[size_t(s)].setPixelAt(2 * s, 0, juce::Colours::white);
    }
    return images;
}
} // namespace

// Runs the whole table through the second digit, which has index 1 when read back. Both cases of a
// letter must give the same pattern.
TEST(WidgetBlinkDigits, EveryCharacterLightsItsSegmentsInEitherCase)
{
    D digits("DispBpm7Seg");
    for (const auto& [c, segments] : kSegmentTable)
    {
        digits.SetDisplayText(juce::String::charToString(juce::juce_wchar(c)), D::DIGIT_SECOND);
        EXPECT_EQ(LitOf(digits, 1), segments) << "character " << c;
        // Digits and punctuation have no lower case, so for them this second write repeats the
        // first.
        const char lower = char(std::tolower(c));
        digits.SetDisplayText(juce::String::charToString(juce::juce_wchar(lower)), D::DIGIT_SECOND);
        EXPECT_EQ(LitOf(digits, 1), segments) << "character " << lower;
    }
    EXPECT_EQ(digits.GetDecimalPoint(), D::DECIMAL_POINT_NONE) << "a full stop never sets the decimal point";
}

// The steps share one widget: the single-digit writes in the middle depend on the "123" left by
// the longer text before them.
TEST(WidgetBlinkDigits, TextFillsTheDigitsFromTheRight)
{
    D digits("DispBpm7Seg");
    digits.SetDisplayText("8", D::DIGIT_ALL);
    EXPECT_EQ(Shown(digits), "  8");
    digits.SetDisplayText("1234", D::DIGIT_ALL);
    EXPECT_EQ(Shown(digits), "123") << "characters after the third are not shown";
    // Writing one digit must leave its neighbours alone, so the 1 and the 3 are still expected on
    // either side of the E.
    digits.SetDisplayText("E", D::DIGIT_SECOND);
    EXPECT_EQ(LitOf(digits, 0), Expected('1'));
    EXPECT_EQ(LitOf(digits, 1), Expected('E'));
    EXPECT_EQ(LitOf(digits, 2), Expected('3'));
    digits.SetDisplayText("7", D::Digit_t(5));
    EXPECT_EQ(LitOf(digits, 1), Expected('E')) << "an unknown digit changes nothing";
    // The patterns of the three digits are joined from left to right, and a blank digit adds
    // nothing. So "-5" is expected as "g" followed by "acdfg", with the dark first digit leaving
    // no trace in the string.
    for (const auto& [nudge, shown] : std::vector<std::pair<const char*, std::string>>{
             {"-99", "g" + Expected('9') + Expected('9')}, {"-5", "g" + Expected('5')}, {"0", Expected('0')}})
    {
        digits.SetDisplayText(nudge, D::DIGIT_ALL);
        EXPECT_EQ(LitOf(digits, 0) + LitOf(digits, 1) + LitOf(digits, 2), shown) << "nudge " << nudge;
    }
    // The last nudge left a 0 in the third digit, so there is something lit for the empty text to
    // clear.
    digits.SetDisplayText("", D::DIGIT_THIRD);
    EXPECT_EQ(LitOf(digits, 2), "") << "an empty text darkens the digit";
}

// Tempos are in hundredths. 4050 rounded is 40.5 + 0.5 = 41, while 4099 truncated stays 40. 99950
// rounded would reach 1000, which does not fit three digits, so 999 is expected there.
TEST(TempoDigits, ShowsEveryTempoText)
{
    struct Case
    {
        int bpmX100;
        bool rounded;
        const char* shown;
    };
    // Whole tempo: (int)(bpm + 0.5) while following the host, bpm / 100 truncated otherwise.
    const Case cases[] = {
        {4000, false, " 40"}, {4099, false, " 40"},  {4050, true, " 41"},   {12000, false, "120"},
        {12850, true, "129"}, {12850, false, "128"}, {99900, false, "999"}, {99949, true, "999"},
        {99950, true, "999"}, {99999, true, "999"},  {99999, false, "999"},
    };
    D digits("DispBpm7Seg");
    for (const auto& c : cases)
    {
        // Set before each case so that the check for no decimal point proves ShowWhole clears it,
        // rather than finding it clear from the start.
        digits.SetDecimalPoint(D::DECIMAL_POINT_SECOND);
        TempoDigits::ShowWhole(digits, c.bpmX100, c.rounded);
        EXPECT_EQ(Shown(digits), c.shown) << c.bpmX100 << (c.rounded ? " rounded" : " truncated");
        EXPECT_EQ(digits.GetDecimalPoint(), D::DECIMAL_POINT_NONE);
    }
}

// The tenth is cut off, not rounded: 12099 is 120.99 and shows 9, and 12850 is 128.50 and shows 5.
// It stands in the third digit, with the second point lit before it.
TEST(TempoDigits, DecimalModeShowsTheTenthsAfterThePoint)
{
    D digits("DispBpm7Seg");
    for (const auto& [bpmX100, shown] :
         std::vector<std::pair<int, const char*>>{{12850, "  5"}, {4000, "  0"}, {12099, "  9"}, {99990, "  9"}})
    {
        // Lights every segment first, so the two blanks expected on the left show that ShowTenths
        // darkens the digits it does not use.
        digits.SetDisplayText("888", D::DIGIT_ALL);
        TempoDigits::ShowTenths(digits, bpmX100);
        EXPECT_EQ(Shown(digits), shown) << bpmX100;
        EXPECT_EQ(digits.GetDecimalPoint(), D::DECIMAL_POINT_SECOND);
    }
}

TEST(WidgetBlinkDigits, PaintsDigitsUnlessDarkOrDisabledButAlwaysThePoints)
{
    D digits("DispBpm7Seg");
    digits.setSize(60, 29);
    const auto segments = MarkerSegments();
    const auto point = Solid(4, 4, juce::Colours::red);
    // The last argument is the distance from one digit to the next. At 20 pixels the three digits
    // fill the width of 60 exactly.
    digits.SetImages(segments.data(), point, 20);
    digits.SetDisplayText("1-7", D::DIGIT_ALL);
    // The point values are bit flags, so both points can be lit at once by combining them.
    digits.SetDecimalPoint(D::DecimalPointIndex_t(D::DECIMAL_POINT_SECOND | D::DECIMAL_POINT_FIRST));

    // Finds a segment's marker from the digit's left edge plus the segment's column. For g in the
    // second digit that is 20 + 12 = 32.
    const auto lit = [](const juce::Image& image, int digit, char segment)
    {
        return image.getPixelAt(digit * 20 + 2 * (segment - 'a'), 0) == juce::Colours::white;
    };
    auto image = Render(digits);
    EXPECT_TRUE(lit(image, 0, 'b') && lit(image, 0, 'c') && !lit(image, 0, 'a'));
    EXPECT_TRUE(lit(image, 1, 'g') && !lit(image, 1, 'b'));
    EXPECT_TRUE(lit(image, 2, 'a') && lit(image, 2, 'b') && lit(image, 2, 'c') && !lit(image, 2, 'g'));
    EXPECT_EQ(image.getPixelAt(37, 25), juce::Colours::red) << "second point at (36, 24)";
    EXPECT_EQ(image.getPixelAt(17, 25), juce::Colours::red) << "first point at (16, 24)";

    // The dark blink phase comes first and the disabled state second. The second round stops the
    // blink before disabling, so only the disabled state can account for the missing digits.
    for (const bool dark : {true, false})
    {
        if (dark)
            digits.StartBlinkWithDark();
        else
        {
            digits.StopBlink();
            digits.setEnabled(false);
        }
        image = Render(digits);
        EXPECT_FALSE(lit(image, 0, 'b') || lit(image, 1, 'g') || lit(image, 2, 'a'));
        EXPECT_EQ(image.getPixelAt(37, 25), juce::Colours::red) << "the points stay";
    }
    digits.setEnabled(true);
    // The widget has to be enabled again first, since a disabled one hides its digits whatever the
    // blink phase.
    digits.StartBlinkWithBright();
    EXPECT_TRUE(lit(Render(digits), 1, 'g')) << "the bright phase shows the digits";

    // Cutting the images to 15 pixels keeps all seven markers, the last being at column 12, while
    // making the image width differ from the 20 used before.
    auto narrow = MarkerSegments();
    for (auto& segment : narrow)
        segment = segment.getClippedImage({0, 0, 15, 29}).createCopy();
    digits.SetImages(narrow.data(), point, 0);
    image = Render(digits);
    EXPECT_EQ(image.getPixelAt(15 + 2 * 6, 0), juce::Colours::white) << "width 0: the segment image's width (15)";
    EXPECT_EQ(image.getPixelAt(2 * 15 + 2 * 2, 0), juce::Colours::white) << "third digit's c at 30 + 4";
    // With the old spacing of 20 the third digit's c would be at 44. With 15 that column is 14
    // pixels into the third digit, past its last marker, so it must be unlit.
    EXPECT_NE(image.getPixelAt(2 * 20 + 2 * 2, 0), juce::Colours::white);
}

// Follows the rest through five drags. 25 reports 2 and keeps 5; adding 5 reports 1 and keeps 0; 9
// is only kept; 9 - 32 = -23 reports -2 and keeps -3; -3 - 7 = -10 reports -1. Division goes
// towards zero, so the rest has the sign of the total.
TEST(WidgetBlinkDigits, DragReportsTensOfPixelsAndKeepsTheRest)
{
    D digits("DispBpm7Seg");
    digits.setSize(60, 29);
    std::vector<std::string> log;
    DigitsRecorder recorder(log);
    digits.AddListener(&recorder);
    guitest::PointerRecorder pointer;
    const juce::Point<float> press(30.0f, 15.0f);
    // Takes the distance upwards as positive and turns it into a smaller y. Each call is measured
    // from the press point rather than from the previous drag, which fits a pointer that is put
    // back after every event.
    const auto dragBy = [&](float up)
    {
        digits.mouseDrag(Event(digits, press.translated(0.0f, -up), press));
    };

    digits.mouseDown(Press(digits, press));
    EXPECT_EQ(digits.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NoCursor));
    dragBy(25.0f);
    EXPECT_EQ(digits.GetDragAccumulator(), 5);
    dragBy(5.0f);
    EXPECT_EQ(digits.GetDragAccumulator(), 0);
    dragBy(9.0f);
    EXPECT_EQ(digits.GetDragAccumulator(), 9) << "below ten pixels nothing is reported";
    dragBy(-32.0f);
    EXPECT_EQ(digits.GetDragAccumulator(), -3) << "-23 reports -2 and keeps -3";
    dragBy(-7.0f);
    digits.mouseUp(Press(digits, press));
    EXPECT_EQ(digits.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));

    EXPECT_EQ(log, (std::vector<std::string>{"down", "drag 2", "drag 1", "drag -2", "drag -1", "up"}));
    // Five moves are expected against four drag reports, because the 9 pixel drag also puts the
    // pointer back although it tells the listeners nothing.
    ASSERT_EQ(pointer.moves.size(), 5u) << "the pointer goes back to the press after every drag event";
    for (const auto& move : pointer.moves)
        EXPECT_EQ(move, digits.localPointToGlobal(press));
}

TEST(WidgetBlinkDigits, WheelStepsByOneWhateverTheDistance)
{
    D digits("DispBpm7Seg");
    std::vector<std::string> log;
    DigitsRecorder recorder(log);
    digits.AddListener(&recorder);
    const auto e = Press(digits, {5.0f, 5.0f});
    digits.mouseDown(e);
    // Dragging 5 pixels upwards leaves a rest of 5 without a report. Without this step the check
    // for a cleared rest after the wheel would prove nothing.
    digits.mouseDrag(Event(digits, {5.0f, 0.0f}, {5.0f, 5.0f}));
    digits.mouseWheelMove(e, guitest::Wheel(0.01f));
    EXPECT_EQ(digits.GetDragAccumulator(), 0) << "a wheel step clears the drag rest";
    // Only the sign of the wheel movement counts: -3.0 gives a single step of -1, as 0.01 gave 1.
    // The zero movement that follows must leave no entry in the log.
    digits.mouseWheelMove(e, guitest::Wheel(-3.0f));
    digits.mouseWheelMove(e, guitest::Wheel(0.0f));
    digits.mouseDoubleClick(e);
    EXPECT_EQ(log, (std::vector<std::string>{"down", "wheel 1", "wheel -1", "double"}));
}

TEST(WidgetBlinkDigits, ListenersAreToldLastAddedFirstAndOnlyOnce)
{
    D digits("DispBpm7Seg");
    std::vector<std::string> log;
    DigitsRecorder first(log, "1 "), second(log, "2 ");
    digits.AddListener(&first);
    digits.AddListener(nullptr);
    digits.AddListener(&second);
    // Adding a listener again must neither duplicate it nor move it. If it moved to the end, the
    // log would start with "1 double" instead.
    digits.AddListener(&first);
    digits.mouseDoubleClick(Press(digits, {1.0f, 1.0f}));
    EXPECT_EQ(log, (std::vector<std::string>{"2 double", "1 double"}));
    EXPECT_TRUE(digits.hitTest(0, 0));
}

// The members start in different states on purpose. After one tick the dark one and the bright one
// are both bright, so the state comes from the clock's phase and is not a flip of each member's
// own state. A member that is off stays off.
TEST(BlinkClock, TicksEveryBlinkingMemberInOnePhase)
{
    using B = BlinkControlInterface;
    B blinking(B::BLINK_STATE_DARK), steady(B::BLINK_STATE_OFF), other(B::BLINK_STATE_BRIGHT);
    BlinkClock clock;
    // The duplicate and the null pointer must both be ignored, which leaves three members. The
    // cast gives null the same type as the others, as the braced list needs one common type.
    for (auto* member : {&blinking, &steady, &other, &blinking, static_cast<B*>(nullptr)})
        clock.Add(member);
    EXPECT_EQ(clock.GetMembers().size(), 3u);

    clock.Tick();
    EXPECT_EQ(blinking.GetBlinkState(), B::BLINK_STATE_BRIGHT);
    EXPECT_EQ(other.GetBlinkState(), B::BLINK_STATE_BRIGHT);
    EXPECT_EQ(steady.GetBlinkState(), B::BLINK_STATE_OFF);
    clock.Tick();
    EXPECT_EQ(blinking.GetBlinkState(), B::BLINK_STATE_DARK);
    EXPECT_EQ(other.GetBlinkState(), B::BLINK_STATE_DARK);
}

TEST(BlinkClock, RestartInPhaseMakesTheNextTickBright)
{
    using B = BlinkControlInterface;
    B old(B::BLINK_STATE_DARK), fresh(B::BLINK_STATE_OFF);
    BlinkClock clock;
    clock.Add(&old);
    clock.Add(&fresh);
    clock.Tick(); // the clock now stands in its bright phase
    ASSERT_EQ(clock.GetPhase(), BUTTON_STATE_BRIGHT);
    // Models a member that starts blinking in the middle of the clock's cycle. Without the restart
    // the next tick would turn the bright clock dark, and this member would stay dark for a second
    // phase.
    fresh.StartBlinkWithDark();
    clock.RestartInPhase();
    EXPECT_EQ(old.GetBlinkState(), B::BLINK_STATE_DARK);
    EXPECT_EQ(fresh.GetBlinkState(), B::BLINK_STATE_DARK);
    clock.Tick();
    EXPECT_EQ(old.GetBlinkState(), B::BLINK_STATE_BRIGHT) << "one 250 ms dark phase, not two";
    EXPECT_EQ(fresh.GetBlinkState(), B::BLINK_STATE_BRIGHT);
}

namespace
{
// Also checks that the meter has stored its new level by the time it tells its listeners, so a
// listener may read it back from the meter.
struct DropRecorder : WidgetPeakMeter::Listener
{
    void PeakMeterAutoDropped(WidgetPeakMeter* meter, int level) override
    {
        EXPECT_EQ(meter->GetCurrentLevel(), level);
        levels.push_back(level);
    }
    std::vector<int> levels;
};

// True when the drop timer is running with its 200 ms interval. A timer running at another speed
// counts as not falling.
bool Falling(WidgetPeakMeter& m)
{
    return m.isTimerRunning(WidgetPeakMeter::PEAK_METER_TIMER_DROP) &&
           m.getTimerInterval(WidgetPeakMeter::PEAK_METER_TIMER_DROP) == 200;
}

// Calls the timer's callback directly, so the tests need neither real time nor a running message
// loop.
void Step(WidgetPeakMeter& m) { m.timerCallback(WidgetPeakMeter::PEAK_METER_TIMER_DROP); }
} // namespace

TEST(WidgetPeakMeter, FallsOneStepPerTickAndStopsAtZero)
{
    WidgetPeakMeter meter("DispInputPeakMeter");
    DropRecorder recorder;
    meter.AddListener(&recorder);
    EXPECT_FALSE(meter.isTimerRunning(WidgetPeakMeter::PEAK_METER_TIMER_DROP));
    meter.SetCurrentLevel(3);
    EXPECT_TRUE(Falling(meter));
    for (int i = 0; i < 3; ++i)
        Step(meter);
    EXPECT_EQ(recorder.levels, (std::vector<int>{2, 1, 0}));
    EXPECT_FALSE(meter.isTimerRunning(WidgetPeakMeter::PEAK_METER_TIMER_DROP));

    recorder.levels.clear();
    // Zero is not below the current level, so it is accepted like any repeated level. The one tick
    // that follows reports 0 again and stops the timer, without going below zero.
    meter.SetCurrentLevel(0);
    EXPECT_TRUE(Falling(meter)) << "level 0 while idle starts the timer once";
    Step(meter);
    EXPECT_EQ(recorder.levels, (std::vector<int>{0}));
    EXPECT_FALSE(meter.isTimerRunning(WidgetPeakMeter::PEAK_METER_TIMER_DROP));
}

// The meter moves down only through its own timer: calls from outside can raise or hold the level.
// The first step to 19 makes room to tell a refused 21 from a level clamped to 20.
TEST(WidgetPeakMeter, OnlyRisesFromOutside)
{
    WidgetPeakMeter meter("DispOutputPeakMeter");
    meter.SetCurrentLevel(20);
    Step(meter);
    ASSERT_EQ(meter.GetCurrentLevel(), 19);
    meter.SetCurrentLevel(21);
    EXPECT_EQ(meter.GetCurrentLevel(), 19) << "above 20 is ignored";
    meter.SetCurrentLevel(5);
    EXPECT_EQ(meter.GetCurrentLevel(), 19) << "a lower level is ignored";
    // Stopped by hand so that the timer found running afterwards must have been started by the
    // repeated level.
    meter.stopTimer(WidgetPeakMeter::PEAK_METER_TIMER_DROP);
    meter.SetCurrentLevel(19);
    EXPECT_TRUE(Falling(meter)) << "the same level holds the LED by restarting the timer";
    EXPECT_EQ(meter.GetCurrentLevel(), 19);
    for (int i = 0; i < 19; ++i)
        Step(meter);
    EXPECT_EQ(meter.GetCurrentLevel(), 0);
    EXPECT_FALSE(meter.isTimerRunning(WidgetPeakMeter::PEAK_METER_TIMER_DROP));
}

// The yellow steps follow 0xe0 - 8 * (level - 8) in green. Level 12 gives 0xe0 - 0x20 = 0xc0, and
// level 19 gives 0xe0 - 0x58 = 0x88.
TEST(WidgetPeakMeter, LevelImagesTintTheLedAndKeepItsShape)
{
    // Green up to 7, then yellow to orange in steps of 8 in green from 0xe0 at 8, red at 20.
    const std::map<int, juce::uint32> colours = {
        {1, 0xffa0ff00},  {7, 0xffa0ff00},  {8, 0xffffe000},  {9, 0xffffd800},  {10, 0xffffd000},
        {11, 0xffffc800}, {12, 0xffffc000}, {13, 0xffffb800}, {14, 0xffffb000}, {15, 0xffffa800},
        {16, 0xffffa000}, {17, 0xffff9800}, {18, 0xffff9000}, {19, 0xffff8800}, {20, 0xffff0000},
    };
    // A half-transparent body with one clear corner pixel shows that tinting changes the colour
    // but leaves the alpha of every kind of pixel as it was.
    auto led = Solid(4, 8, juce::Colours::white.withAlpha(juce::uint8(0x80)));
    led.setPixelAt(0, 0, juce::Colours::transparentBlack);
    WidgetPeakMeter meter("DispInputPeakMeter");
    meter.setSize(4, 8);
    meter.SetImages(led);
    EXPECT_TRUE(meter.GetLevelImage(0).isNull());
    for (const auto& [level, argb] : colours)
    {
        const auto pixel = meter.GetLevelImage(level).getPixelAt(1, 1);
        const juce::Colour expected(argb);
        // Half-transparent pixels are stored premultiplied, so a channel may be one or two off.
        EXPECT_NEAR(pixel.getRed(), expected.getRed(), 3) << "level " << level;
        EXPECT_NEAR(pixel.getGreen(), expected.getGreen(), 3) << "level " << level;
        EXPECT_NEAR(pixel.getBlue(), expected.getBlue(), 3) << "level " << level;
        EXPECT_EQ(pixel.getAlpha(), 0x80) << "level " << level;
        EXPECT_EQ(meter.GetLevelImage(level).getPixelAt(0, 0).getAlpha(), 0);
    }
    EXPECT_EQ(Render(meter).getPixelAt(1, 1), juce::Colours::black) << "level 0 draws nothing";
    meter.SetCurrentLevel(20);
    // The LED's alpha of 0x80 over the black background brings full red down to about 128, hence a
    // lower bound instead of an exact value.
    EXPECT_GT(Render(meter).getPixelAt(1, 1).getRed(), 100);
    EXPECT_EQ(Render(meter).getPixelAt(1, 1).getGreen(), 0);
    EXPECT_FALSE(meter.hitTest(1, 1));
}

// Four 151 pixel images fill the 302 pixel square, two by two. The sample points lie near the
// outer corners, well away from the seams and the centre image.
TEST(WidgetRingSection, EachMaskBitDimsItsQuadrant)
{
    WidgetRingSection ring("DispRhythmRing");
    ring.setSize(302, 302);
    const auto quad = Solid(151, 151, juce::Colours::white);
    ring.SetImages(quad, quad, quad, quad, Solid(10, 10, juce::Colour(0xff0000ff)));
    // Sample points inside top left, top right, bottom left, bottom right.
    const juce::Point<int> at[] = {{5, 5}, {296, 5}, {5, 296}, {296, 296}};
    for (int bit = 0; bit < WidgetRingSection::kQuadrants; ++bit)
    {
        // Puts all quadrants back to full opacity before each round, otherwise the one dimmed in
        // the round before would still be dim.
        ring.SetRingLedOpacity(WidgetRingSection::kAllQuadrants, 1.0f);
        ring.SetRingLedOpacity(1 << bit, 0.3f);
        const auto image = Render(ring);
        for (int q = 0; q < WidgetRingSection::kQuadrants; ++q)
        {
            // White at opacity 0.3 over black gives about 76 in each channel, and the undimmed
            // quadrants stay at 255.
            const int expected = q == bit ? juce::roundToInt(0.3f * 255) : 255;
            EXPECT_NEAR(image.getPixelAt(at[q].x, at[q].y).getRed(), expected, 2) << "bit " << bit << " quadrant " << q;
        }
    }
    ring.SetRingLedOpacity(WidgetRingSection::kAllQuadrants, 1.0f);
    // 5 is 1 + 4, so bits 0 and 2 are set: both left quadrants dim and both right ones keep their
    // opacity.
    ring.SetRingLedOpacity(5, 0.3f);
    using Q = WidgetRingSection;
    EXPECT_FLOAT_EQ(ring.GetRingLedOpacity(Q::QUADRANT_TOP_LEFT), 0.3f);
    EXPECT_FLOAT_EQ(ring.GetRingLedOpacity(Q::QUADRANT_BOTTOM_LEFT), 0.3f);
    EXPECT_FLOAT_EQ(ring.GetRingLedOpacity(Q::QUADRANT_TOP_RIGHT), 1.0f);
    EXPECT_FLOAT_EQ(ring.GetRingLedOpacity(Q::QUADRANT_BOTTOM_RIGHT), 1.0f);
    // With the quadrants fully transparent, whatever is still drawn must come from the centre
    // image, whose opacity the mask does not touch.
    ring.SetRingLedOpacity(Q::kAllQuadrants, 0.0f);
    const auto image = Render(ring);
    EXPECT_EQ(image.getPixelAt(20, 19), juce::Colour(0xff0000ff)) << "the centre at (18, 17), always opaque";
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colours::black);
    EXPECT_FALSE(ring.hitTest(150, 150));
}

// The button covers x from 24 to 47 and y from 0 to 23, with the right and bottom edges outside.
// The cases probe both sides of those edges, in the widget's own coordinates, so its position in
// the parent plays no part.
TEST(WidgetSignalFlow, OnlyTheButtonTakesClicks)
{
    WidgetSignalFlow flow("BtnSignalFlow");
    flow.setBounds(364, 166, 72, 73);
    auto* button = flow.GetSignalFlowBtn();
    EXPECT_EQ(button->getName(), "SignalFlowButton");
    EXPECT_EQ(button->getParentComponent(), &flow);
    EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(24, 0, 24, 24));
    EXPECT_EQ(button->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    const std::pair<juce::Point<int>, bool> cases[] = {{{23, 5}, false}, {{24, 0}, true},   {{47, 23}, true},
                                                       {{48, 5}, false}, {{30, 24}, false}, {{60, 50}, false}};
    for (const auto& [p, hits] : cases)
        EXPECT_EQ(flow.hitTest(p.x, p.y), hits) << p.x << ", " << p.y;
}

TEST(WidgetSignalFlow, ArrowShowsTheDirection)
{
    WidgetSignalFlow flow("BtnSignalFlow");
    flow.setSize(72, 73);
    // Hidden so that the button's own picture does not cover the plate, which is compared pixel by
    // pixel.
    flow.GetSignalFlowBtn()->setVisible(false);
    const auto background = VORNAX_SKIN(nog_030);
    // What the plate should look like: background at (0, 1), then the arrow.
    const auto expected = [&](const juce::Image& arrow, juce::Point<int> at)
    {
        juce::Image image(juce::Image::ARGB, 72, 73, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        g.drawImageAt(background, 0, 1);
        g.drawImageAt(arrow, at.x, at.y);
        return image;
    };
    // Compares exactly, without tolerance, which works because both pictures are built from the
    // same skin images at whole pixel positions.
    const auto same = [](const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };
    // A new widget points from rhythm to scene, so the first picture is checked before any
    // direction is set.
    EXPECT_EQ(flow.GetFlowDirection(), WidgetSignalFlow::FLOW_DIRECTION_RHYTHM_TO_SCENE);
    EXPECT_TRUE(same(Render(flow), expected(VORNAX_SKIN(nog_032), {52, 7})));
    flow.SetFlowDirection(WidgetSignalFlow::FLOW_DIRECTION_SCENE_TO_RHYTHM);
    EXPECT_TRUE(same(Render(flow), expected(VORNAX_SKIN(nog_031), {11, 7})));
}

TEST(WidgetToggleButton, ShownStateFollowsEveryToggleChangeAndDisabledShowsItsDisabledImage)
{
    WidgetToggleButton button("BtnAuto");
    button.setSize(20, 20);
    const auto image = Solid(20, 20, juce::Colours::white);
    // The first and fourth images are the same, so the toggle state cannot be told from the
    // picture and is read through GetShownToggleState. The last image is the disabled one.
    button.SetImages(image, {}, {}, image, {}, {}, Solid(20, 20, juce::Colours::red));
    EXPECT_FALSE(button.GetShownToggleState());
    // Even a change made without notification must reach the shown state, so the widget cannot
    // depend on click or state listeners to follow it.
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_TRUE(button.GetShownToggleState());
    button.setToggleState(false, juce::sendNotification);
    EXPECT_FALSE(button.GetShownToggleState());
    button.setEnabled(false);
    const auto disabled = Render(button).getPixelAt(10, 10);
    EXPECT_EQ(disabled, juce::Colours::red) << "a disabled Link shows its disabled image, not faded";
    // The button is still disabled here. Pure white shows that the fallback image is drawn at full
    // strength too.
    button.SetImages(image, {}, {}, image, {}, {}, {});
    EXPECT_EQ(Render(button).getPixelAt(10, 10), juce::Colours::white) << "without one: the normal image";
}

// Guards the environment the other tests run in rather than a widget. The button has to be created
// before the display list is read, since creating it is what could open a connection.
TEST(WidgetTestEnvironment, WidgetsReachNoWindowSystem)
{
    // The button's pointing-hand cursor is where a widget first asks for the window system.
    const WidgetToggleButton button("BtnAuto");
    EXPECT_TRUE(juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        << "the widget tests reached an X server, which some other program owns and can take away";
}
