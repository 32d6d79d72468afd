/*
 * Checks drawing and window behaviour against expected numbers: colours by id, typefaces, bounds,
 * and single pixels read back from small images in memory. The look-and-feel tests go through one
 * shared CustomLookAndFeel instance, and some also install it as JUCE's process-wide default, so a
 * test that changes the default or deletes the instance must leave both usable for the next one.
 * The window tests each build their own WidgetSettingsWindow, call its mouse handlers directly and
 * then look at visibility, layout and pixels.
 */
#include "GuiTestSupport.h"
#include "ResCommon.h"
#include "gui/CustomLookAndFeel.h"
#include "gui/EmbeddedTypeface.h"
#include "gui/SkinImage.h"
#include "gui/widgets/WidgetSettingsWindow.h"

#include <gtest/gtest.h>

using guitest::Press;
using guitest::Solid;

namespace
{
// The opaque backdrop matters: a translucent colour drawn on it gives a result that can be worked
// out in advance, for instance 0x99434343 on black gives a grey of about 40 (67 * 153 / 255).
juce::Image Canvas(int w, int h, juce::Colour background = juce::Colours::black) { return Solid(w, h, background); }

/** Colours equal up to the rounding of blending (a channel may be one off). */
bool Near(juce::Colour a, juce::Colour b)
{
    // The channels are promoted to int before the subtraction, so a difference can be negative and
    // std::abs is needed. Alpha is not compared.
    return std::abs(a.getRed() - b.getRed()) <= 1 && std::abs(a.getGreen() - b.getGreen()) <= 1 &&
           std::abs(a.getBlue() - b.getBlue()) <= 1;
}
} // namespace

TEST(CustomLookAndFeel, ColourSchemeDepartsFromTheStandardColoursOnlyWhereItMeans)
{
    // Each pair is a JUCE colour id and the expected value as 0xAARRGGBB, so 0x99434343 is a grey
    // at 60 % opacity and 0x00000000 is fully transparent.
    const std::pair<int, juce::uint32> scheme[] = {
        {0x1000103, 0xfff8f8f8},
        {0x1000102, 0xfff8f8f8},
        {0x1006501, 0xfff8f8f8},
        {0x1000200, 0xff202030},
        {0x1000201, 0xfff8f8f8},
        {0x1000202, 0xfff8f8f8},
        {0x1000206, 0x00000000},
        {0x1000207, 0x00000000},
        {0x1000204, 0xfff8f8f8},
        {0x1000281, 0xfff8f8f8},
        {0x1000700, 0xff282828},
        {0x1000600, 0xffe2e2e2},
        {0x1000601, 0xffe2e2e2},
        {0x1000800, 0xffe2e2e2},
        {0x1000900, 0x802222ff},
        {0x1000a00, 0xffffffff},
        {0x1000b00, 0x99434343},
        {0x1001400, 0xffffffff},
        {0x1001500, 0x99434343},
        {0x1005701, 0xffa8a8a8},
        {0x1001800, 0xff383838},
        {0x1001810, 0xffa5a5a5},
        {0x1001820, 0xff383838},
        {0x1001900, 0xff383838},
        {0x1001a00, 0xffffffff},
        {0x1001b00, 0xff000000},
        {0x1001c00, 0xffffffff},
        {0x1001c10, 0xffffffff},
        // Kept from the standard colours and used by the combo-box drawing.
        {0x1000d00, 0xffbbbbff},
        {0x1000c00, 0xb2808080},
    };
    auto* lnf = CustomLookAndFeel::getInstance();
    ASSERT_NE(lnf, nullptr);
    // A failure prints the id in hex, in the form the table uses, so the row can be searched for
    // directly.
    for (const auto& [id, argb] : scheme)
        EXPECT_EQ(lnf->findColour(id), juce::Colour(argb)) << std::hex << id;
}

