// The sequencer's step engine: on every 1/8-beat step it decides which effect key and which
// voice keys are engaged; while the knob is on it fires them at the knob's period, and it fires
// keys pressed on time at once.
#include "RhythmBase.h"

namespace
{
/** Marks of the effect step: the key plays the step; it plays and its phase restarts. */
constexpr std::uint8_t kMarkPlays = 1;
constexpr std::uint8_t kMarkStarts = 0x81;
// A phase counter packs two things: this top bit records that the key has already fired, and the
// low fifteen bits count ticks.
constexpr std::uint16_t kFiredBit = 0x8000;
constexpr std::uint16_t kCountBits = 0x7FFF;
constexpr std::uint16_t kFiredCountSpan = 96;
constexpr std::uint16_t kCounterWrap = 2303;
constexpr std::uint8_t kNoPhase = 255;
constexpr std::uint16_t kPhaseOffsetSpan = 32;
constexpr std::uint64_t kRetryKeepFrames = 240;
constexpr std::uint64_t kRetryStartFrames = 90;
constexpr std::uint16_t kHalfBeatTicks = 16;
constexpr std::uint16_t kQuarterBeatTicks = 8;
constexpr std::uint16_t kQuarterAlign = static_cast<std::uint16_t>(~(kQuarterBeatTicks - 1));
constexpr double kEighthOfBeat = 0.5 * 0.25;
/** The frame length in microseconds of the on-time press's eighth beat. */
constexpr double kPressFrameMicros = 666.666;

std::uint8_t StepBit(int step) { return static_cast<std::uint8_t>(1u << step); }

// A fired counter runs round 0 to 95 and keeps its flag, so 0x8000 | 95 becomes 0x8000. An unfired
// one climbs to 2303 and then returns to 0. Growing neither sets nor clears the flag.
std::uint16_t GrowCounter(std::uint16_t counter)
{
    if ((counter & kFiredBit) != 0)
        return static_cast<std::uint16_t>(kFiredBit | (((counter & kCountBits) + 1) % kFiredCountSpan));
    return counter >= kCounterWrap ? 0 : static_cast<std::uint16_t>(counter + 1);
}
} // namespace

// The order matters: the steps settle which keys are engaged, the knob phase fires those keys, an
// on-time press may replace that hit with a stop, and only then do the pending marks become flags.
// A key engaged by a step can therefore fire in the same call.
void RhythmBase::PlayPattern(const FrameFlags& flags)
{
    if (knobChangeFrames > 0)
        --knobChangeFrames;
    if (flags.eighthBeat)
    {
        PlayEffectStep();
        PlayVoiceStep();
        auto& effects = groups[0];
        // PlayEffectStep leaves the phase offset of a key that has dropped out, so the offsets are
        // reset here once no effect key is left.
        if (effects.engagedCount == 0)
        {
            effects.engageOrder.fill(0);
            effects.phaseOffset.fill(kNoPhase);
        }
    }
    DispatchKnobPhase(flags);
    TakeOnTimePresses();
    for (auto& key : hits)
    {
        // A key with nothing pending keeps the flags it already has; this loop does not clear
        // them.
        if (key.pendingHit == 0 && key.pendingStop == 0)
            continue;
        // A pending stop suppresses the hit, so this loop never raises both flags for one key.
        key.hitFlag = key.pendingHit != 0 && key.pendingStop == 0 ? 1 : 0;
        key.stopFlag = key.pendingStop;
        key.pendingHit = 0;
        key.pendingStop = 0;
    }
}

void RhythmBase::ClearPriorStep(int k)
{
    // A live-played step sounds once.
    const auto& grid = halfBeatGrid;
    auto& track = tracks[static_cast<std::size_t>(k)];
    // The grid remembers the beat and the step it last left separately. At beat 2, step 3, reached
    // in order, this drops step 2 of beat 1.
    const auto keep = static_cast<std::uint8_t>(~StepBit(grid.previousStep));
    track.playPattern[grid.previousBeat] &= keep;
    track.playOnsets[grid.previousBeat] &= keep;
    // The steps run before TakeOnTimePresses, so on an eighth-beat frame a press flagged earlier
    // is left to its pattern bits and is not handled a second time.
    hits[static_cast<std::size_t>(k)].onTimePress = 0;
}

