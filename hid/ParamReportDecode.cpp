// The unit's state reports: each control that changed becomes parameter changes, mode changes,
// timer starts, popups and mirror messages for the editor, and host gesture ends. Only the
// linked instance acts; every instance keeps the last report. Message thread.
#include "ParamManager.h"
#include "PluginProcessor.h"
#include "ReleaseLengthLabels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr std::size_t kReportSize = HidReport::kSize;
// Only the high four bits count: a first byte from 0xF0 to 0xFF matches.
constexpr unsigned char kLinkGoneMask = 0xF0;
// Ties the shortest accepted state report to the last control, so decoding up to CTRL_RLS_FX_ON
// reads only bytes the unit really sent.
static_assert(HidReport::kMinStateLength == CTRL_RLS_FX_ON + 1, "a state report carries every control");
constexpr int kFirstChangeByte = CTRL_AUTO;
constexpr int kLastControl = CTRL_RLS_FX_ON;
constexpr int kOverdubSlot = RHYTHM_SECTION_MODE_OVERDUB;
// A drum voice is marked selected while its button is held and stepped once a volume button was
// pressed meanwhile; letting the voice go clears the mark.
constexpr int kVoiceMarkNone = 0;
constexpr int kVoiceMarkSelected = 1;
constexpr int kVoiceMarkStepped = 2;
constexpr int kSceneHostOffset = 9;  // scene control n drives host parameter n - 9
constexpr int kSceneTypeOffset = 7;  // and its type is internal parameter n - 7
constexpr int kRhythmHostOffset = 5; // rhythm control n drives host parameter n - 5
constexpr int kRhythmModeOffset = 7; // and rhythm mode n - 7
// Hundredths of a BPM: 4000 is 40.00 and 99999 is 999.99.
constexpr int kMinAutoCentiBpm = 4000;
constexpr int kMaxAutoCentiBpm = 99999;
constexpr double kCentiBpm = 100.0;
constexpr int kVinylBrakeLengths = 9;
constexpr int kReleaseEchoLengths = 8;
constexpr int kReleaseEcho = 2;
constexpr int kBpmStep = 100;
constexpr int kDecimalBpmStep = 10;

// Sets SHIFT and the knobs apart in two places: pressing one does not mark SHIFT as used, and
// EndHeldControls decodes no release for them.
bool IsModifierOrKnob(int n)
{
    return n == CTRL_CUSTOM_SHIFT || n == CTRL_RYTM_KNOB_ROT || n == CTRL_RYTM_KNOB_PUSH || n == CTRL_SCN_KNOB_ROT ||
           n == CTRL_SCN_KNOB_PUSH;
}

bool IsDrumVoice(int n) { return n >= CTRL_KICK && n <= CTRL_CYMBAL; }

// Voice 0 is CTRL_KICK. The sum works only while the voices' type parameters follow one another in
// the order of the drum controls; VoiceVolume needs the same of the volumes.
InternalParamIndex_t VoiceType(int voice)
{
    return static_cast<InternalParamIndex_t>(INTERNAL_PARAM_RYTM_KICK_CUSTOM + voice);
}

InternalParamIndex_t VoiceVolume(int voice)
{
    return static_cast<InternalParamIndex_t>(INTERNAL_PARAM_RYTM_KICK_VOL + voice);
}

// Effects count from 1, so effect 1 gives INTERNAL_PARAM_RLS_FX1_CUSTOM itself and effect 3 the
// second one after it.
InternalParamIndex_t ReleaseLength(int effect)
{
    return static_cast<InternalParamIndex_t>(INTERNAL_PARAM_RLS_FX1_CUSTOM + effect - 1);
}
} // namespace

/** One control whose byte changed, and what handling it yields. */
struct ParamManager::ControlChange
{
    // The whole report, not just the changed byte, since handlers ask which other controls are
    // held. It is borrowed and must outlive the change.
    const unsigned char* report;
    int control;
    bool pressed;
    bool shift;
    // An empty text means no popup. A handler that fills it may also set illumination, which is
    // posted along with the text.
    char text[GuiQueueEntry::kTextCapacity] = {};
    int illumination = 0;
    HostParamIndex_t gestureEnd = HOST_PARAM_NONE;
    bool gestureRelated = true;

