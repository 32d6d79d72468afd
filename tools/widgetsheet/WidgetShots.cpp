/*
 * Takes pictures of the plug-in's widgets in chosen states and lays them out on one captioned
 * sheet. ShootWidgets runs one function per widget group; each builds its widgets, sets a state,
 * has Shoot or Drawn render it and appends the picture with its caption and scale to a shared
 * list. MakeWidgetSheet then arranges that list in rows. Within a group the same widget is mostly
 * reused, so a state set for one picture carries over to the next unless it is undone, and the
 * order of the calls matters.
 */
#include "WidgetShots.h"

#include "ResBlack.h"
#include "ResCommon.h"
#include "gui/CustomLookAndFeel.h"
#include "gui/ImageCustomizer.h"
#include "gui/SkinImage.h"
#include "gui/widgets/TempoDigits.h"
#include "gui/widgets/WidgetBlinkDigits.h"
#include "gui/widgets/WidgetCustomAreaTab.h"
#include "gui/widgets/WidgetPeakMeter.h"
#include "gui/widgets/WidgetRingSection.h"
#include "gui/widgets/WidgetSettingsWindow.h"
#include "gui/widgets/WidgetSignalFlow.h"
#include "gui/widgets/WidgetToggleButton.h"

using namespace juce;

namespace
{
constexpr int kSheetWidth = 1720;
constexpr int kMargin = 10;
constexpr int kCaptionHeight = 14;
constexpr float kBright = 0.2f;
constexpr float kDark = 0.25f;

// The panel as the editor composes it, so each widget is seen on what lies below it.
Image Panel()
{
    // The base picture goes in first and the section images cover parts of it at fixed positions.
    // Widget positions further down are in these same 800 x 526 coordinates.
    Image panel(Image::RGB, 800, 526, true);
    Graphics g(panel);
    g.drawImageAt(SkinImage(ResBlack::nog_001, ResBlack::nog_001Size), 0, 0);
    g.drawImageAt(VORNAX_SKIN(rtm_001), 0, 0);
    g.drawImageAt(VORNAX_SKIN(scn_001), 436, 0);
    g.drawImageAt(VORNAX_SKIN(rls_001), 340, 200);
    g.drawImageAt(VORNAX_SKIN(rls_040), 369, 267);
    return panel;
}

Image Shoot(Component& c, Rectangle<int> atOnPanel)
{
    // Composed on the first call and kept, since all later pictures are cut from the same panel.
    static const Image panel = Panel();
    // The size must be set before painting, because the widget lays itself out by it and the image
    // below takes its size from it.
    c.setBounds(atOnPanel);
    Image image(Image::RGB, c.getWidth(), c.getHeight(), true);
    Graphics g(image);
    g.fillAll(Colours::black);
    // Copies the piece of panel beneath the widget at its original size, so transparent parts show
    // what they would show in the editor.
    g.drawImage(panel, 0, 0, c.getWidth(), c.getHeight(), atOnPanel.getX(), atOnPanel.getY(), c.getWidth(),
                c.getHeight());
    // Paints the widget and its children straight into the image, with no window needed. The flag
    // ignores the widget's own alpha but not that of its children.
    c.paintEntireComponent(g, true);
    return image;
}

void SignalFlow(std::vector<WidgetShot>& shots)
{
    WidgetSignalFlow flow("BtnSignalFlow");
    const Rectangle<int> at(364, 166, 72, 73);
    // Taken before any setter runs, so this picture shows the direction the widget starts with.
    shots.push_back({"signal flow: rhythm -> scene", Shoot(flow, at), 2.0f});
    flow.SetFlowDirection(WidgetSignalFlow::FLOW_DIRECTION_SCENE_TO_RHYTHM);
    shots.push_back({"scene -> rhythm", Shoot(flow, at), 2.0f});
    // The direction set above still holds, so the button is seen pressed in the scene to rhythm
    // state.
    flow.GetSignalFlowBtn()->SetForcedDown(true);
    shots.push_back({"button pressed", Shoot(flow, at), 2.0f});
}

void Digits(std::vector<WidgetShot>& shots)
{
    WidgetBlinkDigits digits("DispBpm7Seg");
    // The order of this array doesn't follow the resource numbers, so it must not be sorted.
    const Image segments[] = {VORNAX_SKIN(nog_073), VORNAX_SKIN(nog_076), VORNAX_SKIN(nog_077), VORNAX_SKIN(nog_075),
                              VORNAX_SKIN(nog_072), VORNAX_SKIN(nog_071), VORNAX_SKIN(nog_074)};
    digits.SetImages(segments, VORNAX_SKIN(nog_070), 20);
    const Rectangle<int> at(371, 47, 60, 29);
    struct Tempo
    {
        const char* caption;
        // Tempo in hundredths of a BPM: 12850 is 128.5. The value 99970 tests the upper end, as
        // 999.7 rounded to the nearest whole number would be 1000 and need a fourth digit.
        int bpmX100;
        bool rounded;
    };
    for (const auto& t : {Tempo{"tempo 40.0", 4000, false}, Tempo{"tempo 120", 12000, false},
                          Tempo{"128.5 followed (Auto)", 12850, true}, Tempo{"999.7 followed: 999", 99970, true}})
    {
        TempoDigits::ShowWhole(digits, t.bpmX100, t.rounded);
        shots.push_back({t.caption, Shoot(digits, at), 2.0f});
    }
    TempoDigits::ShowTenths(digits, 12850);
    shots.push_back({"decimal mode 128.5", Shoot(digits, at), 2.0f});
    digits.StartBlinkWithDark();
    shots.push_back({"decimal, blink dark phase", Shoot(digits, at), 2.0f});
    // Blinking has to end before the next pictures, or they could show the dark phase as well.
    digits.StopBlink();
    digits.SetDisplayText("-12", WidgetBlinkDigits::DIGIT_ALL);
    // The decimal point is set apart from the text, so it is turned off here to keep the one from
    // the tenths display out of "-12" and "AbC".
    digits.SetDecimalPoint(WidgetBlinkDigits::DECIMAL_POINT_NONE);
    shots.push_back({"nudge -12", Shoot(digits, at), 2.0f});
    digits.SetDisplayText("AbC", WidgetBlinkDigits::DIGIT_ALL);
    shots.push_back({"letters AbC", Shoot(digits, at), 2.0f});
    // Comes last because the digits aren't enabled again; the picture shows "AbC" in the disabled
    // look.
    digits.setEnabled(false);
    shots.push_back({"disabled", Shoot(digits, at), 2.0f});
}

void Meters(std::vector<WidgetShot>& shots)
{
    WidgetPeakMeter meter("DispInputPeakMeter");
    meter.SetImages(VORNAX_SKIN(nog_040));
    for (int level : {0, 1, 7, 8, 12, 16, 19, 20})
    {
        meter.SetCurrentLevel(level);
        // The meter is only 4 x 8 pixels, so it is enlarged six times, to 24 x 48, to make single
        // steps visible.
        shots.push_back({"meter " + String(level), Shoot(meter, {378, 17, 4, 8}), 6.0f});
    }
    // Stops the drop timer once the last level is drawn and before the meter goes out of scope.
    meter.stopTimer(WidgetPeakMeter::PEAK_METER_TIMER_DROP);
}

void Rings(std::vector<WidgetShot>& shots)
{
    WidgetRingSection rhythm("DispRhythmRing");
    // The third and fourth images are 005 and then 004, out of numeric order; the scene ring below
    // uses the same order.
    rhythm.SetImages(VORNAX_SKIN(rtm_002), VORNAX_SKIN(rtm_003), VORNAX_SKIN(rtm_005), VORNAX_SKIN(rtm_004),
                     VORNAX_SKIN(rtm_006));
    WidgetRingSection scene("DispSceneRing");
    scene.SetImages(VORNAX_SKIN(scn_002), VORNAX_SKIN(scn_003), VORNAX_SKIN(scn_005), VORNAX_SKIN(scn_004),
                    VORNAX_SKIN(scn_006));
    shots.push_back({"rhythm ring, all lit", Shoot(rhythm, {54, 26, 302, 302}), 0.5f});
    // As a mask, 5 is binary 101, so bits 0 and 2 are dimmed and the other quadrants keep their
    // light.
    rhythm.SetRingLedOpacity(5, 0.3f);
    shots.push_back({"mask 5 at 0.3 (left half)", Shoot(rhythm, {54, 26, 302, 302}), 0.5f});
    shots.push_back({"scene ring, all lit", Shoot(scene, {443, 26, 302, 302}), 0.5f});
    scene.SetRingLedOpacity(WidgetRingSection::kAllQuadrants, 0.0f);
    shots.push_back({"scene ring, all dark", Shoot(scene, {443, 26, 302, 302}), 0.5f});
}

void LinkButton(std::vector<WidgetShot>& shots)
{
    WidgetToggleButton link("BtnLink");
    const auto off = VORNAX_SKIN(nog_011);
    const auto on = VORNAX_SKIN(nog_013);
    const auto offOver = ImageCustomizer::CreateBrightImage(off, kBright);
    const auto onOver = ImageCustomizer::CreateBrightImage(on, kBright);
    // The third and sixth images are brightened from the hover images, so they carry the effect
    // twice and stand out from them.
    link.SetImages(off, offOver, ImageCustomizer::CreateBrightImage(offOver, kBright), on, onOver,
                   ImageCustomizer::CreateBrightImage(onOver, kBright), VORNAX_SKIN(nog_012));
    const Rectangle<int> at(769, 0, 31, 100);
    shots.push_back({"Link off", Shoot(link, at), 1.0f});
    link.setToggleState(true, dontSendNotification);
    shots.push_back({"Link on", Shoot(link, at), 1.0f});
    // Switched off again first, so that the disabled picture isn't taken from the "on" state.
    link.setToggleState(false, dontSendNotification);
    link.setEnabled(false);
    shots.push_back({"Link disabled", Shoot(link, at), 1.0f});
}

// For drawing calls that have no widget of their own to place on the panel. The callback runs
// before this returns, so callers may capture locals by reference.
Image Drawn(int w, int h, const std::function<void(Graphics&)>& draw)
{
    Image image(Image::RGB, w, h, true);
    Graphics g(image);
    // The same value as kPanel in the skin's palette, written out here; the combo box pictures
    // below repeat it.
    g.fillAll(Colour(0xff1d1f23));
    draw(g);
    return image;
}

void LookAndFeelDrawing(std::vector<WidgetShot>& shots)
{
    auto& lnf = *CustomLookAndFeel::getInstance();
    shots.push_back({"tooltip (long text)",
                     Drawn(88, 16,
                           [&lnf](Graphics& g)
                           {
                               // The size is fixed at 88 x 16 whatever the text, so this shows how
                               // a tooltip copes with more text than it has room for.
                               lnf.drawTooltip(g, "Settings and more settings", 88, 16);
                           }),
                     3.0f});
    ComboBox box("BodyColour");
    box.addItem("Black", 1);
    box.setSelectedId(1, dontSendNotification);
    box.setSize(120, 22);
    for (bool down : {false, true})
    {
        Image image(Image::RGB, 120, 22, true);
        Graphics g(image);
        g.fillAll(Colour(0xff1d1f23));
        // The arrow button takes the right end of the box: x 98 plus width 22 gives the full 120.
        lnf.drawComboBox(g, 120, 22, down, 98, 0, 22, 22, box);
        Label label;
        // Gives the label its place within the box, so it has to run before the label's position
        // is used below.
        lnf.positionComboBoxText(box, label);
        label.setText("Black", dontSendNotification);
        // This label isn't a child of the box, so the box's text colour has to be passed on by
        // hand.
        label.setColour(Label::textColourId, box.findColour(ComboBox::textColourId));
        // The label paints from its own top left corner, so the origin moves to where it sits in
        // the box. This comes after the box is drawn, as it shifts everything that follows.
        g.setOrigin(label.getPosition());
        label.paintEntireComponent(g, true);
        shots.push_back({down ? "combo box, pressed" : "combo box", image, 2.0f});
    }
    shots.push_back(
        {"menu: item, highlighted, ticked, inactive, separator",
         Drawn(
             160, 100,
             [&lnf](Graphics& g)
             {
                 lnf.drawPopupMenuBackground(g, 160, 100);
                 // The five flags are separator, active, highlighted, ticked and has sub-menu.
                 // Four rows of 22 and a separator of 12 fill the height of 100 exactly.
                 lnf.drawPopupMenuItem(g, {0, 0, 160, 22}, false, true, false, false, false, "Black", "", nullptr,
                                       nullptr);
                 // This row is highlighted and also marked as having a sub-menu, so one row covers
                 // both.
                 lnf.drawPopupMenuItem(g, {0, 22, 160, 22}, false, true, true, false, true, "Highlighted", "", nullptr,
                                       nullptr);
                 lnf.drawPopupMenuItem(g, {0, 44, 160, 22}, false, true, false, true, false, "Ticked", "Ctrl+T",
                                       nullptr, nullptr);
                 lnf.drawPopupMenuItem(g, {0, 66, 160, 22}, false, false, false, false, false, "Inactive", "", nullptr,
                                       nullptr);
                 lnf.drawPopupMenuItem(g, {0, 88, 160, 12}, true, true, false, false, false, "", "", nullptr, nullptr);
             }),
         2.0f});
    Label plain("label", "Label 0xfff8f8f8");
    plain.setSize(140, 20);
    shots.push_back({"default label",
                     Drawn(140, 20,
                           [&plain](Graphics& g)
                           {
                               plain.paintEntireComponent(g, true);
                           }),
                     1.0f});
}

void SettingsOverlay(std::vector<WidgetShot>& shots)
{
    WidgetSettingsWindow window("WindowSettings");
    shots.push_back({"settings overlay over the panel", Shoot(window, {0, 0, 800, 526}), 0.5f});
    const auto* ok = window.GetOKBtn();
    // The window starts at the panel's origin, so the crop rectangle is in panel coordinates too.
    shots.push_back({"settings panel", Shoot(window, {0, 0, 800, 526}).getClippedImage({232, 90, 337, 172}), 1.0f});
    window.GetOKBtn()->SetForcedDown(true);
    // The button's bounds are relative to its parent, which fits the crop only while that parent
    // starts at the window's origin. Six extra pixels on each side keep its surroundings in view.
    shots.push_back({"OK pressed", Shoot(window, {0, 0, 800, 526}).getClippedImage(ok->getBounds().expanded(6)), 2.0f});
}

void CustomArea(std::vector<WidgetShot>& shots)
{
    WidgetCustomAreaTab tab;
    const Rectangle<int> at(0, 350, 800, 176);
    tab.setBounds(at);
    // Row and column count from 0 while the captions count from 1: (0, 2) is KICK 3, (1, 3) is
    // SNARE 4 and (4, 5) is CYMBAL 6. The toggles send no notification, so only the look changes.
    tab.GetRhythmCustomBtn(0, 2)->setToggleState(true, dontSendNotification);
    tab.GetRhythmCustomBtn(1, 3)->setToggleState(true, dontSendNotification);
    tab.GetRhythmCustomBtn(4, 5)->setToggleState(true, dontSendNotification);
    tab.GetRhythmOscEachVolumeSlider(1)->GetVolumeLabel()->setText("-4", dontSendNotification);
    tab.ShowPage(WidgetCustomAreaTab::FX_CUSTOM_SELECT_RHYTHM);
    // No length button is set before this picture, so the "4 BEAT" in the caption relies on the
    // tab's starting state.
    shots.push_back({"custom area: RHYTHM FX (4 BEAT, KICK 3, SNARE 4, CYMBAL 6)", Shoot(tab, at), 1.0f});
    tab.GetRhythmOverdubLengthBtn(1)->setToggleState(true, dontSendNotification);
    // Puts the button into its pressed look without a click. Toggles set for the first picture
    // stay on in this one.
    tab.GetRhythmCustomBtn(2, 0)->setState(Button::buttonDown);
    tab.GetRhythmOscEachVolumeSlider(2)->GetSliderBack().setAlpha(1.0f);
    shots.push_back({"RHYTHM FX: 8 BEAT, CLAP 1 pressed, clap level slider shown", Shoot(tab, at), 1.0f});
    tab.GetSceneCustomBtn(0, 1)->setToggleState(true, dontSendNotification);
    tab.GetSceneCustomBtn(2, 3)->setToggleState(true, dontSendNotification);
    tab.GetSceneCustomBtn(5, 0)->setToggleState(true, dontSendNotification);
    tab.GetSceneCustomBtn(9, 1)->setToggleState(true, dontSendNotification);
    tab.ShowPage(WidgetCustomAreaTab::FX_CUSTOM_SELECT_SCENE);
    shots.push_back({"SCENE FX: MOD 2, NOISE 4, HPF 1, REVERB DOWN 2", Shoot(tab, at), 1.0f});
    tab.GetReleaseCustomBtn(0, 3)->setToggleState(true, dontSendNotification);
    tab.GetReleaseCustomBtn(1, 0)->setToggleState(true, dontSendNotification);
    // Column 8 is the ninth cell, the one the caption calls empty, so this picture checks that it
    // is covered.
    tab.GetReleaseCustomBtn(2, 8)->setToggleState(true, dontSendNotification);
    tab.ShowPage(WidgetCustomAreaTab::FX_CUSTOM_SELECT_RELEASE);
    shots.push_back({"RELEASE FX: 1/1, 1/8, 32/1 (empty ninth echo cell covered)", Shoot(tab, at), 1.0f});
}
} // namespace

