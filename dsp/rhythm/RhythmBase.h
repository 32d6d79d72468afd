#pragma once

#include "RhythmKeyQueue.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

/**
    The rhythm sequencer's state and its key, mode, knob and beat-position procedures. The ten
    rhythm buttons, the overdub group (Overdub, Exit, Delete) and the rhythm knob become
    per-frame decisions here.

    Key numbers 1..11 come from the parameter model: 1..5 the rhythm effects (Roll, Trans, Add,
    RevDelay, Offset), 6..10 the drum voices (Kick, Snare, Clap, Hihat, Cymbal), 11 the overdub
    group. Inside, a rhythm key has the index k = number - 1; bit k of a key mask stands for it.

    Threads: SetRhythmKeyMode, InitializeBeatOverDubBeatLength and ReleaseRhythmKey run on the
    threads that change host parameters; everything else on the audio thread, once per frame.
*/
class RhythmBase
{
public:
    static constexpr int kRhythmKeyCount = 10;
    static constexpr int kEffectKeyCount = 5;
    static constexpr int kVoiceCount = kRhythmKeyCount - kEffectKeyCount;
    static constexpr int kGroupCount = 2;
    static constexpr int kOverdubKey = 11;
    static constexpr int kLoopBeatsMax = 8;
    static constexpr int kQuartersPerBeat = 4;
    static constexpr int kTicksPerBeat = 32;
    static constexpr int kDefaultLoopBeats = 4;
    static constexpr std::uint16_t kUnsetPoint = 255;
    static constexpr std::uint8_t kUnsetByte = 255;
    static constexpr std::uint64_t kTimerIdle = 4294967295u;
    static constexpr std::uint8_t kReleaseFrames = 6;
    static constexpr std::uint16_t kEffectKeyBits = (1u << kEffectKeyCount) - 1;
    static constexpr int kRollKey = 0;
    static constexpr int kTransKey = 1;
    static constexpr std::uint8_t kTriggerHit = 1;
    static constexpr std::uint8_t kTriggerStop = 85;
    /** The roll mix (0..20) at which the effect plays at its full level. */
    static constexpr std::uint16_t kFullRollMix = 20;
    /** Lamp codes of a rhythm button: dark, dim, half, full, blinking. */
    static constexpr std::uint8_t kLampDark = 0;
    static constexpr std::uint8_t kLampDim = 1;
    static constexpr std::uint8_t kLampHalf = 8;
    static constexpr std::uint8_t kLampFull = 0x80;
    static constexpr std::uint8_t kLampBlink = 0x81;

    enum OverdubMode_t : std::uint8_t
    {
        OVERDUB_MODE_OFF = 0,
        OVERDUB_MODE_RECORD = 0x10,
        OVERDUB_MODE_PLAY = 0x20
    };

    /** Per-frame mode of a key while the overdub or Delete is active. */
    enum KeyMode_t : std::uint8_t
    {
        KEY_MODE_UP = 0,
        KEY_MODE_PRESSED = 1,
        KEY_MODE_RELEASED = 2,
        KEY_MODE_HELD = 3
    };

    /** The loop position snapped to a grid: beat 0..7 and 1/8-beat step 0..7 of the position
        and of the snapped point, with their values before their last change. */
    struct QuantizerRecord
    {
        std::uint16_t position = 0;
        std::uint16_t quantized = 0;
        std::uint16_t beat = 0;
        std::uint16_t step = 0;
        std::uint16_t quantizedBeat = 0;
        std::uint16_t quantizedStep = 0;
        std::uint16_t previousBeat = 0;
        std::uint16_t previousStep = 0;
        std::uint16_t previousQuantizedBeat = 0;
        std::uint16_t previousQuantizedStep = 0;
        std::uint8_t roundedUp = 0;
    };