// Deleting the shared object must also clear the stored pointer, otherwise the next getInstance
// would hand out a dangling one to every later test.
TEST(CustomLookAndFeel, OneSharedInstanceRecreatedAfterDeletion)
{
    auto* first = CustomLookAndFeel::getInstance();
    EXPECT_EQ(CustomLookAndFeel::getInstance(), first);
    // Installed as the default before the deletion, so the check covers an instance that is still
    // in use when it goes away.
    juce::LookAndFeel::setDefaultLookAndFeel(first);
    delete first;
    // The old pointer is compared by address only and never dereferenced.
    EXPECT_NE(&juce::LookAndFeel::getDefaultLookAndFeel(), static_cast<juce::LookAndFeel*>(first))
        << "a deleted default leaves the framework's own";
    // The new instance is not compared with the first, because the allocator may reuse the freed
    // address.
    auto* second = CustomLookAndFeel::getInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CustomLookAndFeel::getInstance(), second);
}

TEST(CustomLookAndFeel, DefaultLabelsDrawLightTextInTheEmbeddedFace)
{
    auto* lnf = CustomLookAndFeel::getInstance();
    juce::LookAndFeel::setDefaultLookAndFeel(lnf);
    juce::Label label("label", "X");
    // The label has no colour of its own and no parent, so the lookup falls through to the default
    // look-and-feel installed above.
    EXPECT_EQ(label.findColour(juce::Label::textColourId), juce::Colour(0xfff8f8f8));
    for (const bool bold : {false, true})
    {
        const auto style = bold ? juce::Font::bold : juce::Font::plain;
        // A requested family name makes no difference: "Arial" and the unnamed default font both
        // give the embedded face, and only the bold flag chooses between the two typefaces.
        EXPECT_EQ(lnf->getTypefaceForFont(juce::Font("Arial", 12.0f, style)), EmbeddedTypeface::Get(bold));
        EXPECT_EQ(lnf->getTypefaceForFont(juce::Font(12.0f, style)), EmbeddedTypeface::Get(bold));
    }
    // Passing null brings back JUCE's own default, so later tests do not inherit this one.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

TEST(CustomLookAndFeel, TooltipIsAlwaysTheSmallFramedBox)
{
    auto* lnf = CustomLookAndFeel::getInstance();
    const juce::Rectangle<int> screen(0, 0, 1000, 800);
    // One short and one overlong text, because the box must not grow with its content: both have
    // to give 88 by 16.
    for (const auto* text : {"Link", "A tooltip far longer than its eighty-eight pixels"})
    {
        const auto box = lnf->getTooltipBounds(text, {100, 100}, screen);
        EXPECT_EQ(box.getWidth(), 88);
        EXPECT_EQ(box.getHeight(), 16);
        EXPECT_TRUE(screen.contains(box));
    }
    // Red is neither the frame nor the fill colour, so a pixel left undrawn shows up in the checks
    // below.
    auto image = Canvas(100, 30, juce::Colours::red);
    {
        juce::Graphics g(image);
        // The width passed is 300, yet the frame must still end at x = 87.
        lnf->drawTooltip(g, "A tooltip far longer than its eighty-eight pixels", 300, 30);
    }
    // The frame is checked at two opposite corners of the 88 by 16 box: (0, 0) and (87, 15). The
    // pixel at (1, 14) is one step inside the bottom left corner, and (95, 25) lies outside the
    // box but within the drawn area.
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colours::white) << "the frame";
    EXPECT_EQ(image.getPixelAt(87, 15), juce::Colours::white);
    EXPECT_EQ(image.getPixelAt(1, 14), juce::Colours::black) << "black inside";
    EXPECT_EQ(image.getPixelAt(95, 25), juce::Colours::black) << "the whole area is filled";
    bool text = false;
    // Columns 0 and 87 belong to the white frame and are left out, since they would make the text
    // check pass without text. Row 8 is the middle of the 16 rows.
    for (int x = 1; x < 87; ++x)
        text = text || image.getPixelAt(x, 8).getBrightness() > 0.5f;
    EXPECT_TRUE(text) << "white text inside the box";
}

