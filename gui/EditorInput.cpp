// The input routing: what the editor asks of the parameter model for each widget report.
#include "gui/PluginEditor.h"

#include "ParamManager.h"
#include "PluginProcessor.h"
#include "gui/EditorGroups.h"

namespace
{
// Turns press, release, drag, click and text reports from the editor's widgets into calls on
// paramManager and, for direct gesture calls, on the processor. A gate button is dispatched by its
// component ID to one Routes method, which acts on it and may name the host parameter whose
// gesture the release has to end. The big knobs go through PadOf, which ties a knob to its
// rotation slider, push slider and assist line. Changes that arrive without a mouse drag get a
// timer that ends their gesture. Mode, tab and body colour changes re-skin first, then repaint,
// then refresh the widgets from the model.
constexpr int kMinBpmX100 = 4000;
constexpr int kMaxBpmX100 = 99999;

// Takes the value already cut to an int, so 0.6 counts as the lower end while the upper end needs
// the full kKnobMax. The result is the last argument of the assist line's setters.
bool IsKnobEnd(int v) { return v == 0 || v == kKnobMax; }
} // namespace

// Each route fills in ends on the press as well as on the release, but it is used only on the
// release. It stays HOST_PARAM_NONE for buttons that drive no host parameter, such as the nudge
// and volume buttons.
void PluginEditor::MouseUpDownGateButton(WidgetGateButton* button, bool isDown)
{
    HostParamIndex_t ends = HOST_PARAM_NONE;
    const auto& id = button->getComponentID();
    if (id == kGroupGlobal)
        RoutesGlobal(button, isDown, ends);
    else if (id == kGroupRhythm)
        RoutesRhythm(button, isDown, ends);
    else if (id == kGroupScene)
        RoutesScene(button, isDown, ends);
    else if (id == kGroupRelease)
        RoutesRelease(button, isDown, ends);
    else if (id == kGroupCustom)
        RoutesCustom(button, isDown);
    // This runs after the route, so what the release itself sends is asked for before the
    // gesture's end is posted.
    if (!isDown && ends != HOST_PARAM_NONE)
        EndGestureIfOpen(ends);
}

// Posts the end as a message instead of calling the processor directly. The check skips parameters
// with no open gesture, for example when the press was ignored and nothing was started.
void PluginEditor::EndGestureIfOpen(HostParamIndex_t index)
{
    if (paramManager->IsGestureOpen(index))
        paramManager->postMessage(new VornMessage(index, 1, VORN_MSG_END_GESTURE));
}

// Returns true when the button was one of this group's, even if the press was then ignored. The
// signal flow button is compared through GetSignalFlowBtn because it sits inside the btnSignalFlow
// widget.
bool PluginEditor::RoutesGlobal(WidgetGateButton* button, bool isDown, HostParamIndex_t& ends)
{
    if (button == &btnAuto)
    {
        ends = HOST_PARAM_AUTO;
        // Tempo in hundredths of a BPM, rounded by adding 0.5 before the cut: 119.999 gives
        // 12000.4 and so 12000.
        const int hostX100 = int(processor->GetHostBpm() * 100.0 + 0.5);
        // The press is dropped while the host's tempo lies outside 40.00 to 999.99, which covers a
        // host that reports 0. The release still passes through, since ends is already set.
        if (isDown && hostX100 >= kMinBpmX100 && hostX100 <= kMaxBpmX100)
            paramManager->SetParamNotifyFromGui(button, COMPONENT_TYPE_TOGGLE, HOST_PARAM_AUTO);
    }
    else if (button == &btnTap)
    {
        ends = HOST_PARAM_AUTO;
        if (isDown)
            TapPressed();
    }
    else if (button == &btnNudgeMinus || button == &btnNudgePlus)
    {
        // Tap and nudge exclude each other. A nudge report during a held Tap is swallowed here,
        // and TapPressed stops short of counting the tap while a nudge button is held.
        if (btnTap.isDown())
            return true;
        if (isDown)
        {
            dispBpm7Seg.SetDisplayText(juce::String(paramManager->GetNudgePercentage()), WidgetBlinkDigits::DIGIT_ALL);
            paramManager->NudgeProcess(button == &btnNudgeMinus ? NUDGE_CONTROL_MINUS : NUDGE_CONTROL_PLUS);
        }
        else
            paramManager->NudgeProcess(NUDGE_CONTROL_RELEASED);
    }
    else if (button == btnSignalFlow.GetSignalFlowBtn())
    {
        ends = HOST_PARAM_SIGNAL_FLOW;
        if (isDown)
            paramManager->SetParamNotifyFromGui(button, COMPONENT_TYPE_TOGGLE, HOST_PARAM_SIGNAL_FLOW);
    }
    else
        return false;
    return true;
}