// Works in two passes. The first collects marks while engageOrder still shows the previous step;
// the second clears it and engages one key. Clearing it earlier would make a held key look new and
// restart its phase.
void RhythmBase::PlayEffectStep()
{
    auto& group = groups[0];
    const std::size_t b = halfBeatGrid.beat;
    const std::uint8_t s = StepBit(halfBeatGrid.step);
    std::array<std::uint8_t, kEffectKeyCount> hitMarks{};
    std::array<std::uint8_t, kEffectKeyCount> engageMarks{};
    // Live play claims the step before a recorded key; a claimed step is taken.
    bool claimed = false;
    std::uint8_t count = 0;

    for (std::size_t i = 0; i < kEffectKeyCount; ++i)
    {
        const auto& track = tracks[i];
        const bool engaged = group.engageOrder[i] != 0;
        if (!claimed)
        {
            std::uint8_t pattern = track.playPattern[b];
            std::uint8_t onsets = track.playOnsets[b];
            // Under the overdub a live key wipes the marks gathered from recorded keys before it,
            // and the claim keeps later keys from adding theirs. Key 3 played live thus beats key
            // 1 recorded on the same step. ClearPriorStep still runs for each key.
            if (OverdubOn() && (pattern & s) != 0)
            {
                hitMarks.fill(0);
                engageMarks.fill(0);
                engageMarks[i] = (onsets & s) != 0 || !engaged ? kMarkStarts : kMarkPlays;
                claimed = true;
                count = 1;
            }
            else
            {
                // The live pattern has no bit at this step if the overdub is on, so the recorded
                // layer takes its place. A track with a delete mark keeps the live pattern and
                // stays silent here, although its recording still exists.
                if (OverdubOn() && track.deleteMark == 0)
                {
                    pattern = track.recordPattern[b];
                    onsets = track.recordOnsets[b];
                }
                if ((pattern & s) != 0)
                {
                    // A step without an onset continues a held key, but a key that is not engaged
                    // yet still has to start, with a fresh phase.
                    if ((onsets & s) == 0)
                    {
                        hitMarks[i] = engaged ? kMarkPlays : kMarkStarts;
                        count = 1;
                    }
                    else
                    {
                        // An onset on an engaged key does not restart its phase, unlike in the
                        // live branch above. A key that is not engaged gets the start mark only if
                        // no earlier key is marked; otherwise the second pass picks the earlier
                        // one anyway.
                        hitMarks[i] = kMarkPlays;
                        if (!engaged && count == 0)
                        {
                            hitMarks[i] = kMarkStarts;
                            count = 1;
                        }
                        else if (engaged)
                            count = 1;
                    }
                }
            }
        }
        group.engagedCount = count;
        ClearPriorStep(static_cast<int>(i));
    }

    group.engageOrder.fill(0);
    const auto& marks = claimed ? engageMarks : hitMarks;
    for (std::size_t i = 0; i < kEffectKeyCount; ++i)
    {
        if (marks[i] != kMarkPlays && marks[i] != kMarkStarts)
            continue;
        group.engageOrder[i] = 1;
        if (marks[i] == kMarkStarts)
        {
            // Its repeat phase restarts at this step.
            group.phaseOffset[i] = static_cast<std::uint8_t>(beatCount % KnobPeriod());
            group.phaseCounter[i] = 0;
        }
        // The first marked key in index order wins, which keeps the effect group at one engaged
        // key at most.
        break;
    }
}