    // A press under SHIFT is not plain, so handlers that test only this treat it like a release.
    bool Plain() const { return pressed && !shift; }
    bool Held(int n) const { return report[n] != 0; }
    // Only notes the gesture; the caller requests its end after the handler returns, hence after
    // the handler's value changes. There is room for one per change.
    void EndGesture(HostParamIndex_t i, bool related = true)
    {
        gestureEnd = i;
        gestureRelated = related;
    }
    void Text(const char* t) { std::snprintf(text, sizeof(text), "%s", t); }
    void TypeText(int type) { std::snprintf(text, sizeof(text), "TYPE%d", type); }
};

// Takes the length from the link object, or the full report size when there is none; the buffer
// must hold that many bytes.
void ParamManager::NotifyHidHostInData(unsigned char* report)
{
    VornHid* const linkObject = hid;
    NotifyHidHostInData(report, linkObject != nullptr ? linkObject->GetInputReportLength() : kReportSize);
}

// Sorts reports by their first byte: an answer to a request, a sign that the link is gone, or a
// state report. Others are ignored, as are state reports too short to carry every control.
void ParamManager::NotifyHidHostInData(const unsigned char* report, std::size_t length)
{
    if (report == nullptr || length == 0)
        return;
    // The copy below goes into a buffer of kReportSize bytes, so a longer report is cut to fit.
    length = std::min(length, kReportSize);
    if (report[0] == HidReport::kResponse)
    {
        HandleResponseReport(report, length);
        return;
    }
    if ((report[0] & kLinkGoneMask) == kLinkGoneMask)
    {
        SetLinkState(LINK_STATE_DISCONNECTED);
        return;
    }
    if (report[0] != HidReport::kState || length < HidReport::kMinStateLength)
        return;
    // Bytes the report does not carry keep their last values: they did not change.
    std::array<unsigned char, kReportSize> full = previousReport;
    std::copy_n(report, length, full.begin());
    HandleStateReport(full.data());
}

// Finds the changed bytes by comparing with the last report. An instance that is not linked skips
// the decoding but still stores the bytes, so a button already held when it becomes linked is not
// taken for a new press.
void ParamManager::HandleStateReport(const unsigned char* report)
{
    if (!previousReportValid)
    {
        // The knobs' first positions are where they stand, not turns.
        for (int n : {0, static_cast<int>(CTRL_RYTM_KNOB_ROT), static_cast<int>(CTRL_SCN_KNOB_ROT)})
            previousReport[static_cast<size_t>(n)] = report[n];
    }
    // Byte 0 is the report code and is left out. Controls that change in the same report are
    // handled in byte order.
    for (int n = kFirstChangeByte; n < static_cast<int>(kReportSize); ++n)
    {
        auto& previous = previousReport[static_cast<size_t>(n)];
        if (report[n] == previous)
            continue;
        if (GetInternalParamInt(INTERNAL_PARAM_LINK) == LINK_STATE_LINKED)
        {
            // SHIFT is read from the new report, so a button that goes down in the same report as
            // SHIFT already counts as shifted.
            ControlChange change{report, n, report[n] != 0, report[CTRL_CUSTOM_SHIFT] != 0};
            // DecodeShift reads this when SHIFT is let go: a SHIFT that served another button must
            // not toggle the custom area as well.
            if (change.shift && change.pressed && !IsModifierOrKnob(n))
                shiftUsed = true;
            PostMessageToGui(n, change.pressed ? 1 : 0, GUI_MSG_FORCED_DOWN);
            // Bytes past the last control are mirrored to the editor and stored, but have no
            // handler.
            if (n <= kLastControl)
                DecodeControl(change);
            if (change.text[0] != '\0')
                PostMessageToGui(n, change.illumination, GUI_MSG_ILLUMINATION, change.text);
            if (change.gestureEnd != HOST_PARAM_NONE)
                RequestGestureEnd(change.gestureEnd, change.gestureRelated);
        }
        // Read by the knob take-over while the change is handled: updated only now.
        previous = report[n];
    }
    previousReportValid = true;
}

