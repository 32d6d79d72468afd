/*
 * Runs its sources from one timer, which starts with the first source and stops when the last one
 * leaves.
 */
#include "MessageThreadRunLoop.h"

#include <algorithm>

namespace vornax::platform
{
MessageThreadRunLoop::~MessageThreadRunLoop() { stopTimer(); }

void MessageThreadRunLoop::AddSource(RunLoopSource& source)
{
    if (std::find(sources.begin(), sources.end(), &source) == sources.end())
        sources.push_back(&source);
    if (!isTimerRunning())
        startTimer(kTurnIntervalMs);
}

void MessageThreadRunLoop::RemoveSource(RunLoopSource& source)
{
    sources.erase(std::remove(sources.begin(), sources.end(), &source), sources.end());
    if (sources.empty())
        stopTimer();
}

void MessageThreadRunLoop::timerCallback()
{
    // A source may add or remove sources while it runs, so the loop walks a copy and looks each
    // one up in the live list before using its pointer.
    const auto snapshot = sources;
    for (auto* s : snapshot)
        if (std::find(sources.begin(), sources.end(), s) != sources.end())
            s->Perform();
}
} // namespace vornax::platform