TEST(CustomLookAndFeel, ComboBoxDrawingAndTextPlacement)
{
    auto* lnf = CustomLookAndFeel::getInstance();
    juce::ComboBox box("BodyColour");
    box.setLookAndFeel(lnf);
    box.setSize(120, 20);
    const auto background = juce::Colour(0x99434343), button = juce::Colour(0xffbbbbff);
    // Pressing swaps the two colours: the button takes the arrow's colour and the arrow takes the
    // background's.
    for (const bool down : {false, true})
    {
        auto image = Canvas(120, 20);
        {
            juce::Graphics g(image);
            // The button rectangle is passed as x 100, y 0 and 20 by 20, so the pixels probed
            // below at x = 102 and x = 110 lie in it and x = 50 does not.
            lnf->drawComboBox(g, 120, 20, down, 100, 0, 20, 20, box);
        }
        const auto over = [](juce::Colour c)
        {
            return juce::Colours::black.overlaidWith(c);
        };
        EXPECT_TRUE(Near(image.getPixelAt(50, 10), over(background)));
        // When released, the translucent background is laid over itself here: about 40 after the
        // first pass and 56 after the second (40 * 0.4 + 67 * 0.6). When pressed, the opaque
        // button colour replaces what is below. The point (102, 2) is in the corner, clear of the
        // triangles.
        EXPECT_TRUE(Near(image.getPixelAt(102, 2), over(background).overlaidWith(down ? button : background)))
            << "button rectangle, pressed " << down;
        // The up triangle's middle lies at 30 % of the button's height, in the other colour.
        const auto buttonFill = over(background).overlaidWith(down ? button : background);
        // The point is x = 100 + 20 / 2 and y = 0.3 * 20.
        EXPECT_TRUE(Near(image.getPixelAt(110, 6), buttonFill.overlaidWith(down ? background : button)));
    }
    // This label is not handed to a combo box, which would take ownership of it, so the test
    // deletes it at the end.
    auto* label = lnf->createComboBoxTextBox(box);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->getText().isEmpty());
    lnf->positionComboBoxText(box, *label);
    // The text starts one pixel in and gives up a square of the box's height to the button, less
    // three pixels: 103 by 18 for a box of 120 by 20.
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(1, 1, 120 + 3 - 20, 18));
    EXPECT_FLOAT_EQ(label->getFont().getHeight(), 0.85f * 20.0f);
    box.setSize(200, 40);
    // At a height of 40 the 0.85 rule would give 34, so this size reaches the cap.
    EXPECT_FLOAT_EQ(lnf->getComboBoxFont(box).getHeight(), 24.0f) << "never above 24";
    delete label;
    box.setLookAndFeel(nullptr);
}

TEST(CustomLookAndFeel, HighlightedMenuItemKeepsTheMenuBackground)
{
    auto* lnf = CustomLookAndFeel::getInstance();
    auto image = Canvas(120, 22);
    {
        juce::Graphics g(image);
        lnf->drawPopupMenuBackground(g, 120, 22);
        // The flags describe an active, highlighted item that is no separator, has no tick and
        // opens no submenu.
        lnf->drawPopupMenuItem(g, {0, 0, 120, 22}, false, true, true, false, false, "Black", "", nullptr, nullptr);
    }
    // The point is near the top right corner, away from the text, so a highlight fill would be
    // visible there.
    EXPECT_EQ(image.getPixelAt(118, 2), juce::Colour(0xff282828)) << "no highlight fill";
    bool text = false;
    // The background's brightness is about 0.16 (0x28 of 255), so only text can pass the 0.8
    // threshold.
    for (int x = 0; x < 120; ++x)
        for (int y = 0; y < 22; ++y)
            text = text || image.getPixelAt(x, y).getBrightness() > 0.8f;
    EXPECT_TRUE(text) << "the item's text in the highlighted text colour";
}

