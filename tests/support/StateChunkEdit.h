#pragma once

// One internal setting changed in a loaded plug-in as a host loading an edited project would: the
// instance's own saved state is read, the value replaced in our chunk, and the state given back.

#include "HostedState.h"
#include "SavedState.h"

#include <gtest/gtest.h>

namespace vornax::test
{
/** How one plug-in wrapper carries our chunk in its host state. */
struct StateCarriage
{
    Bytes (*unwrap)(const juce::MemoryBlock&);
    juce::MemoryBlock (*wrap)(const juce::MemoryBlock&, const Bytes&);
};

/** Sets the saved internal parameter internalIndex to value in chunk (one of ours, full length). */
inline void SetSavedInternal(Bytes& chunk, int internalIndex, int value)
{
    ChunkBytes edited{chunk};
    const int slot = SavedInternalSlot(internalIndex);
    edited.PatchF32(InternalValueAt(internalIndex), SavedView(value, kSavedInternalRanges[static_cast<size_t>(slot)]));
    chunk = edited.bytes;
}

/** Loads into plugin its own state with one internal value changed; false (with a test failure)
    when the state does not carry our chunk or the plug-in does not save the new value back. */
inline bool LoadEditedState(juce::AudioPluginInstance& plugin, const StateCarriage& carriage, int internalIndex,
                            int value)
{
    juce::MemoryBlock base;
    plugin.getStateInformation(base);
    Bytes chunk = carriage.unwrap(base);
    if (chunk.size() != kChunkBytes || SavedInternalSlot(internalIndex) < 0)
    {
        ADD_FAILURE() << "no saved chunk, or internal parameter " << internalIndex << " is not saved";
        return false;
    }
    SetSavedInternal(chunk, internalIndex, value);
    const auto project = carriage.wrap(base, chunk);
    plugin.setStateInformation(project.getData(), static_cast<int>(project.getSize()));
    juce::MemoryBlock saved;
    plugin.getStateInformation(saved);
    const bool loaded = carriage.unwrap(saved) == chunk;
    EXPECT_TRUE(loaded) << "internal parameter " << internalIndex << " = " << value << " was not loaded";
    return loaded;
}
} // namespace vornax::test
