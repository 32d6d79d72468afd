/*
 * Supplies the JUCE look of the plug-in: colours, fonts and the drawing of menus, combo boxes,
 * tooltips and image buttons. getInstance() creates one shared object on demand, whose constructor
 * loads the colour table; the drawing methods read those colours back through findColour, and a
 * combo box can override them with its own. Text in the default sans-serif font is routed to the
 * embedded typeface.
 */
#include "gui/CustomLookAndFeel.h"

#include "gui/EmbeddedTypeface.h"

#include <atomic>

namespace
{
std::atomic<CustomLookAndFeel*> instance{nullptr};
bool creating = false; // guarded by creationLock

// A local static is built on first use, so the lock is ready even if another static's constructor
// asks for the instance.
juce::CriticalSection& CreationLock()
{
    static juce::CriticalSection lock;
    return lock;
}

struct ColourEntry
{
    int id;
    // Alpha is the top byte: 0x99434343 is the grey 0x43 at 0x99 / 255 = 60 % opacity.
    juce::uint32 argb;
};

// Where the plug-in departs from the framework's standard colours.
const ColourEntry kColourScheme[] = {
    {juce::TextButton::textColourOnId, 0xfff8f8f8},
    {juce::TextButton::textColourOffId, 0xfff8f8f8},
    {juce::ToggleButton::textColourId, 0xfff8f8f8},
    {juce::TextEditor::backgroundColourId, 0xff202030},
    {juce::TextEditor::textColourId, 0xfff8f8f8},
    {juce::TextEditor::highlightColourId, 0xfff8f8f8},
    {juce::TextEditor::focusedOutlineColourId, 0x00000000},
    {juce::TextEditor::shadowColourId, 0x00000000},
    {juce::CaretComponent::caretColourId, 0xfff8f8f8},
    {juce::Label::textColourId, 0xfff8f8f8},
    {juce::PopupMenu::backgroundColourId, 0xff282828},
    {juce::PopupMenu::textColourId, 0xffe2e2e2},
    {juce::PopupMenu::headerTextColourId, 0xffe2e2e2},
    {juce::PopupMenu::highlightedTextColourId, 0xffe2e2e2},
    {juce::PopupMenu::highlightedBackgroundColourId, 0x802222ff},
    {juce::ComboBox::textColourId, 0xffffffff},
    {juce::ComboBox::backgroundColourId, 0x99434343},
    {juce::Slider::textBoxTextColourId, 0xffffffff},
    {juce::Slider::textBoxBackgroundColourId, 0x99434343},
    {juce::DocumentWindow::textColourId, 0xffa8a8a8},
    {juce::AlertWindow::backgroundColourId, 0xff383838},
    {juce::AlertWindow::textColourId, 0xffa5a5a5},
    {juce::AlertWindow::outlineColourId, 0xff383838},
    {juce::ProgressBar::backgroundColourId, 0xff383838},
    {juce::ProgressBar::foregroundColourId, 0xffffffff},
    {juce::TooltipWindow::backgroundColourId, 0xff000000},
    {juce::TooltipWindow::textColourId, 0xffffffff},
    {juce::TooltipWindow::outlineColourId, 0xffffffff},
};

constexpr float kTooltipFontHeight = 11.0f;
constexpr float kComboFontShare = 0.85f;
constexpr float kComboFontMax = 24.0f;
constexpr float kSeparatorIndent = 5.5f;
constexpr juce::uint32 kSeparatorDark = 0x33000000;
constexpr juce::uint32 kSeparatorLight = 0x66ffffff;
constexpr float kInactiveAlpha = 0.3f;
constexpr float kItemFontShare = 1.0f / 1.3f;
constexpr float kMinItemScale = 0.7f;
constexpr float kShortcutHeightShare = 0.75f;
constexpr float kShortcutScale = 0.95f;

// tipY and baseY are shares of the height of r, and their order sets the direction. In a button 20
// high, 0.15 and 0.45 put the tip at 3 and the base at 9, pointing up; 0.85 and 0.55 point down.
void FillTriangle(juce::Graphics& g, juce::Rectangle<float> r, float tipY, float baseY)
{
    juce::Path p;
    p.addTriangle(r.getX() + 0.5f * r.getWidth(), r.getY() + tipY * r.getHeight(), r.getX() + 0.8f * r.getWidth(),
                  r.getY() + baseY * r.getHeight(), r.getX() + 0.2f * r.getWidth(), r.getY() + baseY * r.getHeight());
    g.fillPath(p);
}
} // namespace

