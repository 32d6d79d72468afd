#pragma once

/** How a nudge call changes the beat clock's nudge count. Any non-zero value resets it. */
enum NudgeVariation_t
{
    NUDGE_ADD = 0,
    NUDGE_RESET = 1
};