void ParamManager::EndHeldControls()
{
    // This instance stops acting on the unit, which will not tell it of these releases. SHIFT
    // counts as let go first: a release under SHIFT steps a type, an action rather than an end,
    // and SHIFT's own release must not toggle the custom area. From the last control down, so
    // a nudge button ends while TAP is still held and stops the BPM repeat.
    std::array<unsigned char, kReportSize> held = previousReport;
    for (int n = kLastControl; n >= kFirstChangeByte; --n)
    {
        if (held[static_cast<size_t>(n)] == 0 || IsModifierOrKnob(n))
            continue;
        // Cleared in the copy before decoding, so the handler sees this control as up while lower
        // ones still count as held. previousReport keeps the press, because the unit's button is
        // still down.
        held[static_cast<size_t>(n)] = 0;
        ControlChange change{held.data(), n, false, false}; // released, SHIFT up
        PostMessageToGui(n, 0, GUI_MSG_FORCED_DOWN);
        DecodeControl(change);
        if (change.gestureEnd != HOST_PARAM_NONE)
            RequestGestureEnd(change.gestureEnd, change.gestureRelated);
    }
    // The loop skipped SHIFT, so its mirror is let go here without DecodeShift.
    if (held[CTRL_CUSTOM_SHIFT] != 0)
        PostMessageToGui(CTRL_CUSTOM_SHIFT, 0, GUI_MSG_FORCED_DOWN);
    shiftUsed = false;
    releaseHeldAtShift = false;
}

// Controls with a handler of their own are picked out by the switch; only the rest reach the two
// range tests, which serve the rhythm and scene buttons.
void ParamManager::DecodeControl(ControlChange& c)
{
    const int n = c.control;
    switch (n)
    {
        case CTRL_AUTO: DecodeAuto(c); return;
        case CTRL_TAP: DecodeTap(c); return;
        case CTRL_NUDGE_MINUS:
        case CTRL_NUDGE_PLUS: DecodeNudge(c); return;
        case CTRL_CUSTOM_SHIFT: DecodeShift(c); return;
        case CTRL_SIGNAL_FLOW:
        // Two plain on/off buttons. A release, and also a press under SHIFT, changes no value and
        // only ends the gesture.
        case CTRL_ADD_FX_BEAT:
        {
            const auto i = n == CTRL_SIGNAL_FLOW ? HOST_PARAM_SIGNAL_FLOW : HOST_PARAM_ADD_FX_ON;
            if (c.Plain())
                ToggleHost(i);
            else
                c.EndGesture(i);
            return;
        }
        case CTRL_OVERDUB:
        case CTRL_EXIT:
        case CTRL_DELETE: DecodeOverdubGroup(c); return;
        case CTRL_COMM_OSC_VOL_PLUS:
        case CTRL_COMM_OSC_VOL_MINUS: DecodeVolume(c); return;
        // The knobs pass their raw byte on without looking at pressed or SHIFT, since zero is a
        // value like the others here.
        case CTRL_RYTM_KNOB_ROT: SetParamNotifyFromHid(HOST_PARAM_RYTM_KNOB_ROT, c.report[n]); return;
        case CTRL_RYTM_KNOB_PUSH: SetParamNotifyFromHid(HOST_PARAM_RYTM_KNOB_PUSH, c.report[n]); return;
        case CTRL_SCN_KNOB_ROT: SetParamNotifyFromHid(HOST_PARAM_SCN_KNOB_ROT, c.report[n]); return;
        case CTRL_SCN_KNOB_PUSH: SetParamNotifyFromHid(HOST_PARAM_SCN_KNOB_PUSH, c.report[n]); return;
        case CTRL_ADD_FX_UP:
        case CTRL_ADD_FX_DOWN: DecodeAddFx(c); return;
        case CTRL_NOISE_VOL_PLUS:
        case CTRL_NOISE_VOL_MINUS: DecodeNoiseVolume(c); return;
        case CTRL_RLS_FX_TOGGLE:
        case CTRL_RLS_FX_ON: DecodeRelease(c); return;
        default: break;
    }
    if (n >= CTRL_ROLL && n <= CTRL_CYMBAL)
        DecodeRhythmButton(c);
    else if (n >= CTRL_MOD && n <= CTRL_REVERB_DOWN)
        DecodeSceneButton(c);
}