TEST(CustomLookAndFeel, ToggleWidthFitsTheTextAndImageButtonsFadeWhenDisabled)
{
    auto* lnf = CustomLookAndFeel::getInstance();
    juce::ToggleButton toggle("ON");
    // Starts narrower than the text needs, so the width has to change while the height stays at
    // 20.
    toggle.setSize(10, 20);
    lnf->changeToggleButtonWidthToFitText(toggle);
    // Measured with the embedded face at height 17. Another face or size gives a different string
    // width and breaks the sum below.
    const auto font = EmbeddedTypeface::Make(17.0f, juce::Font::plain);
    EXPECT_EQ(toggle.getWidth(), font.getStringWidth("ON") + 20 + 8);
    EXPECT_EQ(toggle.getHeight(), 20);

    juce::ImageButton button("image");
    auto source = Solid(4, 4, juce::Colours::white);
    for (const bool enabled : {true, false})
    {
        button.setEnabled(enabled);
        // A fresh black canvas per pass, so the picture drawn while enabled cannot show through
        // the faded one.
        auto image = Canvas(8, 8);
        {
            juce::Graphics g(image);
            lnf->drawImageButton(g, &source, 0, 0, 8, 8, juce::Colours::transparentBlack, 1.0f, button);
        }
        // The source is only 4 by 4, so the pixel at (6, 6) is white only if the image was
        // stretched to 8 by 8. Disabled, white at 30 % over black gives about 76.
        EXPECT_NEAR(image.getPixelAt(6, 6).getRed(), enabled ? 255 : 0.3 * 255, 2) << "stretched, enabled " << enabled;
    }
}

TEST(WidgetSettingsWindow, ShowsTheNameAndVersionOfTheBuild)
{
    WidgetSettingsWindow window("WindowSettings");
    EXPECT_EQ(window.getName(), "WindowSettings");
    // The literal and the build's macros are both checked, so a change of name or version needs
    // this line changed too.
    EXPECT_EQ(window.GetVersionLine(), "VORNAX Plug-in Ver.1.1.0");
    EXPECT_EQ(window.GetVersionLine(), juce::String(JucePlugin_Name) + " Ver." + JucePlugin_VersionString);
    EXPECT_TRUE(window.GetNoticeLine().isNotEmpty());
    EXPECT_EQ(window.getBounds(), juce::Rectangle<int>(0, 0, 800, 526));
    EXPECT_TRUE(window.GetOKBtn()->isVisible());
    EXPECT_EQ(window.GetOKBtn()->getBounds(), juce::Rectangle<int>(362, 212, 76, 23));
    EXPECT_EQ(window.GetOKBtn()->getButtonText(), "OK");
    for (juce::Component* hidden : std::initializer_list<juce::Component*>{
             window.GetCancelBtn(), window.GetPnPOnBtn(), window.GetPnPOffBtn(), window.GetBodyColourCb()})
        EXPECT_FALSE(hidden->isVisible()) << hidden->getName();
    // Sharing one non-zero group id makes JUCE switch one of the two off when the other is
    // switched on.
    EXPECT_EQ(window.GetPnPOnBtn()->getRadioGroupId(), 177);
    EXPECT_EQ(window.GetPnPOffBtn()->getRadioGroupId(), 177);
    EXPECT_EQ(window.GetBodyColourCb()->getNumItems(), 1);
    EXPECT_EQ(window.GetBodyColourCb()->getItemText(0), "Black");
    EXPECT_EQ(window.GetBodyColourCb()->getItemId(0), 1);
    // JUCE reserves id 0 for "nothing selected", which is why the item ids start at 1.
    EXPECT_EQ(window.GetBodyColourCb()->getSelectedId(), 0) << "no selection until the editor picks one";
}

TEST(WidgetSettingsWindow, FrameworkNoticeOnlyInAVstBundle)
{
    // The file extension decides, in either case for .vst. The .vst3 row guards against matching
    // on a mere prefix.
    const std::pair<const char*, bool> bundles[] = {
        {"/p/VornaxPlugin.vst", true},   {"/p/VornaxPlugin.VST", true},        {"/p/VornaxPlugin.dll", true},
        {"/p/VornaxPlugin.vst3", false}, {"/p/VornaxPlugin.component", false}, {"/p/libVornax.so", false}};
    for (const auto& [path, notice] : bundles)
        EXPECT_EQ(WidgetSettingsWindow::FrameworkNoticeFor(juce::File(path)),
                  notice ? "VST Plug-In Technology by Steinberg." : "")
            << path;
}