    /** The recorded and the live-played track of one key: byte b is beat b of the loop, bit s
        its 1/8-beat step s. */
    struct KeyTrack
    {
        std::array<std::uint8_t, kLoopBeatsMax> recordPattern{};
        std::array<std::uint8_t, kLoopBeatsMax> recordOnsets{};
        std::array<std::uint8_t, kLoopBeatsMax> playPattern{};
        std::array<std::uint8_t, kLoopBeatsMax> playOnsets{};
        std::uint8_t recordLate = 0;
        std::uint8_t playLate = 0;
        std::uint8_t deleteMark = 0;
        std::uint16_t recordStartBeat = kUnsetPoint;
        std::uint16_t recordStartStep = kUnsetPoint;
        std::uint16_t playStartBeat = kUnsetPoint;
        std::uint16_t playStartStep = kUnsetPoint;
    };

    /** Per-key hit state of the step engine and the output stage. */
    struct KeyHits
    {
        /** Set by a press that was not rounded up to the next grid point. */
        std::uint8_t onTimePress = 0;
        std::uint8_t pendingHit = 0;
        std::uint8_t pendingStop = 0;
        /** The step engine's results of this frame. */
        std::uint8_t hitFlag = 0;
        std::uint8_t stopFlag = 0;
        /** This frame's trigger: 1 hit, 85 stop, 0 nothing. */
        std::uint8_t trigger = 0;
        /** Level index of the hit; for Trans the gate step's percentage. */
        std::uint8_t hitLevel = 255;
        std::uint8_t lamp = kLampFull;
        /** Ticks since the last hit, up to 32; for Trans its gate step counter. */
        std::uint8_t tapCounter = 251;
        /** Frames since the voice's last hit. */
        std::uint64_t hitTimer = kTimerIdle;
        /** The voice's current gate length in frames. */
        std::uint64_t gateLength = kTimerIdle;
    };

    /** Engagement of one key group (effects, voices). */
    struct KeyGroup
    {
        /** 0 not engaged, else the rank of engagement. */
        std::array<std::uint8_t, kEffectKeyCount> engageOrder{};
        std::uint8_t engagedCount = 0;
        /** Tick offset of the repeat phase within the knob period; 255 none. */
        std::array<std::uint8_t, kEffectKeyCount> phaseOffset{};
        /** Ticks since the last repeat; for voices under the overdub bit 15 marks that the
            engagement has fired. */
        std::array<std::uint16_t, kEffectKeyCount> phaseCounter{};
    };

    /** State of one drum voice's gate while it is pressed. */
    enum GateState_t : std::uint8_t
    {
        GATE_IDLE = 0,
        GATE_HELD = 1,
        GATE_RELEASED = 2,
        GATE_PRESSED = 3,
        GATE_HELD_LATE = 5
    };

    /** Which layer started a voice last. */
    enum GateSource_t : std::uint8_t
    {
        GATE_SOURCE_RECORD = 1,
        GATE_SOURCE_PLAY = 2
    };

    /** Held lengths of one drum voice's hits. */
    struct VoiceGate
    {
        /** Held length in frames of each recorded hit, by beat and quarter beat. */
        std::array<std::array<std::uint16_t, kQuartersPerBeat>, kLoopBeatsMax> gateTable{};
        /** Held length in frames of the current live press. */
        std::uint16_t liveGate = 0;
        std::uint8_t gateStartBeat = kUnsetByte;
        std::uint8_t gateStartQuarter = kUnsetByte;
        std::uint8_t recordGateState = GATE_IDLE;
        std::uint8_t playGateState = GATE_IDLE;
        std::uint8_t gateSource = kUnsetByte;
        std::uint8_t playedGateBeat = kUnsetByte;
        std::uint8_t playedGateQuarter = kUnsetByte;
        /** Set when the knob went off shortly after the voice's hit: it rings on a while. */
        std::uint8_t knobRetry = 0;
    };

    enum KnobPhaseState_t : std::uint8_t
    {
        KNOB_PHASE_IDLE = 0,
        KNOB_PHASE_ARMED = 1,
        KNOB_PHASE_RUN = 2,
        KNOB_PHASE_CHANGE = 3,
        KNOB_PHASE_STOPPING = 0x80,
        KNOB_PHASE_STOP_ARMED = 0x81
    };

