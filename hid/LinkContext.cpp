#include "LinkContext.h"

#include "InstanceCountManager.h"
#include "InstanceCounterPath.h"
#include "platform/hid/LinuxHidBackend.h"
#include "platform/juce/MessageThreadRunLoop.h"

#include <juce_events/juce_events.h>

namespace
{
// The message thread's loop turns every 10 ms; the device list is read again every 500 ms.
constexpr int kEnumerateEveryTurns = 500 / vornax::platform::MessageThreadRunLoop::kTurnIntervalMs;
} // namespace

void AssertLinkThread()
{
    // Headless tools without a message manager have one thread only; a thread that holds the
    // message manager's lock acts for the message thread.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    jassert(mm == nullptr || mm->currentThreadHasLockedMessageManager());
    juce::ignoreUnused(mm);
}

LinkContext::LinkContext() = default;
LinkContext::~LinkContext() = default;

LinkContext& LinkContext::ForThisImage()
{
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
