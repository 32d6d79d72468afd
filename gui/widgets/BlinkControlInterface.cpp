/*
 * Starts, stops and clock ticks end in SetState, which stores the new state and has the registered
 * component repainted.
 */
#include "gui/widgets/BlinkControlInterface.h"

BlinkControlInterface::BlinkControlInterface(BlinkState_t initialState) : blinkState(initialState) {}

void BlinkControlInterface::SetBlinkComponent(juce::Component* component) { blinkComponent = component; }

void BlinkControlInterface::StartBlinkWithDark() { SetState(BLINK_STATE_DARK); }

void BlinkControlInterface::StartBlinkWithBright() { SetState(BLINK_STATE_BRIGHT); }

void BlinkControlInterface::StopBlink() { SetState(BLINK_STATE_OFF); }

void BlinkControlInterface::TriggerBlink(ButtonState_t phase)
{
    // A tick always asks for a dark or bright phase, both of which count as blinking, so without
    // this test it would restart a stopped widget.
    if (!IsBlinkOn())
        return;
    SetState(phase != BUTTON_STATE_DARK ? BLINK_STATE_BRIGHT : BLINK_STATE_DARK);
}

void BlinkControlInterface::SetState(BlinkState_t state)
{
    blinkState.store(state, std::memory_order_relaxed);
    if (blinkComponent != nullptr)
        blinkComponent->repaint();
}
