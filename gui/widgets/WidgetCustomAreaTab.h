#pragma once

#include "ParamTypes.h"
#include "gui/widgets/VolumeLabel.h"
#include "gui/widgets/WidgetRadioButton.h"
#include "gui/widgets/WidgetVolumeSlider.h"

#include <array>
#include <memory>
#include <unordered_map>

/**
    The custom area below the panel: three pages ("RHYTHM FX", "SCENE FX", "RELEASE FX") on which
    the user picks each drum voice's and Scene FX's type, the overdub loop length, the five drum
    levels and the release lengths. A press writes the choice into its internal parameter and names
    it in the editor's popup; the buttons change only when the model's value comes back through
    the editor. The tab draws its own tab bar from skin images (it is its own look-and-feel).
*/
class WidgetCustomAreaTab : public juce::TabbedComponent,
                            public juce::LookAndFeel_V2,
                            public juce::Label::Listener,
                            public WidgetGateButton::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void TabPageChanged(int pageIndex) = 0;
    };

    enum FxCustomSelect_t
    {
        FX_CUSTOM_SELECT_RHYTHM = 0,
        FX_CUSTOM_SELECT_SCENE = 1,
        FX_CUSTOM_SELECT_RELEASE = 2,
    };

    static constexpr int kPages = 3;
    static constexpr int kVoices = 5;
    static constexpr int kVoiceTypes = 6;
    static constexpr int kOverdubLengths = 2;
    static constexpr int kSceneFx = 10;
    static constexpr int kSceneTypes = 4;      // the most types of one Scene FX: noise's
    static constexpr int kOtherSceneTypes = 2; // the types of every other Scene FX
    static constexpr int kReleaseFx = 3;
    static constexpr int kReleaseLengths = 9;
    static constexpr int kTabBarDepth = 31;

    static const juce::StringArray strReleaseCustom1; // vinyl brake lengths
    static const juce::StringArray strReleaseCustom2; // release echo lengths
    static const juce::StringArray strReleaseCustom3; // backspin lengths

    WidgetCustomAreaTab();
    ~WidgetCustomAreaTab() override;

    /** Shows a page without telling the listeners (the editor picks the first page itself). */
    void ShowPage(int pageIndex);

    WidgetRadioButton* GetRhythmCustomBtn(int voice, int typeIndex) const;
    WidgetRadioButton* GetRhythmOverdubLengthBtn(int index) const;
    WidgetVolumeSlider* GetRhythmOscEachVolumeSlider(int voice) const;
    WidgetRadioButton* GetSceneCustomBtn(int sceneFx, int typeIndex) const;
    WidgetRadioButton* GetReleaseCustomBtn(int releaseFx, int index) const;

    /** Null and repeated listeners are ignored; listeners are told last-added first. */
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void currentTabChanged(int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
    void MouseUpDownGateButton(WidgetGateButton* button, bool isDown) override;
    void labelTextChanged(juce::Label* label) override;
    int getTabButtonSpaceAroundImage() override;
    int getTabButtonOverlap(int tabDepth) override;
    int getTabButtonBestWidth(juce::TabBarButton& button, int tabDepth) override;
    void drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton(juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h) override;

private:
    struct PageImages
    {
        juce::Image background, currentTab, otherTab;
    };

    void BuildRhythmPage();
    void BuildScenePage();
    void BuildReleasePage();
    WidgetRadioButton* AddRadioButton(juce::Component& page, const juce::String& name, int group, int index,
                                      const juce::Image& off, const juce::Image& on, juce::Rectangle<int> bounds,
                                      InternalParamIndex_t parameter);
    void PlaceTabButtons();
    void WriteChoice(InternalParamIndex_t parameter, int value, const juce::String& popup);

    juce::Component rhythmPage{"RhythmBase"};
    juce::Component scenePage{"SceneBase"};
    juce::Component releasePage{"ReleaseBase"};
    std::array<PageImages, kPages> pageImages;
    juce::Image emptyCellCover;
    std::array<int, kPages> tabWidths{};

    std::array<std::array<std::unique_ptr<WidgetRadioButton>, kVoiceTypes>, kVoices> rhythmTypeButtons;
    std::array<std::unique_ptr<WidgetRadioButton>, kOverdubLengths> overdubLengthButtons;
    std::array<std::unique_ptr<WidgetVolumeSlider>, kVoices> voiceVolumeSliders;
    std::array<std::array<std::unique_ptr<WidgetRadioButton>, kSceneTypes>, kSceneFx> sceneTypeButtons;
    std::array<std::array<std::unique_ptr<WidgetRadioButton>, kReleaseLengths>, kReleaseFx> releaseButtons;
    std::unordered_map<const WidgetGateButton*, InternalParamIndex_t> buttonParameters;
    juce::ListenerList<Listener> tabListeners;
    bool quietPageChange = false;
};