TEST(WidgetSettingsWindow, AClickOutsideThePanelClosesIt)
{
    // The panel is 317 by 157 at (242, 97), and a click on its far edges still counts as inside: x
    // from 242 to 559 and y from 97 to 254 keep the window open. The points with x = 241 or 560
    // and y = 96 or 255 are the first ones outside.
    const std::pair<juce::Point<float>, bool> clicks[] = {
        {{241.0f, 150.0f}, true}, {{242.0f, 150.0f}, false}, {{559.0f, 254.0f}, false}, {{560.0f, 200.0f}, true},
        {{400.0f, 96.0f}, true},  {{400.0f, 255.0f}, true},  {{10.0f, 500.0f}, true},   {{400.0f, 180.0f}, false},
    };
    WidgetSettingsWindow window("WindowSettings");
    for (const auto& [at, closes] : clicks)
    {
        // An earlier click may have hidden the window, so each case starts from a visible one.
        window.setVisible(true);
        EXPECT_TRUE(window.hitTest(int(at.x), int(at.y))) << "the overlay takes every click";
        window.mouseDown(Press(window, at));
        EXPECT_EQ(window.isVisible(), !closes) << at.x << ", " << at.y;
    }
}

TEST(WidgetSettingsWindow, OkReachesTheEditorWhichClosesTheOverlay)
{
    // The editor listens to OK, applies the settings and hides the overlay.
    struct Editor : juce::Button::Listener
    {
        explicit Editor(WidgetSettingsWindow& w) : window(w) {}
        void buttonClicked(juce::Button* b) override
        {
            // Clicks are told apart by the button's address, so the same listener could serve
            // several buttons.
            if (b == window.GetOKBtn() && window.isVisible())
                window.setVisible(false);
        }
        WidgetSettingsWindow& window;
    };
    WidgetSettingsWindow window("WindowSettings");
    Editor editor(window);
    window.GetOKBtn()->addListener(&editor);
    // Must come before getComponentAt, which finds nothing in a hidden component.
    window.setVisible(true);
    auto* ok = window.GetOKBtn();
    const auto centre = ok->getBounds().getCentre();
    EXPECT_EQ(window.getComponentAt(centre), ok) << "OK lies on top of the overlay";
    // Mouse events carry positions relative to the button, here (38, 11), while the lookup above
    // used window coordinates, (400, 223).
    const auto local = ok->getLocalBounds().getCentre().toFloat();
    // A JUCE button by default reports its click on release, so both halves of the press are sent.
    ok->mouseDown(Press(*ok, local));
    ok->mouseUp(Press(*ok, local));
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(ok->getToggleState()) << "OK is a momentary button";
}

TEST(WidgetSettingsWindow, DarkensTheEditorAndDrawsTheFramedPanel)
{
    WidgetSettingsWindow window("WindowSettings");
    const auto panel = window.GetPanelImage();
    ASSERT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 317, 157));
    const auto topLeft = VORNAX_SKIN(set_001), bottomRight = VORNAX_SKIN(set_005);
    // Corner tiles are 7 by 7. The panel's last pixel (316, 156) must equal the tile's last pixel
    // (6, 6), which puts that tile at (310, 150).
    EXPECT_EQ(panel.getPixelAt(3, 3), topLeft.getPixelAt(3, 3));
    EXPECT_EQ(panel.getPixelAt(316, 156), bottomRight.getPixelAt(6, 6));

    // The software image type keeps the pixels in memory, where they can be read back one by one.
    juce::Image image(juce::Image::ARGB, 800, 526, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        // White stands in for the editor below the overlay, so the darkening can be measured: 255
        // at half strength is about 128.
        g.fillAll(juce::Colours::white);
        window.paintEntireComponent(g, true);
    }
    EXPECT_NEAR(image.getPixelAt(100, 400).getRed(), 128, 1) << "half-transparent black over the editor";
    // The panel's own pixel is blended on top of the darkened white, so the expectation holds even
    // where the panel is translucent. Panel pixel (100, 5) lands at (342, 102).
    const auto inside =
        juce::Colours::white.overlaidWith(juce::Colours::black.withAlpha(0.5f)).overlaidWith(panel.getPixelAt(100, 5));
    EXPECT_EQ(image.getPixelAt(342, 102), inside) << "the panel at (242, 97)";
    bool text = false;
    for (int x = 288; x < 514; ++x)
        for (int y = 121; y < 141; ++y)
            text = text || image.getPixelAt(x, y).getBrightness() > 0.9f;
    EXPECT_TRUE(text) << "white version text in its box";
}
