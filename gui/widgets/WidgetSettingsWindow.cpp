/*
 * Lays a half-transparent shade over its whole area and paints a framed panel with up to three
 * lines of text on it. The panel is composed once from nine skin pieces at construction, and paint
 * just copies it. The constructor chooses the framework notice from the file extension, and
 * SetVst3Wrapper can replace it later. The window answers clicks beside the panel itself by
 * hiding; the buttons and the other controls are handed out through getters for their owner to
 * handle.
 */
#include "gui/widgets/WidgetSettingsWindow.h"

#include "ParamTypes.h"
#include "ResCommon.h"
#include "gui/EmbeddedTypeface.h"
#include "gui/ImageCustomizer.h"
#include "gui/SkinImage.h"

namespace
{
constexpr int kWidth = 800;
constexpr int kHeight = 526;
constexpr int kPiece = 7; // the frame pieces are 7 x 7
constexpr float kShade = 0.5f;
constexpr float kTextHeight = 14.0f;
constexpr float kButtonBrightening = 0.2f;
// These boxes are in window coordinates, not relative to the panel; the three text boxes share the
// centre x = 401.
const juce::Rectangle<int> kVersionBox{288, 121, 226, 20};
const juce::Rectangle<int> kNoticeBox{276, 142, 250, 20};
const juce::Rectangle<int> kFrameworkNoticeBox{288, 163, 226, 20};
const juce::Rectangle<int> kOkBounds{362, 212, 76, 23};

const juce::String kNotice{"(C) 2026 Brindle Corporation"};
const juce::String kSteinbergNotice{"VST Plug-In Technology by Steinberg."};

juce::Image ComposePanel()
{
    const int w = WidgetSettingsWindow::kPanelBounds.getWidth();
    const int h = WidgetSettingsWindow::kPanelBounds.getHeight();
    // The frame takes 7 pixels on each side, which leaves 317 - 14 = 303 by 157 - 14 = 143 for the
    // middle.
    const int innerW = w - 2 * kPiece;
    const int innerH = h - 2 * kPiece;
    juce::Image panel(juce::Image::ARGB, w, h, true);
    juce::Graphics g(panel);
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    const auto place = [&g](const juce::Image& piece, int x, int y, int pw, int ph)
    {
        // The whole piece is stretched to the target size, so edges grow along one direction and
        // corners stay as they are.
        g.drawImage(piece, x, y, pw, ph, 0, 0, piece.getWidth(), piece.getHeight());
    };
    // Pieces 001 to 008 run clockwise from the top left corner and 009 is the middle. The calls go
    // row by row instead, so the numbers jump.
    place(VORNAX_SKIN(set_001), 0, 0, kPiece, kPiece);
    place(VORNAX_SKIN(set_002), kPiece, 0, innerW, kPiece);
    place(VORNAX_SKIN(set_003), kPiece + innerW, 0, kPiece, kPiece);
    place(VORNAX_SKIN(set_008), 0, kPiece, kPiece, innerH);
    place(VORNAX_SKIN(set_009), kPiece, kPiece, innerW, innerH);
    place(VORNAX_SKIN(set_004), kPiece + innerW, kPiece, kPiece, innerH);
    place(VORNAX_SKIN(set_007), 0, kPiece + innerH, kPiece, kPiece);
    place(VORNAX_SKIN(set_006), kPiece, kPiece + innerH, innerW, kPiece);
    place(VORNAX_SKIN(set_005), kPiece + innerW, kPiece + innerH, kPiece, kPiece);
    return panel;
}

void SetUpTextButton(WidgetGateButton& button, const juce::Image& normal)
{
    const auto over = ImageCustomizer::CreateBrightImage(normal, kButtonBrightening);
    // The pressed image is brightened from the hover image, so it is brightened twice. No disabled
    // image is given, which leaves that case to the button's fallback.
    button.SetImages(normal, over, ImageCustomizer::CreateBrightImage(over, kButtonBrightening), {});
    button.SetFont(juce::Font("Arial", kTextHeight, juce::Font::plain));
}
} // namespace