// A tap moves HOST_PARAM_AUTO to its minimum. If it was at its maximum, the host's tempo is first
// posted as the internal one, so the internal tempo carries on from there; this must come before
// the switch, because the test reads the old value.
void PluginEditor::TapPressed()
{
    if (IsAtMax(HOST_PARAM_AUTO))
        paramManager->PostMessageToHost(HOST_PARAM_INTERNAL_BPM, int(paramManager->GetHostBpm() * 100.0 + 0.5), true);
    paramManager->PostMessageToHost(HOST_PARAM_AUTO, paramManager->GetHostParamMin(HOST_PARAM_AUTO), false);
    if (btnNudgeMinus.isDown() || btnNudgePlus.isDown())
        return;
    // The nudge timer is stopped before the new tempo is worked out and the nudge value is reset
    // after it, so no earlier nudge is left on top of the tapped tempo.
    paramManager->StopParamTimer(ParamManager::PARAM_TIMER_NUDGE);
    paramManager->CalcTapBpm();
    paramManager->SetNudgeValue(NUDGE_RESET, 0);
}

// Rhythm buttons report both edges to RhythmAllModeProc and to the parameter, because the
// section's modes depend on the release as well as on the press.
bool PluginEditor::RoutesRhythm(WidgetGateButton* button, bool isDown, HostParamIndex_t& ends)
{
    // Sampled once at entry, so the tests further down see the state before this press or release
    // changed it.
    const bool deleting = (HostInt(HOST_PARAM_OVERDUB) & kOverdubDeleteBit) != 0;
    for (int i = 0; i < kRhythmButtons; ++i)
    {
        auto* b = rhythmFxButtons[size_t(i)].get();
        if (button != b)
            continue;
        // The position in rhythmFxButtons is added to three enum bases: host parameter here,
        // controller and section mode below. The array and the three enums must keep the same
        // order, or a button would drive one effect and report another.
        const auto index = HostParamIndex_t(HOST_PARAM_RYTM_ROLL + i);
        ends = index;
        paramManager->RhythmAllModeProc(VornaxController_t(CTRL_ROLL + i),
                                        RhythmSectionMode_t(RHYTHM_SECTION_MODE_RYTM_ROLL + i), isDown);
        paramManager->SetParamNotifyFromGui(button, COMPONENT_TYPE_GATE, index);
        // Only the buttons from HOST_PARAM_RYTM_KICK upwards show their type in the digits; those
        // before it in the enum show nothing.
        const bool voice = index >= HOST_PARAM_RYTM_KICK;
        if (isDown && voice && !deleting && !b->IsBlinkOn())
        {
            // The button's group index plus 1 is the number of the internal parameter holding its
            // type: index 7 reads parameter 8. Renumbering either side breaks the popup without a
            // compile error.
            const auto custom = InternalParamIndex_t(b->GetGroupButtonIndex() + 1);
            DispCustomAndStartTimer("TYPE" + juce::String(paramManager->GetInternalParamInt(custom)), false);
        }
        return true;
    }
    // Both buttons drive the one parameter HOST_PARAM_OVERDUB and the one section mode; the
    // control value and the button pointer tell them apart.
    if (button == &btnOverdub || button == &btnExit)
    {
        ends = HOST_PARAM_OVERDUB;
        const auto control = button == &btnOverdub ? CTRL_OVERDUB : CTRL_EXIT;
        paramManager->RhythmAllModeProc(control, RHYTHM_SECTION_MODE_OVERDUB, isDown);
        paramManager->SetParamNotifyFromGui(button, COMPONENT_TYPE_GATE, HOST_PARAM_OVERDUB);
        // What follows is display only: a release needs none, and neither does a press made while
        // the delete bit is set.
        if (!isDown || deleting)
            return true;
        if (button == &btnOverdub)
            DispCustomAndStartTimer(
                paramManager->GetInternalParamInt(INTERNAL_PARAM_OVERDUB_BEAT) == 1 ? "8BEAT" : "4BEAT", false);
        else
            StopOverdubDotTimer();
    }
    else if (button == &btnDelete)
    {
        ends = HOST_PARAM_OVERDUB;
        // Delete does nothing while overdub is 0. Otherwise each press hands over the opposite of
        // the sampled delete state, so one press turns deleting on and the next turns it off.
        if (isDown && HostInt(HOST_PARAM_OVERDUB) != 0)
        {
            paramManager->RhythmAllModeProc(CTRL_DELETE, RHYTHM_SECTION_MODE_OVERDUB, !deleting);
            paramManager->SetParamNotifyFromGui(button, COMPONENT_TYPE_GATE, HOST_PARAM_OVERDUB);
        }
    }
    else if (button == &btnCommOscVolPlus || button == &btnCommOscVolMinus)
    {
        const bool up = button == &btnCommOscVolPlus;
        const int timer = up ? ParamManager::PARAM_TIMER_COMM_VOL_UP : ParamManager::PARAM_TIMER_COMM_VOL_DOWN;
        // The press makes one step and starts this direction's timer; the release stops that same
        // timer. Up and down have separate timer IDs, so the pair must match.
        if (isDown)
            VolumeStep(INTERNAL_PARAM_RYTM_COMM_INST_VOL, up ? 1 : -1, timer);
        else
            paramManager->StopParamTimer(ParamManager::ParamManagerTimerId_t(timer));
    }
    else
        return false;
    return true;
}