    /** What the knob phase tells the step engine. */
    enum KnobPhaseMode_t : std::uint8_t
    {
        KNOB_PHASE_MODE_IDLE = 0,
        KNOB_PHASE_MODE_RUN = 16,
        KNOB_PHASE_MODE_CHANGE = 17,
        KNOB_PHASE_MODE_OFF_SHOT = 32,
        KNOB_PHASE_MODE_OFF = 128
    };

    /** The rhythm audio effect in force. */
    enum AudioRhythmFx_t : std::uint8_t
    {
        AUDIO_RHYTHM_FX_NONE = 0,
        AUDIO_RHYTHM_FX_ROLL = 1,
        AUDIO_RHYTHM_FX_TRANS = 2
    };

    /** Roll commands to the engine. */
    enum RollCommand_t : std::uint16_t
    {
        ROLL_COMMAND_NONE = 0,
        ROLL_COMMAND_REPOSITION = 68,
        ROLL_COMMAND_START = 69,
        ROLL_COMMAND_STOP = 85
    };

    /** The clock's division flags of this frame (not nudged). */
    struct FrameFlags
    {
        bool tick = false;
        bool eighthBeat = false;
        bool quarterBeat = false;
        bool halfBeat = false;
    };

    RhythmBase();

    // --- Called by the parameter model's side ---------------------------------------------

    /** Queues one event (low four bits) for key number 1..11; other keys are ignored. */
    void SetRhythmKeyMode(int key, int event);
    /** Resets every field of the sequencer to its start value. */
    void InitializeBeatOverDub();
    /** The overdub loop length in beats, 4 or 8. A length outside 1..8 is ignored. */
    void InitializeBeatOverDubBeatLength(unsigned short beats);
    /** Asks for a release of the whole rhythm section over the next frames. */
    void ReleaseRhythmKey() { shared.releaseCount.store(kReleaseFrames, std::memory_order_relaxed); }
    /** Non-zero while a release request is counted: every voice is stopped. */
    int GetReleaseReqCount() const { return shared.releaseCount.load(std::memory_order_relaxed); }

    // --- Per frame, in the driver's order ---------------------------------------------------

    void SetRhythmBeatCount(unsigned short beatCountTicks);
    void ReleaseRhythmProc();
    void TranslateRhythmMode();
    void SetRhythmAd(unsigned short rot, unsigned short push);
    void RhythmKeyProc();
    /** Snaps the loop position to the two grids; tickFrame and halfBeatFrame are the clock's
        tick and 1/2-beat flags of this frame. */
    void QuantizeLoopPosition(bool tickFrame, bool halfBeatFrame);
    /** One beat in microseconds at the working tempo, for this frame's frame counts. */
    void SetOneBeatMicroTime(float micros) { oneBeatMicros = micros; }
    /** Writes pressed keys into the record and play layers and measures the voices' gates. */
    void RhythmRecordProc();
    /** Follows the rhythm knob: its period and the phase machine that starts, re-phases and
        stops the repeats on beat boundaries. */
    void KnobPhase(const FrameFlags& flags);
    /** The 1/8-beat step engine, the knob repeats and the on-time presses. */
    void PlayPattern(const FrameFlags& flags);
    /** Triggers, levels, taps, trans gate steps, gate stops, lamps and the audio effect type. */
    void MultiTap(const FrameFlags& flags);
    /** The roll command, the effect level and mix and the trans gate. */
    void RhythmRollTransProc();

    // --- Reads --------------------------------------------------------------------------------

    /** Events of key 1..11 that wait for the audio thread, and the newest of them (-1 none). */
    int GetQueuedKeyEventCount(int key) const { return shared.keyQueue[static_cast<std::size_t>(key)].Count(); }
    int GetNewestQueuedKeyEvent(int key) const { return shared.keyQueue[static_cast<std::size_t>(key)].Newest(); }

