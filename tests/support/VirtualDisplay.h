#pragma once

// A virtual X display of the test's own: Xvfb with no window manager, ended with the test
// however the test ends. It also answers the desktop settings JUCE reads (theme and scale) as a
// desktop's settings daemon does; without them JUCE starts a child process for each, and a
// child forked from a process with running threads can hang under AddressSanitizer and
// outlive the test. The test's own connection uses xcb, whose errors stay with the request
// that caused them: it installs no Xlib error handler that would also cover the plug-ins'.
// Link VirtualDisplay.cpp and xcb into the test binary.

#include <string>
#include <sys/types.h>

struct xcb_connection_t;

namespace vornax::test
{
class VirtualDisplay
{
public:
    /** Starts the server and points DISPLAY at it. */
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    /** True when the server runs and the test is connected to it. */
    bool IsUp() const { return connection != nullptr; }

    /** Makes the atoms exist that a window manager's clients set on their windows (WM_PROTOCOLS,
        WM_STATE and the protocols), as on a display that a window manager serves. */
    void InternWindowManagerAtoms();

    /** The top-level windows whose title is title. */
    int CountWindowsTitled(const std::string& title) const;

private:
    std::string StartServer();
    bool Launch(const std::string& number);
    void OwnDesktopSettings();
    unsigned int Atom(const std::string& name) const;

    pid_t server = -1;
    xcb_connection_t* connection = nullptr;
    unsigned int root = 0;
};
} // namespace vornax::test
