// Host, editor and unit changes: where a value changes and what the host is sent.
#include "ParamManager.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cstdio>

using namespace vornax;

/** The ordered batch of value changes that one PostMessageToHost sends. */
struct ParamManager::PostList
{
    static constexpr int kCapacity = 40; // more than the longest batch (release: 23)

    struct Entry
    {
        HostParamIndex_t index;
        int value;
    };

    // Entries keep the order in which they were added, which is the order they are queued for the
    // host. An entry beyond the capacity is dropped silently.
    void Add(HostParamIndex_t index, int value)
    {
        if (count < kCapacity)
            entries[count++] = {index, value};
    }

    std::array<Entry, kCapacity> entries{};
    int count = 0;
};

namespace
{
// Slots 1 to 10 follow the host indices from HOST_PARAM_RYTM_ROLL in order, so slot = index -
// HOST_PARAM_RYTM_ROLL + 1. Slot 0 belongs to no button.
constexpr int kRhythmSlots = 10;
constexpr int kOverdubSlot = 11;
constexpr int kSceneControlOffset = 9; // scene button host index + 9 = control number
constexpr int kRhythmKnobByte = 23;
constexpr int kSceneKnobByte = 40;
constexpr int kTakeOverMargin = 4;

bool IsRhythmButton(int i) { return i >= HOST_PARAM_RYTM_ROLL && i <= HOST_PARAM_RYTM_CYMBAL; }
bool IsSceneButton(int i) { return i >= HOST_PARAM_SCN_MOD && i <= HOST_PARAM_SCN_REVERB_DOWN; }
} // namespace

// Takes a value from the host into the model and passes it on. Out-of-range and unchanged values
// end here, so a repeated value triggers no second DSP command or editor message. The mode slots
// are updated before the editor message, because PostMessageToGui asks for the active effect at
// that moment.
void ParamManager::SetHostParamFloat(HostParamIndex_t i, float x)
{
    auto& element = host(i);
    const int v = element.ConvertHostToIntScaling(x);
    if (v < element.GetMinParamInt() || v > element.GetMaxParamInt() || v == element.GetCurrentParamInt())
        return;
    element.SetParamInt(v);
    SetDspCommandArray(i, v);
    ControlRelatedParams(i, v);
    PostMessageToGui(i, v, GUI_MSG_HOST_PARAM);
}

// Stores the value without a range or change check, so callers must pass a valid one. The overdub
// length goes to the processor instead of the DSP command array.
void ParamManager::SetInternalParamInt(InternalParamIndex_t i, int v, bool notify)
{
    internal(i).SetParamInt(v);
    if (i == INTERNAL_PARAM_OVERDUB_BEAT)
    {
        if (pluginProcessor != nullptr)
            pluginProcessor->SetOverdubBeatLength(v);
    }
    else
        SetDspCommandArray(i, v);
    if (notify)
        PostMessageToGui(i, v, GUI_MSG_INTERNAL_PARAM);
}

// Carries out the side effects of a value already stored in the model: it mirrors rhythm and
// overdub values into the mode slots, resets tap tempo and ends a release.
void ParamManager::ControlRelatedParams(HostParamIndex_t i, int v)
{
    // Copies the atomic slots into plain integers for the processor calls. The copy is a
    // temporary, so the pointer from data() is valid only until the calling statement ends.
    auto modeStates = [this]
    {
        std::array<int, kRhythmSectionModeSlots> states{};
        for (size_t s = 0; s < states.size(); ++s)
            states[s] = rhythmModeState[s].load();
        return states;
    };

    if (IsRhythmButton(i))
    {
        rhythmModeState[static_cast<size_t>(i - HOST_PARAM_RYTM_ROLL + 1)].store(v != 0 ? 1 : 0);
        if (pluginProcessor != nullptr)
            pluginProcessor->PrepareToSetRhythmAfxOscMode(modeStates().data());
        return;
    }

    switch (i)
    {
        case HOST_PARAM_OVERDUB:
        {
            // A base other than 1 or 2 is stored as 0, while the delete bit is carried over
            // unchanged.
            const int state = v & ~kOverdubDeleteBit;
            const int base = state == 1 || state == 2 ? state : 0;
            rhythmModeState[kOverdubSlot].store(base + (v & kOverdubDeleteBit));
            if (pluginProcessor != nullptr)
                pluginProcessor->PrepareToSetOverdubMode(modeStates().data());
            break;
        }
        case HOST_PARAM_AUTO:
            PostMessageToGui(HOST_PARAM_INTERNAL_BPM, WorkingCentiBpm(), GUI_MSG_HOST_PARAM);
            // A tempo change that does not come from tapping cancels the tapping in progress; one
            // that does must leave the tap state alone.
            if (!IsTapTempoArriving())
                tapState.store(0);
            break;
        case HOST_PARAM_INTERNAL_BPM:
            if (!IsTapTempoArriving())
                tapState.store(0);
            break;
        case HOST_PARAM_RLS_ON:
            // The release control was let go. The rhythm key is released only if no button slot is
            // on and overdub is off, so an effect that stays engaged keeps running. Clearing both
            // flags makes an arming last for one hold.
            if (v == GetHostParamMin(HOST_PARAM_RLS_ON))
            {
                bool anyHeld = rhythmModeState[kOverdubSlot].load() != 0;
                for (int s = 1; s <= kRhythmSlots; ++s)
                    anyHeld = anyHeld || rhythmModeState[static_cast<size_t>(s)].load() == 1;
                if (!anyHeld && pluginProcessor != nullptr)
                    pluginProcessor->ReleaseRhythmKey();
                rhythmReleaseArmed.store(false);
                sceneReleaseArmed.store(false);
                SetCommandWord(CMD_RELEASE_END, 1);
            }
            break;
        default: break;
    }
}