// A parameter that is not at its maximum goes there, so a value in between counts as off.
void ParamManager::ToggleHost(HostParamIndex_t i)
{
    SetParamNotifyFromHid(i, IsAtMax(i) ? GetHostParamMin(i) : GetHostParamMax(i));
}

void ParamManager::ShowTabPage(FxCustomSelect_t page)
{
    const EditorLink::Use gui(editor);
    if (gui)
        gui->TabPageChanged(page);
}

// AUTO alone toggles following the host tempo. Pressed while TAP is held it selects the fine tempo
// steps instead, which last until AUTO or TAP is let go.
void ParamManager::DecodeAuto(ControlChange& c)
{
    if (!c.Plain())
    {
        decimalBpmChange = false;
        SetInternalParamInt(INTERNAL_PARAM_DISP_7SEG, 0, true);
        c.EndGesture(HOST_PARAM_AUTO);
        return;
    }
    if (c.Held(CTRL_TAP))
    {
        // DecodeNudge now steps by 10 instead of 100 hundredths, that is 0.10 instead of 1.00 BPM.
        decimalBpmChange = true;
        SetInternalParamInt(INTERNAL_PARAM_DISP_7SEG, 1, true);
        return;
    }
    // Auto may follow only a host tempo that InternalBpm can hold.
    const double hostBpm = pluginProcessor != nullptr ? pluginProcessor->GetHostBpm() : PluginProcessor::kDefaultBpm;
    if (!std::isfinite(hostBpm))
        return;
    // Rounded before the range test: 39.996 BPM becomes 4000 and passes, while 39.99 becomes 3999
    // and leaves Auto as it is.
    const double centi = std::round(hostBpm * kCentiBpm);
    if (centi >= kMinAutoCentiBpm && centi <= kMaxAutoCentiBpm)
        ToggleHost(HOST_PARAM_AUTO);
}

void ParamManager::DecodeTap(ControlChange& c)
{
    if (!c.Plain())
    {
        decimalBpmChange = false;
        // A nudge button still down when TAP goes no longer matches this state, so its own release
        // runs no NudgeProcess.
        nudgeControlState = NUDGE_CONTROL_RELEASED;
        SetInternalParamInt(INTERNAL_PARAM_DISP_7SEG, 0, true);
        c.EndGesture(HOST_PARAM_AUTO, false);
        return;
    }
    if (IsAtMax(HOST_PARAM_AUTO))
    {
        // Tapping takes over the tempo from the host: keep the host's as the starting point.
        PostMessageToHost(HOST_PARAM_INTERNAL_BPM, static_cast<int>(std::lround(GetHostBpm() * kCentiBpm)), true);
        // Sent after the internal tempo, so that tempo already holds the host's value when Auto
        // goes off; 120.5 BPM was sent as 12050.
        PostMessageToHost(HOST_PARAM_AUTO, GetHostParamMin(HOST_PARAM_AUTO), true);
    }
    // With a nudge button held, TAP belongs to the tempo stepping: it neither resets the nudge nor
    // counts as a beat.
    if (!c.Held(CTRL_NUDGE_MINUS) && !c.Held(CTRL_NUDGE_PLUS))
    {
        SetNudgeValue(NUDGE_RESET, 0);
        CalcTapBpm();
    }
    SetInternalParamInt(INTERNAL_PARAM_DISP_7SEG, 0, true);
}

// TAP decides what the two buttons do. With it held they step the tempo and start the repeat;
// without it they nudge.
void ParamManager::DecodeNudge(ControlChange& c)
{
    const bool minus = c.control == CTRL_NUDGE_MINUS;
    const auto state = minus ? NUDGE_CONTROL_MINUS : NUDGE_CONTROL_PLUS;
    const bool tap = c.Held(CTRL_TAP);
    if (c.Plain())
    {
        if (tap)
        {
            StartBpmRepeat(state);
            const int step = decimalBpmChange ? kDecimalBpmStep : kBpmStep;
            // From 12000 the minus button gives 11900, or 11990 with the fine steps.
            SetParamNotifyFromHid(HOST_PARAM_INTERNAL_BPM, WorkingCentiBpm() + (minus ? -step : step));
        }
        else
        {
            NudgeProcess(state);
            SetInternalParamInt(INTERNAL_PARAM_NUDGE, GetInternalParamInt(INTERNAL_PARAM_NUDGE), true);
        }
        return;
    }
    // Without TAP only the button whose direction is in force ends the nudge. If PLUS took over
    // while MINUS was down, letting MINUS go changes nothing.
    if (tap)
        StopBpmRepeat();
    else if (nudgeControlState == state)
        NudgeProcess(NUDGE_CONTROL_RELEASED);
}

