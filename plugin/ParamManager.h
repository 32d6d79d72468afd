#pragma once

#include "ParamElement.h"
#include "ParamTables.h"
#include "ParamTypes.h"
#include "core/CommandBlock.h"
#include "hid/VornHid.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>

class BeatManager;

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
    static constexpr int kTimerFirst = 1001;
    static constexpr int kTimerLast = 1015;

    ParamManager();
    ~ParamManager() override;

    void NotifyHidConnectionState(bool connected) override;
    void timerCallback(int timerId) override;
    void handleMessage(const juce::Message& message) override;
    void NotifyHidHostInData(unsigned char* report) override;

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

    /** The model side of the host's setParameter: the only place a host value changes.
        Values outside the range and unchanged values are ignored. */
    void SetHostParamFloat(HostParamIndex_t i, float x);
    /** Sets an internal parameter directly (no range check). */
    void SetInternalParamInt(InternalParamIndex_t i, int v, bool notify);

    int GetSavedHostCount() const { return savedHostCount; }
    int GetSavedInternalCount() const { return savedInternalCount; }

    /** The model's copy of the command block; each word is one atomic 16-bit unit. */
    unsigned short GetCommandWord(int word) const
    {
        return commandWords[static_cast<size_t>(word)].load(std::memory_order_relaxed);
    }

    void SetAudioProcessor(juce::AudioProcessor* p) { processor = p; }
    void SetGuiEditor(juce::AudioProcessorEditor* e) { editor.store(e); }
    void SetBeatManagerPointer(BeatManager* b);
    void SetNullPointerForBeatManager() { beatManager = nullptr; }

    const juce::Uuid& GetInstanceUuid() const { return instanceUuid; }
    bool IsRestoring() const { return restoring.load(); }
    void SetRestoring(bool r) { restoring.store(r); }

private:
    ParamElement& host(HostParamIndex_t i) const { return *hostParams[static_cast<size_t>(i)]; }
    ParamElement& internal(InternalParamIndex_t i) const { return *internalParams[static_cast<size_t>(i)]; }
    static std::unique_ptr<ParamElement> CreateElement(const ParamTableRecord& record);
    void SetCommandWord(int word, unsigned short value)
    {
        commandWords[static_cast<size_t>(word)].store(value, std::memory_order_relaxed);
    }

    juce::BigInteger openGestures;
    std::array<std::atomic<unsigned short>, vornax::kCommandWordCount> commandWords{};
    std::atomic<bool> restoring{false};
    std::atomic<bool> rhythmMute{false};
    std::atomic<int> deferredScene{0};
    bool rhythmReleaseArmed = false;
    bool sceneReleaseArmed = false;
    std::array<std::unique_ptr<ParamElement>, HOST_PARAM_NONE> hostParams;
    std::array<std::unique_ptr<ParamElement>, INTERNAL_PARAM_NONE> internalParams;
    int savedHostCount = 0;
    int savedInternalCount = 0;
    juce::AudioProcessor* processor = nullptr;
    std::atomic<juce::AudioProcessorEditor*> editor{nullptr};
    VornHid* hid = nullptr;
    BeatManager* beatManager = nullptr;
    juce::Uuid instanceUuid;
    bool customMode = false;
    FxCustomSelect_t customFxSelect = FX_CUSTOM_SELECT_RHYTHM;
    bool plugAndPlay = true;
    ModelColour_t guiModelColour = MODEL_COLOUR_BLACK;
    bool decimalBpmChange = false;
    int tapState = 0;
    int tapCount = 0;
    juce::int64 tapMeanInterval = 0;
    juce::int64 lastTapTime = 0;
    NudgeControlState_t nudgeControlState = NUDGE_CONTROL_RELEASED;
    std::array<int, kRhythmSectionModeSlots> rhythmModeState{};
    std::array<int, kRhythmSectionModeSlots> rhythmModePosted{};
    int activeRhythmFx = 0;
    int activeSceneFx = 0;
    bool releaseHeldAtShift = false;
    bool shiftUsed = false;
    std::array<int, kDrumVoiceCount> voiceVolumeControl{};
    std::array<unsigned char, 64> previousReport{};
    bool previousReportValid = false;
    std::array<juce::CriticalSection, HOST_PARAM_NONE> paramLocks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParamManager)
};
