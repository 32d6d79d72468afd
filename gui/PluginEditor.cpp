// The editor's shell: its children, painting, the custom area's show and hide, destruction.
#include "gui/PluginEditor.h"

#include "ParamManager.h"
#include "PluginProcessor.h"
#include "gui/CustomLookAndFeel.h"
#include "gui/EditorGroups.h"

namespace
{
// Sibling buttons with the same JUCE radio group id switch each other off, so these two ids must
// differ: both sets of buttons are children of the editor.
constexpr int kAddFxRadioGroup = 184;
constexpr int kReleaseRadioGroup = 196;
const juce::Colour kPopupTextColour{0xffdd0000};
constexpr float kPopupFontHeight = 20.0f;
const juce::Colour kCustomAreaFill{0xff101010};

template <typename Array> void ResetInReverse(Array& children)
{
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        it->reset();
}
} // namespace

// Registration with the model waits until the children exist, because the model may call back into
// the editor from then on.
PluginEditor::PluginEditor(PluginProcessor* p, ParamManager* model)
    : juce::AudioProcessorEditor(p), processor(p), paramManager(model)
{
    // A JUCE-wide default: it also reaches other components that have no look-and-feel of their
    // own.
    juce::LookAndFeel::setDefaultLookAndFeel(CustomLookAndFeel::getInstance());
    // The pads are filled before a listener is attached or a timer started. Their pointers refer
    // to members of this editor and so live as long as it does.
    knobPads = {KnobPad{&rtmKnob, &sldRytmKnobRot, &sldRytmKnobPush, &dispRhythmAssistLine, HOST_PARAM_RYTM_KNOB_ROT,
                        HOST_PARAM_RYTM_KNOB_PUSH},
                KnobPad{&btnScnKnob, &sldScnKnobRot, &sldScnKnobPush, &dispSceneAssistLine, HOST_PARAM_SCN_KNOB_ROT,
                        HOST_PARAM_SCN_KNOB_PUSH}};
    AddChildComponents();
    // With true, the editor also hears the mouse events of nested children, so mouseMove refreshes
    // the cursor when the pointer is over a widget and not just over bare panel.
    addMouseListener(this, true);
    UpdateComponentImageBlack(false);
    repaint();
    startTimer(EDITOR_TIMER_BLINK, kBlinkMs);
    startTimer(EDITOR_TIMER_QUEUE_POLL, kQueuePollMs);

    btnLink.setEnabled(paramManager->IsPlugAndPlayOn() && paramManager->IsHidConnect());
    // States from LINK_STATE_LINKED upward count as on. Without dontSendNotification the change
    // would come back to buttonClicked as if the user had clicked.
    btnLink.setToggleState(paramManager->GetInternalParamInt(INTERNAL_PARAM_LINK) >= LINK_STATE_LINKED,
                           juce::dontSendNotification);

    paramManager->SetGuiEditor(this);
    // setSize calls resized(), so this comes after customArea and the children are ready.
    setSize(kWidth, kPanelHeight);
}

// Cuts off the sources of calls first (model, timers, pending update), then the listeners, and
// destroys widgets only after that, so that callbacks do not meet a half-dismantled editor.
PluginEditor::~PluginEditor()
{
    paramManager->SetGuiEditor(nullptr);
    // Timers that were never started may be listed: stopTimer ignores an id that is not running.
    for (int id : {EDITOR_TIMER_BLINK, EDITOR_TIMER_OVERDUB_DOT, EDITOR_TIMER_POPUP, EDITOR_TIMER_RELEASE_FADE,
                   EDITOR_TIMER_QUEUE_POLL})
        stopTimer(id);
    GuiQueueEntry dropped;
    while (guiQueue.TryPop(dropped))
    {
    }
    cancelPendingUpdate();
    rtmKnob.RemoveListener(this);
    btnScnKnob.RemoveListener(this);
    customAreaTab->RemoveListener(this);
    removeMouseListener(this);
    // This only detaches the children. The member widgets and those behind unique_ptr stay alive
    // until their own destruction, so the resets below still have objects to free.
    removeAllChildren();
    // The heap children go last created first.
    customAreaTab.reset();
    ResetInReverse(releaseFxButtons);
    ResetInReverse(addFxBeatButtons);
    // blinkClock keeps raw pointers to these buttons and to the rhythm ones, so it must not tick
    // from here on; the blink timer is already stopped.
    ResetInReverse(sceneFxButtons);
    ResetInReverse(rhythmFxButtons);
}

