// How parameter values become the engine's command words.
#include "ParamManager.h"
#include "PluginProcessor.h"

#include <algorithm>

using namespace vornax;

namespace
{
// Turns changes of host and internal parameters into command words for the engine, with one
// SetDspCommandArray overload for each kind of parameter. Tempo changes pass through
// UpdateBeatWords, which writes the beat length before the delays derived from it. Scene effects
// have a second route: during a restore or in a stopped transport a button can wait in
// deferredScene until the transport starts or a related control moves. Several helpers read the
// stored parameters instead of the value passed in, so a parameter has to be stored before its
// command is built.
constexpr double kMinBpm = 40.0;
constexpr double kMaxBpm = 999.99;
// The internal tempo is held in hundredths of a BPM: 12050 stands for 120.5.
constexpr double kCentiBpm = 100.0;
constexpr double kMsPerMinute = 60.0 * 1000.0;
constexpr int kSceneButtonCount = 10;
constexpr int kVoiceVolumeOffset = 240;

// Engine release types by RlsFxSelect.
constexpr unsigned short kReleaseEcho = 1;
constexpr unsigned short kReleaseVinylBrake = 2;
constexpr unsigned short kReleaseBackspin = 3;

// Upper bounds of the rhythm knob's zones 0..3; above the last is zone 4.
constexpr int kKnobZoneUpper[] = {4, 89, 167, 246};

// Bounds are inclusive: rotation 4 is still zone 0, 5 is zone 1, 246 is zone 3 and 247 is zone 4.
unsigned short KnobZone(int rotation)
{
    unsigned short zone = 0;
    for (const int upper : kKnobZoneUpper)
    {
        if (rotation <= upper)
            return zone;
        ++zone;
    }
    return zone;
}

// Selection 1 and every value outside 2 and 3 end in the vinyl brake, so an unexpected selection
// still yields a valid type.
unsigned short ReleaseFxType(int select)
{
    if (select == 3)
        return kReleaseBackspin;
    if (select == 2)
        return kReleaseEcho;
    return kReleaseVinylBrake;
}

template <std::size_t N> unsigned short TableEntry(const unsigned short (&table)[N], int index)
{
    // Internal values are not range-checked on their way in; never read past a table.
    return table[std::clamp(index, 0, static_cast<int>(N) - 1)];
}

// These range tests, like the button arithmetic further down, need the enumerators of a group to
// stay in one unbroken run.
bool IsSceneButton(int i) { return i >= HOST_PARAM_SCN_MOD && i <= HOST_PARAM_SCN_REVERB_DOWN; }
bool IsRhythmButton(int i) { return i >= HOST_PARAM_RYTM_ROLL && i <= HOST_PARAM_RYTM_CYMBAL; }
} // namespace

// The clamp bounds the later beat length: 40 BPM gives 1500 ms and 999.99 BPM gives 60 ms, which
// both fit a command word.
double ParamManager::GetHostBpm() const
{
    const double bpm = pluginProcessor != nullptr ? pluginProcessor->GetHostBpm() : PluginProcessor::kDefaultBpm;
    return std::clamp(bpm, kMinBpm, kMaxBpm);
}

double ParamManager::GetBpmDependOnAuto() const
{
    if (IsAtMax(HOST_PARAM_AUTO))
        return GetHostBpm();
    // This branch has no clamp, so the parameter's own range must keep the tempo above zero:
    // UpdateBeatWords divides by it.
    return GetHostParamInt(HOST_PARAM_INTERNAL_BPM) / kCentiBpm;
}

// Packs button (1 to 10) and its type (from 1) into one number: button 3 with type 2 gives 3 + 10
// * 1 = 13. The type parameters must follow the order of the buttons.
int ParamManager::SceneFxNumber(int button) const
{
    const auto type = static_cast<InternalParamIndex_t>(INTERNAL_PARAM_SCN_MOD_CUSTOM + button - 1);
    return button + kSceneButtonCount * (GetInternalParamInt(type) - 1);
}

int ParamManager::SelectedReleaseLength() const
{
    switch (GetHostParamInt(HOST_PARAM_RLS_FX_SELECT))
    {
        case 1: return GetInternalParamInt(INTERNAL_PARAM_RLS_FX1_CUSTOM) - 1;
        case 2: return GetInternalParamInt(INTERNAL_PARAM_RLS_FX2_CUSTOM);
        case 3: return GetInternalParamInt(INTERNAL_PARAM_RLS_FX3_CUSTOM) - 1;
        // With no known effect selected, the current word is returned, so callers that write the
        // result back change nothing.
        default: return GetCommandWord(CMD_RELEASE_CUSTOM);
    }
}

