// The step engine's hits into triggers and levels: the multi-tap repeats after each hit, the
// trans gate steps, the stop at the end of a recorded voice's gate, the lamps and the audio
// rhythm effect; then the roll command, the effect level and mix and the trans gate.
#include "RhythmBase.h"
#include "RhythmTables.h"

namespace
{
constexpr std::uint8_t kTapSpan = 32;
constexpr std::uint8_t kFullLevel = 255;
constexpr std::uint8_t kTransOpen = 100;
constexpr std::uint8_t kLastPushStep = 15;
constexpr std::uint8_t kLastZone = 4;
constexpr std::uint64_t kGateGraceFrames = 7;
constexpr std::uint64_t kMinGateFrames = 90;
constexpr std::uint16_t kMixKnobStart = 11;
constexpr std::uint16_t kPercent = 100;
constexpr int kRollPowerSquarings = 5;

/** The hit level raised to the 64th power on the 0..255 scale, in integer steps. */
std::uint16_t RollLevelOf(std::uint8_t level)
{
    // This first square and the five below give the power 2 x 2^5 = 64. Each division rounds down:
    // 255 stays 255, 250 runs through 245, 235, 216, 182 and 129 to 65, and 200 ends at 0.
    unsigned u = static_cast<unsigned>(level) * level / kFullLevel;
    for (int n = 0; n < kRollPowerSquarings; ++n)
        u = u * u / kFullLevel;
    return static_cast<std::uint16_t>(u);
}
} // namespace

void RhythmBase::MultiTap(const FrameFlags& flags)
{
    // The taps run before audioFxType is chosen below, so TapKey judges voice repeats by the
    // effect of the previous frame.
    for (int k = 0; k < kRhythmKeyCount; ++k)
        TapKey(k, flags);
    // Runs after the taps because a repeat restarts the voice's timer, and before the triggers are
    // copied because it may turn one into a stop.
    for (int v = 0; v < kVoiceCount; ++v)
        CheckVoiceGate(v);
    for (int k = 0; k < kRhythmKeyCount; ++k)
        hits[static_cast<std::size_t>(k)].lamp = LampOf(k);

    // Copied before the loop below clears the triggers, so a voice trigger is seen for one frame.
    for (int v = 0; v < kVoiceCount; ++v)
        voiceTrigger[static_cast<std::size_t>(v)] = hits[static_cast<std::size_t>(kEffectKeyCount + v)].trigger;
    for (int k = 0; k < kRhythmKeyCount; ++k)
    {
        auto& key = hits[static_cast<std::size_t>(k)];
        key.hitFlag = key.stopFlag = key.pendingHit = key.pendingStop = 0;
        // The triggers of Roll and Trans are taken by the roll and trans procedure.
        if (k > kTransKey)
            key.trigger = 0;
    }

    const auto& effects = groups[0];
    audioFxType = AUDIO_RHYTHM_FX_NONE;
    if (effects.engagedCount != 0)
        for (int i = kEffectKeyCount - 1; i >= 0; --i)
            if (effects.engageOrder[static_cast<std::size_t>(i)] == effects.engagedCount)
            {
                // The key whose order number equals the engaged count decides the effect. With key
                // 0 at order 2, key 3 at order 1 and a count of 2, key 0 wins and the type is 1.
                audioFxType = static_cast<std::uint8_t>(i + 1);
                break;
            }
}