// Several voices can be engaged at once. engageOrder holds their ranks from 1, oldest first, and
// engagedCount the highest rank. The two have to change together, or a later engagement would
// repeat a rank.
void RhythmBase::PlayVoiceStep()
{
    auto& group = groups[1];
    const std::size_t b = quarterBeatGrid.beat;
    const std::uint8_t s = StepBit(quarterBeatGrid.step);
    std::uint8_t count = group.engagedCount;

    for (std::size_t i = 0; i < kVoiceCount; ++i)
    {
        const int k = kEffectKeyCount + static_cast<int>(i);
        const auto& track = tracks[static_cast<std::size_t>(k)];
        const bool withRecord = OverdubOn() && track.deleteMark == 0;
        // Either layer is enough to sound a voice; a delete mark hides only the recorded one.
        const std::uint8_t pattern =
            static_cast<std::uint8_t>(track.playPattern[b] | (withRecord ? track.recordPattern[b] : 0));
        const std::uint8_t onsets =
            static_cast<std::uint8_t>(track.playOnsets[b] | (withRecord ? track.recordOnsets[b] : 0));
        auto& order = group.engageOrder[i];

        if ((pattern & s) == 0)
        {
            // With ranks 1, 2 and 3, losing rank 2 turns 3 into 2 and the count into 2. `order`
            // refers into the array being walked, so it must keep its value until the loop is
            // done.
            if (order != 0)
            {
                // The voices engaged after it move down one rank.
                for (auto& other : group.engageOrder)
                    if (other > order)
                        --other;
                count = count > 0 ? static_cast<std::uint8_t>(count - 1) : 0;
                order = 0;
                group.phaseOffset[i] = kNoPhase;
            }
        }
        else if ((onsets & s) != 0)
        {
            // A repeated onset keeps the rank and restarts the phase. A step without an onset
            // reaches neither branch, so a voice that is not engaged is not picked up in the
            // middle of a held note.
            if (order == 0)
                order = ++count;
            group.phaseOffset[i] = static_cast<std::uint8_t>(beatCount % KnobPeriod());
            group.phaseCounter[i] = 0;
            auto& gate = gates[i];
            // A live onset outranks a recorded one on the same step. Two steps share one gate
            // quarter, so step 5 gives quarter 2.
            gate.gateSource = (track.playOnsets[b] & s) != 0 ? GATE_SOURCE_PLAY : GATE_SOURCE_RECORD;
            gate.playedGateBeat = static_cast<std::uint8_t>(b);
            gate.playedGateQuarter = static_cast<std::uint8_t>(quarterBeatGrid.step / 2);
        }
        group.engagedCount = count;
        ClearPriorStep(k);
    }
}

void RhythmBase::DispatchKnobPhase(const FrameFlags& flags)
{
    switch (knobPhaseMode)
    {
        case KNOB_PHASE_MODE_IDLE:
            if (!OverdubOn())
                return;
            for (int v = 0; v < kVoiceCount; ++v)
            {
                auto& gate = gates[static_cast<std::size_t>(v)];
                auto& key = hits[static_cast<std::size_t>(kEffectKeyCount + v)];
                // Count 0 with the fired bit set: a voice engaged while idle stays quiet when
                // counting resumes, until a new onset writes a plain 0.
                if (gate.knobRetry == 0)
                    groups[1].phaseCounter[static_cast<std::size_t>(v)] = kFiredBit;
                else if (key.hitTimer >= kRetryKeepFrames)
                {
                    // The ring-on after the knob went off has run out.
                    gate.knobRetry = 0;
                    key.trigger = kTriggerStop;
                    key.stopFlag = 0;
                }
            }
            return;
        case KNOB_PHASE_MODE_OFF:
            if (!OverdubOn())
                return;
            // Pairs with the idle case: a voice whose hitTimer is 89 gets knobRetry and is stopped
            // there once the timer reaches 240, while one at 90 is stopped now.
            for (int v = 0; v < kVoiceCount; ++v)
            {
                auto& gate = gates[static_cast<std::size_t>(v)];
                auto& key = hits[static_cast<std::size_t>(kEffectKeyCount + v)];
                // A voice hit just before the knob went off rings on a while; the others stop.
                gate.knobRetry = key.hitTimer < kRetryStartFrames ? 1 : 0;
                if (gate.knobRetry == 0)
                    key.trigger = kTriggerStop;
                key.stopFlag = 0;
            }
            return;
        case KNOB_PHASE_MODE_CHANGE: CountPhase(1, flags.tick); return;
        case KNOB_PHASE_MODE_OFF_SHOT:
            for (int g = 0; g < kGroupCount; ++g)
            {
                // Under the overdub the voices keep their counters, so only the effect group is
                // restarted.
                if (g == 1 && OverdubOn())
                    break;
                auto& group = groups[static_cast<std::size_t>(g)];
                for (std::size_t i = 0; i < kEffectKeyCount; ++i)
                    if (group.engageOrder[i] != 0)
                        group.phaseCounter[i] = 0;
            }
            // Already idle for the rest of this call: TakeOnTimePresses will engage a pressed key
            // but not fire it.
            knobPhaseMode = KNOB_PHASE_MODE_IDLE;
            CountPhase(0, flags.tick);
            CountPhase(1, flags.tick);
            return;
        case KNOB_PHASE_MODE_RUN:
            CountPhase(0, flags.tick);
            CountPhase(1, flags.tick);
            return;
        default: knobPhaseMode = KNOB_PHASE_MODE_IDLE; return;
    }
}