// A SHIFT pressed and let go on its own toggles the custom area. While the release control is
// held, SHIFT only records that fact and toggles nothing.
void ParamManager::DecodeShift(ControlChange& c)
{
    if (c.Held(CTRL_RLS_FX_ON))
    {
        // Lets DecodeRelease treat the release control's own release as a normal one although
        // SHIFT is down. The flag then also keeps the later release of SHIFT from toggling the
        // custom area.
        releaseHeldAtShift = c.pressed;
        return;
    }
    if (c.pressed)
    {
        shiftUsed = false;
        return;
    }
    if (!shiftUsed && !releaseHeldAtShift)
    {
        const EditorLink::Use gui(editor);
        // Not during the area's animation, nor while a mouse button is down. A toggle refused here
        // is dropped, not kept for later, and customMode stays as it was.
        if (gui && !gui->IsCustomAreaAnimating() && !modifiers->GetCurrentModifiers().isAnyMouseButtonDown())
        {
            customMode = !customMode;
            gui->SetCustomArea(customMode);
            gui->UpdateComponentImage(guiModelColour, true);
            UpdateGuiFromParam(true);
        }
    }
    shiftUsed = false;
    releaseHeldAtShift = false;
}

// Decides in DecodeVolume whether the volume buttons act on the marked voices or on the common
// volume.
bool ParamManager::AnyVoiceMarked() const
{
    return std::any_of(voiceVolumeControl.begin(), voiceVolumeControl.end(),
                       [](int mark)
                       {
                           return mark != kVoiceMarkNone;
                       });
}

// Updates the rhythm mode first and then has the host parameter follow it. Under SHIFT only the
// drum voices react; the other rhythm buttons do nothing, not even on release.
void ParamManager::DecodeRhythmButton(ControlChange& c)
{
    const int n = c.control;
    if (c.shift)
    {
        if (IsDrumVoice(n))
            DecodeDrumVoiceWithShift(c);
        return;
    }
    const auto button = static_cast<HostParamIndex_t>(n - kRhythmHostOffset);
    // Read before RhythmAllModeProc works on the modes, because the popup is meant for a voice
    // that was off until this press.
    const bool wasOn = IsAtMax(button);
    RhythmAllModeProc(static_cast<VornaxController_t>(n), static_cast<RhythmSectionMode_t>(n - kRhythmModeOffset),
                      c.pressed);
    if (IsDrumVoice(n))
    {
        const int voice = n - CTRL_KICK;
        // The volume buttons change their target as soon as a voice is marked, so a running repeat
        // of the common volume must not go on.
        StopParamTimer(PARAM_TIMER_COMM_VOL_UP);
        StopParamTimer(PARAM_TIMER_COMM_VOL_DOWN);
        voiceVolumeControl[static_cast<size_t>(voice)] = c.pressed ? kVoiceMarkSelected : kVoiceMarkNone;
        const bool deleting = (GetRhythmModeState(kOverdubSlot) & kOverdubDeleteBit) != 0;
        // The popup shows the type of the voice being engaged.
        if (c.pressed && !deleting && !wasOn)
            c.TypeText(GetInternalParamInt(VoiceType(voice)));
    }
    // No value of its own is passed: the parameter is taken from the mode state, which therefore
    // has to be up to date by now.
    SetParamNotifyFromHid(button, PARAM_VALUE_FROM_MODE_STATE);
    if (!c.pressed)
        c.EndGesture(button);
}

