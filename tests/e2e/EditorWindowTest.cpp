// The built plug-ins open their editor in a window, as a host shows it, on a virtual X display.

#include "HostedState.h"
#include "MessagePump.h"
#include "PluginHost.h"
#include "SavedState.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vornax::test;

namespace
{
/** Starts Xvfb on a display of its own unless the tests already run on one. */
class VirtualDisplay : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") != nullptr)
            return;
        const int number = 200 + static_cast<int>(getpid() % 700);
        const std::string display = ":" + std::to_string(number);
        server = fork();
        if (server == 0)
        {
            // The server ends with the test, however the test ends, and does not hold its output.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        const juce::File socket("/tmp/.X11-unix/X" + juce::String(number));
        for (int i = 0; i < 100 && !socket.exists(); ++i)
            juce::Thread::sleep(50);
        setenv("DISPLAY", display.c_str(), 1);
    }
    void TearDown() override
    {
        if (server <= 0)
            return;
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }

private:
    pid_t server = -1;
};

[[maybe_unused]] auto* const display = ::testing::AddGlobalTestEnvironment(new VirtualDisplay);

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
    juce::ScopedJuceInitialiser_GUI juce;
    juce::ChildProcess app;
    ASSERT_TRUE(app.start(juce::StringArray{VORNAX_STANDALONE_APP}));
    // It keeps running with its window on the display.
    bool shown = false;
    for (int i = 0; i < 60 && !shown; ++i)
    {
        juce::Thread::sleep(100);
        juce::ChildProcess windows;
        if (windows.start(juce::StringArray{"xwininfo", "-root", "-tree"}))
            shown = windows.readAllProcessOutput().contains("\"VORNAX Plug-in\"");
    }
    EXPECT_TRUE(app.isRunning());
    EXPECT_TRUE(shown);
    app.kill();
}
