// The rhythm knob's repeat period and the phase machine that starts, re-phases and stops the
// knob-driven repeats on beat boundaries.
#include "RhythmBase.h"
#include "RhythmTables.h"

namespace
{
constexpr std::uint8_t kRose = 1;
constexpr std::uint8_t kFell = 255;
/** Frames the direction of a knob turn is remembered after it started a change (about
    75 ms), and after the repeats started. */
constexpr std::uint64_t kChangeHoldFrames = 112;
constexpr std::uint64_t kStartHoldFrames = 300;
/** The index whose period is a quarter beat: it re-phases on the quarter-beat flag. */
constexpr std::uint8_t kQuarterBeatIndex = 9;
/** A handler changes the state a few times per frame at most; this bounds the re-runs. */
constexpr int kMaxStateRuns = 8;
} // namespace

std::uint16_t RhythmBase::KnobPeriod() const
{
    const int index = KnobOn() ? knobBeatIndex : RhythmTables::kKnobOffBeatIndex;
    return RhythmTables::guwBeatModTable[static_cast<std::size_t>(index)];
}

void RhythmBase::KnobPhase(const FrameFlags& flags)
{
    knobBeatIndex = knobZone < RhythmTables::kZoneCount ? RhythmTables::cubKnobBeatTable[knobZone] : kUnsetByte;
    // Re-run while a handler changed the state, unless it ended this frame's handling.
    for (int run = 0; run < kMaxStateRuns; ++run)
    {
        const std::uint8_t before = knobPhaseState;
        if (!RunStep(flags) || knobPhaseState == before)
            break;
    }
    previousKnobBeatIndex = knobBeatIndex;
}

bool RhythmBase::RunStep(const FrameFlags& flags)
{
    switch (knobPhaseState)
    {
        case KNOB_PHASE_IDLE:
            knobPhaseMode = KNOB_PHASE_MODE_IDLE;
            if (KnobOn())
                knobPhaseState = KNOB_PHASE_ARMED;
            return true;
        case KNOB_PHASE_ARMED:
            if (flags.halfBeat)
            {
                knobDirection = kRose;
                knobChangeFrames = kStartHoldFrames;
                KnobPhaseReset();
                knobPhaseState = KNOB_PHASE_RUN;
            }
            else if (!KnobOn())
                knobPhaseState = KNOB_PHASE_STOP_ARMED;
            return true;
        case KNOB_PHASE_RUN:
            knobPhaseMode = KNOB_PHASE_MODE_RUN;
            RunKnobState(flags);
            return true;
        case KNOB_PHASE_CHANGE:
            knobPhaseMode = KNOB_PHASE_MODE_CHANGE;
            RunKnobState(flags);
            return true;
        case KNOB_PHASE_STOPPING:
            if (KnobOn())
                knobPhaseState = KNOB_PHASE_ARMED;
            else if (OverdubOn() || flags.quarterBeat)
            {
                knobPhaseMode = KNOB_PHASE_MODE_OFF;
                knobPhaseState = KNOB_PHASE_IDLE;
                return false;
            }
            return true;
        case KNOB_PHASE_STOP_ARMED:
            if (flags.halfBeat)
            {
                knobPhaseMode = KNOB_PHASE_MODE_OFF_SHOT;
                knobPhaseState = KNOB_PHASE_STOPPING;
                return false;
            }
            if (KnobOn())
                knobPhaseState = KNOB_PHASE_ARMED;
            return true;
        default: knobPhaseState = KNOB_PHASE_IDLE; return true;
    }
}

void RhythmBase::RunKnobState(const FrameFlags& flags)
{
    if (!KnobOn())
    {
        knobDirection = 0;
        knobChangeFrames = 0;
        knobPhaseState = KNOB_PHASE_STOPPING;
        return;
    }
    if (knobBeatIndex != previousKnobBeatIndex)
    {
        // Turning on in the same direction while a change is remembered starts no new one.
        const std::uint8_t direction = knobBeatIndex > previousKnobBeatIndex ? kRose : kFell;
        if (knobChangeFrames == 0 || direction != knobDirection)
        {
            knobDirection = direction;
            knobPhaseState = KNOB_PHASE_CHANGE;
        }
        knobChangeFrames = kChangeHoldFrames;
    }
    if (knobPhaseState != KNOB_PHASE_CHANGE)
        return;
    const bool boundary = knobBeatIndex == kQuarterBeatIndex ? flags.quarterBeat : flags.halfBeat;
    if (boundary)
    {
        KnobPhaseReset();
        knobPhaseState = KNOB_PHASE_RUN;
    }
}

void RhythmBase::KnobPhaseReset()
{
    const std::uint16_t period = KnobPeriod();
    const auto offset = static_cast<std::uint8_t>(beatCount % period);
    const int groupsReset = OverdubOn() ? 1 : kGroupCount;
    for (int g = 0; g < groupsReset; ++g)
    {
        auto& group = groups[static_cast<std::size_t>(g)];
        for (int i = 0; i < kEffectKeyCount; ++i)
        {
            group.phaseCounter[static_cast<std::size_t>(i)] = 0;
            // With the knob off the phases are kept for when it comes back.
            if (KnobOn() && group.engageOrder[static_cast<std::size_t>(i)] != 0)
                group.phaseOffset[static_cast<std::size_t>(i)] = offset;
        }
    }
}
