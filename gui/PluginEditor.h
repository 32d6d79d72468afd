/*
 * Declares the editor as the point where two flows meet. Input runs outward: the widget and JUCE
 * listener interfaces end in overrides here, with paramManager at hand to take the result. State
 * runs inward: the model knows the editor as an EditorSink, given to it through SetGuiEditor, and
 * posts entries for guiQueue. Beside them, CustomAreaSequence drives the window height and the
 * tab's alpha through the private Stage base. The constructor builds the heap widgets, fills
 * knobPads and starts the first timers; the destructor detaches the model before it frees
 * anything.
 */
#pragma once

#include "EditorSink.h"
#include "gui/CustomAreaSequence.h"
#include "gui/widgets/BlinkClock.h"
#include "gui/widgets/CustomAreaHost.h"
#include "gui/widgets/WidgetAssistLine.h"
#include "gui/widgets/WidgetBigKnob.h"
#include "gui/widgets/WidgetBlinkButton.h"
#include "gui/widgets/WidgetBlinkDigits.h"
#include "gui/widgets/WidgetCustomAreaTab.h"
#include "gui/widgets/WidgetGateButton.h"
#include "gui/widgets/WidgetLabel.h"
#include "gui/widgets/WidgetLinearSlider.h"
#include "gui/widgets/WidgetPeakMeter.h"
#include "gui/widgets/WidgetRadioButton.h"
#include "gui/widgets/WidgetRingSection.h"
#include "gui/widgets/WidgetSettingsWindow.h"
#include "gui/widgets/WidgetSignalFlow.h"
#include "gui/widgets/WidgetToggleButton.h"
#include "gui/widgets/WidgetVolumeSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

class PluginProcessor;
class ParamManager;

