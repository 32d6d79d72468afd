/*
 * Keeps the blinking ones among its registered widgets on one shared phase: Tick flips it and
 * passes it on, RestartInPhase sets it back to dark.
 */
#include "gui/widgets/BlinkClock.h"

#include <algorithm>

void BlinkClock::Add(BlinkControlInterface* member)
{
    if (member != nullptr && std::find(members.begin(), members.end(), member) == members.end())
        members.push_back(member);
}

void BlinkClock::Tick()
{
    phase = phase == BUTTON_STATE_DARK ? BUTTON_STATE_BRIGHT : BUTTON_STATE_DARK;
    for (auto* member : members)
        if (member->IsBlinkOn())
            member->TriggerBlink(phase);
}

void BlinkClock::RestartInPhase()
{
    for (auto* member : members)
        if (member->IsBlinkOn())
            member->StartBlinkWithDark();
    // The next Tick therefore goes bright, whatever came before.
    phase = BUTTON_STATE_DARK;
}
