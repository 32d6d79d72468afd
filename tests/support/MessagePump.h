#pragma once

// Runs the JUCE message loop of the calling thread (the message thread of the test) for a while.

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace vornax::test
{
/** The bound of a wait for something due at once or within a few timer periods. It is spent
    only when the event never comes, so it is generous enough for a loaded machine. */
constexpr double kPatientMs = 10000.0;

/** How early a JUCE timer may fire: its thread counts a new period from its own last pass (at
    most 100 ms before, later on a busy machine). */
constexpr double kTimerEarlyMs = 250.0;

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

/** Dispatches messages until every message posted to the queue before the call has been
    delivered (a marker posted now has run); false when that took longer than timeoutMs. */
inline bool PumpPosted(double timeoutMs = kPatientMs)
{
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync(
        [delivered]
        {
            delivered->store(true);
        });
    return PumpUntil(
        [&]
        {
            return delivered->load();
        },
        timeoutMs);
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