// Common path for gate buttons and for the blink, radio and toggle buttons, which convert to
// WidgetGateButton: group id, child, listener. With `shown` false the button still becomes a child
// but stays invisible until something shows it.
void PluginEditor::AddGate(WidgetGateButton& button, const juce::String& group, bool shown)
{
    button.setComponentID(group);
    if (shown)
        addAndMakeVisible(button);
    else
        addChildComponent(button);
    button.AddListener(this);
}

// The four groups come first because the steps after them use their widgets: ShowPage needs
// customAreaTab, which AddReleaseAndCustomChildren creates. Their order also sets the stacking, as
// JUCE draws later siblings over earlier ones.
void PluginEditor::AddChildComponents()
{
    AddGlobalChildren();
    AddRhythmChildren();
    AddSceneChildren();
    AddReleaseAndCustomChildren();

    customAreaAnimator.addChangeListener(this);
    customAreaTab->ShowPage(paramManager->GetCustomFxSelect());
    UpdateComponentImageBlack(true);
    repaint();
    // Comes last, so that the values the model sends find the widgets built and skinned.
    paramManager->UpdateGuiFromParam(true);
}

void PluginEditor::AddGlobalChildren()
{
    const auto pointing = juce::MouseCursor::PointingHandCursor;
    btnLink.setComponentID(kGroupGlobal);
    btnLink.setClickingTogglesState(false);
    addAndMakeVisible(btnLink);
    btnLink.addListener(this);
    btnLink.setMouseCursor(pointing);
    btnLink.setTooltip("Link");

    btnSettings.setComponentID(kGroupGlobal);
    btnSettings.setClickingTogglesState(false);
    addAndMakeVisible(btnSettings);
    btnSettings.toFront(false);
    btnSettings.addListener(this);
    btnSettings.setMouseCursor(pointing);
    btnSettings.setTooltip("Settings");

    for (auto* meter : {&dispInputPeakMeter, &dispOutputPeakMeter})
    {
        meter->setComponentID(kGroupGlobal);
        addAndMakeVisible(*meter);
        meter->SetCurrentLevel(0);
        meter->AddListener(this);
    }

    btnAuto.setClickingTogglesState(false);
    AddGate(btnAuto, kGroupGlobal);
    btnAuto.setMouseCursor(pointing);

    dispBpm7Seg.setComponentID(kGroupGlobal);
    addAndMakeVisible(dispBpm7Seg);
    dispBpm7Seg.AddListener(this);
    blinkClock.Add(&dispBpm7Seg);

    customPopup.setComponentID(kGroupGlobal);
    addChildComponent(customPopup);
    customPopup.setJustificationType(juce::Justification::centred);
    customPopup.setColour(juce::Label::textColourId, kPopupTextColour);
    customPopup.setColour(juce::Label::backgroundColourId, juce::Colours::black);
    customPopup.setFont(juce::Font(kPopupFontHeight, juce::Font::plain));
    customPopup.setMinimumHorizontalScale(1.0f);

    for (auto* b : {&btnTap, &btnNudgeMinus, &btnNudgePlus})
        AddGate(*b, kGroupGlobal);

    btnSignalFlow.setComponentID(kGroupGlobal);
    addAndMakeVisible(btnSignalFlow);
    btnSignalFlow.GetSignalFlowBtn()->setComponentID(kGroupGlobal);
    btnSignalFlow.GetSignalFlowBtn()->AddListener(this);

    windowSettings.setComponentID(kGroupGlobal);
    // The bundle's file name says nothing on Linux: the wrapper tells which format hosts us.
    windowSettings.SetVst3Wrapper(processor->wrapperType == juce::AudioProcessor::wrapperType_VST3);
    addChildComponent(windowSettings);
    windowSettings.GetBodyColourCb()->setComponentID(kGroupGlobal);
    windowSettings.GetBodyColourCb()->addListener(this);
    for (juce::Button* b : {static_cast<juce::Button*>(windowSettings.GetPnPOnBtn()),
                            static_cast<juce::Button*>(windowSettings.GetPnPOffBtn()),
                            static_cast<juce::Button*>(windowSettings.GetOKBtn()),
                            static_cast<juce::Button*>(windowSettings.GetCancelBtn())})
    {
        b->setComponentID(kGroupGlobal);
        b->addListener(this);
    }
    InitSettingsWindow();
}