void ParamManager::SetSceneButton(int button, bool on)
{
    if (IsRestoring())
    {
        // Held back until the transport starts. An off cancels its own pending on, so the
        // deferred scene always names a button to switch on.
        if (on)
        {
            deferredScene.store(button);
            activeSceneFx.store(button);
        }
        else if (deferredScene.load() == button)
        {
            deferredScene.store(0);
            activeSceneFx.store(0);
        }
        return;
    }

    // The number includes the button's present type. An off clears the word only if it matches, so
    // letting go of button 2 while button 5 runs leaves button 5 sounding.
    const int number = SceneFxNumber(button);
    if (on)
    {
        SetCommandWord(CMD_SCENE_FX, static_cast<unsigned short>(number));
        activeSceneFx.store(button);
    }
    else if (GetCommandWord(CMD_SCENE_FX) == number)
    {
        SetCommandWord(CMD_SCENE_FX, 0);
        activeSceneFx.store(0);
    }
    // Outside a restore, any press or release drops the waiting scene, so a later transport start
    // cannot bring back an outdated button.
    deferredScene.store(0);
}

void ParamManager::ApplyDeferredScene()
{
    // A plain load is enough, because SetSceneButton clears deferredScene once the effect is
    // switched on. During a restore it stores the same button again, and the scene keeps waiting.
    if (const int button = deferredScene.load(); button != 0)
        SetSceneButton(button, true);
}

void ParamManager::UpdateDspParamsRelatedOneBeat()
{
    // The beat is read back from its command word, so CMD_BEAT_MS must be current before this
    // runs. At 500 ms, selections 2 to 6 give 62, 125, 250, 375 and 500 ms.
    const unsigned b = GetCommandWord(CMD_BEAT_MS);
    unsigned delay = 0;
    switch (GetHostParamInt(HOST_PARAM_ADD_FX_BEAT))
    {
        case 2: delay = b / 8; break;
        case 3: delay = b / 4; break;
        case 4: delay = b / 2; break;
        // Multiplying before dividing loses less to truncation: 503 ms gives 377, whereas three
        // times 503 / 4 would give 375.
        case 5: delay = 3 * b / 4; break;
        case 6: delay = b; break;
        default:
        {
            // Knob-controlled: a quarter beat at rotation 0 down to 1 ms at full rotation.
            const int quarter = static_cast<int>(b / 4);
            // The arithmetic is signed. Scaling quarter - 1 instead of quarter keeps the delay
            // from reaching 0: for a 500 ms beat it runs from 125 - 0 = 125 down to 125 - 124 = 1.
            const int knob = GetHostParamInt(HOST_PARAM_SCN_KNOB_ROT);
            delay = static_cast<unsigned>(quarter - ((quarter - 1) * knob) / kKnobMax);
            break;
        }
    }
    SetCommandWord(CMD_ADD_FX_DELAY_MS, static_cast<unsigned short>(delay));
    SetCommandWord(CMD_RELEASE_BEAT_MS, static_cast<unsigned short>(b));
}

void ParamManager::UpdateBeatWords()
{
    // The cast drops the fraction, so 140 BPM (428.57 ms) is stored as 428. This write must come
    // first, since the next call derives its delays from it.
    SetCommandWord(CMD_BEAT_MS, static_cast<unsigned short>(kMsPerMinute / GetBpmDependOnAuto()));
    UpdateDspParamsRelatedOneBeat();
}