CustomLookAndFeel* CustomLookAndFeel::getInstance()
{
    if (auto* existing = instance.load())
        return existing;
    const juce::ScopedLock lock(CreationLock());
    // Another thread may have created it while this one waited for the lock.
    if (auto* existing = instance.load())
        return existing;
    // The lock is re-entrant, so a call from inside the constructor gets this far on the same
    // thread. It receives null rather than starting a second object, and has to cope with that.
    if (creating)
        return nullptr;
    creating = true;
    auto* created = new CustomLookAndFeel();
    creating = false;
    // Stored only once construction is complete, because the first test above reads the pointer
    // without the lock.
    instance.store(created);
    return created;
}

CustomLookAndFeel::CustomLookAndFeel() { SetColourScheme(); }

CustomLookAndFeel::~CustomLookAndFeel()
{
    // The framework holds its default look-and-feel by weak reference, so it falls back to its
    // own once this one is gone (also at shutdown, when the desktop may already be deleted).
    auto* self = this;
    // Clears the pointer only if it still refers to this object; the next getInstance() then
    // builds a new one.
    instance.compare_exchange_strong(self, nullptr);
}

void CustomLookAndFeel::SetColourScheme()
{
    for (const auto& entry : kColourScheme)
        setColour(entry.id, juce::Colour(entry.argb));
}

// Only the bold flag selects the embedded face, so an italic request for these names gets the same
// face as an upright one.
juce::Typeface::Ptr CustomLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    if (name == "Arial" || name == juce::Font::getDefaultSansSerifFontName())
        return EmbeddedTypeface::Get(font.isBold());
    return juce::LookAndFeel_V2::getTypefaceForFont(font);
}

void CustomLookAndFeel::changeToggleButtonWidthToFitText(juce::ToggleButton& button)
{
    const auto height = button.getHeight();
    const auto font = EmbeddedTypeface::Make(float(juce::jmin(17, height)), juce::Font::plain);
    // Room for the text, the tick box and a margin of 8: a button 20 high gets the text width plus
    // 28, one 30 high the text width plus 32.
    const int width = font.getStringWidth(button.getButtonText()) + juce::jmin(24, height) + 8;
    button.setSize(width, height);
}

void CustomLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

void CustomLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto r = area.toFloat().reduced(kSeparatorIndent, 0.0f);
        // Centres the pair of lines: in a row 10 high this removes 4.5, so the dark line covers
        // 4.5 to 5.5 and the light one, cut from what remains, 5.5 to 6.5.
        r.removeFromTop(r.getHeight() * 0.5f - 0.5f);
        g.setColour(juce::Colour(kSeparatorDark));
        g.fillRect(r.removeFromTop(1.0f));
        g.setColour(juce::Colour(kSeparatorLight));
        g.fillRect(r.removeFromTop(1.0f));
        return;
    }
    // A highlighted item keeps the menu background; only its text colour changes.
    auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour(juce::PopupMenu::textColourId);
    // The highlight colour wins even over a colour passed in for this item.
    if (isHighlighted)
        textColour = findColour(juce::PopupMenu::highlightedTextColourId);
    // The tick, the arrow and both texts use this colour, so all of them dim together on an
    // inactive item; an icon is drawn at full opacity.
    g.setColour(textColour.withMultipliedAlpha(isActive ? 1.0f : kInactiveAlpha));

    auto r = area.reduced(1);
    auto font = getPopupMenuFont();
    // Caps the font so that a row 26 high holds at most a font height of 20.
    const float maxFontHeight = float(area.getHeight()) * kItemFontShare;
    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);
    g.setFont(font);

    // The column is cut off even without an icon or tick, so the texts of all items line up. A row
    // 22 high leaves r 20 high and a column 25 wide.
    const auto iconArea = r.removeFromLeft((r.getHeight() * 5) / 4).reduced(3).toFloat();
    if (icon != nullptr)
        icon->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
    else if (isTicked)
        g.fillPath(getTickShape(1.0f), getTickShape(1.0f).getTransformToScaleToFit(iconArea, true));

    if (hasSubMenu)
    {
        // Sized from the menu font before the row's cap. The strip is taken from r first, which
        // keeps the item text clear of the arrow.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = float(r.removeFromRight(int(arrowH)).getX());
        const auto halfH = float(r.getCentreY());
        juce::Path arrow;
        arrow.addTriangle(x, halfH - arrowH * 0.5f, x, halfH + arrowH * 0.5f, x + arrowH * 0.6f, halfH);
        g.fillPath(arrow);
    }

    r.removeFromRight(3);
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1, kMinItemScale);
    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight(font.getHeight() * kShortcutHeightShare);
        shortcutFont.setHorizontalScale(kShortcutScale);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void CustomLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                     int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    const auto background = box.findColour(juce::ComboBox::backgroundColourId);
    const auto buttonColour = box.findColour(juce::ComboBox::buttonColourId);
    g.fillAll(background);
    const juce::Rectangle<int> button(buttonX, buttonY, buttonW, buttonH);
    // Pressing swaps the two colours: the button area takes the arrow colour and the arrows take
    // the background.
    g.setColour(isButtonDown ? buttonColour : background);
    g.fillRect(button);
    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    g.drawRect(0, 0, width, height, 1);
    // A disabled box keeps its frame but shows no arrows.
    if (!box.isEnabled())
        return;
    g.setColour(isButtonDown ? background : buttonColour);
    FillTriangle(g, button.toFloat(), 0.15f, 0.45f);
    FillTriangle(g, button.toFloat(), 0.85f, 0.55f);
}

