// The built plug-ins open their editor in a window, as a host shows it, on a virtual X display.

// Before JUCE's X headers, whose macros (None) would break it.
#include <gtest/gtest.h>

#include "HostedState.h"
#include "MessagePump.h"
#include "PluginHost.h"
#include "SavedState.h"
#include "VirtualDisplay.h"

#include <X11/Xlib.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace vornax::test;

namespace
{
/** The windows go on a virtual display of the test's own, which also answers the desktop
    settings the framework reads, so that neither the host nor a plug-in starts a child process
    to read them. Started while the process has one thread. */
VirtualDisplay& TheDisplay()
{
    static VirtualDisplay display;
    return display;
}

[[maybe_unused]] const bool kDisplayStarted = TheDisplay().IsUp();

struct Format
{
    const char* name;
    const char* bundle;
    /** A host-side state that hands chunk to the plug-in; base is a state of the same plug-in. */
    juce::MemoryBlock (*wrap)(const juce::MemoryBlock& base, const Bytes& chunk);
};

const Format kFormats[] = {{"VST3", VORNAX_VST3_BUNDLE, WrapVst3}, {"LV2", VORNAX_LV2_BUNDLE, WrapLv2}};

/** Without a window manager some window-manager atoms do not exist, and the hosting side asks
    windows for them anyway; such requests fail harmlessly, so their errors are ignored. */
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

double Now() { return juce::Time::getMillisecondCounterHiRes(); }

/** After the server has answered every request made so far: whether a ConfigureNotify it sent
    is still waiting, unread by the message loop. */
bool ConfigureWaiting(::Display* connection)
{
    XSync(connection, False);
    bool found = false;
    XEvent unused;
    XCheckIfEvent(
        connection, &unused,
        [](::Display*, XEvent* event, XPointer arg) -> Bool
        {
            if (event->type == ConfigureNotify)
                *reinterpret_cast<bool*>(arg) = true;
            return False; // only looks: every event stays queued
        },
        reinterpret_cast<XPointer>(&found));
    return found;
}

/** JUCE reads the X connection only when it has something new; events already taken in while a
    request was answered wait for that. A message that no window acts on, sent again until the
    queue is empty, makes the loop hand them all on. */
void HandOnWaitingEvents(::Display* connection, ::Window window)
{
    constexpr double kWakeEveryMs = 50.0;
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = window;
    wake.xclient.format = 32;
    wake.xclient.message_type = XInternAtom(connection, "VORNAX_TEST_WAKE", False);
    auto empty = [&]
    {
        return XEventsQueued(connection, QueuedAlready) == 0;
    };
    for (const double end = Now() + kPatientMs; !empty() && Now() < end;)
    {
        XSendEvent(connection, window, False, NoEventMask, &wake);
        XFlush(connection);
        PumpUntil(empty, kWakeEveryMs);
    }
}

/**
    Closes a hosted editor as a host closes its window. JUCE's embedding component answers a
    ConfigureNotify of the plug-in's window by posting a callback that holds a plain pointer to
    itself; one still queued when the editor is deleted runs on freed memory. So the window is
    hidden first, and the editor is deleted only when no ConfigureNotify has come for two rounds of
    handing on every X event and running every callback posted until then.
*/
void CloseHostedEditor(std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    auto* peer = editor->getPeer();
    ASSERT_NE(peer, nullptr);
    auto* connection = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = reinterpret_cast<::Window>(peer->getNativeHandle());
    editor->setVisible(false);
    constexpr int kQuietRounds = 2;
    // Each round takes two round trips to the X server and a pass of the message loop.
    constexpr double kRoundsMs = 6.0 * kPatientMs;
    int quiet = 0;
    for (const double end = Now() + kRoundsMs; quiet < kQuietRounds && Now() < end;)
    {
        const bool configuring = ConfigureWaiting(connection);
        HandOnWaitingEvents(connection, window);
        ASSERT_TRUE(PumpPosted());
        quiet = !configuring && !ConfigureWaiting(connection) ? quiet + 1 : 0;
    }
    ASSERT_EQ(quiet, kQuietRounds) << "the plug-in's window kept changing";
    editor.reset();
}

class EditorWindow : public ::testing::TestWithParam<Format>
{
protected:
    EditorWindow() { XSetErrorHandler(IgnoreXError); }
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace

TEST_P(EditorWindow, OpensInAWindowAndFollowsARestoredCustomArea)
{
    juce::String error;
    auto plugin = vornax::host::LoadPlugin(juce::File(GetParam().bundle), 48000.0, 512, error);
    ASSERT_NE(plugin, nullptr) << error;
    ASSERT_TRUE(plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditor());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            return editor->getWidth() == 800 && editor->getHeight() == 350;
        },
        kPatientMs));
    EXPECT_EQ(editor->getWidth(), 800);
    EXPECT_EQ(editor->getHeight(), 350);

    // A project that shows the custom area, loaded while the editor is open: the window grows.
    juce::MemoryBlock base;
    plugin->getStateInformation(base);
    const auto project = GetParam().wrap(base, BuildChunk(Everything()).bytes);
    plugin->setStateInformation(project.getData(), static_cast<int>(project.getSize()));
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            return editor->getHeight() == 526;
        },
        kPatientMs))
        << editor->getHeight();

    CloseHostedEditor(editor);
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorWindow, ::testing::ValuesIn(kFormats),
                         [](const auto& info)
                         {
                             return std::string(info.param.name);
                         });

TEST(StandaloneWindow, StartsAndShowsTheEditor)
{
    ASSERT_TRUE(TheDisplay().IsUp()) << "Xvfb did not start";
    pid_t app = 0;
    char* const argv[] = {const_cast<char*>(VORNAX_STANDALONE_APP), nullptr};
    ASSERT_EQ(posix_spawn(&app, VORNAX_STANDALONE_APP, nullptr, nullptr, argv, environ), 0);
    // It keeps running with its window on the display; a busy machine may take a while to start it.
    constexpr double kStartMs = 60000.0;
    bool shown = false;
    for (const double end = Now() + kStartMs; !shown && Now() < end;)
    {
        juce::Thread::sleep(100);
        shown = TheDisplay().CountWindowsTitled("VORNAX Plug-in") > 0;
    }
    EXPECT_EQ(waitpid(app, nullptr, WNOHANG), 0) << "it ended";
    EXPECT_TRUE(shown);
    kill(app, SIGKILL);
    waitpid(app, nullptr, 0);
}
