#pragma once

#include "EditorLink.h"
#include "HostRequest.h"
#include "ModifierSource.h"
#include "ParamClock.h"
#include "ParamElement.h"
#include "ParamTables.h"
#include "ParamTypes.h"
#include "VornMessage.h"
#include "core/CommandBlock.h"
#include "hid/VornHid.h"
#include "rhythm/BeatManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class PluginProcessor;

/**
    The parameter model and control hub of one plug-in instance: 32 host parameters that the
    host automates and 31 internal ones that are saved or only shown, the engine's command block,
    and the state of the panel's controls.
*/
class ParamManager : public VornHid::ListenerForConnect,
                     public VornHid::ListenerForReceive,
                     public juce::MessageListener,
                     public juce::MultiTimer
{
public:
    enum ParamManagerTimerId_t
    {
        PARAM_TIMER_NUDGE = 1001,
        PARAM_TIMER_BPM_REPEAT,
        PARAM_TIMER_END_GESTURE_BPM,
        PARAM_TIMER_END_GESTURE_RYTM_KNOB_ROT,
        PARAM_TIMER_END_GESTURE_RYTM_KNOB_PUSH,
        PARAM_TIMER_END_GESTURE_SCN_KNOB_ROT,
        PARAM_TIMER_END_GESTURE_SCN_KNOB_PUSH,
        PARAM_TIMER_INIT_HID_RETRY,
        PARAM_TIMER_COMM_VOL_UP,
        PARAM_TIMER_COMM_VOL_DOWN,
        PARAM_TIMER_VOICE_VOL_UP,
        PARAM_TIMER_VOICE_VOL_DOWN,
        PARAM_TIMER_NOISE_VOL_UP,
        PARAM_TIMER_NOISE_VOL_DOWN,
        PARAM_TIMER_RELEASE_OFF
    };
    static constexpr int kTimerFirst = PARAM_TIMER_NUDGE;
    static constexpr int kTimerLast = PARAM_TIMER_RELEASE_OFF;
    static constexpr int kReleaseOffMs = 4;
    static constexpr int kNudgeRepeatMs = 25;
    static constexpr int kNudgeZeroPauseMs = 500;
    static constexpr int kNudgeReleasedMs = 1000;
    static constexpr int kBpmRepeatFirstMs = 1000;
    static constexpr int kBpmRepeatMs = 25;
    static constexpr int kVolumeRepeatFirstMs = 450;
    static constexpr int kVolumeRepeatMs = 100;

    ParamManager();
    ~ParamManager() override;

    void NotifyHidConnectionState(bool connected) override;
    void timerCallback(int timerId) override;
    void handleMessage(const juce::Message& message) override;
    /** One report of the unit, of the length the link last received. */
    void NotifyHidHostInData(unsigned char* report) override;
    /** One report of the given length (at most 64 bytes are read); shorter reports than their
        kind needs are dropped. Message thread. */
    void NotifyHidHostInData(const unsigned char* report, std::size_t length);

    // The link to the unit. Every operation runs on the message thread; InitHid and the
    // destructor hand their work over to it when called on another thread.

    /** Attaches to the link, listening when plug-and-play is on (as it starts, unless a restore
        switched it off, before or after this call); retries every 1500 ms without alerts
        while the link cannot be had. */
    void InitHid(bool showAlerts);
    bool IsHidConnect() const;
    void SetPlugAndPlayState(bool on);
    bool IsPlugAndPlayOn() const { return plugAndPlay; }
    void SetLinkState(LinkState_t state);
    /** The unit's body colour as last reported, shared by every instance of this bundle. */
    int GetDeviceModelColour() const;
    void ReqDeviceColour();
    /** Judges the 32 identifier bytes that the unit echoed. */
    void JudgeLinkUuid(const unsigned char* echoed);
    void SendSnapShot() {}
    /** The identifier sent with the link request: 32 characters, unique per instance. */
    juce::String GetLinkIdentifier() const { return instanceUuid.toString(); }
    /** Puts in another link context (tests: a fake bus and counter); null puts back this
        image's own. Before InitHid. */
    void SetLinkContext(LinkContext* c) { linkContext = c; }
    /** Puts in another source of the mouse-button state (tests); null puts back the system's. */
    void SetModifierSource(ModifierSource* m) { modifiers = m != nullptr ? m : &systemModifiers; }
    VornHid* GetHid() const { return hid.load(); }

    // Host parameters (index 0..31).
    int GetHostParamInt(HostParamIndex_t i) const { return host(i).GetCurrentParamInt(); }
    int GetHostParamMin(HostParamIndex_t i) const { return host(i).GetMinParamInt(); }
    int GetHostParamMax(HostParamIndex_t i) const { return host(i).GetMaxParamInt(); }
    float GetHostParamFloat(HostParamIndex_t i) const { return host(i).GetCurrentParamFloat(); }
    juce::String GetHostParamName(HostParamIndex_t i) const { return host(i).GetParamName(); }
    juce::String GetHostParamText(HostParamIndex_t i) const { return host(i).GetParamText(); }
    const ParamElement& GetHostParamElement(HostParamIndex_t i) const { return host(i); }

    // Internal parameters (index 0..30).
    int GetInternalParamInt(InternalParamIndex_t i) const { return internal(i).GetCurrentParamInt(); }
    int GetInternalParamMin(InternalParamIndex_t i) const { return internal(i).GetMinParamInt(); }
    int GetInternalParamMax(InternalParamIndex_t i) const { return internal(i).GetMaxParamInt(); }

    // Change routing. A host value changes only in SetHostParamFloat, which the host's
    // setParameter reaches; the plug-in's own changes go to the host with PostMessageToHost.

    /** The model side of the host's setParameter. Values outside the range and unchanged
        values are ignored. Any thread. */
    void SetHostParamFloat(HostParamIndex_t i, float x);
    /** Sets an internal parameter directly (no range check); notify queues it to the editor. */
    void SetInternalParamInt(InternalParamIndex_t i, int v, bool notify);
    /** The side effects of a host change. */
    void ControlRelatedParams(HostParamIndex_t i, int v);
    /** Begins the gesture of every affected parameter and posts v, with the related
        corrections when related is set. A value outside the parameter's range (sentinels
        aside) posts nothing. Any thread; never allocates or locks. */
    void PostMessageToHost(HostParamIndex_t i, int v, bool related);
    /** An editor widget of the given kind reports a change of i. Message thread. */
    void SetParamNotifyFromGui(juce::Component* widget, ComponentType_t kind, HostParamIndex_t i);
    void SetParamNotifyFromGuiForGateButton(HostParamIndex_t i, bool pressed);
    /** The unit's change of a host value, with soft take-over of the two knob rotations. */
    void SetParamNotifyFromHid(HostParamIndex_t i, int v);
    /** Queues a message to the open editor; a host-parameter message of a rhythm or scene
        button becomes the section's active button. False when no editor took it (none is
        open, or its queue was full). Any thread. */
    bool PostMessageToGui(int index, int value, GuiMessageId_t kind, const char* text = "");
    void UpdateGuiFromParam(bool customPageOnly);

    // The command block.

    /** Rewrites the words of one parameter; its element already holds value. */
    void SetDspCommandArray(HostParamIndex_t index, int value);
    void SetDspCommandArray(InternalParamIndex_t index, int value);
    /** Recomputes the Add FX delay and the release beat from the beat length. */
    void UpdateDspParamsRelatedOneBeat();
    /** Words 5, 12 and 18 from the working tempo (host or internal, as Auto says). */
    void UpdateBeatWords();
    /** The model's copy of the command block; each word is one atomic 16-bit unit. */
    unsigned short GetCommandWord(int word) const
    {
        return commandWords[static_cast<size_t>(word)].load(std::memory_order_relaxed);
    }
    /** The per-frame writers (the rhythm driver, CommandWrite) set their words here. */
    void SetCommandWord(int word, unsigned short value)
    {
        commandWords[static_cast<size_t>(word)].store(value, std::memory_order_relaxed);
    }
    /** Reads a one-shot word and clears it in one step, so a write in between is not lost. */
    unsigned short TakeCommandWord(int word)
    {
        return commandWords[static_cast<size_t>(word)].exchange(0, std::memory_order_relaxed);
    }
    /** The end of a release was handed to the engine: CMD_RELEASE_ON falls a little later. */
    void OnReleaseEndHandedOver();
    bool IsRhythmMute() const { return rhythmMute.load(std::memory_order_relaxed); }
    int GetDeferredScene() const { return deferredScene.load(std::memory_order_relaxed); }

    // Tempo and transport, from the audio thread.

    /** The working tempo: the host's (clamped to 40..999.99) while Auto is on, else InternalBpm. */
    double GetBpmDependOnAuto() const;
    /** The host tempo clamped to 40..999.99 BPM, whatever Auto says. */
    double GetHostBpm() const;
    /** One beat of the working tempo, in microseconds. */
    float GetOneBeatMicroTime() const;
    /** Now, in microseconds, on the model's clock. */
    std::int64_t GetMicroTime() const { return clock->GetMicroTime(); }
    /** Posts a followed host tempo as InternalBpm; a ramp that posts every block is coalesced
        to its latest value. Never allocates or locks. */
    void RequestTempoPost(int bpmX100, bool related);
    void OnTransportStart();
    void OnTransportStop();

    // Gestures. Requests may come from any thread; the host is called on the message thread,
    // in the order the requests were made.

    void RequestGestureBegin(HostParamIndex_t i);
    void RequestGestureEnd(HostParamIndex_t i, bool related);
    /** The host set a value between i's steps: it is told the step applied, so its view (and
        what it reads back from a saved project) is that step. */
    void RequestValueReport(HostParamIndex_t i);
    bool IsGestureOpen(HostParamIndex_t i) const
    {
        return (openGestures.load(std::memory_order_acquire) & GestureBit(i)) != 0;
    }
    /** Message thread: carries out every pending request. */
    void DeliverHostRequests();
    /** Ends every open gesture (the processor's destructor). */
    void EndAllOpenGestures();
    /** When i has a no-hold timer, (re)starts it; from the audio thread the start is
        requested and carried out on the message thread. */
    void StartTimerForEndParameterChangeGesture(HostParamIndex_t i);

    // Timers. Any thread: a start or stop asked for off the message thread is carried out
    // there by the delivery.

    /** Starts a volume repeat (1009-1014) for 450 ms, stopping the opposite one of its pair;
        other ids: nothing. */
    void StartTimerExclusively(ParamManagerTimerId_t id);
    void StopParamTimer(ParamManagerTimerId_t id);
    /** Puts in another clock (tests); null puts back the model's own. Before any timer runs. */
    void SetClock(ParamClock* c) { clock = c != nullptr ? c : &systemClock; }

    // Tap tempo, nudge and the BPM buttons. Message thread.

    /** One tap: measures the tempo from the taps so far and posts it as InternalBpm. */
    void CalcTapBpm();
    /** A nudge button was pressed (minus, plus) or released. */
    void NudgeProcess(NudgeControlState_t state);
    /** Changes the beat clock's nudge. */
    void SetNudgeValue(NudgeVariation_t variation, int amount);
    /** The nudge in percent of a beat, -99..99. */
    int GetNudgePercentage() const { return GetNudgeCount() / kNudgeCountPerPercent; }
    /** A BPM button is held (minus or plus): the tempo steps after 1000 ms, then every 25 ms. */
    void StartBpmRepeat(NudgeControlState_t state);
    /** The held BPM button was released. */
    void StopBpmRepeat();
    NudgeControlState_t GetNudgeControlState() const { return nudgeControlState; }
    /** BPM buttons step 0.1 BPM instead of 1 BPM. */
    bool IsDecimalBpmChange() const { return decimalBpmChange; }
    void SetDecimalBpmChange(bool on) { decimalBpmChange = on; }

    // Rhythm and scene sections.

    /** A rhythm button, or OVERDUB, EXIT or DELETE, was pressed or released: updates the
        rhythm-section mode state. The caller then posts the buttons with
        PARAM_VALUE_FROM_MODE_STATE. Message thread. */
    void RhythmAllModeProc(VornaxController_t control, RhythmSectionMode_t mode, bool pressed);
    /** The release control was let go: unless a rhythm button is armed, every mode goes off. */
    void ReleaseRhythmSceneModeProc();
    bool IsOnAnyRhythmFx() const;
    bool IsRhythmReleaseArmed() const { return rhythmReleaseArmed.load(); }
    bool IsSceneReleaseArmed() const { return sceneReleaseArmed.load(); }
    /** Which drum-voice volumes the voice volume repeat steps (0 none, 1 selected, 2 stepped). */
    void SetVoiceVolumeControl(int voice, int mark) { voiceVolumeControl[static_cast<size_t>(voice)] = mark; }
    int GetVoiceVolumeControl(int voice) const { return voiceVolumeControl[static_cast<size_t>(voice)]; }

    int GetRhythmFxIndexSetToOn() const;
    int GetSceneFxIndexSetToOn() const;
    int GetActiveRhythmFx() const { return activeRhythmFx.load(std::memory_order_relaxed); }
    int GetActiveSceneFx() const { return activeSceneFx.load(std::memory_order_relaxed); }
    int GetRhythmModeState(int slot) const
    {
        return rhythmModeState[static_cast<size_t>(slot)].load(std::memory_order_relaxed);
    }
    /** Clears the knob take-over flag of every host parameter. */
    void ResetTakeOverFlag();
    /** The unit decoding records the last state report here; the knob take-over reads it. */
    void SetPreviousReportByte(int n, unsigned char value) { previousReport[static_cast<size_t>(n)] = value; }

    int GetSavedHostCount() const { return savedHostCount; }
    int GetSavedInternalCount() const { return savedInternalCount; }

    // Saved state. Any thread (the host's); the editor follows a restore on the message thread.

    /** Appends the saved state: the saved host and internal parameters and the settings. */
    void GetAllParamState(juce::MemoryBlock& block) const;
    /** Restores a saved state. A chunk whose length does not match is refused whole; a section
        with a wrong tag, count or size ends the restore there. Values are checked: nothing out
        of range is applied. */
    void SetAllParamState(const juce::MemoryBlock& block);

    // The settings the state carries.

    /** Shows or hides the editor's custom area; with an editor, message thread only. */
    void SetCustomModeOn(bool on);
    bool IsCustomMode() const { return customMode.load(); }
    /** The custom-area page. */
    void SetCustomFxSelect(FxCustomSelect_t page);
    FxCustomSelect_t GetCustomFxSelect() const { return customFxSelect.load(); }
    /** The skin colour (the editor's choice). */
    void SetGuiModelColour(ModelColour_t colour);
    ModelColour_t GetGuiModelColour() const { return guiModelColour.load(); }

    void SetAudioProcessor(juce::AudioProcessor* p);
    /** Attaches the open editor, or detaches it with null; detaching returns only when no
        other thread is still inside a call on the previous editor. An editor attached gets the
        rhythm lamps anew. */
    void SetGuiEditor(EditorSink* e)
    {
        editor.Set(e);
        if (e != nullptr)
            lampsOutdated.store(true);
    }
    /** Audio thread, once per frame: true once after an editor was attached or fully refreshed,
        when the rhythm lamps must be posted again whether or not they changed. */
    bool TakeLampsOutdated() { return lampsOutdated.load(std::memory_order_relaxed) && lampsOutdated.exchange(false); }
    void SetBeatManagerPointer(BeatManager* b);
    void SetNullPointerForBeatManager() { beatManager = nullptr; }

    const juce::Uuid& GetInstanceUuid() const { return instanceUuid; }

    /** Marks a state restore for its lifetime. The restoring mark is cleared by the first audio
        block that starts after every restore has returned. */
    class ScopedRestore
    {
    public:
        explicit ScopedRestore(ParamManager& m);
        ~ScopedRestore();
        ScopedRestore(const ScopedRestore&) = delete;
        ScopedRestore& operator=(const ScopedRestore&) = delete;

    private:
        ParamManager& model;
    };
    bool IsRestoring() const { return (restoreState.load(std::memory_order_acquire) & kRestoringFlag) != 0; }
    /** Audio thread, once per block: clears the restoring mark unless a restore is running. */
    void ClearRestoringIfIdle();

private:
    ParamElement& host(HostParamIndex_t i) const { return *hostParams[static_cast<size_t>(i)]; }
    ParamElement& internal(InternalParamIndex_t i) const { return *internalParams[static_cast<size_t>(i)]; }
    class DeliveryPump;
    struct PostList;
    class StateRestore;

    static constexpr std::uint32_t kRestoringFlag = 1u << 31;
    static constexpr std::uint32_t kRestoreCountMask = kRestoringFlag - 1;
    static constexpr int kTimerCount = kTimerLast - kTimerFirst + 1;
    static constexpr int kTimerRequestStop = -1;
    static constexpr int kTimerRequestNone = 0;
    static constexpr int kNudgeCountPerPercent = 100;

    static std::uint32_t GestureBit(HostParamIndex_t i) { return 1u << static_cast<unsigned>(i); }
    static std::unique_ptr<ParamElement> CreateElement(const ParamTableRecord& record);
    bool IsAtMax(HostParamIndex_t i) const { return GetHostParamInt(i) == GetHostParamMax(i); }
    void SetRhythmMuteFromRestore() { rhythmMute.store(IsRestoring(), std::memory_order_relaxed); }
    void SetSceneButton(int button, bool on);
    void ApplyDeferredScene();
    int SceneFxNumber(int button) const;
    int SelectedReleaseLength() const;
    void AddRhythmSynchronisation(PostList& list, HostParamIndex_t i, int& v);
    /** Message thread: an open editor takes up the custom mode and page of the last restore. */
    void FollowRestoreInEditor();
    void EndGestureOnMessageThread(HostParamIndex_t i, bool related);
    void BeginGestureOnMessageThread(HostParamIndex_t i);
    void StartDelivery();
    void StopDelivery();
    void PushHostRequest(HostRequest::Kind kind, HostParamIndex_t i, int value);
    void WakeDelivery();
    void PostToHost(HostParamIndex_t i, int v, bool related, HostRequest::Kind setKind);
    bool IsTapTempoArriving() const;
    void RequestTimer(int timerId, int request);
    void ApplyTimerRequests();
    void StartParamTimer(int timerId, int milliseconds);
    void KeepTimerPeriod(int timerId, int milliseconds);
    void EndNoHoldGesture(int timerId);
    void ReleaseOffTimerStep();
    void VolumeRepeatStep(int timerId);
    bool StepVoiceVolumes(int direction);
    int WorkingCentiBpm() const;
    void RestartTap(std::int64_t now);
    bool MeasureTap(std::int64_t now);
    void NudgeTimerStep();
    void BpmRepeatStep();
    int GetNudgeCount() const { return beatManager != nullptr ? beatManager->GetNudgeCount() : 0; }
    void OverdubModeProc(VornaxController_t control, bool pressed, bool held);
    void RhythmButtonPress(VornaxController_t control, int slot, bool held);
    void PostReleaseArmedLamp(int control, bool on);
    void ClearRhythmSlotsExcept(int first, int last, int keep);
    juce::AudioProcessorParameter* HostParameterObject(HostParamIndex_t i) const;
    int ValueForWidget(juce::Component* widget, ComponentType_t kind, HostParamIndex_t i);
    int SceneGateValue(HostParamIndex_t i, bool blinking);
    bool CatchesKnob(HostParamIndex_t i, int v) const;

    // The link (hid/ParamLink.cpp) and the decoding of the unit's reports (hid/ParamReportDecode.cpp).
    LinkContext& Link() const { return linkContext != nullptr ? *linkContext : LinkContext::ForThisImage(); }
    /** True when the message was the link's own (a handed-over InitHid or plug-and-play change). */
    bool HandleLinkMessage(const juce::Message& message);
    /** Registers or removes the link listeners as plug-and-play now stands. Message thread. */
    void ApplyPlugAndPlay();
    void AttachHid(bool showAlerts);
    void DetachHid();
    void RegisterHidListeners();
    void UnregisterHidListeners();
    void ReleaseLinkedControls(bool stopKeepAlive);
    void StopHidTimer(int timerId);
    void HandleResponseReport(const unsigned char* report, std::size_t length);
    void HandleStateReport(const unsigned char* report);
    /** The controls held on the unit end as their releases would (gestures, repeats, the
        release): this instance stops acting on the unit. */
    void EndHeldControls();
    /** Before Link leaves 3: the linked instance ends what the unit's held controls did. */
    void LeaveLinked();
    struct ControlChange;
    void DecodeControl(ControlChange& change);
    void DecodeAuto(ControlChange& change);
    void DecodeTap(ControlChange& change);
    void DecodeNudge(ControlChange& change);
    void DecodeShift(ControlChange& change);
    void DecodeRhythmButton(ControlChange& change);
    void DecodeDrumVoiceWithShift(ControlChange& change);
    void DecodeOverdubGroup(ControlChange& change);
    void DecodeVolume(ControlChange& change);
    void DecodeSceneButton(ControlChange& change);
    void DecodeAddFx(ControlChange& change);
    void DecodeNoiseVolume(ControlChange& change);
    void DecodeRelease(ControlChange& change);
    void ToggleHost(HostParamIndex_t i);
    void ShowTabPage(FxCustomSelect_t page);
    bool AnyVoiceMarked() const;

    std::atomic<std::uint32_t> openGestures{0};
    std::array<std::atomic<unsigned short>, vornax::kCommandWordCount> commandWords{};
    std::atomic<std::uint32_t> restoreState{0};
    std::atomic<bool> rhythmMute{false};
    std::atomic<int> deferredScene{0};
    std::atomic<bool> rhythmReleaseArmed{false};
    std::atomic<bool> sceneReleaseArmed{false};
    std::array<std::unique_ptr<ParamElement>, HOST_PARAM_NONE> hostParams;
    std::array<std::unique_ptr<ParamElement>, INTERNAL_PARAM_NONE> internalParams;
    int savedHostCount = 0;
    int savedInternalCount = 0;
    juce::AudioProcessor* processor = nullptr;
    PluginProcessor* pluginProcessor = nullptr;
    EditorLink editor;
    std::atomic<VornHid*> hid{nullptr}; // written on the message thread, read by restores on host threads
    bool hidListening = false;          // registered as listener of hid; message thread
    LinkContext* linkContext = nullptr;
    SystemModifierSource systemModifiers;
    ModifierSource* modifiers = &systemModifiers;
    BeatManager* beatManager = nullptr;
    juce::Uuid instanceUuid;
    std::atomic<bool> customMode{false};
    std::atomic<FxCustomSelect_t> customFxSelect{FX_CUSTOM_SELECT_RHYTHM};
    std::atomic<bool> plugAndPlay{true};
    std::atomic<ModelColour_t> guiModelColour{MODEL_COLOUR_BLACK};
    std::atomic<bool> editorFollowPending{false};
    std::atomic<bool> lampsOutdated{false};
    bool decimalBpmChange = false;
    std::atomic<int> tapState{0};
    int tapCount = 0;
    juce::int64 tapMeanInterval = 0;
    juce::int64 lastTapTime = 0;
    NudgeControlState_t nudgeControlState = NUDGE_CONTROL_RELEASED;
    std::array<std::atomic<int>, kRhythmSectionModeSlots> rhythmModeState{};
    std::array<int, kRhythmSectionModeSlots> rhythmModePosted{};
    std::atomic<int> activeRhythmFx{0};
    std::atomic<int> activeSceneFx{0};
    bool releaseHeldAtShift = false;
    bool shiftUsed = false;
    std::array<int, kDrumVoiceCount> voiceVolumeControl{};
    std::array<unsigned char, HidReport::kSize> previousReport{};
    bool previousReportValid = false;
    std::array<juce::CriticalSection, HOST_PARAM_NONE> paramLocks;

    // Delivery to the host and timer starts asked for off the message thread.
    HostRequestQueue hostRequests;
    std::atomic<std::int64_t> pendingTempoPost{0};
    std::atomic<bool> tempoPostQueued{false};
    std::array<std::atomic<int>, kTimerCount> timerRequests{};
    std::atomic<bool> timerRequestsPending{false};
    std::int64_t releaseOffStartUs = 0;
    std::atomic<bool> tapTempoArriving{false};
    bool delivering = false;
    MultiTimerClock systemClock{*this};
    ParamClock* clock = &systemClock;
    std::unique_ptr<DeliveryPump> pump; // last: stops before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParamManager)
};