    std::uint8_t GetOverdubMode() const { return overdubMode; }
    bool IsDeleteHeld() const { return deleteHeld != 0; }
    std::uint8_t GetKeyMode(int k) const { return keyMode[static_cast<std::size_t>(k)]; }
    std::uint16_t GetRecordHeldKeys() const { return recordHeldKeys; }
    std::uint16_t GetRecordNewKeys() const { return recordNewKeys; }
    std::uint16_t GetPlayHeldKeys() const { return playHeldKeys; }
    std::uint16_t GetPlayNewKeys() const { return playNewKeys; }
    std::uint16_t GetDeleteHoldKeys() const { return deleteHoldKeys; }
    const KeyTrack& GetKeyTrack(int k) const { return tracks[static_cast<std::size_t>(k)]; }
    std::uint8_t GetKnobZone() const { return knobZone; }
    std::uint8_t GetPushStep() const { return pushStep; }
    std::uint16_t GetBeatCount() const { return beatCount; }
    std::uint16_t GetLoopPosition() const { return loopPosition; }
    std::uint16_t GetLoopBeats() const { return shared.loopBeats.load(std::memory_order_relaxed); }
    const QuantizerRecord& GetHalfBeatGrid() const { return halfBeatGrid; }
    const QuantizerRecord& GetQuarterBeatGrid() const { return quarterBeatGrid; }
    std::uint64_t GetFramesSinceHalfBeat() const { return framesSinceHalfBeat; }
    /** This frame's trigger of voice v (0..4): 1 hit, 85 stop, 0 nothing. */
    std::uint8_t GetVoiceTrigger(int v) const { return voiceTrigger[static_cast<std::size_t>(v)]; }
    /** Level index of the last hit of voice v (0..4). */
    std::uint8_t GetVoiceHitLevel(int v) const { return hits[static_cast<std::size_t>(kEffectKeyCount + v)].hitLevel; }
    const KeyHits& GetKeyHits(int k) const { return hits[static_cast<std::size_t>(k)]; }
    const KeyGroup& GetKeyGroup(int g) const { return groups[static_cast<std::size_t>(g)]; }
    const VoiceGate& GetVoiceGate(int v) const { return gates[static_cast<std::size_t>(v)]; }
    std::uint8_t GetKnobPhaseState() const { return knobPhaseState; }
    std::uint8_t GetKnobPhaseMode() const { return knobPhaseMode; }
    std::uint8_t GetKnobBeatIndex() const { return knobBeatIndex; }
    std::uint64_t GetKnobChangeFrames() const { return knobChangeFrames; }
    std::uint8_t GetAudioFxType() const { return audioFxType; }
    /** The roll command of this frame; taking it leaves none for the next. */
    std::uint16_t TakeRollCommand()
    {
        const std::uint16_t command = rollCommand;
        rollCommand = ROLL_COMMAND_NONE;
        return command;
    }
    std::uint16_t GetRollLevel() const { return rollLevel; }
    std::uint16_t GetRollMix() const { return rollMix; }
    std::uint16_t GetTransGate() const { return transGate; }

protected:
    static bool IsEffectKey(int k) { return k < kEffectKeyCount; }
    static std::uint16_t KeyBit(int k) { return static_cast<std::uint16_t>(1u << k); }

    void TakeOverdubEvent();
    void TakeKeyEvent(int k);
    void ClearTracks();
    void ClearMasks();
    void UpdateKeyMasks(int k);
    void RestartAfterRelease();
    void Quantize(QuantizerRecord& grid, std::uint16_t gridTicks, std::uint16_t tolerance);

    // Record and knob phase.
    void ConsumeDeleteMark(int k);
    void RecordEffectKey(int k);
    void RecordVoiceKey(int k);
    void MeasureGate(int v);
    void RunKnobState(const FrameFlags& flags);
    bool RunStep(const FrameFlags& flags);
    void KnobPhaseReset();
    /** The repeat period in ticks of the current knob index. */
    std::uint16_t KnobPeriod() const;
    bool KnobOn() const { return knobBeatIndex != kUnsetByte; }
    bool OverdubOn() const { return overdubMode != OVERDUB_MODE_OFF; }
    /** Frames in `beatFraction` of a beat at this frame's tempo over a frame length of
        `frameMicros`, truncated. */
    std::uint64_t FramesOfBeat(double beatFraction, double frameMicros) const;