// The press only marks the voice and shows its page. The type changes on release, when it is known
// whether the voice was held just to set its volume.
void ParamManager::DecodeDrumVoiceWithShift(ControlChange& c)
{
    const int voice = c.control - CTRL_KICK;
    auto& mark = voiceVolumeControl[static_cast<size_t>(voice)];
    if (c.pressed)
    {
        StopParamTimer(PARAM_TIMER_COMM_VOL_UP);
        StopParamTimer(PARAM_TIMER_COMM_VOL_DOWN);
        mark = kVoiceMarkSelected;
        ShowTabPage(FX_CUSTOM_SELECT_RHYTHM);
        return;
    }
    // Held only to step its volume: the type stays.
    if (mark != kVoiceMarkStepped)
    {
        const auto type = VoiceType(voice);
        // Goes up by one and from the maximum back to the minimum: in a range of 1 to 3, type 3 is
        // followed by 1.
        const int next = GetInternalParamInt(type) >= GetInternalParamMax(type) ? GetInternalParamMin(type)
                                                                                : GetInternalParamInt(type) + 1;
        SetInternalParamInt(type, next, true);
        c.TypeText(next);
        c.illumination = 1;
    }
    mark = kVoiceMarkNone;
    // The voice volume repeats serve all marked voices together, so they stop only when the last
    // one is let go.
    if (!AnyVoiceMarked())
    {
        StopParamTimer(PARAM_TIMER_VOICE_VOL_UP);
        StopParamTimer(PARAM_TIMER_VOICE_VOL_DOWN);
    }
}

// Three buttons share one mode slot and one host parameter. Under SHIFT only a press of OVERDUB
// acts, switching between 4 and 8 beats.
void ParamManager::DecodeOverdubGroup(ControlChange& c)
{
    const int n = c.control;
    if (n == CTRL_EXIT)
    {
        const EditorLink::Use gui(editor);
        if (gui)
            gui->StopOverdubDotTimer();
    }
    if (c.shift)
    {
        if (n == CTRL_OVERDUB && c.pressed)
        {
            const int was = GetInternalParamInt(INTERNAL_PARAM_OVERDUB_BEAT);
            SetInternalParamInt(INTERNAL_PARAM_OVERDUB_BEAT, was == 1 ? 0 : 1, true);
            // The popup names the new setting: a value that was 1 is now 0, shown as 4BEAT.
            c.Text(was == 1 ? "4BEAT" : "8BEAT");
            c.illumination = 1;
            ShowTabPage(FX_CUSTOM_SELECT_RHYTHM);
        }
        return;
    }
    // Comes before the host parameter and the delete bit are looked at, as both follow from the
    // mode state.
    RhythmAllModeProc(static_cast<VornaxController_t>(n), RHYTHM_SECTION_MODE_OVERDUB, c.pressed);
    SetParamNotifyFromHid(HOST_PARAM_OVERDUB, PARAM_VALUE_FROM_MODE_STATE);
    const bool deleting = (GetRhythmModeState(kOverdubSlot) & kOverdubDeleteBit) != 0;
    if (n == CTRL_OVERDUB && c.pressed && !deleting)
        c.Text(GetInternalParamInt(INTERNAL_PARAM_OVERDUB_BEAT) == 1 ? "8BEAT" : "4BEAT");
    if (!c.pressed)
        c.EndGesture(HOST_PARAM_OVERDUB);
}

