#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The plug-in's framework look-and-feel, made the default by the editor: the standard colours
    with a dark scheme for text, editors, menus, combo boxes and tooltips, and its own drawing of
    tooltips, combo boxes and pop-up menus. Every framework-drawn text asking for "Arial" (or the
    default sans-serif face) is set in the embedded DejaVu faces, so it looks the same everywhere.
    One shared instance per plug-in image, deleted at framework shutdown.
*/
class CustomLookAndFeel : public juce::LookAndFeel_V2, public juce::DeletedAtShutdown
{
public:
    static constexpr int kTooltipWidth = 88;
    static constexpr int kTooltipHeight = 16;

    /** The shared instance, created on first use; any thread. Null only for a call made from
        inside its own construction. */
    static CustomLookAndFeel* getInstance();
    ~CustomLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    void changeToggleButtonWidthToFitText(juce::ToggleButton& button) override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox(juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;
    void drawImageButton(juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                         const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button) override;

private:
    CustomLookAndFeel();
    void SetColourScheme();

    const juce::String comboBoxTypefaceName{"Arial"};
};