void RhythmBase::TapKey(int k, const FrameFlags& flags)
{
    auto& key = hits[static_cast<std::size_t>(k)];
    const bool idle = knobPhaseMode == KNOB_PHASE_MODE_IDLE;
    // A full counter means no taps are due, so after the knob starts nothing repeats until the
    // next hit or stop.
    if (idle)
        key.tapCounter = kTapSpan;
    if (k == kTransKey)
    {
        if (!idle)
            StepTrans(flags);
        return;
    }
    if (key.hitFlag != 0 || key.stopFlag != 0)
    {
        // A stop in the same frame cancels the hit.
        key.trigger = key.hitFlag != 0 && key.stopFlag == 0 ? kTriggerHit : 0;
        key.hitLevel = kFullLevel;
        const auto counter = groups[IsEffectKey(k) ? 0 : 1].phaseCounter[static_cast<std::size_t>(k % kEffectKeyCount)];
        // The taps count from the key's grid point.
        key.tapCounter = counter == 0 ? 0 : static_cast<std::uint8_t>((counter & 0xFF) - 1);
        // Leaving here keeps a tap from overwriting the full level of the hit itself.
        return;
    }
    if (idle || !flags.tick || key.tapCounter >= kTapSpan)
        return;

    ++key.tapCounter;
    const std::uint8_t zone = knobZone < RhythmTables::kZoneCount ? knobZone : 0;
    const auto& offsets = RhythmTables::cubMtBeatTable[zone];
    int tap = 0;
    // Starts at 1 because entry 0 is not a repeat, which also leaves 0 free to mean that no tap
    // falls on this tick.
    for (int t = 1; t < RhythmTables::kTapsPerHit; ++t)
        if (key.tapCounter == offsets[static_cast<std::size_t>(t)])
            tap = t;
    if (tap == 0)
        return;
    // The last push step in the last zone repeats at full level without consulting the volume
    // table.
    const std::uint8_t level = pushStep == kLastPushStep && zone == kLastZone
                                   ? kFullLevel
                                   : RhythmTables::cubMtVolumeTable[static_cast<std::size_t>(tap)][pushStep];
    // Under Roll, Add, RevDelay or Offset the voices do not repeat.
    const bool voiceMayRepeat = audioFxType == AUDIO_RHYTHM_FX_NONE || audioFxType == AUDIO_RHYTHM_FX_TRANS;
    if (level != 0 && (IsEffectKey(k) || voiceMayRepeat))
    {
        key.trigger = kTriggerHit;
        key.hitLevel = level;
    }
}

// Unlike TapKey, a hit does not return here: if its frame also ticks, the first gate step is
// applied at once, since a counter of 0 divides evenly by the step's entry.
void RhythmBase::StepTrans(const FrameFlags& flags)
{
    auto& key = hits[kTransKey];
    if (key.hitFlag != 0 || key.stopFlag != 0)
    {
        key.trigger = key.hitFlag != 0 && key.stopFlag == 0 ? kTriggerHit : 0;
        key.hitLevel = kTransOpen;
        key.tapCounter = 0;
        transTapIndex = 0;
    }
    if (!flags.tick)
        return;
    // Once the 32 ticks are used up, the gate stays open until the next hit or stop restarts the
    // pattern.
    if (key.tapCounter >= kTapSpan)
    {
        key.hitLevel = kTransOpen;
        return;
    }
    const std::uint8_t zone = knobZone < RhythmTables::kZoneCount ? knobZone : 0;
    // The index is checked first so that the table is not read past its last step. With an entry
    // of 8, a step can land when the counter is 0, 8, 16 or 24.
    if (transTapIndex < RhythmTables::kTransSteps &&
        key.tapCounter % RhythmTables::cubMtBeatTableTrans[zone][transTapIndex] == 0)
    {
        key.hitLevel = RhythmTables::cubMtTransTable[zone][transTapIndex][pushStep];
        key.trigger = kTriggerHit;
        ++transTapIndex;
    }
    ++key.tapCounter;
}

void RhythmBase::CheckVoiceGate(int v)
{
    auto& key = hits[static_cast<std::size_t>(kEffectKeyCount + v)];
    auto& gate = gates[static_cast<std::size_t>(v)];
    // Counts frames since the last hit, stop or repeat, and rests once it reaches kTimerIdle.
    if (key.hitFlag != 0 || key.stopFlag != 0 || key.trigger == kTriggerHit)
        key.hitTimer = 0;
    else if (key.hitTimer < kTimerIdle)
        ++key.hitTimer;

    if (gate.gateSource == GATE_SOURCE_PLAY)
        key.gateLength = gate.liveGate;
    else if (gate.gateSource == GATE_SOURCE_RECORD)
    {
        // With either index unset, the gate length of the earlier frame is kept.
        if (gate.playedGateBeat != kUnsetByte && gate.playedGateQuarter != kUnsetByte)
            key.gateLength = gate.gateTable[gate.playedGateBeat][gate.playedGateQuarter];
    }
    else
        key.gateLength = 0;

    // Checked once per hit: under the overdub the voice stops after its recorded length, never
    // sooner than 90 frames after its hit.
    if (key.hitTimer != kTimerIdle && key.hitTimer >= key.gateLength + kGateGraceFrames &&
        key.hitTimer >= kMinGateFrames)
    {
        // A recorded length of 200 frames stops the voice at 207; one of 40 stops it at 90, not at
        // 47.
        if (OverdubOn())
            key.trigger = kTriggerStop;
        // Parked outside the overdub too, so the check does not fire again before the next hit.
        key.hitTimer = kTimerIdle;
    }
}

