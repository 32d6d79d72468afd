#pragma once

#include <juce_events/juce_events.h>

namespace vornax
{
/**
    True when the calling thread may act for the message thread: it is the message thread, it
    holds the message manager's lock (the message thread waits for it meanwhile), or no message
    manager exists (a headless tool, whose only thread this is). Lock-free and allocation-free,
    so the audio thread may ask: JUCE's own existsAndIsCurrentThread() locks a mutex.
*/
inline bool OnMessageThread()
{
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->currentThreadHasLockedMessageManager();
}
} // namespace vornax
