#pragma once

#include "ParamTypes.h"

#include <array>

/** What the beat clock and the rhythm sequencer hand to the per-frame command write. A
    default-constructed value is the neutral frame: no beat division starts, no release is
    requested, no voice is hit. */
struct RhythmFrameOutput
{
    bool halfBeat = false;
    bool quarterBeat = false;
    bool eighthBeat = false;
    bool sixteenthBeat = false;
    /** Non-zero while the sequencer counts a release request: every voice is stopped. */
    int releaseRequestCount = 0;
    /** Per-hit level index of each voice slot. */
    std::array<unsigned char, kDrumVoiceCount> hitLevels{};
};