juce::Font CustomLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // A box 20 high gets 17; from about 28 upwards the cap of 24 applies.
    const float height = juce::jmin(kComboFontShare * float(box.getHeight()), kComboFontMax);
    return EmbeddedTypeface::Map(juce::Font(comboBoxTypefaceName, height, juce::Font::plain));
}

juce::Label* CustomLookAndFeel::createComboBoxTextBox(juce::ComboBox&) { return new juce::Label({}, {}); }

void CustomLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // Leaves room at the right for a button about as wide as the box is high: a box of 100 by 20
    // gets a label from x = 1 to 84.
    label.setBounds(1, 1, box.getWidth() + 3 - box.getHeight(), box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

// With the pointer right of the centre the box goes to its left, 12 away, otherwise 24 to its
// right; vertically the gap is 6 either way. The last call moves the box back inside the parent if
// it sticks out.
juce::Rectangle<int> CustomLookAndFeel::getTooltipBounds(const juce::String&, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    // Beside the pointer, on the side with more room; always the same small box.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (kTooltipWidth + 12) : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (kTooltipHeight + 6) : screenPos.y + 6;
    return juce::Rectangle<int>(x, y, kTooltipWidth, kTooltipHeight).constrainedWithin(parentArea);
}

void CustomLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int, int)
{
    // Uses the same constants as getTooltipBounds instead of the size passed in, so change both
    // together. Text too long for the box is cut without dots.
    const juce::Rectangle<int> box(0, 0, kTooltipWidth, kTooltipHeight);
    g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    g.drawRect(box, 1);
    g.setColour(findColour(juce::TooltipWindow::textColourId));
    g.setFont(EmbeddedTypeface::Make(kTooltipFontHeight, juce::Font::bold));
    g.drawText(text, box, juce::Justification::centred, false);
}

void CustomLookAndFeel::drawImageButton(juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW,
                                        int imageH, const juce::Colour& overlayColour, float imageOpacity,
                                        juce::ImageButton& button)
{
    if (image == nullptr)
        return;
    const float opacity = button.isEnabled() ? imageOpacity : imageOpacity * kInactiveAlpha;
    // An opaque overlay replaces the picture, a transparent one leaves it alone, and one in
    // between tints it. The final true in the second drawImage makes the image's alpha a stencil
    // for the overlay colour.
    if (!overlayColour.isOpaque())
    {
        g.setOpacity(opacity);
        g.drawImage(*image, imageX, imageY, imageW, imageH, 0, 0, image->getWidth(), image->getHeight(), false);
    }
    if (!overlayColour.isTransparent())
    {
        g.setColour(overlayColour);
        g.drawImage(*image, imageX, imageY, imageW, imageH, 0, 0, image->getWidth(), image->getHeight(), true);
    }
}
