#pragma once

class BeatManager;
class RhythmManager;

/** What the per-frame rhythm driver takes from the parameter model each frame. */
struct RhythmFrameContext
{
    /** The working tempo in BPM. */
    double bpm = 120.0;
    /** The current values of the host parameters RytmKnobRot and RytmKnobPush (0..255). */
    unsigned short knobRot = 0;
    unsigned short knobPush = 0;
};

/**
    Once per frame on the audio thread: advances the beat clock, turns its tick and the nudge
    into the sequencer's beat count and runs the sequencer's procedures in their fixed order.
    A nudge change never lands on the frame of an ordinary tick: it waits two frames after one,
    and lands at once between ticks or on a 4-beat boundary once that wait has run out.
*/
class RhythmDriver
{
public:
    RhythmDriver(BeatManager& clock, RhythmManager& sequencer) : beatManager(clock), rhythmManager(sequencer) {}

    void RunFrame(const RhythmFrameContext& context);

    /** The nudge offset in ticks currently applied, 0..767. */
    int GetNudgeOffsetTicks() const { return nudgeOffsetTicks; }
    int GetNudgeHoldFrames() const { return nudgeHoldFrames; }

private:
    /** Steps the clock and returns the nudged beat count, 0..767. */
    unsigned short AdvanceClock(double bpm);
    void ApplyNudge();

    BeatManager& beatManager;
    RhythmManager& rhythmManager;
    int nudgeOffsetTicks = 0;
    int nudgeHoldFrames = 0;
};