// Also sets the range and rest value of the scene knob and its sliders; AddSceneChildren relies on
// that and only adds them to the editor.
void PluginEditor::AddRhythmChildren()
{
    static const char* const names[kRhythmButtons] = {"BtnRoll", "BtnTrans", "BtnMtDelay", "BtnRevDelay", "BtnOffset",
                                                      "BtnKick", "BtnSnare", "BtnClap",    "BtnHihat",    "BtnCymbal"};
    dispRhythmRing.setComponentID(kGroupRhythm);
    addAndMakeVisible(dispRhythmRing);
    for (int i = 0; i < kRhythmButtons; ++i)
    {
        auto& b = rhythmFxButtons[size_t(i)];
        b = std::make_unique<WidgetBlinkButton>(names[i]);
        // Slots count from 0, button indices from 1: BtnRoll is slot 0 and index 1, BtnCymbal slot
        // 9 and index 10.
        b->SetGroupButtonIndex(i + 1);
        AddGate(*b, kGroupRhythm);
        b->SetDarkImagePreDraw(true);
        blinkClock.Add(b.get());
    }
    for (auto* knob : {&rtmKnob, &btnScnKnob})
    {
        knob->setRange(0.0, 255.0, 0.5);
        knob->setValue(0.0, juce::dontSendNotification);
        knob->setDoubleClickReturnValue(true, 0.0);
        knob->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    }
    for (auto* s : {&sldRytmKnobRot, &sldRytmKnobPush, &sldScnKnobRot, &sldScnKnobPush})
    {
        // Rotation moves in half steps, push in whole ones: 127.5 stays 127.5 on a rotation slider
        // but snaps to 128 on a push slider.
        const bool rotation = s == &sldRytmKnobRot || s == &sldScnKnobRot;
        s->setRange(0.0, 255.0, rotation ? 0.5 : 1.0);
        s->setValue(0.0, juce::dontSendNotification);
        s->setDoubleClickReturnValue(true, 0.0);
        s->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    }
    rtmKnob.setComponentID(kGroupRhythm);
    addAndMakeVisible(rtmKnob);
    rtmKnob.AddListener(this);
    for (auto* s : {&sldRytmKnobRot, &sldRytmKnobPush})
    {
        s->setComponentID(kGroupRhythm);
        addAndMakeVisible(*s);
        s->addListener(this);
    }
    dispRhythmAssistLine.setComponentID(kGroupRhythm);
    addAndMakeVisible(dispRhythmAssistLine);
    // Visible but fully transparent, so that a fade has to change nothing but the alpha.
    dispRhythmAssistLine.setAlpha(0.0f);

    sldCommOscVol.setComponentID(kGroupRhythm);
    addAndMakeVisible(sldCommOscVol);
    sldCommOscVol.GetVolumeLabel()->setComponentID(kGroupRhythm);
    sldCommOscVol.GetVolumeLabel()->addListener(this);
    AddGate(btnCommOscVolPlus, kGroupRhythm);
    AddGate(btnCommOscVolMinus, kGroupRhythm);

    dispOverdubBeat.setName("DispOverdubBeat");
    dispOverdubBeat.setComponentID(kGroupRhythm);
    addChildComponent(dispOverdubBeat);
    dispOverdubBeat.setStrokeThickness(0.0f);

    AddGate(btnOverdub, kGroupRhythm);
    btnOverdub.SetForcedBrightness(true);
    AddGate(btnExit, kGroupRhythm);
    AddGate(btnDelete, kGroupRhythm);
    btnDelete.SetForcedBrightness(false);
    blinkClock.Add(&btnDelete);
}

