// The built plug-ins open their editor in a window, as a host shows it, on a virtual X display.

#include "HostedState.h"
#include "MessagePump.h"
#include "PluginHost.h"
#include "SavedState.h"
#include "VirtualDisplay.h"

#include <gtest/gtest.h>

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
    PumpFor(300);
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
        3000))
        << editor->getHeight();

    editor.reset();
    PumpFor(50);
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
    // It keeps running with its window on the display.
    bool shown = false;
    for (int i = 0; i < 60 && !shown; ++i)
    {
        juce::Thread::sleep(100);
        shown = TheDisplay().CountWindowsTitled("VORNAX Plug-in") > 0;
    }
    EXPECT_EQ(waitpid(app, nullptr, WNOHANG), 0) << "it ended";
    EXPECT_TRUE(shown);
    kill(app, SIGKILL);
    waitpid(app, nullptr, 0);
}