// Moves the volume by one step and starts the timer. At the limit in the step's direction it does
// neither, so a press on plus at the maximum leaves no timer running.
void PluginEditor::VolumeStep(InternalParamIndex_t index, int step, int timerId)
{
    const int v = paramManager->GetInternalParamInt(index);
    const bool room =
        step > 0 ? v < paramManager->GetInternalParamMax(index) : v > paramManager->GetInternalParamMin(index);
    if (!room)
        return;
    paramManager->SetInternalParamInt(index, v + step, true);
    paramManager->StartTimerExclusively(ParamManager::ParamManagerTimerId_t(timerId));
}

// Effect buttons are tried first, then the beat radios, then the single buttons. Apart from the
// volume pair, scene buttons send their parameter on the press alone, and the release only ends
// the gesture.
bool PluginEditor::RoutesScene(WidgetGateButton* button, bool isDown, HostParamIndex_t& ends)
{
    for (int i = 0; i < kSceneButtons; ++i)
    {
        auto* b = sceneFxButtons[size_t(i)].get();
        if (button != b)
            continue;
        // Fixed offsets turn the group index into parameter numbers: index 1 gives host parameter
        // 16 here and internal parameter 18 for the popup. Both offsets depend on the enums'
        // order.
        const auto index = HostParamIndex_t(b->GetGroupButtonIndex() + 15);
        ends = index;
        if (isDown)
        {
            // Read before the notify call, so the popup depends on how the button looked when it
            // was pressed: one that was already blinking shows no type.
            const bool wasBlinking = b->IsBlinkOn();
            paramManager->SetParamNotifyFromGui(button, COMPONENT_TYPE_GATE, index);
            if (!wasBlinking)
            {
                const auto custom = InternalParamIndex_t(b->GetGroupButtonIndex() + 17);
                DispCustomAndStartTimer("TYPE" + juce::String(paramManager->GetInternalParamInt(custom)), false);
            }
        }
        return true;
    }
    for (auto& radio : addFxBeatButtons)
        if (button == radio.get())
        {
            ends = HOST_PARAM_ADD_FX_BEAT;
            if (isDown)
                paramManager->SetParamNotifyFromGui(button, COMPONENT_TYPE_RADIO, HOST_PARAM_ADD_FX_BEAT);
            return true;
        }
    if (button == &btnAddFxBeat)
    {
        ends = HOST_PARAM_ADD_FX_ON;
        if (isDown)
            paramManager->SetParamNotifyFromGui(button, COMPONENT_TYPE_TOGGLE, HOST_PARAM_ADD_FX_ON);
    }
    else if (button == &btnAddFxUp || button == &btnAddFxDown)
    {
        ends = HOST_PARAM_ADD_FX_BEAT;
        // Up and down make the same call; the button pointer is what carries the direction.
        if (isDown)
            paramManager->SetParamNotifyFromGui(button, COMPONENT_TYPE_STEP, HOST_PARAM_ADD_FX_BEAT);
    }
    else if (button == &btnNoiseVolPlus || button == &btnNoiseVolMinus)
    {
        const bool up = button == &btnNoiseVolPlus;
        const int timer = up ? ParamManager::PARAM_TIMER_NOISE_VOL_UP : ParamManager::PARAM_TIMER_NOISE_VOL_DOWN;
        if (isDown)
            VolumeStep(INTERNAL_PARAM_SCN_NOISE_VOL, up ? 1 : -1, timer);
        else
            paramManager->StopParamTimer(ParamManager::ParamManagerTimerId_t(timer));
    }
    else
        return false;
    return true;
}