// Brings the host in line with the mode slots. The parameter being posted gets its slot's state
// through v, replacing whatever the caller passed; the others join the batch if they differ from
// the value last posted. With slot 3 at 1 and 0 last posted, HOST_PARAM_RYTM_ROLL + 2 is added at
// its maximum, and a second call adds nothing.
void ParamManager::AddRhythmSynchronisation(PostList& list, HostParamIndex_t i, int& v)
{
    const bool restoringNow = IsRestoring();
    auto sync = [&](int slot, HostParamIndex_t index, bool carriesState)
    {
        const int state = rhythmModeState[static_cast<size_t>(slot)].load();
        if (index == i)
        {
            v = state;
            // Recorded here as well, so the next synchronisation does not send the same state
            // again.
            rhythmModePosted[static_cast<size_t>(slot)] = state;
        }
        else if (!restoringNow && state != rhythmModePosted[static_cast<size_t>(slot)])
        {
            rhythmModePosted[static_cast<size_t>(slot)] = state;
            // Overdub sends its raw state, since it has more values than on and off; a button is
            // mapped to the ends of its host range.
            const int value = carriesState ? state : (state == 1 ? GetHostParamMax(index) : GetHostParamMin(index));
            list.Add(index, value);
        }
    };
    for (int s = 1; s <= kRhythmSlots; ++s)
        sync(s, static_cast<HostParamIndex_t>(s + HOST_PARAM_RYTM_ROLL - 1), false);
    sync(kOverdubSlot, HOST_PARAM_OVERDUB, true);
}

void ParamManager::PostMessageToHost(HostParamIndex_t i, int v, bool related)
{
    PostToHost(i, v, related, HostRequest::kSetParam);
}

