// Pressed and held keys into the key tracks: the record layer while the overdub records, the
// play layer for live play, and the held length of each voice press.
#include "RhythmBase.h"

namespace
{
constexpr int kStepsPerHalf = 4;
// Bit n of a pattern byte stands for step n of the beat, so steps 0 to 3 fill the low four bits.
constexpr std::uint8_t kFirstHalf = 0x0F;
constexpr std::uint8_t kSecondHalf = 0xF0;
constexpr std::uint16_t kGateMax = 32767;
constexpr double kTickOfBeat = 0.03125;
/** The frame length in microseconds used for the gate's start correction. */
constexpr double kGateFrameMicros = 666.0;

std::uint8_t StepBit(int step) { return static_cast<std::uint8_t>(1u << step); }
bool InFirstHalf(int step) { return step < kStepsPerHalf; }
/** The bits of the other half of the beat: what survives when a half is taken. */
std::uint8_t OtherHalf(int step) { return InFirstHalf(step) ? kSecondHalf : kFirstHalf; }
std::uint8_t HalfOf(int step) { return InFirstHalf(step) ? kFirstHalf : kSecondHalf; }
// Step 5 lies in the second half, so its start is step 4, 0x10, and HalfEnd gives step 7, 0x80.
std::uint8_t HalfStart(int step) { return StepBit(InFirstHalf(step) ? 0 : kStepsPerHalf); }
std::uint8_t HalfEnd(int step) { return StepBit(InFirstHalf(step) ? kStepsPerHalf - 1 : 2 * kStepsPerHalf - 1); }

/** The steps from `from` to the end of its half. */
std::uint8_t RestOfHalf(int from)
{
    // The shift drops the earlier steps and the half mask drops those of the other half: from step
    // 2, 0xFC and 0x0F leave 0x0C, steps 2 and 3.
    return static_cast<std::uint8_t>(HalfOf(from) & static_cast<std::uint8_t>(0xFFu << from));
}

struct Point
{
    int beat;
    int step;
};
} // namespace

// For each key the delete mark comes first, so that the new press lands in an emptied track.
// MeasureGate comes after RecordVoiceKey because it reads the gate states set there.
void RhythmBase::RhythmRecordProc()
{
    for (int k = 0; k < kEffectKeyCount; ++k)
    {
        ConsumeDeleteMark(k);
        RecordEffectKey(k);
    }
    for (int k = kEffectKeyCount; k < kRhythmKeyCount; ++k)
    {
        ConsumeDeleteMark(k);
        RecordVoiceKey(k);
        MeasureGate(k - kEffectKeyCount);
    }
}

void RhythmBase::ConsumeDeleteMark(int k)
{
    // Delete, then the key: its next recording starts from an empty track.
    auto& track = tracks[static_cast<std::size_t>(k)];
    // Until the key is recorded again the mark only hides the recording from the step methods. The
    // old steps must be wiped together with the mark, or they would sound again.
    if (track.deleteMark == 0 || ((recordNewKeys | recordHeldKeys) & KeyBit(k)) == 0)
        return;
    track.deleteMark = 0;
    track.recordPattern.fill(0);
    track.recordOnsets.fill(0);
    track.playPattern.fill(0);
}

