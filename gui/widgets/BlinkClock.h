#pragma once

#include "gui/widgets/BlinkControlInterface.h"

#include <vector>

/**
    The one blink phase of the editor's blinking widgets. Every tick flips the phase and passes it
    to each member that blinks, in the order of registration, so all lamps blink together.
*/
class BlinkClock
{
public:
    static constexpr int kPeriodMs = 250;

    /** Appends a member; null and repeated members are ignored. */
    void Add(BlinkControlInterface* member);
    /** Flips the phase and triggers every blinking member with it. */
    void Tick();
    /**
        Starts every blinking member again in its dark phase and puts the phase back to dark, so
        that the next tick (the owner restarts its timer with this) shows the bright phase.
    */
    void RestartInPhase();

    ButtonState_t GetPhase() const { return phase; }
    const std::vector<BlinkControlInterface*>& GetMembers() const { return members; }

private:
    std::vector<BlinkControlInterface*> members;
    ButtonState_t phase = BUTTON_STATE_DARK;
};
