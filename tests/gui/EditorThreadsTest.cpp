// An audio thread posts lamps while the editor opens and closes: run under ThreadSanitizer.
#include "MessagePump.h"
#include "PluginProcessor.h"
#include "gui/PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using vornax::test::PumpFor;

TEST(EditorThreads, LampsPostedWhileTheEditorOpensAndCloses)
{
    PluginProcessor processor;
    std::atomic<bool> running{true};
    std::thread audio(
        [&]
        {
            // One lamp per 32-sample frame at 48 kHz, as the rhythm driver posts them.
            while (running.load())
            {
                processor.GetParamManager().PostMessageToGui(CTRL_ROLL, 8, GUI_MSG_ILLUMINATION, "RTM_ILM");
                std::this_thread::sleep_for(std::chrono::microseconds(667));
            }
        });
    for (int i = 0; i < 50; ++i)
    {
        auto editor = std::make_unique<PluginEditor>(&processor, &processor.GetParamManager());
        PumpFor(2);
        EXPECT_EQ(editor->GetQueueDropCount(), 0); // the drain keeps up with the frames
        editor.reset();
    }
    running.store(false);
    audio.join();
}