    // Pattern play.
    void PlayEffectStep();
    void PlayVoiceStep();
    void ClearPriorStep(int k);
    void DispatchKnobPhase(const FrameFlags& flags);
    void CountPhase(int g, bool tick);
    void Fire(int k);
    void TakeOnTimePresses();

    // Multi-tap.
    void TapKey(int k, const FrameFlags& flags);
    void StepTrans(const FrameFlags& flags);
    void CheckVoiceGate(int v);
    std::uint8_t LampOf(int k) const;
    std::uint16_t RollMixOfKnob() const;

    /** What other threads write, alone on its cache line: no wider read that the compiler makes
        of the audio thread's neighbouring fields touches it, and the writers share no line with
        the audio thread's state. */
    struct alignas(64) SharedInput
    {
        /** Indexed by key number 1..11; slot 0 is unused. */
        std::array<RhythmKeyQueue, kOverdubKey + 1> keyQueue;
        std::atomic<std::uint8_t> releaseCount{0};
        std::atomic<std::uint16_t> loopBeats{kDefaultLoopBeats};
    };
    SharedInput shared;

    // Key input. States are indexed by key number 1..11; slot 0 is unused.
    std::array<std::uint32_t, kOverdubKey + 1> keyState{};
    std::array<std::uint8_t, kRhythmKeyCount> keyMode{};
    std::uint8_t overdubMode = OVERDUB_MODE_OFF;
    std::uint8_t previousOverdubMode = OVERDUB_MODE_OFF;
    std::uint8_t deleteHeld = 0;
    std::uint8_t releaseResetPending = 0;
    std::uint16_t recordHeldKeys = 0;
    std::uint16_t recordNewKeys = 0;
    std::uint16_t playHeldKeys = 0;
    std::uint16_t playNewKeys = 0;
    std::uint16_t deleteHoldKeys = 0;

    // Knob and beat position.
    std::uint8_t knobZone = 0;
    std::uint8_t pushStep = 0;
    std::uint16_t beatCount = 0;
    std::uint16_t loopPosition = 0;
    /** The loop length in ticks taken with this frame's beat count, so the grids of the frame
        agree with its loop position even when the length changes meanwhile. */
    std::uint16_t loopTicks = kDefaultLoopBeats * kTicksPerBeat;
    QuantizerRecord halfBeatGrid;
    QuantizerRecord quarterBeatGrid;
    std::uint64_t framesSinceHalfBeat = 0;

    // Key tracks and the state of the record, knob-phase, play and output procedures.
    std::array<KeyTrack, kRhythmKeyCount> tracks;
    std::array<KeyHits, kRhythmKeyCount> hits;
    std::array<KeyGroup, kGroupCount> groups;
    std::array<VoiceGate, kVoiceCount> gates;
    std::uint8_t knobPhaseState = KNOB_PHASE_IDLE;
    std::uint8_t knobBeatIndex = kUnsetByte;
    std::uint8_t previousKnobBeatIndex = kUnsetByte;
    /** 1 the index rose, 255 it fell, 0 none. */
    std::uint8_t knobDirection = 0;
    std::uint64_t knobChangeFrames = 0;
    std::uint8_t knobPhaseMode = KNOB_PHASE_MODE_IDLE;
    std::uint16_t knobRotation = 0;
    float oneBeatMicros = 500000.0f;

    // Multi-tap, roll and trans outputs.
    std::uint8_t transTapIndex = 0;
    std::uint8_t audioFxType = AUDIO_RHYTHM_FX_NONE;
    std::uint16_t rollMix = 0;
    std::uint8_t rolling = 0;
    std::uint16_t rollCommand = ROLL_COMMAND_NONE;
    std::uint16_t rollLevel = 0;
    std::uint16_t transGate = 0;
    /** The voice keys' triggers as the voices read them; the keys' own are cleared each frame. */
    std::array<std::uint8_t, kVoiceCount> voiceTrigger{};
};
