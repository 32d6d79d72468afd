#include "RhythmBase.h"

RhythmBase::RhythmBase() { InitializeBeatOverDub(); }

void RhythmBase::InitializeBeatOverDub()
{
    for (auto& queue : shared.keyQueue)
        queue.Clear();
    keyState.fill(0);
    keyMode.fill(KEY_MODE_UP);
    overdubMode = OVERDUB_MODE_OFF;
    previousOverdubMode = OVERDUB_MODE_OFF;
    deleteHeld = 0;
    shared.releaseCount.store(0, std::memory_order_relaxed);
    releaseResetPending = 0;
    recordHeldKeys = recordNewKeys = playHeldKeys = playNewKeys = deleteHoldKeys = 0;

    knobZone = 0;
    pushStep = 0;
    beatCount = 0;
    loopPosition = 0;
    shared.loopBeats.store(kDefaultLoopBeats, std::memory_order_relaxed);
    loopTicks = kDefaultLoopBeats * kTicksPerBeat;
    halfBeatGrid = {};
    quarterBeatGrid = {};
    framesSinceHalfBeat = 0;

    tracks.fill(KeyTrack{});
    hits.fill(KeyHits{});
    groups.fill(KeyGroup{});
    gates.fill(VoiceGate{});
    knobPhaseState = KNOB_PHASE_IDLE;
    knobBeatIndex = kUnsetByte;
    previousKnobBeatIndex = kUnsetByte;
    knobDirection = 0;
    knobChangeFrames = 0;
    knobPhaseMode = KNOB_PHASE_MODE_IDLE;
    knobRotation = 0;

    transTapIndex = 0;
    audioFxType = AUDIO_RHYTHM_FX_NONE;
    rollMix = 0;
    rolling = 0;
    rollCommand = ROLL_COMMAND_NONE;
    rollLevel = 0;
    transGate = 0;
    voiceTrigger.fill(0);
}

void RhythmBase::SetRhythmKeyMode(int key, int event)
{
    if (key < 1 || key > kOverdubKey)
        return;
    shared.keyQueue[static_cast<std::size_t>(key)].Push(static_cast<unsigned>(event));
}

void RhythmBase::InitializeBeatOverDubBeatLength(unsigned short beats)
{
    // The loop position is taken modulo the length and the tracks hold eight beats: a length of
    // 0 would divide by zero and one above 8 would run past the tracks.
    if (beats >= 1 && beats <= kLoopBeatsMax)
        shared.loopBeats.store(beats, std::memory_order_relaxed);
}

void RhythmBase::ReleaseRhythmProc()
{
    // A new request may arrive while the count runs down; it restarts the count.
    std::uint8_t count = shared.releaseCount.load(std::memory_order_relaxed);
    do
    {
        if (count == 0)
            return;
    } while (!shared.releaseCount.compare_exchange_weak(count, static_cast<std::uint8_t>(count - 1),
                                                        std::memory_order_relaxed));
    if (count == kReleaseFrames)
        RestartAfterRelease();
}

void RhythmBase::RestartAfterRelease()
{
    playHeldKeys = 0;
    playNewKeys = 0;
    for (auto& group : groups)
    {
        group.engageOrder.fill(0);
        group.phaseCounter.fill(0);
        group.engagedCount = 0;
    }
    const KeyHits initial;
    for (auto& key : hits)
    {
        key.onTimePress = 0;
        key.pendingHit = 0;
        key.tapCounter = initial.tapCounter;
        key.hitTimer = initial.hitTimer;
        key.gateLength = initial.gateLength;
    }
    // The key procedure of this frame switches the overdub off and clears every track.
    releaseResetPending = 1;
}
