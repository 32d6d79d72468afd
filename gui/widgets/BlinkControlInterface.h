#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** Steady lamp state of a blink button; also the phase that the editor's blink clock passes on. */
enum ButtonState_t
{
    BUTTON_STATE_DARK = 0,
    BUTTON_STATE_BRIGHT = 1,
};

/**
    Blink state shared by the blinking widgets. The editor's 250 ms blink clock advances the phase
    of every blinking widget with TriggerBlink; a widget that does not blink ignores it.
    The state is written on the message thread only, but the parameter model reads it from the
    thread that posts a change, so it is kept in a relaxed atomic word.
*/
class BlinkControlInterface
{
public:
    enum BlinkState_t
    {
        BLINK_STATE_OFF = 0,
        BLINK_STATE_DARK = 1,
        BLINK_STATE_BRIGHT = 2,
    };

    explicit BlinkControlInterface(BlinkState_t initialState);
    virtual ~BlinkControlInterface() = default;

    /** The component repainted on every change (also when the state stays the same). */
    void SetBlinkComponent(juce::Component* component);

    void StartBlinkWithDark();
    void StartBlinkWithBright();
    void StopBlink();
    void TriggerBlink(ButtonState_t phase);

    bool IsBlinkOn() const { return GetBlinkState() != BLINK_STATE_OFF; }
    bool IsBlinkDark() const { return GetBlinkState() == BLINK_STATE_DARK; }
    bool IsBlinkBright() const { return GetBlinkState() == BLINK_STATE_BRIGHT; }
    BlinkState_t GetBlinkState() const { return blinkState.load(std::memory_order_relaxed); }

private:
    void SetState(BlinkState_t state);

    juce::Component* blinkComponent = nullptr;
    std::atomic<BlinkState_t> blinkState;
};
