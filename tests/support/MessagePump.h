#pragma once

// Runs the JUCE message loop of the calling thread (the message thread of the test) for a while.

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace vornax::test
{
/** Dispatches messages until done() holds or timeoutMs passed; returns done(). */
inline bool PumpUntil(const std::function<bool()>& done, double timeoutMs)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

inline void PumpFor(double ms)
{
    PumpUntil(
        []
        {
            return false;
        },
        ms);
}
} // namespace vornax::test