// Writes one effect key into both layers. `now` is the actual loop position and `snapped` the half
// beat it is quantised to; a press too far behind a grid point is written at the next one.
void RhythmBase::RecordEffectKey(int k)
{
    const auto bit = KeyBit(k);
    const auto& grid = halfBeatGrid;
    auto& track = tracks[static_cast<std::size_t>(k)];
    // The record and the play layer of an effect key share one late flag: they are never in use
    // in the same frame.
    auto& late = track.recordLate;
    const std::uint8_t lastStepMask = k == kRollKey ? 0xFF : 0;
    const Point snapped{grid.quantizedBeat, grid.quantizedStep};
    const Point now{grid.beat, grid.step};

    // A roll leaves out the last step of its half.
    auto drawHalf =
        [&](std::array<std::uint8_t, kLoopBeatsMax>& pattern, std::array<std::uint8_t, kLoopBeatsMax>& onsets, Point p)
    {
        // A roll pressed at step 1 sets 0x0F and loses 0x08, which leaves 0x07 with its onset at
        // 0x01. For other keys the mask is 0 and the half stays whole.
        pattern[static_cast<std::size_t>(p.beat)] |= HalfOf(p.step);
        pattern[static_cast<std::size_t>(p.beat)] &= static_cast<std::uint8_t>(~(HalfEnd(p.step) & lastStepMask));
        onsets[static_cast<std::size_t>(p.beat)] |= HalfStart(p.step);
    };
    // One half beat holds at most one effect key.
    auto takeHalf = [&](bool recordLayer, Point p, bool clearLate)
    {
        for (int j = 0; j < kEffectKeyCount; ++j)
        {
            if (j == k)
                continue;
            auto& other = tracks[static_cast<std::size_t>(j)];
            auto& pattern = recordLayer ? other.recordPattern : other.playPattern;
            auto& onsets = recordLayer ? other.recordOnsets : other.playOnsets;
            // Only the half at p is cleared; the other four steps of that beat survive in the
            // other keys' tracks.
            pattern[static_cast<std::size_t>(p.beat)] &= OtherHalf(p.step);
            onsets[static_cast<std::size_t>(p.beat)] &= OtherHalf(p.step);
            (recordLayer ? other.recordStartBeat : other.playStartBeat) = kUnsetPoint;
            (recordLayer ? other.recordStartStep : other.playStartStep) = kUnsetPoint;
            // A new press also cancels what the other keys still have waiting. A held key passes
            // false and leaves their late and on-time flags alone.
            if (clearLate)
            {
                other.recordLate = 0;
                hits[static_cast<std::size_t>(j)].onTimePress = 0;
            }
        }
    };
    auto& onTime = hits[static_cast<std::size_t>(k)].onTimePress;

    // Record layer.
    if ((recordNewKeys & bit) != 0)
    {
        // Kept for as long as the key is held: the held branch compares against it to tell whether
        // the key has moved into another half.
        track.recordStartBeat = snapped.beat;
        track.recordStartStep = snapped.step;
        late = grid.roundedUp;
        onTime = grid.roundedUp != 0 ? 0 : 1;
        const Point p = grid.roundedUp != 0 ? snapped : now;
        drawHalf(track.recordPattern, track.recordOnsets, p);
        takeHalf(true, p, true);
    }
    else if ((recordHeldKeys & bit) != 0)
    {
        // `late` is raised only by a press and falls at the first position that is not rounded up.
        // Testing roundedUp alone would not do, since it is set again in the middle of each half.
        if (grid.roundedUp == 0)
            late = 0;
        const Point p = late != 0 ? snapped : now;
        // Held from step 4 of beat 1 into step 0 of beat 2, the key is in a different half from
        // its start, so the onsets in the first half of beat 2 are removed.
        track.recordPattern[static_cast<std::size_t>(p.beat)] |= StepBit(p.step);
        // A held effect continues into the next half without a new onset.
        if (p.beat != track.recordStartBeat || (p.step & kStepsPerHalf) != (track.recordStartStep & kStepsPerHalf))
            track.recordOnsets[static_cast<std::size_t>(p.beat)] &= OtherHalf(p.step);
        takeHalf(true, p, false);
    }
    else
    {
        track.recordStartBeat = kUnsetPoint;
        track.recordStartStep = kUnsetPoint;
    }

    // Play layer.
    if ((playNewKeys & bit) != 0)
    {
        track.playStartBeat = snapped.beat;
        track.playStartStep = snapped.step;
        Point p = now;
        if (grid.roundedUp != 0)
        {
            // The coming half is drawn ahead of time, and with onTime at 0 the press waits for the
            // step engine to reach it.
            p = snapped;
            drawHalf(track.playPattern, track.playOnsets, p);
            late = 1;
            onTime = 0;
        }
        else
        {
            // Only what is left of the current half sounds.
            late = 0;
            onTime = 1;
            // For the roll key at step 4, 0xF0 without 0x80 leaves 0x70.
            track.playPattern[static_cast<std::size_t>(now.beat)] |=
                static_cast<std::uint8_t>(RestOfHalf(now.step) & ~(HalfEnd(now.step) & lastStepMask));
        }
        track.playOnsets[static_cast<std::size_t>(now.beat)] |= StepBit(now.step);
        takeHalf(false, p, true);
    }
    else if ((playHeldKeys & bit) != 0)
    {
        if (grid.roundedUp == 0)
            late = 0;
        // The press has already drawn its half. Adding the current step before that half begins
        // would sound the key early, so only the other keys' start points are dropped.
        if (late != 0)
        {
            for (int j = 0; j < kEffectKeyCount; ++j)
                if (j != k)
                {
                    tracks[static_cast<std::size_t>(j)].playStartBeat = kUnsetPoint;
                    tracks[static_cast<std::size_t>(j)].playStartStep = kUnsetPoint;
                }
        }
        else
        {
            track.playPattern[static_cast<std::size_t>(now.beat)] |= StepBit(now.step);
            takeHalf(false, now, false);
        }
    }
    else
    {
        track.playStartBeat = kUnsetPoint;
        track.playStartStep = kUnsetPoint;
    }
}