// Builds one batch, with the dependent changes first and the requested value last, and queues it
// for delivery. The two special values are handled apart from the range check: one ends the call,
// the other waits for AddRhythmSynchronisation to fill in v.
void ParamManager::PostToHost(HostParamIndex_t i, int v, bool related, HostRequest::Kind setKind)
{
    if (v == PARAM_VALUE_NO_ACTION)
        return;
    // Nothing outside 0..1 may reach the host: drop the request before any gesture begins.
    if (v != PARAM_VALUE_FROM_MODE_STATE && (v < GetHostParamMin(i) || v > GetHostParamMax(i)))
        return;

    const EditorLink::Use gui(editor);
    const bool restoringNow = IsRestoring();
    PostList list;

    // The value the screen shows, when it differs from the model and can be posted.
    auto displayedCorrection = [&](HostParamIndex_t j, int& shown)
    {
        if (!gui)
            return false;
        shown = gui->GetDisplayedValueOfComp(j);
        return shown != GetHostParamInt(j) && shown >= GetHostParamMin(j) && shown <= GetHostParamMax(j);
    };
    // Sends the value on the screen ahead of the new one. A gesture that is still open on the
    // parameter is asked to end first, because the batch begins another.
    auto correctDisplayed = [&](HostParamIndex_t j)
    {
        int shown = 0;
        if (displayedCorrection(j, shown))
        {
            RequestGestureEnd(j, true);
            list.Add(j, shown);
        }
    };
    // Scenes exclude one another, so those at maximum go to minimum. HOST_PARAM_NONE as the
    // exception matches no scene button and switches them all off.
    auto switchOffScenes = [&](HostParamIndex_t except)
    {
        for (int j = HOST_PARAM_SCN_MOD; j <= HOST_PARAM_SCN_REVERB_DOWN; ++j)
            if (j != except && IsAtMax(static_cast<HostParamIndex_t>(j)))
                list.Add(static_cast<HostParamIndex_t>(j), GetHostParamMin(static_cast<HostParamIndex_t>(j)));
    };

    if (related)
    {
        if (i == HOST_PARAM_AUTO && !restoringNow)
            correctDisplayed(HOST_PARAM_AUTO);
        else if (i == HOST_PARAM_INTERNAL_BPM && !restoringNow)
        {
            // Setting a tempo by hand leaves automatic tempo, and AUTO goes off before the new
            // tempo arrives.
            if (IsAtMax(HOST_PARAM_AUTO))
                list.Add(HOST_PARAM_AUTO, GetHostParamMin(HOST_PARAM_AUTO));
            correctDisplayed(HOST_PARAM_INTERNAL_BPM);
        }
        else if (IsRhythmButton(i))
        {
            // While overdub runs the screen value is not posted back; the slot state alone
            // decides.
            if (GetHostParamInt(HOST_PARAM_OVERDUB) == 0)
                correctDisplayed(i);
            AddRhythmSynchronisation(list, i, v);
        }
        else if (i == HOST_PARAM_OVERDUB)
            AddRhythmSynchronisation(list, i, v);
        else if (IsSceneButton(i))
        {
            correctDisplayed(i);
            switchOffScenes(i);
        }
        else if (i == HOST_PARAM_RLS_ON)
        {
            AddRhythmSynchronisation(list, i, v);
            // Letting go of the release control ends the scenes unless one is armed. This reads
            // the flag before ControlRelatedParams clears it for the same change.
            if (!sceneReleaseArmed.load() && v == GetHostParamMin(HOST_PARAM_RLS_ON))
                switchOffScenes(HOST_PARAM_NONE);
            // The current value precedes the new one, so on letting go the host gets the maximum
            // and then the minimum.
            list.Add(HOST_PARAM_RLS_ON, GetHostParamInt(HOST_PARAM_RLS_ON));
        }
    }
    // If v still holds the special value, no slot supplied a state and only the dependent changes
    // are sent.
    if (v != PARAM_VALUE_FROM_MODE_STATE)
        list.Add(i, v);

    // Each value is preceded by the start of its gesture; the end is not queued here. Delivery is
    // woken once, after the whole batch is in the queue.
    for (int k = 0; k < list.count; ++k)
    {
        const auto& entry = list.entries[static_cast<size_t>(k)];
        PushHostRequest(HostRequest::kBeginGesture, entry.index, 0);
        PushHostRequest(setKind, entry.index, entry.value);
    }
    WakeDelivery();
}

// Chooses the value for a pressed scene button. Without the release control it toggles on what the
// screen shows. With it held, a press arms the scene, and a second press on the armed scene
// disarms it and switches it off.
int ParamManager::SceneGateValue(HostParamIndex_t i, bool blinking)
{
    const int min = GetHostParamMin(i);
    const int max = GetHostParamMax(i);
    if (!IsAtMax(HOST_PARAM_RLS_ON))
        return blinking ? min : max;

    const int control = i + kSceneControlOffset;
    if (sceneReleaseArmed.load())
    {
        // The index counts from 1, so 1 stands for HOST_PARAM_SCN_MOD itself.
        if (i == GetSceneFxIndexSetToOn() + HOST_PARAM_SCN_MOD - 1)
        {
            sceneReleaseArmed.store(false);
            PostMessageToGui(control, 0, GUI_MSG_ILLUMINATION, kReleaseArmedLamp);
            return min;
        }
        // Another scene was armed: the arming moves to this one, and switchOffScenes turns the
        // earlier one off when the value is posted.
        sceneReleaseArmed.store(true);
        PostMessageToGui(control, 1, GUI_MSG_ILLUMINATION, kReleaseArmedLamp);
        return max;
    }

    // The scene is already on but not armed, so its messages are reset before the armed lamp is
    // lit; the value stays at maximum.
    if (IsAtMax(i))
    {
        char typeText[GuiQueueEntry::kTextCapacity];
        const auto type = static_cast<InternalParamIndex_t>(INTERNAL_PARAM_SCN_MOD_CUSTOM + i - HOST_PARAM_SCN_MOD);
        std::snprintf(typeText, sizeof(typeText), "TYPE%d", GetInternalParamInt(type));
        PostMessageToGui(control, 0, GUI_MSG_ILLUMINATION, kReleaseArmedLamp);
        PostMessageToGui(control, 0, GUI_MSG_ILLUMINATION, typeText);
    }
    sceneReleaseArmed.store(true);
    PostMessageToGui(control, 1, GUI_MSG_ILLUMINATION, kReleaseArmedLamp);
    return max;
}

