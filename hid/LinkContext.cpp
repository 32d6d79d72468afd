/*
 * Builds the one context of this plug-in image on first use and fills in what it runs on, from the
 * backend factory to the alert sink.
 */
#include "LinkContext.h"

#include "InstanceCountManager.h"
#include "InstanceCounterPath.h"
#include "MessageThread.h"
#include "platform/hid/LinuxHidBackend.h"
#include "platform/juce/MessageThreadRunLoop.h"

#include <juce_events/juce_events.h>

namespace
{
// The message thread's loop turns every 10 ms; the device list is read again every 500 ms.
constexpr int kEnumerateEveryTurns = 500 / vornax::platform::MessageThreadRunLoop::kTurnIntervalMs;
} // namespace

void AssertLinkThread() { jassert(vornax::OnMessageThread()); }

// Defined here, where InstanceCountManager is complete, because destroying the unique_ptr member
// needs the full type.
LinkContext::LinkContext() = default;
LinkContext::~LinkContext() = default;

LinkContext& LinkContext::ForThisImage()
{
    // The context keeps pointers to these two statics, so they come first and outlive it.
    static vornax::platform::MessageThreadRunLoop messageLoop;
    static AsyncAlertWindowSink alertSink;
    struct ImageContext : LinkContext
    {
        ImageContext()
        {
            makeBackend = []
            {
                return std::make_unique<vornax::platform::LinuxHidBackend>(VORNAX_HID_OUTPUT_REPORT_ID_PREFIX != 0);
            };
            runLoop = &messageLoop;
            enumerateEveryTurns = kEnumerateEveryTurns;
            counterLibraryPath = InstanceCounterPath();
            alerts = &alertSink;
        }
    };
    static ImageContext context;
    return context;
}