void RhythmBase::CountPhase(int g, bool tick)
{
    if (!tick)
        return;
    auto& group = groups[static_cast<std::size_t>(g)];
    const std::uint16_t period = KnobPeriod();
    const bool firesOnce = g == 1 && OverdubOn();
    for (std::size_t i = 0; i < kEffectKeyCount; ++i)
    {
        if (group.engageOrder[i] == 0)
            continue;
        const int k = g * kEffectKeyCount + static_cast<int>(i);
        auto& counter = group.phaseCounter[i];
        // A counter of 0 fires, becomes 0x8000 and grows to 0x8001. At later multiples of the
        // period the flag blocks another hit.
        if (firesOnce)
        {
            // Under the overdub a voice fires once per engagement; its gate ends it.
            if ((counter & kCountBits) % period == 0)
            {
                if ((counter & kFiredBit) == 0)
                    Fire(k);
                counter |= kFiredBit;
            }
            counter = GrowCounter(counter);
            continue;
        }
        if (KnobOn() && !OverdubOn())
        {
            // The phase is derived from beatCount instead of being counted on. With period 16,
            // beatCount 34 and offset 5 it is 2 - 5 = -3, which becomes 13, so the key fires three
            // ticks later. The second modulo is needed because % keeps the sign.
            const int since = static_cast<int>(beatCount % period) - group.phaseOffset[i] % kPhaseOffsetSpan;
            counter = static_cast<std::uint16_t>(((since % period) + period) % period);
        }
        if (counter % period == 0)
        {
            // Storing 1 counts this tick as used: with period 8 the counter stands at 8 eight
            // ticks later and fires again. Where the branch above derives the counter, the next
            // tick overwrites this value.
            counter = 1;
            Fire(k);
        }
        else
            counter = GrowCounter(counter);
    }
}

// Only marks the hit; PlayPattern turns it into a flag at the end. The last writer wins, so a
// later stop in the same call replaces it.
void RhythmBase::Fire(int k)
{
    auto& key = hits[static_cast<std::size_t>(k)];
    key.pendingHit = 1;
    key.pendingStop = 0;
}

void RhythmBase::TakeOnTimePresses()
{
    const std::uint16_t period = KnobPeriod();
    for (int k = 0; k < kRhythmKeyCount; ++k)
    {
        auto& key = hits[static_cast<std::size_t>(k)];
        if (key.onTimePress == 0)
            continue;
        // Cleared ahead of the idle check below, so a press made while idle is not fired later
        // when the knob starts.
        key.onTimePress = 0;
        const bool effect = IsEffectKey(k);
        auto& group = groups[effect ? 0 : 1];
        const auto i = static_cast<std::size_t>(effect ? k : k - kEffectKeyCount);
        if (group.engageOrder[i] == 0)
        {
            if (effect)
            {
                for (std::size_t j = 0; j < kEffectKeyCount; ++j)
                {
                    if (j == i)
                        continue;
                    group.engageOrder[j] = 0;
                    group.phaseOffset[j] = 0;
                    group.phaseCounter[j] = 0;
                }
                // The one engaged effect key: it is the audio effect from this frame on.
                group.engageOrder[i] = 1;
                group.engagedCount = 1;
                group.phaseOffset[i] = 0;
            }
            else
            {
                // The new voice takes the next rank. Its offset is rounded down to a quarter beat,
                // 21 to 16, so a press slightly behind the grid still repeats on it.
                group.engageOrder[i] = ++group.engagedCount;
                group.phaseOffset[i] = static_cast<std::uint8_t>((beatCount % period) & kQuarterAlign);
            }
        }
        if (knobPhaseMode == KNOB_PHASE_MODE_IDLE)
            continue;
        // Gives the counter the value it would have had by firing on the grid point: at loop
        // position 18 it is 3. Voices under the overdub also get the fired bit, so CountPhase does
        // not strike them again.
        if (effect)
            group.phaseCounter[i] = static_cast<std::uint16_t>((loopPosition % kHalfBeatTicks + 1) % kHalfBeatTicks);
        else
            group.phaseCounter[i] = static_cast<std::uint16_t>(
                (loopPosition % kQuarterBeatTicks + 1) % kQuarterBeatTicks | (OverdubOn() ? kFiredBit : 0));
        // A voice hit less than an eighth beat ago is stopped rather than struck again.
        if (key.hitTimer > FramesOfBeat(kEighthOfBeat, kPressFrameMicros))
            Fire(k);
        else
        {
            // With a beat of 500000 microseconds the limit is 93.75, cut to 93 frames: a hitTimer
            // of 93 stops the key, 94 fires it. Clearing pendingHit also cancels a hit that
            // CountPhase marked earlier in this call.
            key.pendingStop = 1;
            key.pendingHit = 0;
        }
    }
}
