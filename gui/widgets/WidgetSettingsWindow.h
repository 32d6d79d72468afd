#pragma once

#include "gui/widgets/WidgetGateButton.h"

/**
    The settings overlay: it darkens the whole editor and shows a small framed panel with the
    plug-in's name and version and an OK button. A click outside the panel closes it. The editor
    handles the buttons; the plug-and-play toggles, the body-colour box and CANCEL are kept for it
    but never shown.
*/
class WidgetSettingsWindow : public juce::Component
{
public:
    static constexpr int kPnPRadioGroup = 177;
    static inline const juce::Rectangle<int> kPanelBounds{242, 97, 317, 157};

    explicit WidgetSettingsWindow(const juce::String& name);
    ~WidgetSettingsWindow() override;

    juce::ToggleButton* GetPnPOnBtn() { return &pnpOnButton; }
    juce::ToggleButton* GetPnPOffBtn() { return &pnpOffButton; }
    juce::ComboBox* GetBodyColourCb() { return &bodyColourBox; }
    WidgetGateButton* GetOKBtn() { return &okButton; }
    WidgetGateButton* GetCancelBtn() { return &cancelButton; }

    const juce::String& GetVersionLine() const { return versionLine; }
    const juce::String& GetNoticeLine() const { return noticeLine; }
    const juce::String& GetFrameworkNotice() const { return frameworkNotice; }
    const juce::Image& GetPanelImage() const { return panelImage; }

    /** The framework notice for a plug-in bundle: only a VST bundle carries it. */
    static juce::String FrameworkNoticeFor(const juce::File& bundle);
    /** Shows the VST notice exactly when the editor runs inside the VST3 wrapper. */
    void SetVst3Wrapper(bool isVst3);

    void mouseDown(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Image panelImage;
    juce::ToggleButton pnpOnButton{"ON"};
    juce::ToggleButton pnpOffButton{"OFF"};
    juce::ComboBox bodyColourBox{"BodyColour"};
    juce::String versionLine, noticeLine, frameworkNotice;
    WidgetGateButton okButton{"OK", true};
    WidgetGateButton cancelButton{"CANCEL", true};
};
