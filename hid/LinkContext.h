#pragma once

#include "LinkAlerts.h"
#include "platform/hid/HidManager.h"

#include <atomic>
#include <functional>
#include <memory>

class HidUtil;
class VornHid;
class InstanceCountManager;

/** The link runs on the message thread only (its run loop, timers and listeners live there);
    a call from anywhere else is a fault of the caller, caught in debug builds. */
void AssertLinkThread();

/**
    The link's state that exists once per plug-in image (one bundle loaded into the host), and
    what that image runs on. Production code uses ForThisImage(); a test makes several contexts
    to act as several bundles in one process. Touched on the message thread only, except the
    connection flag, which a state restore on a host thread reads.
*/
struct LinkContext
{
    LinkContext();
    ~LinkContext();

    /** The context of the plug-in image this code is linked into. */
    static LinkContext& ForThisImage();

    // Per-image state.
    HidUtil* hidUtilInstance = nullptr;                       // the live device access, or null
    VornHid* hid = nullptr;                                   // the link singleton, or null
    std::atomic<bool> usbConnected{false};                    // the unit is connected; host threads read it
    std::unique_ptr<InstanceCountManager> counterManager;     // the instance-counter loader, or null
    void* counterLibrary = nullptr;                           // the counter library's handle, or null
    int deviceModelColour = 0;                                // the colour last reported by the unit (0 unknown)
    bool openRefusalReported = false;                         // the user was told the unit cannot be opened
    std::unique_ptr<vornax::platform::HidManager> hidManager; // created by the first device list

    // What this image runs on.
    std::function<std::unique_ptr<vornax::platform::HidBackend>()> makeBackend;
    vornax::platform::RunLoop* runLoop = nullptr; // the message thread's loop
    int enumerateEveryTurns = 1;                  // run-loop turns between two device listings
    juce::String counterLibraryPath;              // the instance counter's fixed location
    juce::String bundlePath;                      // empty: derived from this image's file
    LinkAlertSink* alerts = nullptr;

    JUCE_DECLARE_NON_COPYABLE(LinkContext)
};