/**
    The plug-in's editor: a picture of the unit's panel (800 x 350, 800 x 526 with the custom area
    below it) whose widgets play every control. The widgets never hold values of their own: a
    report goes to the parameter model, and the model's answer comes back through the editor's
    queue, which any thread may fill and the message thread drains.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::MultiTimer,
                     public juce::AsyncUpdater,
                     public juce::ComboBox::Listener,
                     public juce::Label::Listener,
                     public juce::Button::Listener,
                     public juce::Slider::Listener,
                     public juce::ChangeListener,
                     public WidgetBigKnob::Listener,
                     public WidgetBlinkDigits::Listener,
                     public WidgetCustomAreaTab::Listener,
                     public WidgetGateButton::Listener,
                     public WidgetPeakMeter::Listener,
                     public EditorSink,
                     public CustomAreaHost,
                     private CustomAreaSequence::Stage
{
public:
    // MultiTimer runs several timers through the one timerCallback and tells them apart by these
    // ids. The destructor stops them by name, so a new id belongs in its list as well.
    enum EditorTimerId_t
    {
        EDITOR_TIMER_BLINK = 2001,
        EDITOR_TIMER_OVERDUB_DOT = 2004,
        EDITOR_TIMER_POPUP = 2005,
        EDITOR_TIMER_RELEASE_FADE = 2006,
        EDITOR_TIMER_QUEUE_POLL = 2007,
    };

    static constexpr int kWidth = 800;
    // Both heights come from the sequence that switches between them, so window and sequence
    // cannot disagree.
    static constexpr int kPanelHeight = CustomAreaSequence::kPanelHeight;
    static constexpr int kWithAreaHeight = CustomAreaSequence::kWithAreaHeight;
    // Sizes both the pointer array and the name table in AddRhythmChildren. Raising it without a
    // new name there leaves a null entry in the table.
    static constexpr int kRhythmButtons = 10;
    static constexpr int kSceneButtons = 10;
    static constexpr int kAddFxBeats = 6;
    static constexpr int kReleaseTypes = 3;
    static constexpr int kBlinkMs = 250;
    static constexpr int kOverdubDotMs = 100;
    static constexpr int kPopupBlankMs = 80;
    static constexpr int kPopupShortMs = 1000;
    static constexpr int kPopupLongMs = 2000;
    static constexpr int kReleaseFadeMs = 33;
    static constexpr int kQueuePollMs = 10;
    static constexpr int kAssistFadeMs = 150;

    PluginEditor(PluginProcessor* processor, ParamManager* paramManager);
    ~PluginEditor() override;

    // The parameter model's view of the editor (any thread for the first two).
    bool PostQueue(int index, int value, const char* text, GuiMessageId_t kind) override;
    int GetDisplayedValueOfComp(HostParamIndex_t index) const override;
    // Passed on to customArea, which may answer by resizing the window and fading the tab over
    // time; IsCustomAreaAnimating tells whether it is still at work.
    void SetCustomArea(bool show) override;
    void ShowCustomPage(int page) override;
    bool IsCustomAreaAnimating() const override;
    void UpdateComponentImage(ModelColour_t colour, bool flag) override;
    void StopOverdubDotTimer() override;

    void UpdateComponentImageBlack(bool customGroupOnly);
    ParamManager* GetParamManager() const override { return paramManager; }
    void DispCustomAndStartTimer(juce::String text, bool longDisplay) override;
    // Relaxed order is enough because the count stands alone: a reader draws no conclusion from it
    // about other memory.
    int GetQueueDropCount() const { return queueDrops.load(std::memory_order_relaxed); }

    void mouseMove(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Widget reports (the input routing).
    void BigKnobMouseDownOrUp(WidgetBigKnob* knob, bool isDown) override;
    void BigKnobRotateValueChanged(WidgetBigKnob* knob, double delta) override;
    void BigKnobPushValueChanged(WidgetBigKnob* knob, double delta) override;
    void ValueChangeByNotMouseDrag(WidgetBigKnob* knob, bool rotationChanged, bool pushChanged) override;
    void BlinkDigitsMouseDown() override;
    void BlinkDigitsMouseUp() override;
    void BlinkDigitsMouseDoubleClicked() override;
    void BlinkDigitsValueChanged(int delta, bool byDrag) override;
    void TabPageChanged(int page) override;
    void MouseUpDownGateButton(WidgetGateButton* button, bool isDown) override;
    void PeakMeterAutoDropped(WidgetPeakMeter* meter, int level) override;
    // Runs on the message thread for all the timers above, `timerId` being one of EditorTimerId_t.
    void timerCallback(int timerId) override;
    // AsyncUpdater merges triggers made before it runs, so one call can stand for several.
    void handleAsyncUpdate() override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void labelTextChanged(juce::Label* label) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    void InitSettingsWindow();

    // The update path (message thread).
    void UpdateAlwaysNotifiedHostParam(HostParamIndex_t index, int value);
    void UpdateInternalParam(InternalParamIndex_t index, int value);
    void SetForcedDownButton(VornaxController_t controller, bool down);
    void IlluminationControl(VornaxController_t controller, int value, const juce::String& text);
    void RepaintOverdubContents();
    void RepaintRhythmFxContents(int index);
    void RepaintSceneFxContents(int index);
    juce::Rectangle<int> UpdateOverdubButtonImage(bool flag);

    // What the tests observe.
    WidgetBlinkButton* GetRhythmFxButton(int i) const { return rhythmFxButtons[size_t(i)].get(); }
    // The editor keeps ownership: the pointer is good until the destructor resets the tab.
    WidgetCustomAreaTab* GetCustomAreaTab() const { return customAreaTab.get(); }
    float GetReleaseFadeLevel() const { return releaseFadeLevel; }
    bool IsReleaseShownPressed() const { return releaseShownPressed; }

private:
    // To be run once. A second run would replace the heap buttons while blinkClock still held
    // pointers to the old ones.
    void AddChildComponents();
    void AddGlobalChildren();
    void AddRhythmChildren();
    void AddSceneChildren();
    void AddReleaseAndCustomChildren();
    void AddGate(WidgetGateButton& button, const juce::String& group, bool shown = true);
    void ApplySkinRow(juce::Component& child);
    void SkinGlobal(juce::Component& child);
    void SkinRhythm(juce::Component& child);
    void SkinScene(juce::Component& child);
    void SkinRelease(juce::Component& child);
    void SkinCustom(juce::Component& child);
    void Dispatch(const GuiQueueEntry& entry);
    void RestartBlinks();
    void RefreshTempoDisplay();
    void UpdateKnobParam(HostParamIndex_t index, int value);
    void UpdateVolume(WidgetVolumeSlider& slider, int value);
    void UpdateCustomAreaParam(InternalParamIndex_t index, int value);
    void ReleaseControl(int value);
    void OverdubIllumination(int value);
    void EndOverdubFlash();
    float OverdubAlpha() const;
    bool LampsIgnored() const;
    void RhythmIllumination(VornaxController_t controller, int value);
    void ReleaseFadeStep();
    void ReleaseArmedMark(VornaxController_t controller, int value);
    void SetRhythmKnobLook(bool orange);
    void SetSceneKnobLook(int sceneFx, bool allowed);
    WidgetGateButton* MirroredButton(VornaxController_t controller);
    void PopupTimerStep();
    void ReleaseFadeTimerStep();
    bool RoutesGlobal(WidgetGateButton* button, bool isDown, HostParamIndex_t& ends);
    bool RoutesRhythm(WidgetGateButton* button, bool isDown, HostParamIndex_t& ends);
    bool RoutesScene(WidgetGateButton* button, bool isDown, HostParamIndex_t& ends);
    bool RoutesRelease(WidgetGateButton* button, bool isDown, HostParamIndex_t& ends);
    void RoutesCustom(WidgetGateButton* button, bool isDown);
    void TapPressed();
    void VolumeStep(InternalParamIndex_t index, int step, int timerId);
    void ReleaseLengthPopup(int releaseFx);
    void EndGestureIfOpen(HostParamIndex_t index);
    void OnSettingsOk();
    // One big knob with the sliders, assist line and host parameters that go with it; the pointers
    // are borrowed. The constructor fills pads by position, so the field order matters: `rotation`
    // and `push` have the same type, as do the two indices, and swapping them would compile
    // without a word.
    struct KnobPad
    {
        WidgetBigKnob* knob;
        WidgetLinearSlider* rotation;
        WidgetLinearSlider* push;
        WidgetAssistLine* line;
        HostParamIndex_t rotationIndex;
        HostParamIndex_t pushIndex;
    };
    const KnobPad* PadOf(const juce::Component* knobOrSlider) const;
    HostParamIndex_t SliderIndex(const juce::Slider* slider) const;
    void FadeAssistLine(WidgetAssistLine& line, float alpha);
    int HostInt(HostParamIndex_t i) const;
    bool IsAtMax(HostParamIndex_t i) const;
    bool IsAtMin(HostParamIndex_t i) const;

    // CustomAreaSequence::Stage
    int GetEditorHeight() const override { return getHeight(); }
    // Only the height varies; the width stays at 800. setSize leads back into the sequence through
    // resized().
    void SetEditorHeight(int height) override { setSize(kWidth, height); }
    void SetTabAlpha(float alpha) override;
    void FadeTabTo(float alpha) override;

    // Hides the base class's juce::AudioProcessor& of the same name and gives the concrete type
    // instead. Not owned.
    PluginProcessor* processor;
    // Not owned, and must outlive the editor: the destructor still calls it.
    ParamManager* paramManager;
    juce::Image backgroundImage;
    float releaseFadeLevel = 0.0f;
    bool releaseShownPressed = false;

    // Widgets held by value exist before the constructor's body runs, but become children only in
    // the Add functions.
    WidgetToggleButton btnLink{"BtnLink"};
    WidgetGateButton btnSettings{"BtnSettings", false};
    WidgetPeakMeter dispInputPeakMeter{"DispInputPeakMeter"};
    WidgetPeakMeter dispOutputPeakMeter{"DispOutputPeakMeter"};
    WidgetToggleButton btnAuto{"BtnAuto"};
    WidgetBlinkDigits dispBpm7Seg{"DispBpm7Seg"};
    WidgetLabel customPopup{"CustomPopup", ""};
    juce::String pendingPopupText;
    WidgetGateButton btnTap{"BtnTap", false};
    WidgetGateButton btnNudgeMinus{"BtnNudgeMinus", false};
    WidgetGateButton btnNudgePlus{"BtnNudgePlus", false};
    WidgetSignalFlow btnSignalFlow{"BtnSignalFlow"};
    WidgetAssistLine dispRhythmAssistLine{"DispRhythmAssistLine"};
    WidgetAssistLine dispSceneAssistLine{"DispSceneAssistLine"};
    WidgetSettingsWindow windowSettings{"WindowSettings"};
    WidgetRingSection dispRhythmRing{"DispRhythmRing"};
    // Slot i holds the button with index i + 1. The slots are null until AddRhythmChildren fills
    // them.
    std::array<std::unique_ptr<WidgetBlinkButton>, kRhythmButtons> rhythmFxButtons;
    WidgetLinearSlider sldRytmKnobRot{"SldRytmKnobRot", juce::Slider::LinearVertical};
    WidgetLinearSlider sldRytmKnobPush{"SldRytmKnobPush", juce::Slider::LinearHorizontal};
    WidgetBigKnob rtmKnob{"RtmKnob"};
    juce::DrawablePath dispOverdubBeat;
    WidgetBlinkButton btnOverdub{"BtnOverdub"};
    WidgetToggleButton btnExit{"BtnExit"};
    WidgetBlinkButton btnDelete{"BtnDelete"};
    WidgetVolumeSlider sldCommOscVol{"SldCommOscVol", -9, 3, 0};
    WidgetGateButton btnCommOscVolPlus{"BtnCommOscVolPlus", false};
    WidgetGateButton btnCommOscVolMinus{"BtnCommOscVolMinus", false};
    WidgetRingSection dispSceneRing{"DispSceneRing"};
    std::array<std::unique_ptr<WidgetBlinkButton>, kSceneButtons> sceneFxButtons;
    WidgetLinearSlider sldScnKnobRot{"SldScnKnobRot", juce::Slider::LinearVertical};
    WidgetLinearSlider sldScnKnobPush{"SldScnKnobPush", juce::Slider::LinearHorizontal};
    WidgetBigKnob btnScnKnob{"BtnScnKnob"};
    std::array<std::unique_ptr<WidgetRadioButton>, kAddFxBeats> addFxBeatButtons;
    WidgetGateButton btnAddFxUp{"BtnAddFxUp", false};
    WidgetGateButton btnAddFxDown{"BtnAddFxDown", false};
    WidgetBlinkButton btnAddFxBeat{"BtnAddFxBeat"};
    WidgetVolumeSlider sldNoiseVol{"SldNoiseVol", -8, 16, 0};
    WidgetGateButton btnNoiseVolPlus{"BtnNoiseVolPlus", false};
    WidgetGateButton btnNoiseVolMinus{"BtnNoiseVolMinus", false};
    std::array<std::unique_ptr<WidgetRadioButton>, kReleaseTypes> releaseFxButtons;
    WidgetGateButton btnRlsFxToggle{"BtnRlsFxToggle", false};
    WidgetGateButton btnRlsFxOn{"BtnRlsFxOn", false};
    juce::DrawableRectangle customAreaBackground;
    // Null until AddReleaseAndCustomChildren creates it and again after the destructor resets it,
    // which is why the fade functions test it first.
    std::unique_ptr<WidgetCustomAreaTab> customAreaTab;
    WidgetGateButton btnCustomShift{"BtnCustomShift", false};
    // Keeps raw pointers only; the widgets in it belong to the editor.
    BlinkClock blinkClock;
    int popupDurationMs = kPopupShortMs;
    // Tempo in hundredths, so 12000 is 120.00. Atomic, so one thread can read it while another
    // writes.
    std::atomic<int> displayedBpmX100{12000};
    int shownRhythmFxIndex = -1;
    int shownSceneFxIndex = -1;
    // Kept apart from customAreaAnimator: with one shared animator, the change message of an
    // assist line's fade would reach changeListenerCallback, find the tab at rest and report a
    // finished tab fade.
    juce::ComponentAnimator assistLineAnimator;
    juce::ComponentAnimator customAreaAnimator;
    // Receives this editor as its Stage. The base is private, so the conversion can be made only
    // inside the class.
    CustomAreaSequence customArea{*this};
    // Shows the texts set with setTooltip after the pointer has rested for 700 ms; with no parent
    // component it opens as a desktop window of its own.
    juce::TooltipWindow tooltipWindow{nullptr, 700};
    // Pad 0 belongs to the rhythm knob, pad 1 to the scene knob. The pointers have no usable value
    // until the constructor's body assigns them.
    std::array<KnobPad, 2> knobPads;
    GuiMessageQueue guiQueue;
    std::atomic<int> queueDrops{0};

    // knobPads, blinkClock and customArea refer to this very object or its members, so a copy
    // would still point into the original.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginEditor)
};