void ParamManager::SetDspCommandArray(HostParamIndex_t index, int value)
{
    if (IsRhythmButton(index))
    {
        // The scan covers the stored states of the whole group, so 0 is stored only when this
        // value is zero and no rhythm button is at its maximum. Button numbers start at 1 to leave
        // 0 free for that.
        bool anyOn = false;
        for (int i = HOST_PARAM_RYTM_ROLL; i <= HOST_PARAM_RYTM_CYMBAL; ++i)
            anyOn = anyOn || IsAtMax(static_cast<HostParamIndex_t>(i));
        // The button that just went off stays the active one while another is still on.
        activeRhythmFx.store(value != 0 || anyOn ? index - HOST_PARAM_RYTM_ROLL + 1 : 0);
        SetRhythmMuteFromRestore();
        return;
    }
    if (IsSceneButton(index))
    {
        SetSceneButton(index - HOST_PARAM_SCN_MOD + 1, value != 0);
        return;
    }

    switch (index)
    {
        case HOST_PARAM_AUTO:
        case HOST_PARAM_INTERNAL_BPM: UpdateBeatWords(); break;
        // The word is inverted against the parameter: its maximum gives 0, anything else gives 1.
        case HOST_PARAM_SIGNAL_FLOW: SetCommandWord(CMD_SIGNAL_FLOW, IsAtMax(HOST_PARAM_SIGNAL_FLOW) ? 0 : 1); break;
        case HOST_PARAM_RYTM_KNOB_ROT:
            SetCommandWord(CMD_RYTM_KNOB_ROT, static_cast<unsigned short>(value));
            // The zone is rewritten with every rotation so that the two words agree: rotation 90
            // goes with zone 2.
            SetCommandWord(CMD_RYTM_KNOB_ZONE, KnobZone(value));
            SetRhythmMuteFromRestore();
            break;
        case HOST_PARAM_RYTM_KNOB_PUSH:
            SetCommandWord(CMD_RYTM_KNOB_PUSH, static_cast<unsigned short>(value));
            SetRhythmMuteFromRestore();
            break;
        case HOST_PARAM_SCN_KNOB_ROT:
            SetCommandWord(CMD_SCN_KNOB_ROT, static_cast<unsigned short>(value));
            // The added effect's delay follows this knob when no fixed beat division is selected,
            // so it has to be recomputed here.
            UpdateDspParamsRelatedOneBeat();
            ApplyDeferredScene();
            break;
        case HOST_PARAM_SCN_KNOB_PUSH:
            SetCommandWord(CMD_SCN_KNOB_PUSH, static_cast<unsigned short>(value));
            ApplyDeferredScene();
            break;
        case HOST_PARAM_ADD_FX_BEAT: UpdateDspParamsRelatedOneBeat(); break;
        case HOST_PARAM_ADD_FX_ON: SetCommandWord(CMD_ADD_FX_ON, static_cast<unsigned short>(value)); break;
        case HOST_PARAM_RLS_FX_SELECT:
            SetCommandWord(CMD_RELEASE_FX_TYPE, ReleaseFxType(value));
            // Each release effect has its own length parameter, so a new selection must bring the
            // length word along with the type.
            SetCommandWord(CMD_RELEASE_CUSTOM, static_cast<unsigned short>(SelectedReleaseLength()));
            break;
        case HOST_PARAM_RLS_ON:
            // Only the press is handled here; any other value leaves CMD_RELEASE_ON as it stands.
            if (value == GetHostParamMax(HOST_PARAM_RLS_ON))
            {
                // A new press: the fall of the previous release must not cut this one short.
                RequestTimer(PARAM_TIMER_RELEASE_OFF, kTimerRequestStop);
                SetCommandWord(CMD_RELEASE_ON, 1);
                SetCommandWord(CMD_RELEASE_FX_TYPE, ReleaseFxType(GetHostParamInt(HOST_PARAM_RLS_FX_SELECT)));
            }
            break;
        default: break; // Overdub has no word
    }
}