WidgetSettingsWindow::WidgetSettingsWindow(const juce::String& name)
    : juce::Component(name)
    , panelImage(ComposePanel())
    , versionLine(juce::String(JucePlugin_Name) + " Ver." + JucePlugin_VersionString)
    , noticeLine(kNotice)
    , frameworkNotice(FrameworkNoticeFor(juce::File::getSpecialLocation(juce::File::currentApplicationFile)))
{
    // This calls resized(), which places the OK button; that works because members are built
    // before the constructor body runs.
    setSize(kWidth, kHeight);
    pnpOnButton.setRadioGroupId(kPnPRadioGroup);
    pnpOffButton.setRadioGroupId(kPnPRadioGroup);
    // addChildComponent adds a child without showing it; the OK button is the one child made
    // visible here.
    addChildComponent(pnpOnButton);
    addChildComponent(pnpOffButton);
    // The item id must not be 0, which a combo box keeps for "nothing selected".
    bodyColourBox.addItem("Black", MODEL_COLOUR_BLACK);
    bodyColourBox.setEditableText(false);
    bodyColourBox.setJustificationType(juce::Justification::centredLeft);
    addChildComponent(bodyColourBox);
    const auto buttonImage = VORNAX_SKIN(set_010);
    SetUpTextButton(okButton, buttonImage);
    SetUpTextButton(cancelButton, buttonImage);
    addAndMakeVisible(okButton);
    addChildComponent(cancelButton);
}

WidgetSettingsWindow::~WidgetSettingsWindow() = default;

juce::String WidgetSettingsWindow::FrameworkNoticeFor(const juce::File& bundle)
{
    const auto extension = bundle.getFileExtension();
    // The whole extension is compared, ignoring case: ".VST" matches, ".vst3" does not and relies
    // on SetVst3Wrapper.
    const bool isVst = extension.equalsIgnoreCase(".vst") || extension.equalsIgnoreCase(".dll");
    return isVst ? kSteinbergNotice : juce::String();
}

void WidgetSettingsWindow::SetVst3Wrapper(bool isVst3)
{
    // This overrides the constructor's choice, so false clears the notice even for a ".dll" file.
    frameworkNotice = isVst3 ? kSteinbergNotice : juce::String();
    repaint();
}

void WidgetSettingsWindow::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // The panel's right and bottom edges still count as inside.
    const bool inside = p.x >= kPanelBounds.getX() && p.x <= kPanelBounds.getRight() && p.y >= kPanelBounds.getY() &&
                        p.y <= kPanelBounds.getBottom();
    // A click at x = 559 or y = 254 keeps the window open, one pixel further closes it. The window
    // is just hidden and can be shown again.
    if (!inside)
        setVisible(false);
}

// Taking the mouse everywhere keeps clicks from reaching the editor below and brings those beside
// the panel to mouseDown.
bool WidgetSettingsWindow::hitTest(int, int) { return true; }

void WidgetSettingsWindow::paint(juce::Graphics& g)
{
    // The shade must come first, or it would darken the panel and its text as well.
    g.fillAll(juce::Colours::black.withAlpha(kShade));
    g.drawImageAt(panelImage, kPanelBounds.getX(), kPanelBounds.getY());
    g.setFont(EmbeddedTypeface::Make(kTextHeight, juce::Font::plain));
    g.setColour(juce::Colours::white);
    const auto justification = juce::Justification::centredBottom;
    g.drawText(versionLine, kVersionBox, justification, false);
    g.drawText(noticeLine, kNoticeBox, justification, false);
    if (frameworkNotice.isNotEmpty())
        g.drawText(frameworkNotice, kFrameworkNoticeBox, justification, false);
}

void WidgetSettingsWindow::resized() { okButton.setBounds(kOkBounds); }
