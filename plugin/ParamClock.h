#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>

/**
    The time base and the timers of the parameter model. In the plug-in they are the model's
    juce::MultiTimer and the high-resolution counter; tests put in a clock they advance by hand,
    so every timing rule is checked without waiting.
*/
class ParamClock
{
public:
    virtual ~ParamClock() = default;

    /** Now, in microseconds. */
    virtual std::int64_t GetMicroTime() const = 0;
    /** (Re)starts the timer: it fires every milliseconds until stopped. Message thread. */
    virtual void StartTimer(int timerId, int milliseconds) = 0;
    /** Stops the timer when it runs. Message thread. */
    virtual void StopTimer(int timerId) = 0;
    virtual bool IsTimerRunning(int timerId) const = 0;
    /** The period of a running timer; 0 when it is stopped. */
    virtual int GetTimerInterval(int timerId) const = 0;
};

/** The plug-in's clock: the timers of one juce::MultiTimer, the system's microsecond count. */
class MultiTimerClock : public ParamClock
{
public:
    explicit MultiTimerClock(juce::MultiTimer& t) : timers(t) {}

    std::int64_t GetMicroTime() const override;
    void StartTimer(int timerId, int milliseconds) override { timers.startTimer(timerId, milliseconds); }
    void StopTimer(int timerId) override { timers.stopTimer(timerId); }
    bool IsTimerRunning(int timerId) const override { return timers.isTimerRunning(timerId); }
    int GetTimerInterval(int timerId) const override { return timers.getTimerInterval(timerId); }

private:
    juce::MultiTimer& timers;
};