// Steps the volume of the marked voices or, with none marked, the common one. The first step is
// made here; a timer is started to go with it.
void ParamManager::DecodeVolume(ControlChange& c)
{
    const bool up = c.control == CTRL_COMM_OSC_VOL_PLUS;
    const int direction = up ? 1 : -1;
    auto canStep = [this, up](InternalParamIndex_t i)
    {
        return up ? GetInternalParamInt(i) < GetInternalParamMax(i) : GetInternalParamInt(i) > GetInternalParamMin(i);
    };
    // Stops both repeats of this button's direction and leaves those of the opposite button alone.
    auto stopOwn = [this, up]
    {
        StopParamTimer(up ? PARAM_TIMER_COMM_VOL_UP : PARAM_TIMER_COMM_VOL_DOWN);
        StopParamTimer(up ? PARAM_TIMER_VOICE_VOL_UP : PARAM_TIMER_VOICE_VOL_DOWN);
    };

    if (AnyVoiceMarked())
    {
        // Tests pressed rather than Plain, since voices are also marked under SHIFT and must stay
        // adjustable then.
        if (!c.pressed)
        {
            stopOwn();
            return;
        }
        bool stepped = false;
        for (int voice = 0; voice < kDrumVoiceCount; ++voice)
        {
            auto& mark = voiceVolumeControl[static_cast<size_t>(voice)];
            if (mark == kVoiceMarkNone)
                continue;
            if (canStep(VoiceVolume(voice)))
            {
                SetInternalParamInt(VoiceVolume(voice), GetInternalParamInt(VoiceVolume(voice)) + direction, true);
                stepped = true;
            }
            // Set even when the volume was already at its limit: the voice was held for its
            // volume, so letting it go under SHIFT must not change its type.
            mark = kVoiceMarkStepped;
        }
        if (stepped)
            StartTimerExclusively(up ? PARAM_TIMER_VOICE_VOL_UP : PARAM_TIMER_VOICE_VOL_DOWN);
        ShowTabPage(FX_CUSTOM_SELECT_RHYTHM);
        return;
    }
    // A release, a press under SHIFT and a press at the limit all fall through to stopping the
    // repeat.
    if (c.Plain() && canStep(INTERNAL_PARAM_RYTM_COMM_INST_VOL))
    {
        StartTimerExclusively(up ? PARAM_TIMER_COMM_VOL_UP : PARAM_TIMER_COMM_VOL_DOWN);
        SetInternalParamInt(INTERNAL_PARAM_RYTM_COMM_INST_VOL,
                            GetInternalParamInt(INTERNAL_PARAM_RYTM_COMM_INST_VOL) + direction, true);
        return;
    }
    stopOwn();
}

// A press toggles the effect, steps its type under SHIFT, or arms it while the release control is
// held. A release only ends the gesture, with or without SHIFT.
void ParamManager::DecodeSceneButton(ControlChange& c)
{
    const int n = c.control;
    const auto button = static_cast<HostParamIndex_t>(n - kSceneHostOffset);
    const auto type = static_cast<InternalParamIndex_t>(n - kSceneTypeOffset);
    if (!c.pressed)
    {
        c.EndGesture(button);
        return;
    }
    if (c.shift)
    {
        // Types count from 1. With a maximum of 4, type 3 gives 3 % 4 + 1 = 4 and type 4 gives 4 %
        // 4 + 1 = 1.
        const int next = GetInternalParamInt(type) % GetInternalParamMax(type) + 1;
        SetInternalParamInt(type, next, true);
        c.TypeText(next);
        c.illumination = 1;
        ShowTabPage(FX_CUSTOM_SELECT_SCENE);
        return;
    }
    const int min = GetHostParamMin(button);
    const int max = GetHostParamMax(button);
    const bool on = IsAtMax(button);
    if (IsAtMax(HOST_PARAM_RLS_ON))
    {
        // With the release control held a press arms the Scene FX: it stays on after the release.
        const bool isTheOneOn = GetSceneFxIndexSetToOn() + HOST_PARAM_SCN_MOD - 1 == button;
        // The index counts from 1, so 1 stands for HOST_PARAM_SCN_MOD. Pressing the armed effect
        // again disarms it and turns it off.
        if (sceneReleaseArmed.load() && isTheOneOn)
        {
            sceneReleaseArmed.store(false);
            PostReleaseArmedLamp(n, false);
            SetParamNotifyFromHid(button, min);
            return;
        }
        if (!sceneReleaseArmed.load() && on)
            PostReleaseArmedLamp(n, false);
        sceneReleaseArmed.store(true);
        PostReleaseArmedLamp(n, true);
        // Set to the maximum even when the effect is already on: arming keeps it on and does not
        // toggle it.
        SetParamNotifyFromHid(button, max);
        c.TypeText(GetInternalParamInt(type));
        return;
    }
    if (on)
    {
        SetParamNotifyFromHid(button, min);
        return;
    }
    SetParamNotifyFromHid(button, max);
    c.TypeText(GetInternalParamInt(type));
}

