#pragma once

#include "RhythmBase.h"

class BeatManager;

/**
    The rhythm sequencer of one plug-in instance: the sequencer state with the procedures that
    read the beat clock. Per-frame values from the parameter model reach it through the driver's
    frame context, so it is plain C++ and runs without the plug-in around it.
*/
class RhythmManager : public RhythmBase
{
public:
    explicit RhythmManager(const BeatManager* beatClock) : beatManager(beatClock) {}

    /** Snaps the loop position to the half- and quarter-beat grids by this frame's flags. */
    void RhythmBeatCountProc();
    void RhythmKnobPhaseProc() { KnobPhase(Flags()); }
    void RhythmPlayProc() { PlayPattern(Flags()); }
    void RhythmMultiTapProc() { MultiTap(Flags()); }

private:
    FrameFlags Flags() const;

    const BeatManager* beatManager;
};