// Turns a widget action into a parameter value. PARAM_VALUE_NO_ACTION makes PostToHost drop the
// request, which covers widgets of an unexpected type.
int ParamManager::ValueForWidget(juce::Component* widget, ComponentType_t kind, HostParamIndex_t i)
{
    const int current = GetHostParamInt(i);
    const int min = GetHostParamMin(i);
    const int max = GetHostParamMax(i);
    switch (kind)
    {
        case COMPONENT_TYPE_TOGGLE: return current == min ? max : min;
        case COMPONENT_TYPE_STEP:
            // The release effect wraps from the last choice to the first, while the beat below
            // stops at its limits. "Up" lowers the beat value.
            if (i == HOST_PARAM_RLS_FX_SELECT)
                return current >= max ? min : current + 1;
            if (i == HOST_PARAM_ADD_FX_BEAT && widget != nullptr)
            {
                const int step = widget->getName() == "BtnAddFxUp" ? -1 : widget->getName() == "BtnAddFxDown" ? 1 : 0;
                return std::clamp(current + step, min, max);
            }
            return PARAM_VALUE_NO_ACTION;
        case COMPONENT_TYPE_RADIO:
        {
            auto* button = dynamic_cast<juce::Button*>(widget);
            if (button == nullptr || button->getToggleState() || button->getParentComponent() == nullptr)
                return PARAM_VALUE_NO_ACTION;
            // The value is the button's place, counted from 1, among siblings of its radio group:
            // the third gives 3. Reordering the child components therefore changes the values
            // sent.
            int position = 0;
            for (auto* sibling : button->getParentComponent()->getChildren())
            {
                auto* other = dynamic_cast<juce::Button*>(sibling);
                if (other == nullptr || other->getRadioGroupId() != button->getRadioGroupId())
                    continue;
                ++position;
                if (other == button)
                    return position;
            }
            return PARAM_VALUE_NO_ACTION;
        }
        case COMPONENT_TYPE_GATE:
        {
            // Rhythm and overdub gates take their value from the mode slots, so those must be
            // updated before this call.
            if (!IsSceneButton(i))
                return PARAM_VALUE_FROM_MODE_STATE;
            const EditorLink::Use gui(editor);
            // Without an editor this is false, so a press with the release control up switches the
            // scene on.
            const bool blinking = gui && gui->GetDisplayedValueOfComp(i) == 1;
            return SceneGateValue(i, blinking);
        }
        case COMPONENT_TYPE_SLIDER:
            // Moving the slider on screen takes the value away from the hardware knob, which has
            // to catch it again. The cast below cuts off decimals: 2.9 becomes 2.
            host(i).SetTakeOverFlag(false);
            if (auto* slider = dynamic_cast<juce::Slider*>(widget))
                return static_cast<int>(slider->getValue());
            return PARAM_VALUE_NO_ACTION;
        case COMPONENT_TYPE_LABEL:
            // Text that does not start with a number reads as 0, and the range check in PostToHost
            // decides whether that is sent.
            if (auto* label = dynamic_cast<juce::Label*>(widget))
                return label->getText().getIntValue();
            return PARAM_VALUE_NO_ACTION;
    }
    return PARAM_VALUE_NO_ACTION;
}

void ParamManager::SetParamNotifyFromGui(juce::Component* widget, ComponentType_t kind, HostParamIndex_t i)
{
    PostMessageToHost(i, ValueForWidget(widget, kind, i), true);
}

// For a rhythm button or overdub, the 1 or 0 is replaced by the slot state in
// AddRhythmSynchronisation, so the slot must already reflect the press.
void ParamManager::SetParamNotifyFromGuiForGateButton(HostParamIndex_t i, bool pressed)
{
    PostMessageToHost(i, pressed ? 1 : 0, true);
}

