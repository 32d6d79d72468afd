// The update path: the editor's queue, its drain on the message thread and the widgets that
// follow the parameter model.
#include "gui/PluginEditor.h"

#include "MessageThread.h"
#include "ParamManager.h"
#include "ResCommon.h"
#include "gui/ImageCustomizer.h"
#include "gui/SkinImage.h"
#include "gui/widgets/TempoDigits.h"

namespace
{
// A mask, not a bit position: RepaintOverdubContents tests it against the overdub parameter, so
// values 2 and 3 have it set while 0 and 1 do not.
constexpr int kOverdubModeBit = 2;
const juce::Colour kGrey{juce::Colours::grey};
// Inner and outer colours come in pairs with the same RGB, the outer one at alpha zero, so a
// gradient between them fades out without changing hue.
const juce::Colour kOrangeInner{0xffff8a00};
const juce::Colour kOrangeOuter{0x00ff8a00};
const juce::Colour kPinkInner{0xffff0000};
const juce::Colour kPinkOuter{0x00ff0000};
const juce::Colour kAquaInner{0xff0000ff};
const juce::Colour kAquaOuter{0x000000ff};
} // namespace

// Copies the message into one queue entry and returns without touching a widget; the work happens
// later in Dispatch. False means the queue was full and the message is lost, so a caller that
// needs delivery must post again.
bool PluginEditor::PostQueue(int index, int value, const char* text, GuiMessageId_t kind)
{
    GuiQueueEntry entry;
    entry.id = kind;
    entry.index = index;
    entry.value = value;
    entry.SetText(text);
    if (!guiQueue.TryPush(entry))
    {
        // The count is a plain tally that orders no other data here, so relaxed ordering is
        // enough.
        queueDrops.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // Off the message thread nothing may be posted to the framework (it may lock or allocate):
    // the poll timer drains what other threads queue.
    if (vornax::OnMessageThread())
        triggerAsyncUpdate();
    return true;
}

// Reached both from the async trigger in PostQueue and from the poll timer. It pops until the
// queue is empty, so several posts folded into one async callback are still handled one by one, in
// queue order.
void PluginEditor::handleAsyncUpdate()
{
    GuiQueueEntry entry;
    while (guiQueue.TryPop(entry))
        Dispatch(entry);
}

// Indices arrive as plain ints, so the parameter cases check the range before casting to the enum.
// The controller cases cast without a check and rely on MirroredButton and the lamp methods to
// turn away values they do not know.
void PluginEditor::Dispatch(const GuiQueueEntry& entry)
{
    switch (entry.id)
    {
        case GUI_MSG_HOST_PARAM:
            if (entry.index >= 0 && entry.index < HOST_PARAM_NONE)
                UpdateAlwaysNotifiedHostParam(HostParamIndex_t(entry.index), entry.value);
            break;
        // The index only tells which group changed. The value is the 1-based number of the effect
        // to show as on, with 0 for none.
        case GUI_MSG_FX_GROUP:
            if (entry.index >= HOST_PARAM_SCN_MOD && entry.index <= HOST_PARAM_SCN_REVERB_DOWN)
                RepaintSceneFxContents(entry.value);
            else if (entry.index >= HOST_PARAM_RYTM_ROLL && entry.index <= HOST_PARAM_RYTM_CYMBAL)
                RepaintRhythmFxContents(entry.value);
            break;
        case GUI_MSG_INTERNAL_PARAM:
            if (entry.index >= 0 && entry.index < INTERNAL_PARAM_NONE)
                UpdateInternalParam(InternalParamIndex_t(entry.index), entry.value);
            break;
        // Value 1 enables the button only if plug and play is on, 0 drops the take-over flag and
        // disables it, and other values change nothing.
        case GUI_MSG_LINK_ENABLE:
            if (entry.value == 1)
                btnLink.setEnabled(paramManager->IsPlugAndPlayOn());
            else if (entry.value == 0)
            {
                paramManager->ResetTakeOverFlag();
                btnLink.setEnabled(false);
            }
            break;
        case GUI_MSG_FORCED_DOWN: SetForcedDownButton(VornaxController_t(entry.index), entry.value != 0); break;
        case GUI_MSG_ILLUMINATION:
            IlluminationControl(VornaxController_t(entry.index), entry.value, juce::String(entry.text));
            break;
        default: break;
    }
}

int PluginEditor::HostInt(HostParamIndex_t i) const { return paramManager->GetHostParamInt(i); }
// Toggle parameters are read as on at their maximum and off at their minimum, so callers need not
// know the numeric range.
bool PluginEditor::IsAtMax(HostParamIndex_t i) const { return HostInt(i) == paramManager->GetHostParamMax(i); }
bool PluginEditor::IsAtMin(HostParamIndex_t i) const { return HostInt(i) == paramManager->GetHostParamMin(i); }

// Restarting the clock together with its timer gives a newly blinking button a full first phase
// and keeps it in step with the buttons already blinking.
void PluginEditor::RestartBlinks()
{
    blinkClock.RestartInPhase();
    startTimer(EDITOR_TIMER_BLINK, kBlinkMs);
}

// Passes a display mode, not a tempo: 1 shows tenths and 0 whole beats. The tempo itself is read
// from displayedBpmX100, which must be stored before this call.
void PluginEditor::RefreshTempoDisplay()
{
    UpdateInternalParam(INTERNAL_PARAM_DISP_7SEG, paramManager->IsDecimalBpmChange() ? 1 : 0);
}

// Carries a host parameter value over to its widgets. Toggle states are set with
// dontSendNotification so that following the model does not fire the button listeners as a click
// would.
void PluginEditor::UpdateAlwaysNotifiedHostParam(HostParamIndex_t index, int value)
{
    switch (index)
    {
        case HOST_PARAM_AUTO:
            btnAuto.setToggleState(value == paramManager->GetHostParamMax(HOST_PARAM_AUTO), juce::dontSendNotification);
            if (btnAuto.getToggleState())
                RefreshTempoDisplay();
            break;
        case HOST_PARAM_INTERNAL_BPM:
        {
            // Tempo is held as an integer in hundredths. In auto mode the host's tempo replaces
            // the parameter value, and adding 0.5 before the cast rounds it: 120.456 becomes
            // 12045.6, then 12046.1, then 12046.
            const int shown = IsAtMax(HOST_PARAM_AUTO) ? int(paramManager->GetHostBpm() * 100.0 + 0.5) : value;
            // Stored before the refresh, because the display code reads this field rather than
            // taking the tempo as an argument.
            displayedBpmX100.store(shown, std::memory_order_relaxed);
            RefreshTempoDisplay();
            break;
        }
        case HOST_PARAM_SIGNAL_FLOW:
            btnSignalFlow.SetFlowDirection(value == paramManager->GetHostParamMax(HOST_PARAM_SIGNAL_FLOW)
                                               ? WidgetSignalFlow::FLOW_DIRECTION_RHYTHM_TO_SCENE
                                               : WidgetSignalFlow::FLOW_DIRECTION_SCENE_TO_RHYTHM);
            break;
        case HOST_PARAM_RYTM_KNOB_ROT:
        case HOST_PARAM_RYTM_KNOB_PUSH:
        case HOST_PARAM_SCN_KNOB_ROT:
        case HOST_PARAM_SCN_KNOB_PUSH: UpdateKnobParam(index, value); break;
        case HOST_PARAM_OVERDUB: RepaintOverdubContents(); break;
        case HOST_PARAM_ADD_FX_BEAT:
            // Beats count from 1 and the array from 0, so beat 1 lights slot 0. Values outside the
            // range are ignored instead of indexing past the array.
            if (value >= 1 && value <= kAddFxBeats && !addFxBeatButtons[size_t(value - 1)]->getToggleState())
                addFxBeatButtons[size_t(value - 1)]->setToggleState(true, juce::dontSendNotification);
            break;
        case HOST_PARAM_ADD_FX_ON:
            if (value == paramManager->GetHostParamMax(HOST_PARAM_ADD_FX_ON))
            {
                btnAddFxBeat.StartBlinkWithDark();
                RestartBlinks();
            }
            else
                btnAddFxBeat.StopBlink(BUTTON_STATE_DARK);
            break;
        case HOST_PARAM_RLS_FX_SELECT:
            if (value >= 1 && value <= kReleaseTypes)
                releaseFxButtons[size_t(value - 1)]->setToggleState(true, juce::dontSendNotification);
            break;
        case HOST_PARAM_RLS_ON: ReleaseControl(value); break;
        default: break; // the section buttons are repainted through GUI_MSG_FX_GROUP
    }
}

// Moves the on-screen knob, its slider and the assist line to a parameter value. The index settles
// two things: which pad (0 rhythm, 1 scene) and which of its two axes, rotation or push.
void PluginEditor::UpdateKnobParam(HostParamIndex_t index, int value)
{
    const bool rhythm = index == HOST_PARAM_RYTM_KNOB_ROT || index == HOST_PARAM_RYTM_KNOB_PUSH;
    const KnobPad& pad = knobPads[rhythm ? 0 : 1];
    const bool rotation = index == pad.rotationIndex;
    WidgetLinearSlider& slider = rotation ? *pad.rotation : *pad.push;
    if (pad.knob->isMouseButtonDown() || slider.isMouseButtonDown())
        return; // the mouse holds it: the user's drag wins
    if (rotation)
        pad.knob->SetRotValue(value);
    else
        pad.knob->SetPushValue(value);
    slider.SetValue(value, true);
    // The assist line is shared with other controls, so it moves only while it is showing this
    // knob, matched by component name.
    if (pad.line->GetCurrentControlCompName() != pad.knob->getName())
        return;
    // Read after SetValue, so that the line is placed from the slider's new position.
    const auto thumb = slider.GetThumbPoint();
    // Both ends of the range get the solid flag; values in between do not.
    const bool solid = value == 0 || value == kKnobMax;
    // The two calls take the thumb coordinates in opposite order: the horizontal line takes y
    // first, the vertical one x first.
    if (rotation)
        pad.line->SetHorizontalLine(thumb.y, thumb.x, solid);
    else
        pad.line->SetVerticalLine(thumb.x, thumb.y, solid);
}

// The label text serves as the record of the value last shown, which lets repeats return early. An
// empty label also parses as 0, so without the isNotEmpty test a first value of 0 would never be
// drawn.
void PluginEditor::UpdateVolume(WidgetVolumeSlider& volume, int value)
{
    auto* label = volume.GetVolumeLabel();
    if (label->getText().getIntValue() == value && label->getText().isNotEmpty())
        return;
    label->setText(juce::String(value), juce::dontSendNotification);
    volume.SetSliderValue(value);
}

void PluginEditor::UpdateInternalParam(InternalParamIndex_t index, int value)
{
    switch (index)
    {
        case INTERNAL_PARAM_LINK:
            // Linking also enables the button and clears the take-over flag. Any other state just
            // switches the toggle off and leaves the enabled state to GUI_MSG_LINK_ENABLE.
            if (value == LINK_STATE_LINKED)
            {
                btnLink.setEnabled(true);
                btnLink.setToggleState(true, juce::dontSendNotification);
                paramManager->ResetTakeOverFlag();
            }
            else
                btnLink.setToggleState(false, juce::dontSendNotification);
            break;
        case INTERNAL_PARAM_INPUT_PEAK_METER: dispInputPeakMeter.SetCurrentLevel(value); break;
        case INTERNAL_PARAM_OUTPUT_PEAK_METER: dispOutputPeakMeter.SetCurrentLevel(value); break;
        // The value selects what the digits show: 2 the nudge percentage, 1 the tempo with tenths,
        // 0 the whole tempo.
        case INTERNAL_PARAM_DISP_7SEG:
        {
            if (value == 2)
            {
                dispBpm7Seg.SetDisplayText(juce::String(paramManager->GetNudgePercentage()),
                                           WidgetBlinkDigits::DIGIT_ALL);
                break;
            }
            // While the nudge timer runs the digits belong to the nudge percentage, so a tempo
            // refresh must not overwrite them.
            if (paramManager->isTimerRunning(ParamManager::PARAM_TIMER_NUDGE))
                break;
            const int bpm = displayedBpmX100.load(std::memory_order_relaxed);
            if (value == 1)
                TempoDigits::ShowTenths(dispBpm7Seg, bpm);
            else if (value == 0)
                TempoDigits::ShowWhole(dispBpm7Seg, bpm, IsAtMax(HOST_PARAM_AUTO));
            break;
        }
        case INTERNAL_PARAM_NUDGE:
            dispBpm7Seg.SetDisplayText(juce::String(paramManager->GetNudgePercentage()), WidgetBlinkDigits::DIGIT_ALL);
            break;
        case INTERNAL_PARAM_OVERDUB_BEAT: RepaintOverdubContents(); break;
        case INTERNAL_PARAM_RYTM_COMM_INST_VOL: UpdateVolume(sldCommOscVol, value); break;
        case INTERNAL_PARAM_SCN_NOISE_VOL: UpdateVolume(sldNoiseVol, value); break;
        default: UpdateCustomAreaParam(index, value); break;
    }
}

// Updates the custom tab only for the page now on display; a change that belongs to another page
// is dropped here. Option values count from 1 and buttons from 0, so value 3 selects button 2,
// while the distance from the first parameter of the range gives the row.
void PluginEditor::UpdateCustomAreaParam(InternalParamIndex_t index, int value)
{
    if (customAreaTab == nullptr || !paramManager->IsCustomMode())
        return;
    const int page = paramManager->GetCustomFxSelect();
    WidgetRadioButton* button = nullptr;
    if (index >= INTERNAL_PARAM_RYTM_KICK_CUSTOM && index <= INTERNAL_PARAM_RYTM_CYMBAL_CUSTOM)
    {
        if (page == FX_CUSTOM_SELECT_RHYTHM)
            button = customAreaTab->GetRhythmCustomBtn(index - INTERNAL_PARAM_RYTM_KICK_CUSTOM, value - 1);
    }
    else if (index >= INTERNAL_PARAM_RYTM_KICK_VOL && index <= INTERNAL_PARAM_RYTM_CYMBAL_VOL)
    {
        if (page == FX_CUSTOM_SELECT_RHYTHM)
            if (auto* slider = customAreaTab->GetRhythmOscEachVolumeSlider(index - INTERNAL_PARAM_RYTM_KICK_VOL))
                UpdateVolume(*slider, value);
    }
    else if (index >= INTERNAL_PARAM_SCN_MOD_CUSTOM && index <= INTERNAL_PARAM_SCN_REVERB_DOWN_CUSTOM)
    {
        if (page == FX_CUSTOM_SELECT_SCENE)
            button = customAreaTab->GetSceneCustomBtn(index - INTERNAL_PARAM_SCN_MOD_CUSTOM, value - 1);
    }
    else if (index >= INTERNAL_PARAM_RLS_FX1_CUSTOM && index <= INTERNAL_PARAM_RLS_FX3_CUSTOM)
    {
        if (page == FX_CUSTOM_SELECT_RELEASE)
            button = customAreaTab->GetReleaseCustomBtn(index - INTERNAL_PARAM_RLS_FX1_CUSTOM, value - 1);
    }
    // The button stays null when no range matched or another page is open, and one that is already
    // on is left alone.
    if (button != nullptr && !button->getToggleState())
        button->setToggleState(true, juce::dontSendNotification);
}

// Switches the editor between the pressed and the normal release look. Value 1 is the press, which
// dims the controls and starts the fade; any other value is the release, which puts brightness
// back and ends the fade.
void PluginEditor::ReleaseControl(int value)
{
    const bool press = value == 1;
    btnRlsFxOn.SetForcedDown(press);
    const bool overdub = HostInt(HOST_PARAM_OVERDUB) != 0;
    const int beat = HostInt(HOST_PARAM_ADD_FX_BEAT);
    // Null when the beat parameter lies outside 1 to kAddFxBeats; both branches test for that
    // before using it.
    auto* beatButton = beat >= 1 && beat <= kAddFxBeats ? addFxBeatButtons[size_t(beat - 1)].get() : nullptr;
    if (press)
    {
        // Set before the lamp calls below, since LampsIgnored reads it to decide whether they may
        // still change a button.
        releaseShownPressed = true;
        btnRlsFxOn.setState(juce::Button::buttonDown);
        // Cuts short a beat flash in progress. The dot has to be hidden here, because the stopped
        // timer will no longer reach EndOverdubFlash to do it.
        if (isTimerRunning(EDITOR_TIMER_OVERDUB_DOT))
        {
            stopTimer(EDITOR_TIMER_OVERDUB_DOT);
            dispOverdubBeat.setVisible(false);
        }
        // Starting level shared by buttons and rings, set before the loops that paint with it; the
        // fade timer then counts it down.
        releaseFadeLevel = 0.76f;
        btnOverdub.SetBrightImageOpacity(0.0f);
        btnExit.setToggleState(false, juce::dontSendNotification);
        for (auto* b : {&btnDelete, &btnAddFxBeat})
        {
            b->SetForcedBrightness(true);
            b->SetBrightImageOpacity(0.0f);
        }
        if (beatButton != nullptr)
            beatButton->setToggleState(false, juce::dontSendNotification);
        for (auto* knob : {&rtmKnob, &btnScnKnob})
        {
            knob->SetGradColours(kGrey, kGrey.withAlpha(0.0f));
            knob->SetGaugeOnIndex(0);
            knob->repaint();
        }
        dispRhythmAssistLine.SetLineColour(WidgetAssistLine::COLOUR_CHANGE_RHYTHM_WHITE);
        dispSceneAssistLine.SetLineColour(WidgetAssistLine::COLOUR_CHANGE_SCENE_WHITE);
        for (int i = 0; i < kRhythmButtons; ++i)
        {
            rhythmFxButtons[size_t(i)]->SetBrightImageOpacity(releaseFadeLevel);
            rhythmFxButtons[size_t(i)]->SetForcedBrightness(true);
            // With the release shown pressed this takes effect only if a rhythm effect is armed as
            // well. The lamp then gets 0.2 halved to 0.1; otherwise RhythmIllumination returns and
            // the button keeps the fade level.
            if (overdub)
                IlluminationControl(VornaxController_t(CTRL_ROLL + i), 1, kRhythmLampText);
        }
        for (auto& b : sceneFxButtons)
        {
            b->SetBrightImageOpacity(releaseFadeLevel);
            b->SetForcedBrightness(true);
        }
        dispRhythmRing.SetRingLedOpacity(WidgetRingSection::kAllQuadrants, releaseFadeLevel);
        dispSceneRing.SetRingLedOpacity(WidgetRingSection::kAllQuadrants, releaseFadeLevel);
        startTimer(EDITOR_TIMER_RELEASE_FADE, kReleaseFadeMs);
        return;
    }
    // Must be cleared before the lamps are restored, or LampsIgnored could still reject the calls
    // below.
    releaseShownPressed = false;
    btnRlsFxOn.setState(juce::Button::buttonNormal);
    // Back to full, so that a fade message still waiting in the queue paints full brightness and
    // not a half-faded level.
    releaseFadeLevel = 1.0f;
    // Repaints the overdub controls and the rhythm knob from the model, but only if the release
    // parameter already reads as its minimum.
    RepaintOverdubContents();
    for (auto* b : {&btnDelete, &btnAddFxBeat})
    {
        b->SetForcedBrightness(false);
        b->SetBrightImageOpacity(1.0f);
    }
    if (beatButton != nullptr)
        beatButton->setToggleState(true, juce::dontSendNotification);
    for (int i = 0; i < kRhythmButtons; ++i)
    {
        auto& b = *rhythmFxButtons[size_t(i)];
        // While overdubbing, the rhythm buttons stay in forced brightness at the dim lamp level
        // for value 1; otherwise they return to full, unforced brightness.
        if (overdub)
        {
            b.SetForcedBrightness(true);
            IlluminationControl(VornaxController_t(CTRL_ROLL + i), 1, kRhythmLampText);
        }
        else
        {
            b.SetBrightImageOpacity(1.0f);
            b.SetForcedBrightness(false);
        }
    }
    for (auto& b : sceneFxButtons)
    {
        b->SetBrightImageOpacity(1.0f);
        b->SetForcedBrightness(false);
    }
    dispRhythmRing.SetRingLedOpacity(WidgetRingSection::kAllQuadrants, 1.0f);
    dispSceneRing.SetRingLedOpacity(WidgetRingSection::kAllQuadrants, 1.0f);
    // The release may come before the fade has run out, in which case the timer would go on
    // dimming the restored lamps.
    stopTimer(EDITOR_TIMER_RELEASE_FADE);
}

// Maps a hardware control to its on-screen button, or null if it has none, which callers must
// check. The editor keeps ownership of the button.
WidgetGateButton* PluginEditor::MirroredButton(VornaxController_t controller)
{
    switch (controller)
    {
        case CTRL_AUTO: return &btnAuto;
        case CTRL_TAP: return &btnTap;
        case CTRL_NUDGE_MINUS: return &btnNudgeMinus;
        case CTRL_NUDGE_PLUS: return &btnNudgePlus;
        case CTRL_CUSTOM_SHIFT: return &btnCustomShift;
        case CTRL_SIGNAL_FLOW: return btnSignalFlow.GetSignalFlowBtn();
        case CTRL_OVERDUB: return &btnOverdub;
        case CTRL_EXIT: return &btnExit;
        case CTRL_DELETE: return &btnDelete;
        case CTRL_COMM_OSC_VOL_PLUS: return &btnCommOscVolPlus;
        case CTRL_COMM_OSC_VOL_MINUS: return &btnCommOscVolMinus;
        case CTRL_ADD_FX_BEAT: return &btnAddFxBeat;
        case CTRL_ADD_FX_UP: return &btnAddFxUp;
        case CTRL_ADD_FX_DOWN: return &btnAddFxDown;
        case CTRL_NOISE_VOL_PLUS: return &btnNoiseVolPlus;
        case CTRL_NOISE_VOL_MINUS: return &btnNoiseVolMinus;
        case CTRL_RLS_FX_TOGGLE: return &btnRlsFxToggle;
        case CTRL_RLS_FX_ON: return &btnRlsFxOn;
        default: break;
    }
    // Relies on the enumerators from CTRL_ROLL to CTRL_CYMBAL being consecutive and in the same
    // order as the button array; the scene range below does the same.
    if (controller >= CTRL_ROLL && controller <= CTRL_CYMBAL)
        return rhythmFxButtons[size_t(controller - CTRL_ROLL)].get();
    if (controller >= CTRL_MOD && controller <= CTRL_REVERB_DOWN)
        return sceneFxButtons[size_t(controller - CTRL_MOD)].get();
    return nullptr;
}

void PluginEditor::SetForcedDownButton(VornaxController_t controller, bool down)
{
    auto* button = MirroredButton(controller);
    if (button == nullptr)
        return;
    button->SetForcedDown(down);
    button->setState(down ? juce::Button::buttonDown : juce::Button::buttonNormal);
}

// Overdub lamps run at half strength while a rhythm effect is armed for release during
// overdubbing, and at full strength otherwise.
float PluginEditor::OverdubAlpha() const
{
    if (!paramManager->IsRhythmReleaseArmed())
        return 1.0f;
    return HostInt(HOST_PARAM_OVERDUB) != 0 ? 0.5f : 1.0f;
}

bool PluginEditor::LampsIgnored() const
{
    // The release control held on screen dims the lamps, unless a rhythm effect is armed for it
    // while overdubbing.
    return releaseShownPressed && !(paramManager->IsRhythmReleaseArmed() && HostInt(HOST_PARAM_OVERDUB) != 0);
}

// The text doubles as a message tag. Four known strings route to lamp handlers, and anything else
// is shown in the popup as it stands, where a non-zero value asks for the longer display time.
void PluginEditor::IlluminationControl(VornaxController_t controller, int value, const juce::String& text)
{
    if (text == kOverdubLampText)
        OverdubIllumination(value);
    else if (text == kRhythmLampText)
        RhythmIllumination(controller, value);
    else if (text == kReleaseFadeText)
        ReleaseFadeStep();
    else if (text == kReleaseArmedLamp)
        ReleaseArmedMark(controller, value);
    else
        DispCustomAndStartTimer(text, value != 0);
}

// Starts one beat flash: value 1 dims the overdub button to half its alpha, so 0.5 gives 0.25, and
// other values show the dot. Both rely on the timer started here to undo them through
// EndOverdubFlash.
void PluginEditor::OverdubIllumination(int value)
{
    if (LampsIgnored())
        return;
    const float alpha = OverdubAlpha();
    if (value == 1)
        btnOverdub.SetBrightImageOpacity(alpha * 0.5f);
    else
    {
        dispOverdubBeat.setAlpha(alpha);
        dispOverdubBeat.setVisible(true);
    }
    startTimer(EDITOR_TIMER_OVERDUB_DOT, kOverdubDotMs);
}

void PluginEditor::EndOverdubFlash()
{
    // Stopped before the early return, so the flash timer fires once even when the lamps are being
    // ignored.
    stopTimer(EDITOR_TIMER_OVERDUB_DOT);
    if (LampsIgnored())
        return;
    dispOverdubBeat.setVisible(false);
    btnOverdub.SetBrightImageOpacity(OverdubAlpha());
}

void PluginEditor::StopOverdubDotTimer()
{
    if (isTimerRunning(EDITOR_TIMER_OVERDUB_DOT))
        stopTimer(EDITOR_TIMER_OVERDUB_DOT);
}

// Turns a lamp value into opacity: 0, 1, 8 and 128 are fixed levels, and any other value means
// blinking at full opacity.
void PluginEditor::RhythmIllumination(VornaxController_t controller, int value)
{
    if (controller < CTRL_ROLL || controller > CTRL_CYMBAL || LampsIgnored())
        return;
    auto& button = *rhythmFxButtons[size_t(controller - CTRL_ROLL)];
    float opacity = 1.0f;
    bool blink = false;
    switch (value)
    {
        case 0: opacity = 0.0f; break;
        case 1: opacity = 0.2f; break;
        case 8: opacity = 0.6f; break;
        case 128: opacity = 1.0f; break;
        default: blink = true; break;
    }
    // Halves the level in the armed overdub state, so lamp value 8 ends at 0.3 instead of 0.6.
    if (paramManager->IsRhythmReleaseArmed() && HostInt(HOST_PARAM_OVERDUB) != 0)
        opacity *= 0.5f;
    button.SetBrightImageOpacity(opacity);
    // Acts only on a change of blink state, so repeated messages with the same value do not
    // restart a running blink.
    if (blink && !button.IsBlinkOn())
        button.StartBlinkWithDark();
    else if (!blink && button.IsBlinkOn())
        button.StopBlink(BUTTON_STATE_BRIGHT);
}

// Paints the current fade level on both groups and rings. An effect that is on and armed for
// release is skipped and keeps its own brightness. The indices from the model count from 1, hence
// the loops from 1 and the i - 1.
void PluginEditor::ReleaseFadeStep()
{
    const int r = paramManager->GetRhythmFxIndexSetToOn();
    for (int i = 1; i <= kRhythmButtons; ++i)
        if (!(i == r && paramManager->IsRhythmReleaseArmed()))
            rhythmFxButtons[size_t(i - 1)]->SetBrightImageOpacity(releaseFadeLevel);
    const int s = paramManager->GetSceneFxIndexSetToOn();
    for (int i = 1; i <= kSceneButtons; ++i)
        if (!(i == s && paramManager->IsSceneReleaseArmed()))
            sceneFxButtons[size_t(i - 1)]->SetBrightImageOpacity(releaseFadeLevel);
    dispRhythmRing.SetRingLedOpacity(WidgetRingSection::kAllQuadrants, releaseFadeLevel);
    dispSceneRing.SetRingLedOpacity(WidgetRingSection::kAllQuadrants, releaseFadeLevel);
}

// Darkens the whole group, then lifts the one marked button to 0.6. With value 0 no button is
// lifted and index 0 is passed on, which clears the group's blinking. The overdub control has no
// group and is handled alone.
void PluginEditor::ReleaseArmedMark(VornaxController_t controller, int value)
{
    const bool rhythm = controller >= CTRL_ROLL && controller <= CTRL_CYMBAL;
    const bool scene = controller >= CTRL_MOD && controller <= CTRL_REVERB_DOWN;
    if (controller == CTRL_OVERDUB)
    {
        btnOverdub.SetBrightImageOpacity(0.6f);
        return;
    }
    if (!rhythm && !scene)
        return;
    auto& buttons = rhythm ? rhythmFxButtons : sceneFxButtons;
    for (auto& b : buttons)
    {
        b->SetForcedBrightness(true);
        b->SetBrightImageOpacity(0.0f);
    }
    const int first = rhythm ? CTRL_ROLL : CTRL_MOD;
    int index = 0;
    if (value != 0)
    {
        auto& marked = *buttons[size_t(controller - first)];
        marked.SetForcedBrightness(false);
        marked.SetBrightImageOpacity(0.6f);
        // Back to the 1-based numbering of the repaint methods: the fourth control of a group has
        // offset 3 and becomes index 4.
        index = controller - first + 1;
    }
    if (rhythm)
        RepaintRhythmFxContents(index);
    else
        RepaintSceneFxContents(index);
}

void PluginEditor::SetRhythmKnobLook(bool orange)
{
    rtmKnob.SetGradColours(orange ? kOrangeInner : kGrey, orange ? kOrangeOuter : kGrey.withAlpha(0.0f));
    rtmKnob.SetGaugeOnIndex(orange ? 1 : 0);
    rtmKnob.repaint();
    dispRhythmAssistLine.SetLineColour(orange ? WidgetAssistLine::COLOUR_CHANGE_RHYTHM_ORANGE
                                              : WidgetAssistLine::COLOUR_CHANGE_RHYTHM_WHITE);
}

// Effects 1 to 5 give the pink look and 6 to 10 the aqua one. No effect, a number out of range or
// allowed being false all end in grey.
void PluginEditor::SetSceneKnobLook(int sceneFx, bool allowed)
{
    if (allowed && sceneFx >= 1 && sceneFx <= 5)
    {
        btnScnKnob.SetGradColours(kPinkInner, kPinkOuter);
        btnScnKnob.SetGaugeOnIndex(1);
        dispSceneAssistLine.SetLineColour(WidgetAssistLine::COLOUR_CHANGE_SCENE_PINK);
    }
    else if (allowed && sceneFx >= 6 && sceneFx <= 10)
    {
        btnScnKnob.SetGradColours(kAquaInner, kAquaOuter);
        btnScnKnob.SetGaugeOnIndex(2);
        dispSceneAssistLine.SetLineColour(WidgetAssistLine::COLOUR_CHANGE_SCENE_AQUA);
    }
    else
    {
        btnScnKnob.SetGradColours(kGrey, kGrey.withAlpha(0.0f));
        btnScnKnob.SetGaugeOnIndex(0);
        dispSceneAssistLine.SetLineColour(WidgetAssistLine::COLOUR_CHANGE_SCENE_WHITE);
    }
    btnScnKnob.repaint();
}

// Redraws the overdub controls from the model. That part is skipped while the release parameter is
// off its minimum, so as not to overwrite the look ReleaseControl has set; the length buttons in
// the custom tab are updated either way.
void PluginEditor::RepaintOverdubContents()
{
    const int ov = HostInt(HOST_PARAM_OVERDUB);
    if (IsAtMin(HOST_PARAM_RLS_ON))
    {
        if (isTimerRunning(EDITOR_TIMER_OVERDUB_DOT))
            stopTimer(EDITOR_TIMER_OVERDUB_DOT);
        for (auto& b : rhythmFxButtons)
            b->SetForcedBrightness(ov != 0);
        const bool deleting = (ov & kOverdubDeleteBit) != 0;
        // Idle shows 0.5, deleting 0.2 and plain overdubbing 1.0. The exit button below is lit in
        // the last of these cases only.
        btnOverdub.SetBrightImageOpacity(ov == 0 ? 0.5f : deleting ? 0.2f : 1.0f);
        btnExit.setToggleState(ov != 0 && !deleting, juce::dontSendNotification);
        dispOverdubBeat.setVisible(false);
        UpdateOverdubButtonImage((ov & kOverdubModeBit) == 0);
        if (deleting)
            btnDelete.StartBlinkWithBright();
        else
            btnDelete.StopBlink(BUTTON_STATE_DARK);
        SetRhythmKnobLook(paramManager->IsOnAnyRhythmFx() || ov != 0);
    }
    if (customAreaTab != nullptr && paramManager->IsCustomMode() &&
        paramManager->GetCustomFxSelect() == FX_CUSTOM_SELECT_RHYTHM)
    {
        const int beat = paramManager->GetInternalParamInt(INTERNAL_PARAM_OVERDUB_BEAT);
        if (beat == 0 || beat == 1)
            if (auto* b = customAreaTab->GetRhythmOverdubLengthBtn(beat))
                b->setToggleState(true, juce::dontSendNotification);
    }
}

// Moves the blink to effect number index, counted from 1, with 0 for none. A repeat of the index
// shown returns early, which keeps the blink phase but also leaves the knob look as it was.
void PluginEditor::RepaintRhythmFxContents(int index)
{
    if (index < 0 || index > kRhythmButtons || index == shownRhythmFxIndex)
        return;
    shownRhythmFxIndex = index;
    // Stops the whole group first, so the previous effect does not go on blinking beside the new
    // one.
    for (auto& b : rhythmFxButtons)
        b->StopBlink(BUTTON_STATE_BRIGHT);
    if (index != 0)
    {
        rhythmFxButtons[size_t(index - 1)]->StartBlinkWithDark();
        RestartBlinks();
    }
    // Grey if the release is on without an armed rhythm effect, or if there is neither an effect
    // nor overdub. Index 3 with the release at its minimum gives orange; index 0 then needs
    // overdub to be non-zero.
    const bool grey = (!IsAtMin(HOST_PARAM_RLS_ON) && !paramManager->IsRhythmReleaseArmed()) ||
                      (index == 0 && HostInt(HOST_PARAM_OVERDUB) == 0);
    SetRhythmKnobLook(!grey);
}

void PluginEditor::RepaintSceneFxContents(int index)
{
    if (index < 0 || index > kSceneButtons || index == shownSceneFxIndex)
        return;
    shownSceneFxIndex = index;
    for (auto& b : sceneFxButtons)
        b->StopBlink(BUTTON_STATE_BRIGHT);
    if (index != 0)
    {
        sceneFxButtons[size_t(index - 1)]->StartBlinkWithDark();
        RestartBlinks();
    }
    SetSceneKnobLook(index, IsAtMin(HOST_PARAM_RLS_ON) || paramManager->IsSceneReleaseArmed());
}

// Swaps the overdub button's images and recolours the beat dot to match. The result is the size of
// the second image, placed at the origin.
juce::Rectangle<int> PluginEditor::UpdateOverdubButtonImage(bool flag)
{
    const auto main = flag ? VORNAX_SKIN(rtm_030) : VORNAX_SKIN(rtm_030_2);
    const auto second = VORNAX_SKIN(rtm_032);
    const juce::Image none;
    btnOverdub.SetImages(second, none, ImageCustomizer::CreateDarkImage(second, 0.25f), main, none,
                         ImageCustomizer::CreateDarkImage(main, 0.25f), none);
    // Half the image width plus a margin of 3, so a width of 40 would give 23. It is measured on
    // the same image for both flags, which keeps the dot's glow one size.
    const float r = float(VORNAX_SKIN(rtm_030).getWidth()) * 0.5f + 3.0f;
    const juce::Colour c{flag ? 0xffff3500u : 0xff8dff0fu};
    // Radial gradient centred at (r, r) and reaching the point (0, r), so its radius is r. The
    // extra stop at 0.8 keeps the colour solid that far out and leaves the fade to the last fifth.
    juce::ColourGradient gradient(c, r, r, c.withAlpha(0.0f), 0.0f, r, true);
    gradient.addColour(0.8, c);
    dispOverdubBeat.setFill(juce::FillType(gradient));
    return {0, 0, second.getWidth(), second.getHeight()};
}

// Shows a text for a limited time. If the same text is already up, it is blanked briefly first,
// since otherwise a repeated message would look as if nothing had happened.
void PluginEditor::DispCustomAndStartTimer(juce::String text, bool longDisplay)
{
    popupDurationMs = longDisplay ? kPopupLongMs : kPopupShortMs;
    // During the blank phase the popup text is empty, so a non-empty message arriving then takes
    // the direct path below and replaces the pending one.
    if (customPopup.isVisible() && customPopup.getText() == text)
    {
        pendingPopupText = text;
        customPopup.setText({}, juce::dontSendNotification);
        customPopup.setVisible(true);
        startTimer(EDITOR_TIMER_POPUP, kPopupBlankMs);
        return;
    }
    customPopup.setText(text, juce::dontSendNotification);
    customPopup.setVisible(true);
    startTimer(EDITOR_TIMER_POPUP, popupDurationMs);
}

void PluginEditor::PopupTimerStep()
{
    // The running interval tells the two phases apart. kPopupBlankMs must therefore differ from
    // both display durations, or the popup would be taken for blank on each tick and never hide.
    if (getTimerInterval(EDITOR_TIMER_POPUP) == kPopupBlankMs)
    {
        customPopup.setText(pendingPopupText, juce::dontSendNotification);
        startTimer(EDITOR_TIMER_POPUP, popupDurationMs);
        return;
    }
    customPopup.setVisible(false);
    stopTimer(EDITOR_TIMER_POPUP);
    customPopup.setText({}, juce::dontSendNotification);
}

void PluginEditor::ReleaseFadeTimerStep()
{
    // From 0.76, ten steps leave about 0.06 and the eleventh goes below zero, where the level is
    // clamped and the timer stops.
    releaseFadeLevel -= 0.07f;
    if (releaseFadeLevel <= 0.0f)
    {
        releaseFadeLevel = 0.0f;
        stopTimer(EDITOR_TIMER_RELEASE_FADE);
    }
    // Sent through the queue so that it keeps its place among other lamp messages. The entry
    // carries no level: ReleaseFadeStep reads the field when the message is handled.
    PostQueue(0, 0, kReleaseFadeText, GUI_MSG_ILLUMINATION);
}

void PluginEditor::timerCallback(int timerId)
{
    switch (timerId)
    {
        case EDITOR_TIMER_BLINK: blinkClock.Tick(); break;
        case EDITOR_TIMER_OVERDUB_DOT: EndOverdubFlash(); break;
        case EDITOR_TIMER_POPUP: PopupTimerStep(); break;
        case EDITOR_TIMER_RELEASE_FADE: ReleaseFadeTimerStep(); break;
        case EDITOR_TIMER_QUEUE_POLL: handleAsyncUpdate(); break;
        default: break;
    }
}

// Reports what the widgets show, which may lag behind the model while messages are queued. Tempo
// comes back in hundredths, and an effect counts as on while its button blinks. Parameters not
// covered here give PARAM_VALUE_NONE.
int PluginEditor::GetDisplayedValueOfComp(HostParamIndex_t index) const
{
    if (index == HOST_PARAM_AUTO)
        return btnAuto.GetShownToggleState() ? 1 : 0;
    if (index == HOST_PARAM_INTERNAL_BPM)
        return displayedBpmX100.load(std::memory_order_relaxed);
    if (index >= HOST_PARAM_RYTM_ROLL && index <= HOST_PARAM_RYTM_CYMBAL)
        return rhythmFxButtons[size_t(index - HOST_PARAM_RYTM_ROLL)]->IsBlinkOn() ? 1 : 0;
    if (index >= HOST_PARAM_SCN_MOD && index <= HOST_PARAM_SCN_REVERB_DOWN)
        return sceneFxButtons[size_t(index - HOST_PARAM_SCN_MOD)]->IsBlinkOn() ? 1 : 0;
    return PARAM_VALUE_NONE;
}