void ParamManager::SetDspCommandArray(InternalParamIndex_t index, int value)
{
    switch (index)
    {
        case INTERNAL_PARAM_RYTM_COMM_INST_VOL:
            // The offset turns the volume into a table index, and TableEntry holds it at the first
            // or last entry when it falls outside.
            SetCommandWord(CMD_RYTM_COMM_INST_VOL,
                           TableEntry(ParamTables::CommonOscVolume, value + ParamTables::kCommonOscVolumeOffset));
            SetRhythmMuteFromRestore();
            return;
        case INTERNAL_PARAM_RYTM_KICK_CUSTOM:
        case INTERNAL_PARAM_RYTM_SNARE_CUSTOM:
        case INTERNAL_PARAM_RYTM_CLAP_CUSTOM:
            // The voice words lie in the order of the parameters, so the distance from the kick
            // picks the word: kick + 0, snare + 1, clap + 2.
            SetCommandWord(CMD_VOICE_TYPE + index - INTERNAL_PARAM_RYTM_KICK_CUSTOM,
                           static_cast<unsigned short>(ParamTables::MapVoiceType(value)));
            SetRhythmMuteFromRestore();
            return;
        case INTERNAL_PARAM_RYTM_HIHAT_CUSTOM:
        case INTERNAL_PARAM_RYTM_CYMBAL_CUSTOM:
            // The distance is still counted from the kick, which places these voices after the
            // clap. Their types count from 1 and the word from 0, without the mapping the first
            // three voices use.
            SetCommandWord(CMD_VOICE_TYPE + index - INTERNAL_PARAM_RYTM_KICK_CUSTOM,
                           static_cast<unsigned short>(value - 1));
            SetRhythmMuteFromRestore();
            return;
        case INTERNAL_PARAM_RYTM_KICK_VOL:
        case INTERNAL_PARAM_RYTM_SNARE_VOL:
        case INTERNAL_PARAM_RYTM_CLAP_VOL:
        case INTERNAL_PARAM_RYTM_HIHAT_VOL:
        case INTERNAL_PARAM_RYTM_CYMBAL_VOL:
            // The offset shifts negative volumes into the range of an unsigned word: -240 becomes
            // 0 and 0 becomes 240.
            SetCommandWord(CMD_VOICE_VOLUME + index - INTERNAL_PARAM_RYTM_KICK_VOL,
                           static_cast<unsigned short>(value + kVoiceVolumeOffset));
            SetRhythmMuteFromRestore();
            return;
        case INTERNAL_PARAM_SCN_NOISE_VOL:
            SetCommandWord(CMD_SCN_NOISE_VOL,
                           TableEntry(ParamTables::NoiseVolume, value + ParamTables::kNoiseVolumeOffset));
            ApplyDeferredScene();
            return;
        case INTERNAL_PARAM_RLS_FX1_CUSTOM:
        case INTERNAL_PARAM_RLS_FX2_CUSTOM:
        case INTERNAL_PARAM_RLS_FX3_CUSTOM:
            // The length is looked up again for the selected effect instead of taken from value,
            // so editing an unselected effect does not disturb the word in use.
            SetCommandWord(CMD_RELEASE_CUSTOM, static_cast<unsigned short>(SelectedReleaseLength()));
            return;
        default: break;
    }

    if (index >= INTERNAL_PARAM_SCN_MOD_CUSTOM && index <= INTERNAL_PARAM_SCN_REVERB_DOWN_CUSTOM)
    {
        // The running Scene FX switches type at once; another button's type waits for its press.
        const int button = index - INTERNAL_PARAM_SCN_MOD_CUSTOM + 1;
        const int running = GetCommandWord(CMD_SCENE_FX);
        // Undoes the packing of SceneFxNumber: a running 27 gives (27 - 1) % 10 + 1 = 7, so a
        // change of button 7 to type 1 rewrites the word as 7. Zero means that no scene runs.
        if (running != 0 && (running - 1) % kSceneButtonCount + 1 == button)
            SetCommandWord(CMD_SCENE_FX, static_cast<unsigned short>(button + kSceneButtonCount * (value - 1)));
    }
}

void ParamManager::OnTransportStart()
{
    rhythmMute.store(false);
    // The exchange takes the waiting button exactly once. The word is written directly because
    // SetSceneButton would defer it again if a restore were still in progress.
    if (const int button = deferredScene.exchange(0); button != 0)
        SetCommandWord(CMD_SCENE_FX, static_cast<unsigned short>(SceneFxNumber(button)));
}

void ParamManager::OnTransportStop()
{
    rhythmMute.store(true);
    // Noise and the spirals would keep sounding in a stopped transport: hold them back.
    const int button = GetSceneFxIndexSetToOn();
    // These three are tested against the lowest-numbered scene button that is on; with any other
    // result the scene word is left unchanged.
    if (button == 3 || button == 4 || button == 9)
    {
        // Switching off through SetSceneButton would also clear deferredScene and could reset
        // activeSceneFx. Writing the word directly leaves the button marked active, ready for
        // OnTransportStart.
        SetCommandWord(CMD_SCENE_FX, 0);
        deferredScene.store(button);
    }
}

// Returns the lowest-numbered button that is on, counted from 1, or 0 for none. With buttons 2 and
// 5 on it gives 2, even if activeRhythmFx holds 5.
int ParamManager::GetRhythmFxIndexSetToOn() const
{
    for (int i = HOST_PARAM_RYTM_ROLL; i <= HOST_PARAM_RYTM_CYMBAL; ++i)
        if (IsAtMax(static_cast<HostParamIndex_t>(i)))
            return i - HOST_PARAM_RYTM_ROLL + 1;
    return 0;
}

// Works like the rhythm search: the first scene button at its maximum wins, and 0 means none.
int ParamManager::GetSceneFxIndexSetToOn() const
{
    for (int i = HOST_PARAM_SCN_MOD; i <= HOST_PARAM_SCN_REVERB_DOWN; ++i)
        if (IsAtMax(static_cast<HostParamIndex_t>(i)))
            return i - HOST_PARAM_SCN_MOD + 1;
    return 0;
}
