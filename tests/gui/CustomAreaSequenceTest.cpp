/*
 * Checks the order in which the custom area is opened and closed by logging what the sequence asks
 * of a fake editor. Opening hides the tab, grows the editor and then fades in; closing fades out
 * first and shrinks when the fade ends. There is no timer: a test ends a fade by calling
 * FadeFinished itself.
 */
#include "gui/CustomAreaSequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** An editor that records what the sequence asks and calls back as the framework would. */
struct Stage : CustomAreaSequence::Stage
{
    int GetEditorHeight() const override { return height; }
    void SetEditorHeight(int h) override
    {
        // The new height must be stored before Resized() runs, since the sequence can ask for it
        // from inside that call.
        height = h;
        log.push_back("size " + std::to_string(h));
        // This re-enters the sequence before its own request has returned, which is why "fade 10"
        // follows "size 526" in the log without another call from the test.
        sequence->Resized(); // setSize calls resized() at once
    }
    // Alpha is logged in tenths as a whole number: 0 gives "alpha 0" and 1 gives "alpha 10".
    void SetTabAlpha(float a) override { log.push_back("alpha " + std::to_string(int(a * 10))); }
    void FadeTabTo(float a) override { log.push_back("fade " + std::to_string(int(a * 10))); }

    int height = CustomAreaSequence::kPanelHeight;
    std::vector<std::string> log;
    // Must be set before the first height change, which uses it unchecked.
    CustomAreaSequence* sequence = nullptr;
};

struct Fixture : ::testing::Test
{
    // The two objects refer to each other. The stage is declared first so that it exists when the
    // sequence takes it, and the link back is set once both are built.
    Fixture() { stage.sequence = &sequence; }
    Stage stage;
    CustomAreaSequence sequence{stage};
};
using S = CustomAreaSequence;
} // namespace

TEST_F(Fixture, ShowGrowsThenFadesIn)
{
    sequence.SetCustomArea(true);
    EXPECT_EQ(stage.log, (std::vector<std::string>{"alpha 0", "size 526", "fade 10"}));
    EXPECT_EQ(sequence.GetState(), CUSTOM_AREA_STATE_FADING_IN);
    EXPECT_TRUE(sequence.IsAnimating());
    sequence.FadeFinished();
    EXPECT_EQ(sequence.GetState(), CUSTOM_AREA_STATE_IDLE);
    EXPECT_FALSE(sequence.IsAnimating());
}

// The area starts open at 526. The shrink to 350 must wait for FadeFinished, or the tab would be
// cut off while still visible.
TEST_F(Fixture, HideFadesOutThenShrinks)
{
    stage.height = S::kWithAreaHeight;
    sequence.SetCustomArea(false);
    EXPECT_EQ(sequence.GetState(), CUSTOM_AREA_STATE_FADING_OUT);
    sequence.Resized();
    EXPECT_EQ(sequence.GetState(), CUSTOM_AREA_STATE_FADING_OUT) << "resized() does nothing while fading";
    sequence.FadeFinished();
    EXPECT_EQ(stage.log, (std::vector<std::string>{"fade 0", "size 350"}));
    EXPECT_EQ(sequence.GetState(), CUSTOM_AREA_STATE_IDLE);
}

TEST_F(Fixture, RequestsForTheStateAlreadyShownChangeNothing)
{
    sequence.SetCustomArea(false);
    // Set directly, without a Resized() call, so the log stays empty unless the sequence itself
    // acts.
    stage.height = S::kWithAreaHeight;
    sequence.SetCustomArea(true);
    EXPECT_TRUE(stage.log.empty());
    EXPECT_EQ(sequence.GetState(), CUSTOM_AREA_STATE_IDLE);
    stage.height = 400;
    sequence.SetCustomArea(false);
    EXPECT_TRUE(stage.log.empty()) << "a height of neither size: nothing";
    EXPECT_EQ(sequence.GetState(), CUSTOM_AREA_STATE_IDLE);
}

// No size entry appears in the log: the editor is still at full height, so turning the fade round
// is enough.
TEST_F(Fixture, AShowWhileFadingOutReversesTheFade)
{
    stage.height = S::kWithAreaHeight;
    sequence.SetCustomArea(false);
    sequence.SetCustomArea(true);
    EXPECT_EQ(stage.log, (std::vector<std::string>{"fade 0", "fade 10"}));
    EXPECT_EQ(sequence.GetState(), CUSTOM_AREA_STATE_FADING_IN);
    sequence.FadeFinished();
    EXPECT_EQ(stage.height, S::kWithAreaHeight) << "the area stays, shown";
    EXPECT_EQ(sequence.GetState(), CUSTOM_AREA_STATE_IDLE);
}

TEST_F(Fixture, AHideWhileFadingInFadesOut)
{
    sequence.SetCustomArea(true);
    sequence.SetCustomArea(true);
    EXPECT_EQ(sequence.GetState(), CUSTOM_AREA_STATE_FADING_IN) << "a second show keeps the fade running";
    sequence.SetCustomArea(false);
    // One finish is enough: the hide replaced the running fade-in, and this ends the fade-out that
    // shrinks the editor.
    sequence.FadeFinished();
    EXPECT_EQ(stage.height, S::kPanelHeight);
    EXPECT_EQ(sequence.GetState(), CUSTOM_AREA_STATE_IDLE);
}
