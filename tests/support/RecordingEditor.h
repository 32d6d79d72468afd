#pragma once

// Stands in for the editor: queues every message as the editor does and reports what a screen
// would show, from atomics.

#include "EditorSink.h"

#include <array>
#include <atomic>
#include <ostream>
#include <string>
#include <vector>

namespace vornax::test
{
class RecordingEditor : public EditorSink
{
public:
    RecordingEditor()
    {
        for (auto& v : displayed)
            v.store(PARAM_VALUE_NONE);
    }

    bool PostQueue(int index, int value, const char* text, GuiMessageId_t kind) override
    {
        GuiQueueEntry entry;
        entry.id = kind;
        entry.index = index;
        entry.value = value;
        entry.SetText(text);
        posted.fetch_add(1);
        if (queue.TryPush(entry))
            return true;
        dropped.fetch_add(1);
        return false;
    }

    int GetDisplayedValueOfComp(HostParamIndex_t index) const override
    {
        return displayed[static_cast<size_t>(index)].load();
    }

    // The editor calls the unit's controls make, on the message thread.
    struct Call
    {
        std::string what;
        int value;
        bool operator==(const Call& o) const { return what == o.what && value == o.value; }
        friend std::ostream& operator<<(std::ostream& os, const Call& c)
        {
            return os << c.what << "(" << c.value << ")";
        }
    };
    void SetCustomArea(bool show) override { calls.push_back({"SetCustomArea", show ? 1 : 0}); }
    bool IsCustomAreaAnimating() const override { return animating; }
    void UpdateComponentImage(ModelColour_t colour, bool) override
    {
        calls.push_back({"UpdateComponentImage", colour});
    }
    void TabPageChanged(int page) override { calls.push_back({"TabPageChanged", page}); }
    void ShowCustomPage(int page) override { calls.push_back({"ShowCustomPage", page}); }
    void StopOverdubDotTimer() override { calls.push_back({"StopOverdubDotTimer", 0}); }
    std::vector<Call> calls;
    bool animating = false;

    /** The values of the recorded calls of one kind, in order. */
    std::vector<int> ValuesOf(const std::string& what) const
    {
        std::vector<int> values;
        for (const auto& c : calls)
            if (c.what == what)
                values.push_back(c.value);
        return values;
    }

    void SetDisplayed(HostParamIndex_t index, int value) { displayed[static_cast<size_t>(index)].store(value); }

    /** Message thread: takes everything queued so far. */
    std::vector<GuiQueueEntry> Drain()
    {
        std::vector<GuiQueueEntry> out;
        GuiQueueEntry entry;
        while (queue.TryPop(entry))
            out.push_back(entry);
        return out;
    }

    std::atomic<int> posted{0};
    std::atomic<int> dropped{0};
    // Message thread only.
    std::vector<bool> customAreaCalls;
    std::vector<int> shownPages;

private:
    GuiMessageQueue queue;
    std::array<std::atomic<int>, HOST_PARAM_NONE> displayed;
};
} // namespace vornax::test