// Shows the length text chosen for a release effect numbered 1 to kReleaseTypes; any other number,
// such as 0 for no effect, shows nothing. The stored choice also counts from 1: effect 2 with the
// value 3 reads the parameter after INTERNAL_PARAM_RLS_FX1_CUSTOM and shows entry 2 of
// strReleaseCustom2.
void PluginEditor::ReleaseLengthPopup(int releaseFx)
{
    // Holds addresses, not copies, so the texts are read from the tables at each call. There must
    // be one table per release type, in the order of the parameters.
    static const juce::StringArray* const names[kReleaseTypes] = {&WidgetCustomAreaTab::strReleaseCustom1,
                                                                  &WidgetCustomAreaTab::strReleaseCustom2,
                                                                  &WidgetCustomAreaTab::strReleaseCustom3};
    if (releaseFx < 1 || releaseFx > kReleaseTypes)
        return;
    const auto parameter = InternalParamIndex_t(INTERNAL_PARAM_RLS_FX1_CUSTOM + releaseFx - 1);
    const int entry = paramManager->GetInternalParamInt(parameter) - 1;
    const auto& table = *names[releaseFx - 1];
    // A stored value outside the table shows no popup instead of reading past the table's end.
    if (entry >= 0 && entry < table.size())
        DispCustomAndStartTimer(table[entry], false);
}