std::uint8_t RhythmBase::LampOf(int k) const
{
    const auto& track = tracks[static_cast<std::size_t>(k)];
    if (deleteHeld != 0)
    {
        // Delete shows which keys have a track.
        bool hasTrack = false;
        for (int b = 0; b < kLoopBeatsMax; ++b)
        {
            const auto i = static_cast<std::size_t>(b);
            hasTrack =
                hasTrack || track.recordPattern[i] != 0 || track.recordOnsets[i] != 0 || track.playPattern[i] != 0;
        }
        // A key marked for deletion goes dark like an empty one, so the lit keys are those whose
        // tracks are not marked.
        return hasTrack && track.deleteMark == 0 ? kLampFull : kLampDark;
    }
    const bool engaged = groups[IsEffectKey(k) ? 0 : 1].engageOrder[static_cast<std::size_t>(k % kEffectKeyCount)] != 0;
    if (OverdubOn())
    {
        if (!engaged)
            return kLampDim;
        return knobPhaseMode != KNOB_PHASE_MODE_IDLE ? kLampFull : kLampHalf;
    }
    return engaged ? kLampBlink : kLampFull;
}

std::uint16_t RhythmBase::RollMixOfKnob() const
{
    if (knobRotation < kMixKnobStart)
        return 0;
    // The mix is 0 up to a rotation of 11, 1 at 12, and full from 11 + kFullRollMix on.
    return knobRotation < kMixKnobStart + kFullRollMix ? static_cast<std::uint16_t>(knobRotation - kMixKnobStart)
                                                       : kFullRollMix;
}

// Must follow MultiTap, which chooses audioFxType and leaves the Roll trigger in place for this
// step.
void RhythmBase::RhythmRollTransProc()
{
    rollMix = kFullRollMix;
    auto& roll = hits[kRollKey];
    if (audioFxType == AUDIO_RHYTHM_FX_ROLL)
    {
        if (knobPhaseState == KNOB_PHASE_RUN || knobPhaseState == KNOB_PHASE_CHANGE)
        {
            if (roll.trigger == kTriggerHit)
            {
                // Cleared as it is taken, so one hit gives one command: a start for the first, a
                // reposition while the roll is already running.
                roll.trigger = 0;
                rollLevel = RollLevelOf(roll.hitLevel);
                rollCommand = rolling != 0 ? ROLL_COMMAND_REPOSITION : ROLL_COMMAND_START;
                rolling = 1;
            }
        }
        else
        {
            rollLevel = 0;
            // The stop is given once, on the frame the repeats cease; under another effect the
            // branch below sets it on every frame.
            if (rolling != 0)
            {
                rollCommand = ROLL_COMMAND_STOP;
                rolling = 0;
            }
        }
        rollMix = RollMixOfKnob();
    }
    else
    {
        rollCommand = ROLL_COMMAND_STOP;
        rolling = 0;
    }

    auto& trans = hits[kTransKey];
    trans.trigger = 0;
    if (audioFxType == AUDIO_RHYTHM_FX_TRANS)
    {
        if (KnobOn())
        {
            rollLevel = kFullLevel;
            rollMix = RollMixOfKnob();
            // A level above 100 counts as fully open, which keeps the unsigned result from
            // wrapping.
            const std::uint16_t shut =
                trans.hitLevel <= kPercent ? static_cast<std::uint16_t>(kPercent - trans.hitLevel) : 0;
            // The mix sets how deep the gate cuts: a hit level of 30 gives a gate of 30 at full
            // mix, 65 at half and 100 at zero.
            transGate = static_cast<std::uint16_t>(kPercent - shut * rollMix / kFullRollMix);
            return;
        }
        // With the knob off, Trans is muted: the level is zeroed here and the gate below.
        rollLevel = 0;
    }
    transGate = 0;
}
