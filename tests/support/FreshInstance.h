#pragma once

// What a fresh instance of a bundle under test saves in this end-to-end run. The run names the
// instance counter the test bundles load (VORNAX_E2E_INSTANCE_COUNTER, or none): with one in
// place a fresh instance attaches to the link and, with no unit connected, leaves Link at 1
// (unlinked); without one it cannot attach and Link stays 2 (waiting for the link).

#include "HostedState.h"
#include "MessagePump.h"
#include "SavedState.h"

#include <cstdlib>

namespace vornax::test
{
/** True when the bundles under test find an instance counter in this run. */
inline bool CounterInPlace()
{
    const char* path = std::getenv("VORNAX_E2E_INSTANCE_COUNTER");
    return path != nullptr && juce::File::isAbsolutePath(path) && juce::File(path).existsAsFile();
}

/** The saved values of a fresh instance that has tried to attach to the link. */
inline SavedState FreshState()
{
    constexpr int kLink = 0, kUnlinked = 1, kWaiting = 2;
    SavedState s = SavedState::Defaults();
    s.Internal(kLink) = CounterInPlace() ? kUnlinked : kWaiting;
    return s;
}

/** Waits until a fresh instance saves FreshState(), for at most 10 s: an LV2 instance attaches
    on its message thread, after its creation returned. The caller checks what it saves. */
inline void SettleFresh(juce::AudioPluginInstance& plugin, Bytes (*unwrap)(const juce::MemoryBlock&))
{
    const Bytes fresh = BuildChunk(FreshState()).bytes;
    PumpUntil(
        [&]
        {
            juce::MemoryBlock state;
            plugin.getStateInformation(state);
            return unwrap(state) == fresh;
        },
        10000);
}
} // namespace vornax::test
