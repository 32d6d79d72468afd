/*
 * Collects parameter notifications from a JUCE processor into a locked list that a test can read
 * from another thread. ProcessorRecorder turns each listener callback into an event through Add,
 * and the test fetches the list with Take or Copy. The result can be compared with events built by
 * Begin, Value and End, or passed to GesturesBalanced to check the order.
 */
#pragma once

// Records what a host sees of a processor's parameters: gesture begins, values and gesture ends,
// in order, with the thread each arrived on.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <ostream>

#include <mutex>
#include <thread>
#include <vector>

namespace vornax::test
{
struct HostEvent
{
    enum Kind
    {
        kBegin,
        kValue,
        kEnd
    };
    Kind kind;
    int index;
    float value;
    std::thread::id thread;
    double timeMs;

    // Ignores thread and time, so a recorded event can equal one built by hand. The value counts
    // only for kValue, within 1e-6: 0.5 matches 0.5000005 but not 0.50001.
    bool operator==(const HostEvent& o) const
    {
        return kind == o.kind && index == o.index && (kind != kValue || std::abs(value - o.value) < 1.0e-6f);
    }
};

inline HostEvent Begin(int i) { return {HostEvent::kBegin, i, 0.0f, {}, 0.0}; }
inline HostEvent Value(int i, float v) { return {HostEvent::kValue, i, v, {}, 0.0}; }
inline HostEvent End(int i) { return {HostEvent::kEnd, i, 0.0f, {}, 0.0}; }

inline std::ostream& operator<<(std::ostream& os, const HostEvent& e)
{
    // Indexed by Kind, so the order must follow the enumerators.
    const char* names[] = {"begin", "value", "end"};
    os << names[e.kind] << "(" << e.index;
    if (e.kind == HostEvent::kValue)
        os << ", " << e.value;
    return os << ")";
}

class HostEventLog
{
public:
    void Add(HostEvent::Kind kind, int index, float value)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Runs on the notifying thread, so the stored id is that of the caller.
        events.push_back({kind, index, value, std::this_thread::get_id(), juce::Time::getMillisecondCounterHiRes()});
    }
    std::vector<HostEvent> Take()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        auto out = std::move(events);
        // A moved-from vector has no guaranteed contents, so it is emptied explicitly for the next
        // recording.
        events.clear();
        return out;
    }
    std::vector<HostEvent> Copy()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

private:
    std::mutex mutex;
    std::vector<HostEvent> events;
};

/** The processor-level view the plug-in wrappers have (AudioProcessorListener). */
class ProcessorRecorder : public juce::AudioProcessorListener, public HostEventLog
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        Add(HostEvent::kValue, index, value);
    }
    // Pure virtual in the listener, so it needs a body; these changes are not recorded.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        Add(HostEvent::kBegin, index, 0.0f);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        Add(HostEvent::kEnd, index, 0.0f);
    }
};

/** Every gesture begun is ended, never begun twice, and values are sent only inside a gesture. */
inline ::testing::AssertionResult GesturesBalanced(const std::vector<HostEvent>& events)
{
    // One flag per parameter index, so indexes must lie in 0 to 63.
    std::vector<bool> open(64, false);
    for (size_t k = 0; k < events.size(); ++k)
    {
        const auto& e = events[k];
        const auto i = static_cast<size_t>(e.index);
        if (e.kind == HostEvent::kBegin && open[i])
            return ::testing::AssertionFailure() << "begin twice at event " << k << ": " << e;
        if (e.kind == HostEvent::kEnd && !open[i])
            return ::testing::AssertionFailure() << "end without begin at event " << k << ": " << e;
        if (e.kind == HostEvent::kValue && !open[i])
            return ::testing::AssertionFailure() << "value outside a gesture at event " << k << ": " << e;
        // Values leave the flag alone. Begin(2), Value(2, 0.5), End(2) sets and clears flag 2 and
        // passes, while Value(2, 0.5) alone fails at event 0.
        if (e.kind != HostEvent::kValue)
            open[i] = e.kind == HostEvent::kBegin;
    }
    // Catches a begin whose end never came, so the list must be taken after the last gesture has
    // finished. An empty list succeeds.
    for (size_t i = 0; i < open.size(); ++i)
        if (open[i])
            return ::testing::AssertionFailure() << "gesture " << i << " left open";
    return ::testing::AssertionSuccess();
}
} // namespace vornax::test