std::vector<WidgetShot> ShootWidgets()
{
    // Pictures appear on the sheet in the order of these calls. Each function builds its own
    // widgets, so the groups can be reordered.
    std::vector<WidgetShot> shots;
    SignalFlow(shots);
    Digits(shots);
    Meters(shots);
    LinkButton(shots);
    Rings(shots);
    LookAndFeelDrawing(shots);
    SettingsOverlay(shots);
    CustomArea(shots);
    return shots;
}

Image MakeWidgetSheet(const std::vector<WidgetShot>& shots)
{
    struct Cell
    {
        Rectangle<int> picture;
        // Points into the caller's list, which must stay unchanged until the sheet is drawn.
        const WidgetShot* shot;
    };
    const Font captionFont(Font::getDefaultSansSerifFontName(), 11.0f, Font::plain);
    // The layout is worked out in full before anything is drawn, because the sheet's height is
    // known only once the last row is placed.
    std::vector<Cell> cells;
    int x = kMargin, y = kMargin, rowHeight = 0;
    for (const auto& shot : shots)
    {
        const int w = roundToInt(shot.image.getWidth() * shot.scale);
        const int h = roundToInt(shot.image.getHeight() * shot.scale);
        // A caption can be wider than its picture, as with the 24-pixel meters, so the wider of
        // the two sets the cell's width.
        const int cellW = jmax(w, captionFont.getStringWidth(shot.caption) + 4);
        // Starts a new row when the cell would pass x 1710. Pictures 800 wide go two to a row: at
        // x 10 and 820 they fit, at 1630 the third wraps.
        if (x + cellW > kSheetWidth - kMargin)
        {
            x = kMargin;
            y += rowHeight + kMargin;
            rowHeight = 0;
        }
        cells.push_back({{x, y, w, h}, &shot});
        x += cellW + kMargin;
        // The tallest cell sets the row's height, with room for the caption line beneath the
        // picture.
        rowHeight = jmax(rowHeight, h + kCaptionHeight);
    }
    // The last row hasn't been added to y yet, so its height is added here. An empty list still
    // gives a sheet 20 pixels high.
    Image sheet(Image::RGB, kSheetWidth, y + rowHeight + kMargin, true);
    Graphics g(sheet);
    g.fillAll(Colour(0xff3a3d42));
    g.setFont(captionFont);
    for (const auto& cell : cells)
    {
        // Low quality avoids smoothing, so enlarged pictures keep hard pixel edges that can be
        // checked.
        g.setImageResamplingQuality(Graphics::lowResamplingQuality);
        g.drawImage(cell.shot->image, cell.picture.toFloat());
        g.setColour(Colours::white);
        // The text box is 1000 wide so that captions aren't cut to the picture's width; the layout
        // has already reserved the room.
        g.drawText(cell.shot->caption, cell.picture.getX(), cell.picture.getBottom(), 1000, kCaptionHeight,
                   Justification::centredLeft, false);
    }
    return sheet;
}