// Tests whether the knob touched or passed the current value between two reports. Spanning both
// positions catches a fast turn that jumps over it. From 50 to 60 the window is 46 to 64: a
// current value of 48 is caught, 70 is not. previousReport must still hold the older report here.
bool ParamManager::CatchesKnob(HostParamIndex_t i, int v) const
{
    const int previous = previousReport[i == HOST_PARAM_RYTM_KNOB_ROT ? kRhythmKnobByte : kSceneKnobByte];
    const int lo = std::max(std::min(previous, v) - kTakeOverMargin, 0);
    const int hi = std::min(std::max(previous, v) + kTakeOverMargin, kKnobMax);
    const int current = GetHostParamInt(i);
    return current >= lo && current <= hi;
}

void ParamManager::SetParamNotifyFromHid(HostParamIndex_t i, int v)
{
    const bool knobRotation = i == HOST_PARAM_RYTM_KNOB_ROT || i == HOST_PARAM_SCN_KNOB_ROT;
    if (knobRotation && !host(i).IsTakeOverNow())
    {
        // The knob moves the value only once it has passed it.
        if (!CatchesKnob(i, v))
            return;
    }
    // Once caught, the knob keeps control until a slider move or ResetTakeOverFlag clears the
    // flag.
    host(i).SetTakeOverFlag(true);
    PostMessageToHost(i, v, true);
    // PostToHost begins a gesture without ending it, and a stream of hardware values has no
    // closing event, so a timer ends it.
    StartTimerForEndParameterChangeGesture(i);
}

// Returns false when no editor is open. A host value of a rhythm or scene button is sent as a
// group message with the active effect instead. The kind is tested first because other kinds
// number their index differently: lamp messages carry control numbers.
bool ParamManager::PostMessageToGui(int index, int value, GuiMessageId_t kind, const char* text)
{
    const EditorLink::Use gui(editor);
    if (!gui)
        return false;
    if (kind == GUI_MSG_HOST_PARAM && IsRhythmButton(index))
    {
        kind = GUI_MSG_FX_GROUP;
        value = GetActiveRhythmFx();
    }
    else if (kind == GUI_MSG_HOST_PARAM && IsSceneButton(index))
    {
        kind = GUI_MSG_FX_GROUP;
        value = GetActiveSceneFx();
    }
    return gui->PostQueue(index, value, text, kind);
}

// Sends either the whole model or just the custom types of the selected page; a selection without
// a case sends nothing. INTERNAL_PARAM_NUDGE is left out in both cases.
void ParamManager::UpdateGuiFromParam(bool customPageOnly)
{
    auto postInternal = [this](int first, int last)
    {
        for (int i = first; i <= last; ++i)
            if (i != INTERNAL_PARAM_NUDGE)
                PostMessageToGui(i, GetInternalParamInt(static_cast<InternalParamIndex_t>(i)), GUI_MSG_INTERNAL_PARAM);
    };

    if (!customPageOnly)
    {
        for (int i = 0; i < HOST_PARAM_NONE; ++i)
            PostMessageToGui(i, GetHostParamInt(static_cast<HostParamIndex_t>(i)), GUI_MSG_HOST_PARAM);
        postInternal(0, INTERNAL_PARAM_NONE - 1);
        // The refresh may have drawn the rhythm buttons over: the lamps follow it.
        lampsOutdated.store(true);
        return;
    }
    switch (GetCustomFxSelect())
    {
        case FX_CUSTOM_SELECT_RHYTHM:
            postInternal(INTERNAL_PARAM_RYTM_KICK_CUSTOM, INTERNAL_PARAM_RYTM_CYMBAL_CUSTOM);
            break;
        case FX_CUSTOM_SELECT_SCENE:
            postInternal(INTERNAL_PARAM_SCN_MOD_CUSTOM, INTERNAL_PARAM_SCN_REVERB_DOWN_CUSTOM);
            break;
        case FX_CUSTOM_SELECT_RELEASE:
            postInternal(INTERNAL_PARAM_RLS_FX1_CUSTOM, INTERNAL_PARAM_RLS_FX3_CUSTOM);
            break;
    }
}

// Makes the rotation knobs catch their values again before they can move them, for use when the
// values may no longer match the knob positions.
void ParamManager::ResetTakeOverFlag()
{
    for (auto& element : hostParams)
        element->SetTakeOverFlag(false);
}
