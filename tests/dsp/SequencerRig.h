#pragma once

// The beat clock, the sequencer and the per-frame driver without the plug-in: keys are pressed
// by key number (1..5 effects, 6..10 voices, 11 the overdub group) and each frame's output is
// kept with the clock's tick.

#include "rhythm/BeatManager.h"
#include "rhythm/RhythmDriver.h"
#include "rhythm/RhythmManager.h"

#include <vector>

namespace vornax::test
{
constexpr int kRollKeyNumber = 1;
constexpr int kTransKeyNumber = 2;
constexpr int kKickKeyNumber = 6;
constexpr int kSnareKeyNumber = 7;
constexpr int kOverdubKeyNumber = 11;
constexpr int kOverdubRecordEvent = 1;
constexpr int kOverdubPlayEvent = 2;
/** Knob rotations of zones 0 (off), 1 and 3 and push values of steps 0 and 8. */
constexpr unsigned short kKnobOff = 3;
constexpr unsigned short kKnobZone1 = 50;
constexpr unsigned short kKnobZone3 = 200;
constexpr unsigned short kPushStep8 = 185;

/** One frame as the command words and the clock saw it. */
struct SequencerFrame
{
    RhythmCommandOutput out;
    int tick = 0;
    bool tickFrame = false;
    bool halfBeat = false;
    bool quarterBeat = false;
};

struct SequencerRig
{
    BeatManager clock;
    RhythmManager sequencer{&clock};
    RhythmDriver driver{clock, sequencer};
    RhythmFrameContext context;

    /** A second clock one frame ahead: what the next frame's tick will be. */
    BeatManager lookahead;

    SequencerRig(double bpm = 120.0, unsigned short rot = kKnobZone1, unsigned short push = 0)
    {
        context.bpm = bpm;
        context.knobRot = rot;
        context.knobPush = push;
        lookahead.UpdateBeatCounterAndFlag(bpm);
    }

    int NextTick() const { return lookahead.GetTick(); }
    bool NextIsTickFrame() const { return lookahead.GetDirectBeatFlag(BEAT_INDEX_TICK_LATCH) != 0; }
    bool NextIsHalfBeat() const { return lookahead.GetDirectBeatFlag(BEAT_INDEX_1_2_BEAT) != 0; }

    /** Runs frames until the next one shows `tick`, as a tick frame or as a later frame. */
    void RunUntilNext(int tick, bool tickFrame)
    {
        while (NextTick() != tick || NextIsTickFrame() != tickFrame)
            Frame();
    }

    SequencerFrame Frame()
    {
        driver.RunFrame(context);
        lookahead.UpdateBeatCounterAndFlag(context.bpm);
        SequencerFrame f;
        f.out = driver.GetOutput();
        f.tick = clock.GetTick();
        f.tickFrame = clock.GetDirectBeatFlag(BEAT_INDEX_TICK_LATCH) != 0;
        f.halfBeat = clock.GetDirectBeatFlag(BEAT_INDEX_1_2_BEAT) != 0;
        f.quarterBeat = clock.GetDirectBeatFlag(BEAT_INDEX_1_4_BEAT) != 0;
        return f;
    }

    std::vector<SequencerFrame> Run(int frames)
    {
        std::vector<SequencerFrame> out;
        out.reserve(static_cast<size_t>(frames));
        for (int n = 0; n < frames; ++n)
            out.push_back(Frame());
        return out;
    }

    /** Runs until the frame that ticks onto `tick`; returns it. */
    SequencerFrame RunToTick(int tick)
    {
        for (;;)
        {
            const auto f = Frame();
            if (f.tickFrame && f.tick == tick)
                return f;
        }
    }

    void Key(int number, int event) { sequencer.SetRhythmKeyMode(number, event); }
};
} // namespace vornax::test