void PluginEditor::AddSceneChildren()
{
    static const char* const names[kSceneButtons] = {"BtnMod",        "BtnScnEcho",   "BtnNoise", "BtnSpiralUp",
                                                     "BtnReverbUp",   "BtnHpf",       "BtnLpf",   "BtnPitch",
                                                     "BtnSpiralDown", "BtnReverbDown"};
    const auto pointing = juce::MouseCursor::PointingHandCursor;
    dispSceneRing.setComponentID(kGroupScene);
    addAndMakeVisible(dispSceneRing);
    for (int i = 0; i < kSceneButtons; ++i)
    {
        auto& b = sceneFxButtons[size_t(i)];
        b = std::make_unique<WidgetBlinkButton>(names[i]);
        b->SetGroupButtonIndex(i + 1);
        AddGate(*b, kGroupScene);
        b->SetDarkImagePreDraw(true);
        blinkClock.Add(b.get());
    }
    btnScnKnob.setComponentID(kGroupScene);
    addAndMakeVisible(btnScnKnob);
    btnScnKnob.AddListener(this);
    for (auto* s : {&sldScnKnobRot, &sldScnKnobPush})
    {
        s->setComponentID(kGroupScene);
        addAndMakeVisible(*s);
        s->addListener(this);
    }
    dispSceneAssistLine.setComponentID(kGroupScene);
    addAndMakeVisible(dispSceneAssistLine);
    dispSceneAssistLine.setAlpha(0.0f);

    sldNoiseVol.setComponentID(kGroupScene);
    addAndMakeVisible(sldNoiseVol);
    sldNoiseVol.GetVolumeLabel()->setComponentID(kGroupScene);
    sldNoiseVol.GetVolumeLabel()->addListener(this);
    AddGate(btnNoiseVolPlus, kGroupScene);
    AddGate(btnNoiseVolMinus, kGroupScene);

    // Counts from 1 because n is both part of the name and the button index: BtnAddFxBeat1 sits in
    // slot 0, BtnAddFxBeat6 in slot 5.
    for (int n = 1; n <= kAddFxBeats; ++n)
    {
        auto& b = addFxBeatButtons[size_t(n - 1)];
        b = std::make_unique<WidgetRadioButton>("BtnAddFxBeat" + juce::String(n));
        b->SetRadioGroupAndButtonIndex(kAddFxRadioGroup, n);
        AddGate(*b, kGroupScene);
    }
    for (auto* b : {&btnAddFxUp, &btnAddFxDown})
    {
        b->setClickingTogglesState(false);
        AddGate(*b, kGroupScene);
        b->setMouseCursor(pointing);
    }
    btnAddFxBeat.setClickingTogglesState(false);
    btnAddFxBeat.setMouseCursor(pointing);
    AddGate(btnAddFxBeat, kGroupScene);
    btnAddFxBeat.SetDarkImagePreDraw(true);
    blinkClock.Add(&btnAddFxBeat);
}