bool PluginEditor::RoutesRelease(WidgetGateButton* button, bool isDown, HostParamIndex_t& ends)
{
    for (auto& radio : releaseFxButtons)
        if (button == radio.get())
        {
            ends = HOST_PARAM_RLS_FX_SELECT;
            if (isDown)
            {
                paramManager->SetParamNotifyFromGui(button, COMPONENT_TYPE_RADIO, HOST_PARAM_RLS_FX_SELECT);
                ReleaseLengthPopup(radio->GetGroupButtonIndex());
            }
            return true;
        }
    if (button == &btnRlsFxToggle)
    {
        ends = HOST_PARAM_RLS_FX_SELECT;
        if (!isDown)
            return true;
        // The step has not reached the model yet: the popup names the type it steps to.
        const int current = HostInt(HOST_PARAM_RLS_FX_SELECT);
        paramManager->SetParamNotifyFromGui(button, COMPONENT_TYPE_STEP, HOST_PARAM_RLS_FX_SELECT);
        // The steps run 1 to 2, 2 to 3 and 3 back to 1. Any other current value gives 0, for which
        // ReleaseLengthPopup shows nothing.
        ReleaseLengthPopup(current == 3 ? 1 : current == 2 ? 3 : current == 1 ? 2 : 0);
    }
    else if (button == &btnRlsFxOn)
    {
        ends = HOST_PARAM_RLS_ON;
        if (isDown)
        {
            ReleaseLengthPopup(HostInt(HOST_PARAM_RLS_FX_SELECT));
            paramManager->SetParamNotifyFromGuiForGateButton(HOST_PARAM_RLS_ON, true);
        }
        else
        {
            // On the release the rhythm and scene modes are dealt with before the parameter goes
            // off, and the caller ends the gesture last.
            paramManager->ReleaseRhythmSceneModeProc();
            paramManager->SetParamNotifyFromGuiForGateButton(HOST_PARAM_RLS_ON, false);
        }
    }
    else
        return false;
    return true;
}

// Acts on the release, not the press, and ignores it while the custom area is still animating, so
// the mode can't flip halfway through a move. It takes no ends argument because no host parameter
// is involved.
void PluginEditor::RoutesCustom(WidgetGateButton* button, bool isDown)
{
    if (button != &btnCustomShift || isDown || customArea.IsAnimating())
        return;
    paramManager->SetCustomModeOn(!paramManager->IsCustomMode());
    UpdateComponentImageBlack(true);
    repaint();
    paramManager->UpdateGuiFromParam(true);
}

// Serves the plain JUCE buttons. OK and Cancel count only while the settings window is visible,
// and a second press on the settings button closes the window without applying anything.
void PluginEditor::buttonClicked(juce::Button* button)
{
    if (button == &btnLink)
        paramManager->SetLinkState(btnLink.getToggleState() ? LINK_STATE_UNLINKED : LINK_STATE_LINKED);
    else if (button == &btnSettings)
    {
        if (windowSettings.isVisible())
            windowSettings.setVisible(false);
        else
        {
            // The controls are set before the window is shown, so choices dropped by an earlier
            // Cancel don't reappear.
            InitSettingsWindow();
            windowSettings.toFront(false);
            windowSettings.setVisible(true);
        }
    }
    else if (button == windowSettings.GetOKBtn() && windowSettings.isVisible())
        OnSettingsOk();
    else if (button == windowSettings.GetCancelBtn() && windowSettings.isVisible())
        windowSettings.setVisible(false);
}

// Applies the plug-and-play choice first and then, in both cases, the body colour. With
// plug-and-play on but no device connected, the link button is left as it was.
void PluginEditor::OnSettingsOk()
{
    if (windowSettings.GetPnPOnBtn()->getToggleState())
    {
        paramManager->SetPlugAndPlayState(true);
        if (paramManager->IsHidConnect())
        {
            btnLink.setEnabled(true);
            // The device is asked for its colour only while none is known.
            if (paramManager->GetDeviceModelColour() == MODEL_COLOUR_NONE)
                paramManager->ReqDeviceColour();
        }
    }
    else
    {
        paramManager->SetPlugAndPlayState(false);
        // dontSendNotification keeps this from coming back as a click, so buttonClicked doesn't
        // set the link state again.
        btnLink.setToggleState(false, juce::dontSendNotification);
        btnLink.setEnabled(false);
    }
    // The combo box's item IDs are used directly as ModelColour_t values, so the two must stay the
    // same.
    paramManager->SetGuiModelColour(ModelColour_t(windowSettings.GetBodyColourCb()->getSelectedId()));
    windowSettings.setVisible(false);
}

