#include "core/PairRing.h"
#include "core/PluginBase.h"

#include <algorithm>

using namespace vornax;

// The roll: a start records the rhythm signal (input plus drums) into rhythmRollMemory and keeps
// the output dry, since the first pass of the repeated segment is the live signal; each
// re-position fades the roll out, jumps back to the start of the recording and fades it in; a
// stop fades it out. Recording goes on, also after a stop, until the memory is full.

namespace
{
constexpr std::int16_t ROLL_CMD_START = 69;
constexpr std::int16_t ROLL_CMD_REPOSITION = 68;
constexpr std::int16_t ROLL_CMD_STOP = 85;

constexpr float kSilent = 1.0f / 160.0f;
constexpr float kFull = 1.0f - 1.0f / 160.0f;
constexpr int kMixWordFull = 255;
/** Playback runs in two halves, each followed by the gain checks. */
constexpr int kHalfPairs = PluginBase::kFrameSize / 2;
} // namespace

void PluginBase::RythmfxRoll(float* left, float* right)
{
    RollState& r = roll;

    std::int16_t& command = cmdWords.value[CMD_ROLL_COMMAND];
    const std::int16_t action = command == ROLL_CMD_STOP         ? ROLL_ACTION_STOP
                                : command == ROLL_CMD_START      ? ROLL_ACTION_START
                                : command == ROLL_CMD_REPOSITION ? ROLL_ACTION_REPOSITION
                                                                 : ROLL_ACTION_NONE;
    if (action != ROLL_ACTION_NONE)
    {
        r.pendingCommand = action;
        r.rollAction = action;
    }
    command = 0;

    if (r.firstCall == 1)
    {
        // The first call after a reset records from here, silently and with nothing pending.
        RollRestart();
        r.rollGain = 1.0f;
        r.rollGainTarget = 1.0f;
        r.rollGainStep = 0.0f;
        r.rollAction = ROLL_ACTION_NONE;
        r.pendingCommand = ROLL_ACTION_NONE;
        RampHold(r.wet, 0.0f);
        RampHold(r.dry, 1.0f);
        r.mixLast = 0;
        r.firstCall = 0;
    }

    if (cmdWords.rollMixCopy != r.mixLast)
    {
        // A mix word beyond 0..255 is held there, so that both gains stay within 0..1.
        const float x = static_cast<float>(std::clamp<int>(cmdWords.rollMixCopy, 0, kMixWordFull)) / kMixWordFull;
        RampTo(r.wet, 1.0f - (1.0f - x) * (1.0f - x), rampStepUp, kRampFrames);
        RampTo(r.dry, 1.0f - x * x, rampStepUp, kRampFrames);
        r.mixLast = cmdWords.rollMixCopy;
    }

    RollTakePending();

    if (r.rollStarting == 1)
    {
        // Dry while starting; the mix is ramped in afresh once the roll is heard.
        RampHold(r.wet, 0.0f);
        RampHold(r.dry, 1.0f);
        r.mixLast = 0;
    }

    RollRecord();

    RhythmBus& bus = rhythmBus[kRhythmEffectBus];
    if (r.rollAction == ROLL_ACTION_STOP && r.rollGain < kSilent)
        ClearFxcueSlot(kRhythmEffectBus); // stopped and silent
    else
        RollPlay();

    MixWetDry(r.wet, r.dry, left, right, bus.left, bus.right, kFrameSize);
}

void PluginBase::RollRestart()
{
    RollState& r = roll;
    r.rollGainTarget = 1.0f;
    r.rollGainStep = rampStepUp;
    r.rollStarting = 1;
    r.writePos = 0;
    r.playPos = 0;
    // The first pair that the frame recorded in this frame.
    r.recordReadPos = RingPairsBack(rhythmHistoryWrite, kFrameSize, DelayMemory::kRhythmHistoryPairs);
    r.rollRecordFull = 0;
}

void PluginBase::RollFadeOut()
{
    roll.rollGainTarget = 0.0f;
    roll.rollGainStep = rampStepDown;
}

void PluginBase::RollTakePending()
{
    RollState& r = roll;
    const bool silent = r.rollGain < kSilent;
    switch (r.pendingCommand)
    {
        case ROLL_ACTION_STOP:
            if (r.rollGainTarget > kSilent)
                RollFadeOut();
            break;
        case ROLL_ACTION_START: silent ? RollRestart() : RollFadeOut(); break;
        case ROLL_ACTION_REPOSITION:
            if (silent)
            {
                r.playPos = 0;
                r.rollGainTarget = 1.0f;
                r.rollGainStep = rampStepUp;
            }
            else
                RollFadeOut();
            break;
        default: break;
    }
    r.pendingCommand = ROLL_ACTION_NONE;
}

void PluginBase::RollRecord()
{
    RollState& r = roll;
    if (r.rollRecordFull != 0)
        return;
    // The write position never wraps: a full memory ends the recording.
    const std::int32_t pairs = std::min(kFrameSize, DelayMemory::kRhythmRollPairs - r.writePos);
    r.recordReadPos = ReadRingPairs(blockCopyParams, delayMemory.rhythmHistory, DelayMemory::kRhythmHistoryPairs,
                                    r.recordReadPos, delayMemory.rhythmRollMemory + 2 * r.writePos, pairs);
    r.writePos += pairs;
    if (r.writePos >= DelayMemory::kRhythmRollPairs)
        r.rollRecordFull = 1;
}

void PluginBase::RollPlay()
{
    RollState& r = roll;
    RhythmBus& bus = rhythmBus[kRhythmEffectBus];
    for (int half = 0; half < 2; ++half)
    {
        r.playPos = ReadRingPairs(blockCopyParams, delayMemory.rhythmRollMemory, DelayMemory::kRhythmRollPairs,
                                  r.playPos, r.work, kHalfPairs);
        for (int k = 0; k < kHalfPairs; ++k)
        {
            r.rollGain += r.rollGainStep;
            bus.left[half * kHalfPairs + k] = r.work[2 * k] * r.rollGain;
            bus.right[half * kHalfPairs + k] = r.work[2 * k + 1] * r.rollGain;
        }

        if (r.rollGain < kSilent)
        {
            // A fade-out has ended: carry out what it waited for.
            r.rollGain = r.rollGainTarget;
            r.rollGainTarget = 1.0f;
            r.rollGainStep = rampStepUp;
            r.rollStarting = 0;
            switch (r.rollAction)
            {
                case ROLL_ACTION_STOP:
                    r.rollGainTarget = 0.0f;
                    r.rollGainStep = 0.0f;
                    break;
                case ROLL_ACTION_START: RollRestart(); break;
                case ROLL_ACTION_REPOSITION: r.playPos = 0; break;
                default: break;
            }
        }
        if (r.rollGain > kFull)
        {
            r.rollGain = r.rollGainTarget;
            r.rollGainStep = 0.0f;
            r.rollAction = ROLL_ACTION_NONE;
        }
    }
}
