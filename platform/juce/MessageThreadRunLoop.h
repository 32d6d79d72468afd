#pragma once

#include "platform/hid/RunLoop.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace vornax::platform
{
/** The message thread's run loop: a timer that turns every source on the message thread. It
    runs only while it has sources. */
class MessageThreadRunLoop : public RunLoop, private juce::Timer
{
public:
    static constexpr int kTurnIntervalMs = 10;

    ~MessageThreadRunLoop() override;
    void AddSource(RunLoopSource& source) override;
    void RemoveSource(RunLoopSource& source) override;

private:
    void timerCallback() override;
    std::vector<RunLoopSource*> sources;
};
} // namespace vornax::platform