void PluginEditor::InitSettingsWindow()
{
    // The box is put on black at each opening. The notification is asynchronous, so if the
    // selection changed, comboBoxChanged runs after this method has returned.
    if (auto* box = windowSettings.GetBodyColourCb())
        box->setSelectedId(MODEL_COLOUR_BLACK, juce::sendNotificationAsync);
    if (paramManager->IsPlugAndPlayOn())
        windowSettings.GetPnPOnBtn()->setToggleState(true, juce::dontSendNotification);
    else
    {
        windowSettings.GetPnPOffBtn()->setToggleState(true, juce::dontSendNotification);
        paramManager->ResetTakeOverFlag();
    }
}

void PluginEditor::comboBoxChanged(juce::ComboBox* box)
{
    paramManager->SetCustomModeOn(paramManager->IsCustomMode());
    if (box != windowSettings.GetBodyColourCb())
        return;
    // A new body colour concerns the whole editor, so all children are skinned again, not just the
    // custom group.
    UpdateComponentImageBlack(false);
    repaint();
    paramManager->UpdateGuiFromParam(false);
}

// Finds the pad a component belongs to, whether it is the knob or one of its two sliders, and
// returns null for anything else. The pointer leads into knobPads, so don't keep it across a
// change to that list.
const PluginEditor::KnobPad* PluginEditor::PadOf(const juce::Component* c) const
{
    for (const auto& pad : knobPads)
        if (c == pad.knob || c == pad.rotation || c == pad.push)
            return &pad;
    return nullptr;
}

// Gives HOST_PARAM_NONE for the knob itself, since a knob stands for two parameters and only its
// linear sliders map to one each. The slider callbacks rely on this to ignore reports from the
// knob.
HostParamIndex_t PluginEditor::SliderIndex(const juce::Slider* slider) const
{
    const auto* pad = PadOf(slider);
    if (pad == nullptr || slider == pad->knob)
        return HOST_PARAM_NONE;
    return slider == pad->rotation ? pad->rotationIndex : pad->pushIndex;
}

void PluginEditor::sliderValueChanged(juce::Slider* slider)
{
    const auto index = SliderIndex(slider);
    if (index == HOST_PARAM_NONE)
        return;
    const auto* pad = PadOf(slider);
    auto* linear = slider == pad->rotation ? pad->rotation : pad->push;
    const int v = int(slider->getValue());
    // The knob's face follows the slider that moved; the other axis is left alone.
    if (linear == pad->rotation)
        pad->knob->SetRotValue(v);
    else
        pad->knob->SetPushValue(v);
    linear->SetValue(v, false);
    paramManager->SetParamNotifyFromGui(slider, COMPONENT_TYPE_SLIDER, index);
    // With no mouse button down, as for a wheel or key change, no drag end will follow, so a timer
    // ends the gesture.
    if (!juce::Component::isMouseButtonDownAnywhere())
        paramManager->StartTimerForEndParameterChangeGesture(index);
}

// Opens the gesture directly on the processor. BigKnobMouseDownOrUp also calls this and
// sliderDragEnded, so a drag on the knob and one on a slider take the same path.
void PluginEditor::sliderDragStarted(juce::Slider* slider)
{
    const auto index = SliderIndex(slider);
    if (index != HOST_PARAM_NONE)
        processor->beginParameterChangeGesture(index);
}

void PluginEditor::sliderDragEnded(juce::Slider* slider)
{
    const auto index = SliderIndex(slider);
    if (index != HOST_PARAM_NONE)
        processor->endParameterChangeGesture(index, true);
}

void PluginEditor::FadeAssistLine(WidgetAssistLine& line, float alpha)
{
    // The bounds passed are the current ones, so only the alpha changes. No proxy is used: the
    // line itself is animated and can still be moved during the fade.
    assistLineAnimator.animateComponent(&line, line.getBounds(), alpha, kAssistFadeMs, false, 0.0, 1.0);
}

