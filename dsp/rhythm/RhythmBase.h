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
        std::uint8_t onTimePress = 0;
        std::uint8_t pendingHit = 0;
        /** This frame's trigger: 1 hit, 85 stop, 0 nothing. */
        std::uint8_t trigger = 0;
        std::uint8_t hitLevel = 255;
        std::uint8_t lamp = 0x80;
        std::uint8_t tapCounter = 251;
        std::uint64_t hitTimer = kTimerIdle;
        std::uint64_t gateLength = kTimerIdle;
    };

    /** Engagement of one key group (effects, voices). */
    struct KeyGroup
    {
        std::array<std::uint8_t, kEffectKeyCount> engageOrder{};
        std::uint8_t engagedCount = 0;
        std::array<std::uint16_t, kEffectKeyCount> phaseCounter{};
    };

    /** Held lengths of one drum voice's hits. */
    struct VoiceGate
    {
        std::array<std::array<std::uint16_t, kQuartersPerBeat>, kLoopBeatsMax> gateTable{};
        std::uint8_t gateStartBeat = kUnsetByte;
        std::uint8_t gateStartQuarter = kUnsetByte;
        std::uint8_t gateSource = kUnsetByte;
        std::uint8_t playedGateBeat = kUnsetByte;
        std::uint8_t playedGateQuarter = kUnsetByte;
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
    std::uint8_t GetVoiceTrigger(int v) const { return hits[static_cast<std::size_t>(kEffectKeyCount + v)].trigger; }
    /** Level index of the last hit of voice v (0..4). */
    std::uint8_t GetVoiceHitLevel(int v) const { return hits[static_cast<std::size_t>(kEffectKeyCount + v)].hitLevel; }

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
    std::uint8_t knobPhaseState = 0;
    std::uint8_t knobBeatIndex = kUnsetByte;
    std::uint8_t previousKnobBeatIndex = kUnsetByte;
};