// UP moves towards the minimum: from 3 it gives 2, and DOWN gives 4. At the limit, on release or
// under SHIFT only the gesture ends.
void ParamManager::DecodeAddFx(ControlChange& c)
{
    const bool up = c.control == CTRL_ADD_FX_UP;
    const int beat = GetHostParamInt(HOST_PARAM_ADD_FX_BEAT);
    const bool room =
        up ? beat > GetHostParamMin(HOST_PARAM_ADD_FX_BEAT) : beat < GetHostParamMax(HOST_PARAM_ADD_FX_BEAT);
    if (c.Plain() && room)
        SetParamNotifyFromHid(HOST_PARAM_ADD_FX_BEAT, beat + (up ? -1 : 1));
    else
        c.EndGesture(HOST_PARAM_ADD_FX_BEAT);
}

// Each direction has its own repeat timer. It starts only while there is room to step and is
// stopped by a release, a press under SHIFT or a press at the limit.
void ParamManager::DecodeNoiseVolume(ControlChange& c)
{
    const bool up = c.control == CTRL_NOISE_VOL_PLUS;
    const auto volume = INTERNAL_PARAM_SCN_NOISE_VOL;
    const int v = GetInternalParamInt(volume);
    const bool room = up ? v < GetInternalParamMax(volume) : v > GetInternalParamMin(volume);
    const auto own = up ? PARAM_TIMER_NOISE_VOL_UP : PARAM_TIMER_NOISE_VOL_DOWN;
    if (c.Plain() && room)
    {
        StartTimerExclusively(own);
        SetInternalParamInt(volume, v + (up ? 1 : -1), true);
    }
    else
        StopParamTimer(own);
}

// One control cycles through the release effects. The other switches the release on while held or,
// under SHIFT, steps the length of the selected effect.
void ParamManager::DecodeRelease(ControlChange& c)
{
    const int selected = GetHostParamInt(HOST_PARAM_RLS_FX_SELECT);
    if (c.control == CTRL_RLS_FX_TOGGLE)
    {
        if (!c.Plain())
        {
            c.EndGesture(HOST_PARAM_RLS_FX_SELECT);
            return;
        }
        const int next = selected >= GetHostParamMax(HOST_PARAM_RLS_FX_SELECT)
                             ? GetHostParamMin(HOST_PARAM_RLS_FX_SELECT)
                             : selected + 1;
        SetParamNotifyFromHid(HOST_PARAM_RLS_FX_SELECT, next);
        // Uses next, because selected was read before the change and names the previous effect.
        c.Text(ReleaseLengthLabels::Get(next, GetInternalParamInt(ReleaseLength(next))));
        return;
    }

    // A release control held since before SHIFT went down also takes this path, so letting it go
    // under SHIFT still switches the release off.
    if (!c.shift || releaseHeldAtShift)
    {
        if (c.pressed)
            c.Text(ReleaseLengthLabels::Get(selected, GetInternalParamInt(ReleaseLength(selected))));
        else
        {
            ReleaseRhythmSceneModeProc(); // keeps the modes while a rhythm button is armed
            c.EndGesture(HOST_PARAM_RLS_ON);
        }
        // The release is on or off, whatever pressure the unit reports.
        SetParamNotifyFromHid(HOST_PARAM_RLS_ON, c.pressed ? 1 : 0);
        return;
    }
    // ReleaseLength covers effects 1 to 3; another number would reach a different parameter. Under
    // SHIFT the press alone acts.
    if (!c.pressed || selected < 1 || selected > 3)
        return;
    const auto length = ReleaseLength(selected);
    const int count = selected == kReleaseEcho ? kReleaseEchoLengths : kVinylBrakeLengths;
    // Steps by one and wraps after count lengths. With a minimum of 1 and 8 lengths, 3 gives 1 + 3
    // % 8 = 4 and 8 gives 1 + 8 % 8 = 1.
    const int next = GetInternalParamMin(length) + GetInternalParamInt(length) % count;
    SetInternalParamInt(length, next, true);
    c.Text(ReleaseLengthLabels::Get(selected, next));
    c.illumination = 1;
    ShowTabPage(FX_CUSTOM_SELECT_RELEASE);
}