void PluginEditor::BigKnobMouseDownOrUp(WidgetBigKnob* knob, bool isDown)
{
    const auto* pad = PadOf(knob);
    if (pad == nullptr)
        return;
    auto& line = *pad->line;
    if (!isDown)
    {
        // One drag on the knob can move both axes, so the press opens both gestures and the
        // release ends both, whichever value changed.
        sliderDragEnded(pad->rotation);
        sliderDragEnded(pad->push);
        FadeAssistLine(line, 0.0f);
        return;
    }
    line.SetCurrentControlCompName(knob->getName());
    if (knob == &rtmKnob)
        line.SetLineColour(paramManager->IsOnAnyRhythmFx() || HostInt(HOST_PARAM_OVERDUB) != 0
                               ? WidgetAssistLine::COLOUR_CHANGE_RHYTHM_ORANGE
                               : WidgetAssistLine::COLOUR_CHANGE_RHYTHM_WHITE);
    else
    {
        const int s = paramManager->GetSceneFxIndexSetToOn();
        // Index 0 is white, 1 to 5 pink and anything higher aqua: 3 gives pink, 7 gives aqua.
        line.SetLineColour(s == 0   ? WidgetAssistLine::COLOUR_CHANGE_SCENE_WHITE
                           : s <= 5 ? WidgetAssistLine::COLOUR_CHANGE_SCENE_PINK
                                    : WidgetAssistLine::COLOUR_CHANGE_SCENE_AQUA);
    }
    // The order sets the stacking: the line comes forward first and the sliders after it, so the
    // thumbs are drawn over the line.
    line.toFront(false);
    pad->rotation->toFront(false);
    pad->push->toFront(false);
    const auto push = pad->push->GetThumbPoint();
    line.SetVerticalLine(push.x, push.y, IsKnobEnd(int(pad->push->getValue())));
    const auto rotation = pad->rotation->GetThumbPoint();
    line.SetHorizontalLine(rotation.y, rotation.x, IsKnobEnd(int(pad->rotation->getValue())));
    sliderDragStarted(pad->rotation);
    sliderDragStarted(pad->push);
    FadeAssistLine(line, 1.0f);
}

void PluginEditor::BigKnobRotateValueChanged(WidgetBigKnob* knob, double delta)
{
    const auto* pad = PadOf(knob);
    if (pad == nullptr)
        return;
    // The slider holds the position and the delta is added to it, limited to 0 to kKnobMax. From
    // kKnobMax - 1 a delta of 5 ends at kKnobMax, and the line is then told it is at an end.
    const double v = juce::jlimit(0.0, double(kKnobMax), pad->rotation->getValue() + delta);
    pad->rotation->SetValue(v, true);
    knob->SetRotValue(int(v));
    paramManager->SetParamNotifyFromGui(pad->rotation, COMPONENT_TYPE_SLIDER, pad->rotationIndex);
    // The thumb point is read after SetValue, so the line goes to the new position. The horizontal
    // line takes y before x, the vertical one x before y.
    const auto thumb = pad->rotation->GetThumbPoint();
    pad->line->SetHorizontalLine(thumb.y, thumb.x, IsKnobEnd(int(v)));
}

void PluginEditor::BigKnobPushValueChanged(WidgetBigKnob* knob, double delta)
{
    const auto* pad = PadOf(knob);
    if (pad == nullptr)
        return;
    const double v = juce::jlimit(0.0, double(kKnobMax), pad->push->getValue() + delta);
    pad->push->SetValue(v, true);
    knob->SetPushValue(int(v));
    paramManager->SetParamNotifyFromGui(pad->push, COMPONENT_TYPE_SLIDER, pad->pushIndex);
    const auto thumb = pad->push->GetThumbPoint();
    pad->line->SetVerticalLine(thumb.x, thumb.y, IsKnobEnd(int(v)));
}

