#include "GuiTestSupport.h"
#include "gui/widgets/WidgetBlinkDigits.h"
#include "gui/widgets/WidgetToggleButton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The parameter model reads what the screen shows from the thread that posts a change, while the
// message thread changes it.
TEST(ShownState, ReadableFromAnotherThreadWhileTheMessageThreadChangesIt)
{
    WidgetToggleButton autoButton("BtnAuto");
    WidgetBlinkDigits digits("DispBpm7Seg");
    std::atomic<bool> done{false};
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                // Only the reads matter here: ThreadSanitizer reports a race on a plain word.
                [[maybe_unused]] const bool on = autoButton.GetShownToggleState();
                [[maybe_unused]] const auto blink = digits.GetBlinkState();
            }
        });
    constexpr int kChanges = 2000;
    for (int i = 0; i < kChanges; ++i)
    {
        autoButton.setToggleState(i % 2 == 0, juce::dontSendNotification);
        if (i % 2 == 0)
            digits.StartBlinkWithDark();
        else
            digits.StopBlink();
        digits.TriggerBlink(BUTTON_STATE_BRIGHT);
    }
    done.store(true);
    reader.join();
    EXPECT_FALSE(autoButton.GetShownToggleState()) << "the last change (off) is what is shown";
    EXPECT_FALSE(digits.IsBlinkOn());
}