// Runs the same logic for the record and the play layer on the quarter-beat grid. Unlike effect
// keys, voices do not clear each other's steps.
void RhythmBase::RecordVoiceKey(int k)
{
    const auto bit = KeyBit(k);
    const auto& grid = quarterBeatGrid;
    auto& track = tracks[static_cast<std::size_t>(k)];
    auto& gate = gates[static_cast<std::size_t>(k - kEffectKeyCount)];
    auto& onTime = hits[static_cast<std::size_t>(k)].onTimePress;

    struct Layer
    {
        // The key masks are copies, while the members below refer to the track and gate, so writes
        // through a layer change the real data.
        std::uint16_t newKeys, heldKeys;
        std::array<std::uint8_t, kLoopBeatsMax>& pattern;
        std::array<std::uint8_t, kLoopBeatsMax>& onsets;
        std::uint8_t& late;
        std::uint16_t& startBeat;
        std::uint16_t& startStep;
        std::uint8_t& gateState;
    };
    Layer layers[] = {
        {recordNewKeys, recordHeldKeys, track.recordPattern, track.recordOnsets, track.recordLate,
         track.recordStartBeat, track.recordStartStep, gate.recordGateState},
        {playNewKeys, playHeldKeys, track.playPattern, track.playOnsets, track.playLate, track.playStartBeat,
         track.playStartStep, gate.playGateState},
    };
    for (auto& layer : layers)
    {
        auto& snappedBeat = layer.pattern[grid.quantizedBeat];
        if ((layer.newKeys & bit) != 0)
        {
            snappedBeat |= StepBit(grid.quantizedStep);
            layer.onsets[grid.quantizedBeat] |= StepBit(grid.quantizedStep);
            layer.late = grid.roundedUp;
            if (grid.roundedUp == 0)
            {
                // The part of the press that has already played.
                for (int s = grid.quantizedStep + 1; s <= grid.step; ++s)
                    snappedBeat |= StepBit(s);
                // Both layers share this flag and neither lowers it here, so the play layer cannot
                // undo an on-time press found in the record layer.
                onTime = 1;
            }
            layer.gateState = GATE_PRESSED;
        }
        else if ((layer.heldKeys & bit) != 0)
        {
            // Once the position reaches the grid point the waiting is over, and from then on the
            // steps follow the actual position.
            if (grid.roundedUp == 0)
                layer.late = 0;
            if (layer.late != 0)
                snappedBeat |= StepBit(grid.quantizedStep);
            else
                layer.pattern[grid.beat] |= StepBit(grid.step);
            // The late state is kept apart so that MeasureGate does not count the frames before
            // the snapped point as held time.
            layer.gateState = layer.late != 0 ? GATE_HELD_LATE : GATE_HELD;
        }
        else
        {
            layer.startBeat = kUnsetPoint;
            layer.startStep = kUnsetPoint;
            // The low bit of the previous state chooses between released and idle, so this depends
            // on how the gate states are numbered.
            layer.gateState = (layer.gateState & 1) != 0 ? GATE_RELEASED : GATE_IDLE;
        }
    }
}

void RhythmBase::MeasureGate(int v)
{
    auto& gate = gates[static_cast<std::size_t>(v)];
    const auto& grid = quarterBeatGrid;
    if (gate.recordGateState == GATE_PRESSED)
    {
        gate.gateStartBeat = static_cast<std::uint8_t>(grid.quantizedBeat);
        // A quarter spans two steps: a press snapped to step 6 is filed under quarter 3.
        gate.gateStartQuarter = static_cast<std::uint8_t>(grid.quantizedStep / 2);
        gate.playedGateBeat = gate.gateStartBeat;
        gate.playedGateQuarter = gate.gateStartQuarter;
        auto& entry = gate.gateTable[gate.gateStartBeat][gate.gateStartQuarter];
        // Overwrites the length stored for this quarter. With a beat of 500000 microseconds a tick
        // is 23 frames, so a press 2 ticks behind its point starts at 1 + 3 * 23 = 70. The
        // roundedUp test matters at the loop's end, where the snapped point wraps to 0 and the
        // position would wrongly seem to lie behind it.
        entry = 1;
        // A press a little after its grid point has already been held since that point.
        if (grid.roundedUp == 0 && grid.position > grid.quantized)
            entry = static_cast<std::uint16_t>(entry + (grid.position - grid.quantized + 1) *
                                                           FramesOfBeat(kTickOfBeat, kGateFrameMicros));
        gate.gateSource = GATE_SOURCE_RECORD;
    }
    else if (gate.recordGateState == GATE_HELD && gate.gateStartBeat != kUnsetByte &&
             gate.gateStartQuarter != kUnsetByte)
    {
        // The unset marks are ruled out first because they would otherwise serve as table indices.
        // The length grows by one per call and stays at 32767.
        auto& entry = gate.gateTable[gate.gateStartBeat][gate.gateStartQuarter];
        if (entry < kGateMax)
            ++entry;
    }

    // Comes after the record part, so if both layers are pressed in the same frame the live press
    // decides the gate source.
    if (gate.playGateState == GATE_PRESSED)
    {
        // A release has no branch here, so the length of the last live press stays in place until
        // the next one restarts it at 1.
        gate.liveGate = 1;
        gate.gateSource = GATE_SOURCE_PLAY;
    }
    else if (gate.playGateState == GATE_HELD && gate.liveGate < kGateMax)
        ++gate.liveGate;
}

std::uint64_t RhythmBase::FramesOfBeat(double beatFraction, double frameMicros) const
{
    const double frames = static_cast<double>(oneBeatMicros) * beatFraction / frameMicros;
    return frames > 0.0 ? static_cast<std::uint64_t>(frames) : 0;
}