// Each axis that changed gets its own end timer, as there is no mouse release to end its gesture.
void PluginEditor::ValueChangeByNotMouseDrag(WidgetBigKnob* knob, bool rotationChanged, bool pushChanged)
{
    const auto* pad = PadOf(knob);
    if (pad == nullptr)
        return;
    if (rotationChanged)
        paramManager->StartTimerForEndParameterChangeGesture(pad->rotationIndex);
    if (pushChanged)
        paramManager->StartTimerForEndParameterChangeGesture(pad->pushIndex);
}

void PluginEditor::BlinkDigitsMouseDown() { processor->beginParameterChangeGesture(HOST_PARAM_INTERNAL_BPM); }

void PluginEditor::BlinkDigitsMouseUp() { processor->endParameterChangeGesture(HOST_PARAM_INTERNAL_BPM, true); }

// Takes the host's tempo over as the internal one, but only with HOST_PARAM_AUTO at its minimum.
void PluginEditor::BlinkDigitsMouseDoubleClicked()
{
    if (!IsAtMin(HOST_PARAM_AUTO))
        return;
    paramManager->PostMessageToHost(HOST_PARAM_INTERNAL_BPM, int(paramManager->GetHostBpm() * 100.0), true);
    paramManager->StartTimerForEndParameterChangeGesture(HOST_PARAM_INTERNAL_BPM);
}

// One unit of delta is a whole BPM, or 100 hundredths: from 12000 a delta of -2 gives 11800, and
// from 99850 a delta of 3 is held at 99999. At a limit nothing changes, so nothing is posted.
// During a drag, BlinkDigitsMouseDown and BlinkDigitsMouseUp bracket the gesture; otherwise the
// timer ends it.
void PluginEditor::BlinkDigitsValueChanged(int delta, bool byDrag)
{
    const int c = int(paramManager->GetBpmDependOnAuto() * 100.0);
    const int n = juce::jmax(kMinBpmX100, juce::jmin(kMaxBpmX100, c + 100 * delta));
    if (n == c)
        return;
    paramManager->PostMessageToHost(HOST_PARAM_INTERNAL_BPM, n, true);
    if (!byDrag)
        paramManager->StartTimerForEndParameterChangeGesture(HOST_PARAM_INTERNAL_BPM);
}

void PluginEditor::labelTextChanged(juce::Label* label)
{
    // getIntValue reads the leading number, so text that doesn't start with one counts as 0.
    const int value = label->getText().getIntValue();
    if (label == sldCommOscVol.GetVolumeLabel())
        paramManager->SetInternalParamInt(INTERNAL_PARAM_RYTM_COMM_INST_VOL, value, true);
    else if (label == sldNoiseVol.GetVolumeLabel())
        paramManager->SetInternalParamInt(INTERNAL_PARAM_SCN_NOISE_VOL, value, true);
}

// The meter lowers its level by itself; writing the level back keeps the model's value in step
// with what is shown.
void PluginEditor::PeakMeterAutoDropped(WidgetPeakMeter* meter, int level)
{
    if (meter == &dispInputPeakMeter)
        paramManager->SetInternalParamInt(INTERNAL_PARAM_INPUT_PEAK_METER, level, false);
    else if (meter == &dispOutputPeakMeter)
        paramManager->SetInternalParamInt(INTERNAL_PARAM_OUTPUT_PEAK_METER, level, false);
}

void PluginEditor::TabPageChanged(int page)
{
    // Pages outside rhythm to release are ignored, and a report of the page already selected stops
    // here without the cost of a new skin.
    if (page == paramManager->GetCustomFxSelect() || page < FX_CUSTOM_SELECT_RHYTHM || page > FX_CUSTOM_SELECT_RELEASE)
        return;
    paramManager->SetCustomFxSelect(FxCustomSelect_t(page));
    customAreaTab->ShowPage(page);
    UpdateComponentImageBlack(true);
    repaint();
    paramManager->UpdateGuiFromParam(true);
}