void PluginEditor::AddReleaseAndCustomChildren()
{
    static const char* const names[kReleaseTypes] = {"BtnVinylBrake", "BtnRlsEcho", "BtnBackSpin"};
    const auto pointing = juce::MouseCursor::PointingHandCursor;
    btnRlsFxToggle.setClickingTogglesState(false);
    AddGate(btnRlsFxToggle, kGroupRelease);
    btnRlsFxToggle.setMouseCursor(pointing);
    for (int i = 0; i < kReleaseTypes; ++i)
    {
        auto& b = releaseFxButtons[size_t(i)];
        b = std::make_unique<WidgetRadioButton>(names[i]);
        b->SetRadioGroupAndButtonIndex(kReleaseRadioGroup, i + 1);
        AddGate(*b, kGroupRelease);
    }
    AddGate(btnRlsFxOn, kGroupRelease);

    customAreaBackground.setName("CustomAreaBackground");
    customAreaBackground.setComponentID(kGroupCustom);
    // Added before the shift button and the tab, so that both are drawn over it.
    addAndMakeVisible(customAreaBackground);
    customAreaBackground.setFill(kCustomAreaFill);
    // Covers the strip under the panel, from y = 350 to 526, so 176 high. While the window has
    // panel height, the strip lies beyond its lower edge and needs no hiding.
    customAreaBackground.setRectangle(juce::Parallelogram<float>(
        juce::Rectangle<float>(0.0f, float(kPanelHeight), float(kWidth), float(kWithAreaHeight - kPanelHeight))));

    btnCustomShift.setClickingTogglesState(false);
    AddGate(btnCustomShift, kGroupCustom);
    btnCustomShift.setMouseCursor(pointing);

    customAreaTab = std::make_unique<WidgetCustomAreaTab>();
    customAreaTab->setComponentID(kGroupCustom);
    addAndMakeVisible(*customAreaTab);
    customAreaTab->AddListener(this);
}

void PluginEditor::paint(juce::Graphics& g) { g.drawImageAt(backgroundImage, 0, 0); }

// Reached from each setSize that changes the size, including those customArea makes itself through
// SetEditorHeight, so Resized() can run while the sequence is still inside that call.
void PluginEditor::resized() { customArea.Resized(); }

void PluginEditor::mouseMove(const juce::MouseEvent&) { updateMouseCursor(); }

void PluginEditor::SetCustomArea(bool show) { customArea.SetCustomArea(show); }

bool PluginEditor::IsCustomAreaAnimating() const { return customArea.IsAnimating(); }

// Does nothing while there is no tab: before it is created and after the destructor has reset it.
void PluginEditor::SetTabAlpha(float alpha)
{
    if (customAreaTab != nullptr)
        customAreaTab->setAlpha(alpha);
}

// Passing the tab's present bounds leaves its position alone, so only the alpha moves. `false`
// fades the tab itself and not a snapshot in its place. The call returns at once; the end is
// reported through changeListenerCallback.
void PluginEditor::FadeTabTo(float alpha)
{
    if (customAreaTab != nullptr)
        customAreaAnimator.animateComponent(customAreaTab.get(), customAreaTab->getBounds(), alpha,
                                            CustomAreaSequence::kFadeMs, false, 0.0, 1.0);
}

// The animator broadcasts when an animation starts as well as when it ends, so FadeFinished() is
// called only once the tab is no longer animating.
void PluginEditor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &customAreaAnimator || customAreaTab == nullptr)
        return;
    if (!customAreaAnimator.isAnimating(customAreaTab.get()))
        customArea.FadeFinished();
}

// Requires the tab to exist. The skin is applied after the page switch, the same order as in
// AddChildComponents.
void PluginEditor::ShowCustomPage(int page)
{
    customAreaTab->ShowPage(page);
    UpdateComponentImageBlack(true);
    repaint();
}

void PluginEditor::UpdateComponentImage(ModelColour_t, bool flag)
{
    // One skin (Black): the colour does not change what is drawn.
    UpdateComponentImageBlack(flag);
    repaint();
}
