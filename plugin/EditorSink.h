#pragma once

#include "BoundedMpscQueue.h"
#include "ParamTypes.h"
#include "VornMessage.h"

#include <cstring>

/** One message to the editor as a plain record: posting it never touches the heap. */
struct GuiQueueEntry
{
    static constexpr int kTextCapacity = 24;

    GuiMessageId_t id = GUI_MSG_HOST_PARAM;
    int index = 0;
    int value = 0;
    char text[kTextCapacity] = {};

    /** Copies text, cut to the capacity. */
    void SetText(const char* source)
    {
        std::strncpy(text, source != nullptr ? source : "", kTextCapacity - 1);
        text[kTextCapacity - 1] = '\0';
    }
};

/** The queue between the parameter model's threads and the editor's message thread. */
using GuiMessageQueue = BoundedMpscQueue<GuiQueueEntry, 1024>;

/**
    What the parameter model needs from an open editor. PostQueue and GetDisplayedValueOfComp
    may come from any thread (audio, host or message thread), so implementations only push into
    a GuiMessageQueue and read single atomic words; the custom-area calls come from the message
    thread only.
*/
class EditorSink
{
public:
    virtual ~EditorSink() = default;

    /** Queues a message; the editor applies it later on the message thread. False when the
        queue was full and the message is lost. */
    virtual bool PostQueue(int index, int value, const char* text, GuiMessageId_t kind) = 0;

    /** What the screen shows for Auto (0/1), InternalBpm (BPM x 100), a rhythm or scene button
        (1 while it blinks, else 0); PARAM_VALUE_NONE for anything else. */
    virtual int GetDisplayedValueOfComp(HostParamIndex_t index) const = 0;

    // Message thread only: what the unit's controls do on the open editor. An editor without
    // these parts keeps the defaults.

    /** Starts showing (or hiding) the custom area, resizing the editor. */
    virtual void SetCustomArea(bool) {}
    /** Shows the custom-area page the model holds (0 rhythm, 1 scene, 2 release) as at open:
        the tab without a page-change callback and the page's skin. */
    virtual void ShowCustomPage(int) {}
    /** True while the custom area is growing, fading or shrinking. */
    virtual bool IsCustomAreaAnimating() const { return false; }
    /** Redraws the panel's images in the given body colour. */
    virtual void UpdateComponentImage(ModelColour_t, bool) {}
    /** Shows a page of the custom area. */
    virtual void TabPageChanged(int) {}
    /** Stops the blinking overdub dot (the editor's timer 2004) when it runs. */
    virtual void StopOverdubDotTimer() {}
};
