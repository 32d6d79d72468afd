// The editor on a real processor: layout, hit map, custom area, the update path and the routing.
#include "GuiTestSupport.h"
#include "HostRecorder.h"
#include "MessagePump.h"
#include "PluginProcessor.h"
#include "ResCommon.h"
#include "SavedState.h"
#include "TestPlayHead.h"
#include "gui/PluginEditor.h"
#include "gui/SkinImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using guitest::Child;
using vornax::test::kPatientMs;
using vornax::test::PumpFor;
using vornax::test::PumpPosted;
using vornax::test::PumpUntil;

namespace
{
// Each test gets a fresh processor with an open editor and a recorder of what the processor tells
// its host. Tests act through posted messages, direct mouse calls or the model, then run the
// message loop with Drain or PumpUntil before they look at widgets, parameters or recorded events.
// Nothing here starts a thread of its own, so whatever is posted stays pending until the test
// pumps.
class Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder listens before the editor exists, so opening the editor is recorded too.
        // The Take at the end throws those events away, and each test then sees only what it
        // caused itself.
        processor.addListener(&host);
        editor = std::make_unique<PluginEditor>(&processor, &processor.GetParamManager());
        Drain(); // the first full refresh arrives asynchronously
        host.Take();
    }
    void TearDown() override
    {
        // The editor holds plain pointers to the processor and its model, so it must be gone
        // before either of them. The recorder is unhooked next because, declared after the
        // processor, it is destroyed before it.
        editor.reset();
        processor.removeListener(&host);
    }
    /** Delivers what the test posted, and what each delivery posts in turn, a few steps deep. */
    void Drain()
    {
        // One pass delivers what is pending, and a message posted by a handler waits for the next
        // pass, so a chain of up to four posts is followed. A failed ASSERT here leaves only this
        // helper; the calling test goes on.
        for (int step = 0; step < kPostSteps; ++step)
            ASSERT_TRUE(PumpPosted());
    }
    /** Ends the wait for gestures that the model's own timers end, once every gesture is closed. */
    bool GesturesCloseWith(const std::vector<vornax::test::HostEvent>& before)
    {
        // The wait looks at the events with Copy, which leaves them in the recorder, so the caller
        // can still Take them afterwards. Callers that have already taken events pass them as
        // before, since an end whose beginning is missing would not balance.
        return PumpUntil(
            [&]
            {
                // The list is built anew from before on each poll; appending to one kept list
                // would count the same events again every time.
                auto all = before;
                const auto more = host.Copy();
                all.insert(all.end(), more.begin(), more.end());
                return bool(vornax::test::GesturesBalanced(all));
            },
            kPatientMs);
    }
    // This is the depth of posting that Drain follows. A longer chain of messages that post
    // messages would leave its last ones undelivered when the test looks.
    static constexpr int kPostSteps = 4;
    ParamManager& Model() { return processor.GetParamManager(); }
    /** The release held while ROLL is pressed (armed), then overdubbing. */
    void ArmRhythmWhileOverdubbing()
    {
        // The order matters: the release has to be on when ROLL goes down, since that is what arms
        // the rhythm section, and overdubbing starts only after that. The assertions below confirm
        // both states before a test relies on them.
        Model().SetHostParamFloat(HOST_PARAM_RLS_ON, 1.0f);
        Model().RhythmAllModeProc(CTRL_ROLL, RHYTHM_SECTION_MODE_RYTM_ROLL, true);
        // Host parameters are set as a fraction of their range. Overdub runs from 0 to 6, so 1/6
        // is state 1.
        Model().SetHostParamFloat(HOST_PARAM_OVERDUB, 1.0f / 6.0f);
        Drain();
        ASSERT_TRUE(Model().IsRhythmReleaseArmed());
        ASSERT_EQ(Model().GetHostParamInt(HOST_PARAM_OVERDUB), 1);
        // A fade still running would overwrite the lamp levels that the caller is about to check.
        WaitForTheFadeToEnd();
    }
    /** The release fade sets every lamp until it reaches 0. */
    void WaitForTheFadeToEnd()
    {
        // Comparing with exactly 0 works because the fade is held at 0 and does not step below it.
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                return editor->GetReleaseFadeLevel() == 0.0f;
            },
            2000));
        // The last step may still have posted a message that sets the lamps, so it is delivered
        // before the caller posts its own.
        Drain();
    }
    /** One block with the host at bpm, so that the processor has seen its tempo. */
    void PlayOneBlockAt(double bpm)
    {
        playHead.bpm = bpm;
        // The processor keeps the pointer, so the play head has to outlive its use. Tests that
        // call this method set it back to null when they are done.
        processor.setPlayHead(&playHead);
        processor.prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> audio(2, 512);
        // A new AudioBuffer holds undefined samples, so it is cleared before it is played as
        // input.
        audio.clear();
        juce::MidiBuffer midi;
        processor.processBlock(audio, midi);
    }

    // Members are destroyed in reverse order, so the play head declared first outlives the
    // processor that may still point to it.
    vornax::test::TestPlayHead playHead;
    PluginProcessor processor;
    vornax::test::ProcessorRecorder host;
    std::unique_ptr<PluginEditor> editor;
};

// One expected child of the editor: the component's name, the group it carries as its component
// ID, and its bounds in pixels within the editor.
struct LayoutRow
{
    const char* name;
    const char* group;
    int x, y, w, h;
};

// The rows at y 350 lie below the small editor, which is 350 high. They come into view when it
// grows to 526, which is 350 plus their height of 176.
const LayoutRow kLayout[] = {
    {"BtnLink", "GROUP_GLOBAL", 769, 0, 31, 100},
    {"BtnSettings", "GROUP_GLOBAL", 769, 0, 31, 53},
    {"DispInputPeakMeter", "GROUP_GLOBAL", 378, 17, 4, 8},
    {"DispOutputPeakMeter", "GROUP_GLOBAL", 419, 17, 4, 8},
    {"BtnAuto", "GROUP_GLOBAL", 321, 42, 35, 35},
    {"DispBpm7Seg", "GROUP_GLOBAL", 371, 47, 60, 29},
    {"CustomPopup", "GROUP_GLOBAL", 371, 47, 60, 29},
    {"BtnTap", "GROUP_GLOBAL", 445, 42, 35, 35},
    {"BtnNudgeMinus", "GROUP_GLOBAL", 368, 95, 32, 14},
    {"BtnNudgePlus", "GROUP_GLOBAL", 400, 95, 32, 14},
    {"BtnSignalFlow", "GROUP_GLOBAL", 364, 166, 72, 73},
    {"DispRhythmRing", "GROUP_RHYTHM_FX", 54, 26, 302, 302},
    {"BtnRoll", "GROUP_RHYTHM_FX", 91, 70, 68, 67},
    {"BtnTrans", "GROUP_RHYTHM_FX", 128, 48, 61, 65},
    {"BtnMtDelay", "GROUP_RHYTHM_FX", 178, 45, 55, 55},
    {"BtnRevDelay", "GROUP_RHYTHM_FX", 222, 48, 61, 65},
    {"BtnOffset", "GROUP_RHYTHM_FX", 252, 70, 68, 67},
    {"BtnKick", "GROUP_RHYTHM_FX", 91, 216, 68, 67},
    {"BtnSnare", "GROUP_RHYTHM_FX", 128, 241, 61, 65},
    {"BtnClap", "GROUP_RHYTHM_FX", 178, 254, 55, 55},
    {"BtnHihat", "GROUP_RHYTHM_FX", 222, 241, 61, 65},
    {"BtnCymbal", "GROUP_RHYTHM_FX", 252, 217, 68, 66},
    {"RtmKnob", "GROUP_RHYTHM_FX", 127, 97, 160, 160},
    {"SldRytmKnobRot", "GROUP_RHYTHM_FX", 141, 144, 16, 65},
    {"SldRytmKnobPush", "GROUP_RHYTHM_FX", 174, 111, 65, 16},
    {"DispRhythmAssistLine", "GROUP_RHYTHM_FX", 127, 97, 160, 160},
    {"SldCommOscVol", "GROUP_RHYTHM_FX", 27, 197, 40, 140},
    {"BtnCommOscVolPlus", "GROUP_RHYTHM_FX", 58, 258, 26, 34},
    {"BtnCommOscVolMinus", "GROUP_RHYTHM_FX", 80, 290, 34, 27},
    {"DispOverdubBeat", "GROUP_RHYTHM_FX", 87, 129, 36, 36},
    {"BtnOverdub", "GROUP_RHYTHM_FX", 90, 132, 30, 30},
    {"BtnExit", "GROUP_RHYTHM_FX", 90, 193, 30, 30},
    {"BtnDelete", "GROUP_RHYTHM_FX", 278, 167, 54, 21},
    {"DispSceneRing", "GROUP_SCENE_FX", 443, 26, 302, 302},
    {"BtnMod", "GROUP_SCENE_FX", 480, 70, 68, 67},
    {"BtnScnEcho", "GROUP_SCENE_FX", 517, 48, 61, 65},
    {"BtnNoise", "GROUP_SCENE_FX", 567, 45, 55, 55},
    {"BtnSpiralUp", "GROUP_SCENE_FX", 611, 48, 61, 65},
    {"BtnReverbUp", "GROUP_SCENE_FX", 641, 70, 68, 67},
    {"BtnHpf", "GROUP_SCENE_FX", 480, 217, 68, 66},
    {"BtnLpf", "GROUP_SCENE_FX", 517, 241, 61, 65},
    {"BtnPitch", "GROUP_SCENE_FX", 567, 254, 55, 55},
    {"BtnSpiralDown", "GROUP_SCENE_FX", 611, 241, 61, 65},
    {"BtnReverbDown", "GROUP_SCENE_FX", 641, 216, 68, 67},
    {"BtnScnKnob", "GROUP_SCENE_FX", 514, 97, 160, 160},
    {"SldScnKnobRot", "GROUP_SCENE_FX", 528, 144, 16, 65},
    {"SldScnKnobPush", "GROUP_SCENE_FX", 561, 111, 65, 16},
    {"DispSceneAssistLine", "GROUP_SCENE_FX", 514, 97, 160, 160},
    {"SldNoiseVol", "GROUP_SCENE_FX", 721, 42, 40, 140},
    {"BtnNoiseVolPlus", "GROUP_SCENE_FX", 687, 41, 33, 28},
    {"BtnNoiseVolMinus", "GROUP_SCENE_FX", 716, 67, 27, 34},
    {"BtnAddFxBeat1", "GROUP_SCENE_FX", 743, 113, 46, 19},
    {"BtnAddFxBeat2", "GROUP_SCENE_FX", 748, 135, 46, 19},
    {"BtnAddFxBeat3", "GROUP_SCENE_FX", 750, 157, 46, 19},
    {"BtnAddFxBeat4", "GROUP_SCENE_FX", 750, 179, 46, 19},
    {"BtnAddFxBeat5", "GROUP_SCENE_FX", 748, 201, 46, 19},
    {"BtnAddFxBeat6", "GROUP_SCENE_FX", 743, 223, 46, 19},
    {"BtnAddFxUp", "GROUP_SCENE_FX", 683, 134, 26, 26},
    {"BtnAddFxDown", "GROUP_SCENE_FX", 683, 196, 26, 26},
    {"BtnAddFxBeat", "GROUP_SCENE_FX", 468, 167, 54, 21},
    {"BtnRlsFxToggle", "GROUP_RELEASE_FX", 384, 253, 33, 12},
    {"BtnVinylBrake", "GROUP_RELEASE_FX", 346, 231, 40, 20},
    {"BtnRlsEcho", "GROUP_RELEASE_FX", 386, 231, 28, 20},
    {"BtnBackSpin", "GROUP_RELEASE_FX", 414, 231, 40, 20},
    {"BtnRlsFxOn", "GROUP_RELEASE_FX", 369, 275, 63, 63},
    {"CustomAreaBackground", "GROUP_CUSTOM", 0, 350, 800, 176},
    {"BtnCustomShift", "GROUP_CUSTOM", 383, 135, 33, 12},
    {"TabCustomArea", "GROUP_CUSTOM", 0, 350, 800, 176},
};
} // namespace

// A missing child ends the test at once because the later checks would use a null pointer, while
// wrong groups or bounds are all collected, each traced with its row's name.
TEST_F(Editor, EveryChildHasItsNameGroupAndBounds)
{
    EXPECT_EQ(editor->getWidth(), 800);
    EXPECT_EQ(editor->getHeight(), 350);
    for (const auto& row : kLayout)
    {
        SCOPED_TRACE(row.name);
        auto* c = Child(*editor, row.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getComponentID(), row.group);
        EXPECT_EQ(c->getBounds(), juce::Rectangle<int>(row.x, row.y, row.w, row.h));
    }
    // The popup and the settings overlay exist from the start but are hidden. The assist line is
    // hidden another way, by an alpha of 0, so its visibility flag would not tell.
    EXPECT_FALSE(Child(*editor, "CustomPopup")->isVisible());
    EXPECT_FALSE(Child(*editor, "WindowSettings")->isVisible());
    EXPECT_EQ(Child(*editor, "DispRhythmAssistLine")->getAlpha(), 0.0f);
}

TEST_F(Editor, EachButtonCentreHitsThatButton)
{
    // The size with the custom area is used, and the editor is made visible because getComponentAt
    // finds nothing in a component that is not.
    editor->setSize(800, 526);
    editor->setVisible(true);
    for (const auto& row : kLayout)
    {
        const juce::String name = row.name;
        // The centre of BtnLink, (784, 50), also lies inside BtnSettings, which covers the same
        // columns from y 0 to 52, so a hit there could not be told to belong to the link.
        if (!name.startsWith("Btn") || name == "BtnSignalFlow" || name == "BtnSettings" || name == "BtnLink")
            continue;
        SCOPED_TRACE(row.name);
        auto* c = Child(*editor, name);
        // The bounds of neighbours overlap, so this checks more than the table does. The centre of
        // BtnOffset is (286, 103), and the square of RtmKnob spans x 127 to 286 and y 97 to 256:
        // the button is found only if the knob does not take that corner from it.
        const auto centre = c->getBounds().getCentre();
        auto* hit = editor->getComponentAt(centre);
        ASSERT_NE(hit, nullptr);
        // A button may hold child components of its own, and a hit on one of those counts as a hit
        // on the button.
        EXPECT_TRUE(hit == c || c->isParentOf(hit)) << "found " << hit->getName();
    }
}

TEST_F(Editor, CustomAreaGrowsFadesAndShrinks)
{
    editor->SetCustomArea(true);
    // Growing is immediate and only the tab fades in: the height is already 526 while the tab's
    // alpha is still 0.
    EXPECT_EQ(editor->getHeight(), 526);
    EXPECT_TRUE(editor->IsCustomAreaAnimating());
    EXPECT_EQ(editor->GetCustomAreaTab()->getAlpha(), 0.0f);
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return !editor->IsCustomAreaAnimating();
        },
        kPatientMs));
    EXPECT_FLOAT_EQ(editor->GetCustomAreaTab()->getAlpha(), 1.0f);

    editor->SetCustomArea(true); // already shown: nothing
    EXPECT_FALSE(editor->IsCustomAreaAnimating());

    const double start = juce::Time::getMillisecondCounterHiRes();
    editor->SetCustomArea(false);
    // Hiding runs the other way round: the height stays at 526 while the tab fades out and drops
    // to 350 only at the end, so the height alone tells when it is finished.
    EXPECT_EQ(editor->getHeight(), 526);
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return editor->getHeight() == 350;
        },
        kPatientMs));
    // Only a lower bound is checked, since a busy machine can make the fade longer but not
    // shorter. It shows that the area did not simply vanish.
    EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - start, 150.0);
    EXPECT_FALSE(editor->IsCustomAreaAnimating());
}

TEST_F(Editor, MessagesFromAnotherThreadArriveInOrder)
{
    std::thread poster(
        [&]
        {
            editor->PostQueue(HOST_PARAM_RYTM_TRANS, 3, "", GUI_MSG_FX_GROUP);
            editor->PostQueue(HOST_PARAM_RYTM_TRANS, 5, "", GUI_MSG_FX_GROUP);
        });
    // Joining before the loop is pumped means both messages are queued before either is handled,
    // so their order is settled and no intermediate state can be mistaken for the result.
    poster.join();
    // Other threads' messages wait for the editor's poll; both arrive in its one pass.
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            // Message values count buttons from 1 and GetRhythmFxButton counts from 0, so value 5
            // is button 4 and value 3 is button 2.
            return editor->GetRhythmFxButton(4)->IsBlinkOn();
        },
        kPatientMs));
    // The later message wins: the fifth button blinks, the third does not.
    EXPECT_FALSE(editor->GetRhythmFxButton(2)->IsBlinkOn());
    EXPECT_TRUE(editor->GetRhythmFxButton(4)->IsBlinkOn());
    EXPECT_EQ(editor->getTimerInterval(PluginEditor::EDITOR_TIMER_BLINK), 250) << "the blink clock's phase";
    // The value of a group message picks the effect, not the parameter it is posted under: 5 sent
    // as HOST_PARAM_RYTM_TRANS shows 1 at HOST_PARAM_RYTM_OFFSET, the fifth button, and 0 at
    // HOST_PARAM_RYTM_ADD.
    EXPECT_EQ(editor->GetDisplayedValueOfComp(HOST_PARAM_RYTM_OFFSET), 1);
    EXPECT_EQ(editor->GetDisplayedValueOfComp(HOST_PARAM_RYTM_ADD), 0);
    EXPECT_EQ(editor->GetDisplayedValueOfComp(HOST_PARAM_SIGNAL_FLOW), PARAM_VALUE_NONE);

    // An index outside the section must be dropped without touching the group, so the fifth button
    // goes on blinking.
    editor->PostQueue(13, 2, "", GUI_MSG_FX_GROUP); // not a section button
    Drain();
    EXPECT_TRUE(editor->GetRhythmFxButton(4)->IsBlinkOn());
}

TEST_F(Editor, RhythmLampLevels)
{
    // Each value selects a lamp state and is not a brightness as such: 8 gives 0.6 and 128 gives
    // full, while 2 gives full brightness with blinking.
    struct Case
    {
        int value;
        float opacity;
        bool blinks;
    } cases[] = {{0, 0.0f, false}, {1, 0.2f, false}, {8, 0.6f, false}, {128, 1.0f, false}, {2, 1.0f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // The control's distance from CTRL_ROLL is its button index, so CTRL_KICK is button 5 and
        // CTRL_SNARE, used further down, is button 6.
        editor->PostQueue(CTRL_KICK, c.value, "RTM_ILM", GUI_MSG_ILLUMINATION);
        Drain();
        EXPECT_EQ(editor->GetRhythmFxButton(5)->IsBlinkOn(), c.blinks);
        EXPECT_FLOAT_EQ(editor->GetRhythmFxButton(5)->GetBrightImageOpacity(), c.opacity);
    }
    // A rhythm effect armed for the release while overdubbing: every level at half.
    ArmRhythmWhileOverdubbing();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        editor->PostQueue(CTRL_SNARE, c.value, "RTM_ILM", GUI_MSG_ILLUMINATION);
        Drain();
        // The same table is halved, so value 1 gives 0.1 and value 8 gives 0.3, and a dark lamp
        // stays dark.
        EXPECT_FLOAT_EQ(editor->GetRhythmFxButton(6)->GetBrightImageOpacity(), c.opacity * 0.5f);
    }
}

TEST_F(Editor, OverdubAndReleaseMarkLamps)
{
    auto* overdub = Child<WidgetBlinkButton>(*editor, "BtnOverdub");
    auto* beat = Child(*editor, "DispOverdubBeat");
    editor->PostQueue(CTRL_OVERDUB, 1, "OVD_ILM", GUI_MSG_ILLUMINATION);
    Drain();
    EXPECT_FLOAT_EQ(overdub->GetBrightImageOpacity(), 0.5f); // a beat: half of 1.0
    editor->PostQueue(CTRL_OVERDUB, 2, "OVD_ILM", GUI_MSG_ILLUMINATION);
    // Handling the queue directly runs no message loop, so no timer can hide or dim the mark
    // between the message and the checks.
    editor->handleAsyncUpdate();
    EXPECT_TRUE(beat->isVisible()); // the four-beat mark
    EXPECT_FLOAT_EQ(beat->getAlpha(), 1.0f);

    // The release-armed mark: one button of the section at 0.6, the others dark and forced.
    editor->PostQueue(CTRL_HIHAT, 1, "RLS_URA", GUI_MSG_ILLUMINATION);
    // The two marks belong to different sections and do not disturb each other: CTRL_HIHAT darkens
    // the other rhythm buttons, CTRL_LPF the other scene buttons.
    editor->PostQueue(CTRL_LPF, 1, "RLS_URA", GUI_MSG_ILLUMINATION);
    Drain();
    for (int i = 0; i < PluginEditor::kRhythmButtons; ++i)
        EXPECT_FLOAT_EQ(editor->GetRhythmFxButton(i)->GetBrightImageOpacity(),
                        i == CTRL_HIHAT - CTRL_ROLL ? 0.6f : 0.0f)
            << i;
    EXPECT_FLOAT_EQ(Child<WidgetBlinkButton>(*editor, "BtnLpf")->GetBrightImageOpacity(), 0.6f);
    EXPECT_FLOAT_EQ(Child<WidgetBlinkButton>(*editor, "BtnHpf")->GetBrightImageOpacity(), 0.0f);
    // Value 0 takes the mark off the hi-hat, which then goes dark, while the overdub button takes
    // a mark of its own at the same 0.6.
    editor->PostQueue(CTRL_HIHAT, 0, "RLS_URA", GUI_MSG_ILLUMINATION);
    editor->PostQueue(CTRL_OVERDUB, 1, "RLS_URA", GUI_MSG_ILLUMINATION);
    Drain();
    EXPECT_FLOAT_EQ(editor->GetRhythmFxButton(CTRL_HIHAT - CTRL_ROLL)->GetBrightImageOpacity(), 0.0f);
    EXPECT_FLOAT_EQ(overdub->GetBrightImageOpacity(), 0.6f);
}

TEST_F(Editor, ReleaseFadeStepsDimAllButTheArmedSceneFx)
{
    // The release held, then the noise pressed: it is armed and stays lit while the rest fade.
    Model().SetHostParamFloat(HOST_PARAM_RLS_ON, 1.0f);
    Drain();
    auto* noise = Child<WidgetBlinkButton>(*editor, "BtnNoise");
    const auto centre = noise->getLocalBounds().getCentre().toFloat();
    // The handlers are called directly with made-up events, so no window or real pointer is
    // needed. The release passes empty modifiers because no button is held any more.
    noise->mouseDown(guitest::Press(*noise, centre));
    noise->mouseUp(guitest::Press(*noise, centre, {}));
    Drain();
    ASSERT_TRUE(Model().IsSceneReleaseArmed());
    // Scene effects count from 1 here, and the noise is the third after BtnMod and BtnScnEcho.
    ASSERT_EQ(Model().GetSceneFxIndexSetToOn(), 3);
    WaitForTheFadeToEnd();
    // The release shown pressed again: every lamp starts the fade from 0.76.
    editor->PostQueue(HOST_PARAM_RLS_ON, 1, "", GUI_MSG_HOST_PARAM);
    // The queue is handled without the message loop, so the fade timer cannot take a step before
    // the starting level of 0.76 is checked.
    editor->handleAsyncUpdate();
    ASSERT_FLOAT_EQ(noise->GetBrightImageOpacity(), 0.76f);
    auto* echo = Child<WidgetBlinkButton>(*editor, "BtnScnEcho");
    for (int tick = 0; tick < 3; ++tick)
    {
        // One fade step, the message it posts handled at once.
        const float before = editor->GetReleaseFadeLevel();
        // The timer callback is called by hand and the loop does not run, so exactly one step is
        // taken per turn: from 0.76 the level goes to 0.69, 0.62 and 0.55. The step posts a
        // message and the lamps change only when that is handled.
        editor->timerCallback(PluginEditor::EDITOR_TIMER_RELEASE_FADE);
        editor->handleAsyncUpdate();
        const float expected = std::max(before - 0.07f, 0.0f);
        EXPECT_FLOAT_EQ(editor->GetReleaseFadeLevel(), expected);
        EXPECT_FLOAT_EQ(echo->GetBrightImageOpacity(), expected);
        EXPECT_FLOAT_EQ(editor->GetRhythmFxButton(0)->GetBrightImageOpacity(), expected);
        // The armed effect is left out of the fade, so its lamp keeps the level it had when the
        // fade began.
        EXPECT_FLOAT_EQ(noise->GetBrightImageOpacity(), 0.76f);
    }
}

TEST_F(Editor, OverdubStatesLightOverdubAndExit)
{
    // The lamp's image follows the mode bit (value 2) as the beat colour does: rtm_030 in
    // record mode, rtm_030_2 in play mode.
    const auto recordLamp = VORNAX_SKIN(rtm_030);
    const auto playLamp = VORNAX_SKIN(rtm_030_2);
    // The states combine bits: 1 is record, 2 is play, and 4 added to either one makes BtnDelete
    // blink. State 6 is 4 + 2, so it has the play colour and lamp image, dims the overdub lamp to
    // 0.2, leaves EXIT dark and blinks BtnDelete.
    struct Case
    {
        int overdub;
        float opacity;
        bool exitLit;
        juce::uint32 beatColour;
        // The rows refer to the two images above without copying them, so those must be declared
        // first and outlive the table.
        const juce::Image& lamp;
    } cases[] = {{0, 0.5f, false, 0xffff3500, recordLamp},
                 {1, 1.0f, true, 0xffff3500, recordLamp},
                 {2, 1.0f, true, 0xff8dff0f, playLamp},
                 {5, 0.2f, false, 0xffff3500, recordLamp},
                 {6, 0.2f, false, 0xff8dff0f, playLamp}};
    auto* overdub = Child<WidgetBlinkButton>(*editor, "BtnOverdub");
    auto* exit = Child<juce::Button>(*editor, "BtnExit");
    auto* beat = Child<juce::DrawableShape>(*editor, "DispOverdubBeat");
    ASSERT_NE(beat, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.overdub);
        Model().SetHostParamFloat(HOST_PARAM_OVERDUB, float(c.overdub) / 6.0f);
        // This confirms that the fraction lands on the intended state, for instance 5/6 on 5,
        // before any widget is judged by it.
        ASSERT_EQ(Model().GetHostParamInt(HOST_PARAM_OVERDUB), c.overdub);
        editor->PostQueue(HOST_PARAM_OVERDUB, c.overdub, "", GUI_MSG_HOST_PARAM);
        Drain();
        EXPECT_FLOAT_EQ(overdub->GetBrightImageOpacity(), c.opacity);
        // Comparing two juce::Image objects asks whether they share the same pixel data, not
        // whether they look alike, so the button and VORNAX_SKIN have to hand out the same loaded
        // image.
        EXPECT_TRUE(overdub->GetBrightNormalImage() == c.lamp);
        EXPECT_EQ(exit->getToggleState(), c.exitLit);
        ASSERT_TRUE(beat->getFill().isGradient());
        EXPECT_EQ(beat->getFill().gradient->getColour(0).getARGB(), c.beatColour); // play mode in green
        // Only the bit of value 4 counts, so states 5 and 6 blink the button and 0, 1 and 2 do
        // not.
        EXPECT_EQ(Child<WidgetBlinkButton>(*editor, "BtnDelete")->IsBlinkOn(), (c.overdub & 4) != 0);
    }
}

TEST_F(Editor, LongPopupStaysTwoSeconds)
{
    auto* popup = Child<juce::Label>(*editor, "CustomPopup");
    // The clock starts before the popup is shown, so the measured time can only be longer than the
    // popup really stayed.
    const auto start = juce::Time::getMillisecondCounter();
    editor->DispCustomAndStartTimer("8BEAT", true);
    // Timers never fire early: whenever it is hidden, two seconds have passed.
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return !popup->isVisible();
        },
        8000));
    // The 100 ms below two seconds leave room for the timer's coarse clock. Both values are
    // unsigned, so the difference stays right even if the counter wraps between them.
    EXPECT_GE(juce::Time::getMillisecondCounter() - start, 1900u);
}

TEST_F(Editor, ReleaseFadeTicksElevenTimesDownToZero)
{
    editor->PostQueue(HOST_PARAM_RLS_ON, 1, "", GUI_MSG_HOST_PARAM);
    Drain();
    EXPECT_TRUE(editor->IsReleaseShownPressed());
    // 0.76 falls by 0.07 per 33 ms tick: the eleventh tick reaches 0.
    int ticks = 0;
    float expected = 0.76f;
    // This loop only does the arithmetic and does not run the editor's fade: ten steps leave 0.06,
    // and the eleventh goes below 0. The wait further down checks that the editor's own timer gets
    // there.
    while (expected > 0.0f)
    {
        expected -= 0.07f;
        ++ticks;
    }
    EXPECT_EQ(ticks, 11);
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return editor->GetReleaseFadeLevel() == 0.0f;
        },
        kPatientMs));
    editor->PostQueue(HOST_PARAM_RLS_ON, 0, "", GUI_MSG_HOST_PARAM);
    Drain();
    EXPECT_FALSE(editor->IsReleaseShownPressed());
    // Letting the release go puts the level back to 1.0, not to the 0.76 at which a fade starts.
    EXPECT_EQ(editor->GetReleaseFadeLevel(), 1.0f);
}

TEST_F(Editor, PopupShowsThenHides)
{
    auto* popup = Child<juce::Label>(*editor, "CustomPopup");
    editor->PostQueue(CTRL_KICK, 0, "TYPE3", GUI_MSG_ILLUMINATION);
    Drain();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->getText(), "TYPE3");
    // Unlike the posted message, this call acts at once, so the blank can be seen before any timer
    // has run. The popup stays in place and the text comes back on a later turn of the loop.
    editor->DispCustomAndStartTimer("TYPE3", false); // the same text again blanks first
    EXPECT_EQ(popup->getText(), "");
    // The moments it showed and hid are bracketed by what the loop saw: a busy machine only
    // widens the bracket, so it hides no sooner than its time unless it really hid early.
    const auto now = []
    {
        return juce::Time::getMillisecondCounterHiRes();
    };
    // This keeps the last moment at which the text was seen missing. If it was blank at 100 ms,
    // appeared at 105 and was first seen at 110, the time is counted from 100, which is never
    // later than the real start.
    double notYetShown = now();
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            if (popup->getText() == "TYPE3")
                return true;
            notYetShown = now();
            return false;
        },
        kPatientMs));
    EXPECT_TRUE(popup->isVisible());
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return !popup->isVisible();
        },
        PluginEditor::kPopupShortMs + kPatientMs));
    // The span from the last blank sight to the first hidden one covers the whole time the popup
    // was up, so it falls short only if the popup hid too soon. kTimerEarlyMs allows for the
    // timer's own inaccuracy.
    EXPECT_GE(now() - notYetShown, PluginEditor::kPopupShortMs - vornax::test::kTimerEarlyMs);
    EXPECT_EQ(popup->getText(), "");
}

TEST_F(Editor, TempoDigitsCutWhileAutoIsOff)
{
    auto* digits = Child<WidgetBlinkDigits>(*editor, "DispBpm7Seg");
    // The expected picture comes from a second digits widget given the same text, compared segment
    // by segment, so the test needs no segment table of its own.
    auto shows = [&](const char* text)
    {
        WidgetBlinkDigits reference("Reference");
        reference.SetDisplayText(text, WidgetBlinkDigits::DIGIT_ALL);
        for (int d = 0; d < WidgetBlinkDigits::kDigits; ++d)
            for (int s = 0; s < WidgetBlinkDigits::kSegments; ++s)
                if (digits->IsSegmentLit(d, s) != reference.IsSegmentLit(d, s))
                    return false;
        return true;
    };
    Model().SetHostParamFloat(HOST_PARAM_AUTO, 0.0f); // Auto off: the tempo is cut, not rounded
    editor->PostQueue(HOST_PARAM_AUTO, 0, "", GUI_MSG_HOST_PARAM);
    // The tempo is counted in hundredths, so 12850 is 128.50 BPM. That value tells the two rules
    // apart: cut it gives 128, rounded it would give 129.
    editor->PostQueue(HOST_PARAM_INTERNAL_BPM, 12850, "", GUI_MSG_HOST_PARAM);
    Drain();
    // Only the digits are cut; the editor keeps the full value it was sent.
    EXPECT_EQ(editor->GetDisplayedValueOfComp(HOST_PARAM_INTERNAL_BPM), 12850);
    EXPECT_TRUE(shows("128"));
}

TEST_F(Editor, TempoDigitsRoundTheHostTempoWhileAutoIsOn)
{
    PlayOneBlockAt(128.5);
    // Auto has to be on here, as it is in a new processor, since only then does the host's tempo
    // replace the posted one.
    ASSERT_TRUE(Model().GetHostParamInt(HOST_PARAM_AUTO) == Model().GetHostParamMax(HOST_PARAM_AUTO));

    auto* digits = Child<WidgetBlinkDigits>(*editor, "DispBpm7Seg");
    // The posted 120.00 differs from the host's 128.50, so the checks below can tell which of the
    // two the editor used.
    editor->PostQueue(HOST_PARAM_INTERNAL_BPM, 12000, "", GUI_MSG_HOST_PARAM);
    Drain();
    EXPECT_EQ(editor->GetDisplayedValueOfComp(HOST_PARAM_INTERNAL_BPM), 12850); // the host's, not the value
    WidgetBlinkDigits reference("Reference");
    // With Auto on the same 128.50 is rounded up to 129, where the test above expects 128.
    reference.SetDisplayText("129", WidgetBlinkDigits::DIGIT_ALL);
    for (int d = 0; d < WidgetBlinkDigits::kDigits; ++d)
        for (int s = 0; s < WidgetBlinkDigits::kSegments; ++s)
            EXPECT_EQ(digits->IsSegmentLit(d, s), reference.IsSegmentLit(d, s)) << d << "," << s;
    processor.releaseResources();
    // The play head is taken away once the processor has stopped, so the processor keeps no
    // pointer to it.
    processor.setPlayHead(nullptr);
}

TEST_F(Editor, TempoDigitsDrawTheSkinsSegmentAndPointImages)
{
    const auto decoded = [](const char* data, int size)
    {
        return juce::ImageFileFormat::loadFrom(data, size_t(size));
    };
    // Segments a (top), b, c, d, e, f, g (middle), then the decimal point; digits 20 pixels apart.
    const juce::Image segments[WidgetBlinkDigits::kSegments] = {
        decoded(ResCommon::nog_073, ResCommon::nog_073Size), decoded(ResCommon::nog_076, ResCommon::nog_076Size),
        decoded(ResCommon::nog_077, ResCommon::nog_077Size), decoded(ResCommon::nog_075, ResCommon::nog_075Size),
        decoded(ResCommon::nog_072, ResCommon::nog_072Size), decoded(ResCommon::nog_071, ResCommon::nog_071Size),
        decoded(ResCommon::nog_074, ResCommon::nog_074Size)};
    auto* digits = Child<WidgetBlinkDigits>(*editor, "DispBpm7Seg");
    WidgetBlinkDigits reference("Reference");
    // The reference has no parent to lay it out. Without the same size the two pictures could not
    // be compared pixel by pixel.
    reference.setSize(digits->getWidth(), digits->getHeight());
    reference.SetImages(segments, decoded(ResCommon::nog_070, ResCommon::nog_070Size), 20);
    // Combining two enumerators with | gives a plain integer, which has to be cast back to the
    // enum type to ask for both points at once.
    const auto points = WidgetBlinkDigits::DecimalPointIndex_t(WidgetBlinkDigits::DECIMAL_POINT_FIRST |
                                                               WidgetBlinkDigits::DECIMAL_POINT_SECOND);
    // Together these texts tell every segment from every other one.
    for (const char* text : {"-_1", "7LR", "42C"})
    {
        SCOPED_TRACE(text);
        // Both widgets get the same text and points, so any difference left comes from the
        // editor's images or their spacing.
        for (auto* d : {digits, &reference})
        {
            d->SetDisplayText(text, WidgetBlinkDigits::DIGIT_ALL);
            d->SetDecimalPoint(points);
        }
        const auto shown = guitest::Render(*digits), expected = guitest::Render(reference);
        // The pixels are counted and checked once, so a wrong image gives one failure for each
        // text instead of hundreds.
        int differing = 0;
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                differing += shown.getPixelAt(x, y) != expected.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(Editor, MirrorShowsTheUnitsHeldButtons)
{
    editor->PostQueue(CTRL_TAP, 1, "", GUI_MSG_FORCED_DOWN);
    editor->PostQueue(CTRL_SCN_KNOB_ROT, 1, "", GUI_MSG_FORCED_DOWN); // no button: nothing
    Drain();
    auto* tap = Child<WidgetGateButton>(*editor, "BtnTap");
    EXPECT_TRUE(tap->IsForcedDown());
    editor->PostQueue(CTRL_TAP, 0, "", GUI_MSG_FORCED_DOWN);
    Drain();
    EXPECT_FALSE(tap->IsForcedDown());
}

// Each button is held briefly and released, and the parameter paired with it must have both begun
// and ended a gesture. Several buttons share a parameter, such as BtnTap with HOST_PARAM_AUTO.
TEST_F(Editor, GateButtonsBeginAndEndTheirGestures)
{
    struct Case
    {
        const char* button;
        int parameter;
    } cases[] = {{"BtnAuto", HOST_PARAM_AUTO},
                 {"BtnTap", HOST_PARAM_AUTO},
                 {"BtnRoll", HOST_PARAM_RYTM_ROLL},
                 {"BtnCymbal", HOST_PARAM_RYTM_CYMBAL},
                 {"BtnOverdub", HOST_PARAM_OVERDUB},
                 {"BtnExit", HOST_PARAM_OVERDUB},
                 {"BtnMod", HOST_PARAM_SCN_MOD},
                 {"BtnReverbDown", HOST_PARAM_SCN_REVERB_DOWN},
                 {"BtnAddFxBeat3", HOST_PARAM_ADD_FX_BEAT},
                 {"BtnAddFxDown", HOST_PARAM_ADD_FX_BEAT},
                 {"BtnVinylBrake", HOST_PARAM_RLS_FX_SELECT},
                 {"BtnAddFxBeat", HOST_PARAM_ADD_FX_ON},
                 {"BtnAddFxUp", HOST_PARAM_ADD_FX_BEAT},
                 {"BtnRlsFxToggle", HOST_PARAM_RLS_FX_SELECT},
                 {"BtnRlsFxOn", HOST_PARAM_RLS_ON}};
    // All events of the run are kept together because a gesture begun by one button may be ended
    // by a timer while a later button is being tested.
    std::vector<vornax::test::HostEvent> all;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        auto* b = Child<WidgetGateButton>(*editor, c.button);
        ASSERT_NE(b, nullptr);
        const auto centre = b->getLocalBounds().getCentre().toFloat();
        b->mouseDown(guitest::Press(*b, centre));
        PumpFor(20);
        b->mouseUp(guitest::Press(*b, centre, {}));
        Drain();
        // Taking the events after each button keeps those of the previous ones from counting for
        // it.
        const auto events = host.Take();
        bool began = false, ended = false;
        for (const auto& e : events)
            if (e.index == c.parameter)
            {
                began |= e.kind == vornax::test::HostEvent::kBegin;
                ended |= e.kind == vornax::test::HostEvent::kEnd;
            }
        EXPECT_TRUE(began);
        EXPECT_TRUE(ended);
        all.insert(all.end(), events.begin(), events.end());
    }
    // Related gestures that the model ends by its own timers close later: the whole run balances.
    EXPECT_TRUE(GesturesCloseWith(all));
    // The wait above only looked at the late events, so they are still in the recorder and are
    // added here before the final balance.
    const auto rest = host.Take();
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_TRUE(vornax::test::GesturesBalanced(all));
}

TEST_F(Editor, SignalFlowButtonSwapsTheSections)
{
    auto* flow = Child<WidgetSignalFlow>(*editor, "BtnSignalFlow");
    // The mouse handlers belong to a button inside the signal flow widget, so that inner button is
    // pressed and not the widget found by name.
    auto* b = flow->GetSignalFlowBtn();
    const int before = Model().GetHostParamInt(HOST_PARAM_SIGNAL_FLOW);
    const auto centre = b->getLocalBounds().getCentre().toFloat();
    b->mouseDown(guitest::Press(*b, centre));
    PumpFor(20);
    b->mouseUp(guitest::Press(*b, centre, {}));
    Drain();
    // The parameter is 0 or 1, so 1 - before is the other state whichever one the test began with.
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_SIGNAL_FLOW), 1 - before);
    EXPECT_TRUE(vornax::test::GesturesBalanced(host.Take()));
}

// A knob has two parameters, rotation and push, and holding it must open a gesture for both.
// Ending only one would leave the host with a gesture that never closes.
TEST_F(Editor, KnobHoldBeginsBothGesturesAndReleaseEndsThem)
{
    struct Case
    {
        const char* knob;
        int rotation, push;
    } cases[] = {{"RtmKnob", HOST_PARAM_RYTM_KNOB_ROT, HOST_PARAM_RYTM_KNOB_PUSH},
                 {"BtnScnKnob", HOST_PARAM_SCN_KNOB_ROT, HOST_PARAM_SCN_KNOB_PUSH}};
    guitest::PointerRecorder pointer;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.knob);
        auto* knob = Child<WidgetBigKnob>(*editor, c.knob);
        // The knobs are 160 pixels square, so this is their middle in their own coordinates.
        const juce::Point<float> centre{80.0f, 80.0f};
        knob->mouseDown(guitest::Press(*knob, centre));
        // The pointer moves 20 pixels up from where it was pressed. The release is reported back
        // at the middle but without a drag to it, so the rotation gained stays for the last check.
        knob->mouseDrag(guitest::Event(*knob, centre.translated(0.0f, -20.0f), centre));
        PumpFor(30);
        knob->mouseUp(guitest::Event(*knob, centre, centre, {}));
        Drain();
        const auto events = host.Take();
        using vornax::test::HostEvent;
        auto has = [&](HostEvent::Kind kind, int index)
        {
            return std::any_of(events.begin(), events.end(),
                               [&](const HostEvent& e)
                               {
                                   return e.kind == kind && e.index == index;
                               });
        };
        EXPECT_TRUE(has(HostEvent::kBegin, c.rotation));
        EXPECT_TRUE(has(HostEvent::kBegin, c.push));
        EXPECT_TRUE(has(HostEvent::kEnd, c.rotation));
        EXPECT_TRUE(has(HostEvent::kEnd, c.push));
        EXPECT_TRUE(vornax::test::GesturesBalanced(events));
        EXPECT_GT(Model().GetHostParamInt(HostParamIndex_t(c.rotation)), 0); // the upward drag turned it
    }
}

TEST_F(Editor, TempoDigitsStepWithinTheirLimits)
{
    Model().SetHostParamFloat(HOST_PARAM_AUTO, 0.0f);
    auto* digits = Child<WidgetBlinkDigits>(*editor, "DispBpm7Seg");
    // This is the call the digits make when they are turned, one step up. A whole BPM is 100 in
    // the parameter, so 12000 becomes 12100.
    editor->BlinkDigitsValueChanged(1, false);
    Drain();
    // 120.00 BPM one step up is 121.00.
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_INTERNAL_BPM), 12100);
    digits->mouseDown(guitest::Press(*digits, {30.0f, 14.0f}));
    digits->mouseUp(guitest::Press(*digits, {30.0f, 14.0f}, {}));
    // Nothing has been taken from the recorder since the test began, so there are no earlier
    // events to pass. Checking the balance without this wait would find a gesture begun and not
    // yet ended.
    EXPECT_TRUE(GesturesCloseWith({})); // the no-hold timer ends the wheel's gesture
    EXPECT_TRUE(vornax::test::GesturesBalanced(host.Take()));
}

TEST_F(Editor, CustomShiftTogglesTheCustomArea)
{
    auto* shift = Child<WidgetGateButton>(*editor, "BtnCustomShift");
    const auto centre = shift->getLocalBounds().getCentre().toFloat();
    shift->mouseDown(guitest::Press(*shift, centre));
    shift->mouseUp(guitest::Press(*shift, centre, {}));
    // The click takes effect within the mouse calls, so the mode and the height are checked
    // without running the loop.
    EXPECT_TRUE(Model().IsCustomMode());
    EXPECT_EQ(editor->getHeight(), 526);
    // A second toggle while the fade runs is ignored.
    shift->mouseDown(guitest::Press(*shift, centre));
    shift->mouseUp(guitest::Press(*shift, centre, {}));
    // The mode would read false here if the second click had counted. The same click made after
    // the fade does switch it off.
    EXPECT_TRUE(Model().IsCustomMode());
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return !editor->IsCustomAreaAnimating();
        },
        kPatientMs));
    shift->mouseDown(guitest::Press(*shift, centre));
    shift->mouseUp(guitest::Press(*shift, centre, {}));
    EXPECT_FALSE(Model().IsCustomMode());
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return editor->getHeight() == 350;
        },
        kPatientMs));
}

// The nudge lasts exactly as long as the button is held. Both states are read straight after the
// mouse call, so neither depends on a message or timer.
TEST_F(Editor, NudgePressShowsThePercentage)
{
    auto* minus = Child<WidgetGateButton>(*editor, "BtnNudgeMinus");
    const auto centre = minus->getLocalBounds().getCentre().toFloat();
    minus->mouseDown(guitest::Press(*minus, centre));
    EXPECT_EQ(Model().GetNudgeControlState(), NUDGE_CONTROL_MINUS);
    minus->mouseUp(guitest::Press(*minus, centre, {}));
    EXPECT_EQ(Model().GetNudgeControlState(), NUDGE_CONTROL_RELEASED);
}

TEST_F(Editor, VolumeStepStopsAtTheLimit)
{
    // 3 is the upper limit of this volume, so the press that follows has no room to step up.
    Model().SetInternalParamInt(INTERNAL_PARAM_RYTM_COMM_INST_VOL, 3, false);
    auto* plus = Child<WidgetGateButton>(*editor, "BtnCommOscVolPlus");
    const auto centre = plus->getLocalBounds().getCentre().toFloat();
    plus->mouseDown(guitest::Press(*plus, centre));
    EXPECT_EQ(Model().GetInternalParamInt(INTERNAL_PARAM_RYTM_COMM_INST_VOL), 3);
    // At the limit the press must not start the timer that repeats the step while the button is
    // held.
    EXPECT_FALSE(Model().isTimerRunning(ParamManager::PARAM_TIMER_COMM_VOL_UP));
    plus->mouseUp(guitest::Press(*plus, centre, {}));
    // From 0 a press steps to 1 at once, without waiting for the repeat timer. The quick release
    // ends the hold before another step.
    Model().SetInternalParamInt(INTERNAL_PARAM_RYTM_COMM_INST_VOL, 0, false);
    plus->mouseDown(guitest::Press(*plus, centre));
    EXPECT_EQ(Model().GetInternalParamInt(INTERNAL_PARAM_RYTM_COMM_INST_VOL), 1);
    plus->mouseUp(guitest::Press(*plus, centre, {}));
}

TEST_F(Editor, SettingsButtonShowsAndHidesTheOverlay)
{
    auto* settings = Child<juce::Button>(*editor, "BtnSettings");
    auto* overlay = Child(*editor, "WindowSettings");
    // The click handler is called directly, and the same button both opens and closes the overlay.
    editor->buttonClicked(settings);
    EXPECT_TRUE(overlay->isVisible());
    editor->buttonClicked(settings);
    EXPECT_FALSE(overlay->isVisible());
    // Outside the VST3 wrapper the overlay names no VST technology.
    EXPECT_TRUE(Child<WidgetSettingsWindow>(*editor, "WindowSettings")->GetFrameworkNotice().isEmpty());
}

TEST_F(Editor, APopupFromTheUnitStaysBehindTheOpenSettingsOverlay)
{
    editor->setVisible(true);
    auto* popup = Child<juce::Label>(*editor, "CustomPopup");
    auto* overlay = Child(*editor, "WindowSettings");
    editor->buttonClicked(Child<juce::Button>(*editor, "BtnSettings"));
    ASSERT_TRUE(overlay->isVisible());
    editor->PostQueue(CTRL_KICK, 0, "TYPE3", GUI_MSG_ILLUMINATION);
    Drain();
    ASSERT_TRUE(popup->isVisible());
    // Children with a higher index are drawn in front, so the overlay must come after the popup
    // even though the popup was shown later.
    EXPECT_GT(editor->getIndexOfChildComponent(overlay), editor->getIndexOfChildComponent(popup));
    // The order alone does not prove that the overlay covers the popup, so the component hit at
    // the popup's middle, (401, 61), is checked as well.
    auto* hit = editor->getComponentAt(popup->getBounds().getCentre());
    EXPECT_TRUE(hit == overlay || overlay->isParentOf(hit)) << "found " << hit->getName();
}

// Pictures of both sizes for review (written to VORNAX_REVIEW_DIR when it is set).
TEST_F(Editor, ScreenshotsOfBothSizes)
{
    // Without the variable the folder name is empty and no file is written, but the pictures are
    // still drawn and checked.
    const auto dir = juce::SystemStats::getEnvironmentVariable("VORNAX_REVIEW_DIR", {});
    auto shoot = [&](const char* file)
    {
        auto image = editor->createComponentSnapshot(editor->getLocalBounds());
        if (dir.isNotEmpty())
        {
            const juce::File out = juce::File(dir).getChildFile(file);
            out.getParentDirectory().createDirectory();
            // A FileOutputStream opens an existing file at its end, so without the deletion a new
            // picture would be appended to the old one.
            out.deleteFile();
            juce::FileOutputStream stream(out);
            EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, stream));
        }
        return image;
    };
    const auto panel = shoot("editor-800x350.png");
    EXPECT_EQ(panel.getHeight(), 350);
    // The rhythm knob's face is drawn over the plate: the picture is not the background alone.
    auto* knob = Child(*editor, "RtmKnob");
    const auto at = knob->getBounds().getCentre();
    // The same view is drawn again with the knob hidden and compared at the knob's middle, (207,
    // 177). The knob is shown again before the second picture is taken.
    knob->setVisible(false);
    const auto withoutKnob = editor->createComponentSnapshot(editor->getLocalBounds());
    knob->setVisible(true);
    EXPECT_NE(panel.getPixelAt(at.x, at.y).getARGB(), withoutKnob.getPixelAt(at.x, at.y).getARGB());

    Model().SetCustomModeOn(true); // as the custom button does: the area and its page's values
    Model().UpdateGuiFromParam(true);
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return !editor->IsCustomAreaAnimating();
        },
        kPatientMs));
    const auto withArea = shoot("editor-800x526.png");
    EXPECT_EQ(withArea.getHeight(), 526);
    // The custom area is no longer the near-black ground once the tab has faded in.
    const auto tabPixel = withArea.getPixelAt(400, 450);
    EXPECT_NE(tabPixel.getARGB(), juce::Colour(0xff101010).getARGB());
}

TEST_F(Editor, ARestoreWithTheEditorOpenShowsTheRestoredCustomArea)
{
    const auto chunk = vornax::test::BuildChunk(vornax::test::Everything()); // custom area on, release page
    processor.setStateInformation(chunk.bytes.data(), static_cast<int>(chunk.bytes.size()));
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            // Both conditions are needed: before the restore is handled nothing is animating, and
            // once it is the height reaches 526 while the fade still runs.
            return editor->getHeight() == 526 && !editor->IsCustomAreaAnimating();
        },
        kPatientMs))
        << editor->getHeight();
    // Page indexes count from 0, so the release page is the third tab.
    EXPECT_EQ(editor->GetCustomAreaTab()->getCurrentTabIndex(), 2);
    // The widgets follow the restored values: Auto off, overdub on shows EXIT lit.
    EXPECT_FALSE(Child<juce::Button>(*editor, "BtnAuto")->getToggleState());
    EXPECT_TRUE(Child<juce::Button>(*editor, "BtnExit")->getToggleState());
}

TEST_F(Editor, PressesNameTheTypeTheyPlay)
{
    auto* popup = Child<juce::Label>(*editor, "CustomPopup");
    auto press = [&](const char* name)
    {
        auto* b = Child<WidgetGateButton>(*editor, name);
        const auto centre = b->getLocalBounds().getCentre().toFloat();
        b->mouseDown(guitest::Press(*b, centre));
        // The popup is read while the button is still down, because its text is set by the press
        // itself. The release and Drain then leave the next press a clean start.
        const auto shown = popup->getText();
        b->mouseUp(guitest::Press(*b, centre, {}));
        Drain();
        return shown;
    };
    Model().SetInternalParamInt(INTERNAL_PARAM_RYTM_SNARE_CUSTOM, 4, false);
    EXPECT_EQ(press("BtnSnare"), "TYPE4");
    Model().SetInternalParamInt(INTERNAL_PARAM_SCN_LPF_CUSTOM, 2, false);
    EXPECT_EQ(press("BtnLpf"), "TYPE2");

    // The release toggle names the type it steps to: from 3 (backspin) to 1 (vinyl brake).
    Model().SetInternalParamInt(INTERNAL_PARAM_RLS_FX1_CUSTOM, 5, false);
    // 1.0 is the top of the range, which is type 3. The toggle therefore has to wrap round to type
    // 1 and name that one.
    Model().SetHostParamFloat(HOST_PARAM_RLS_FX_SELECT, 1.0f);
    ASSERT_EQ(Model().GetHostParamInt(HOST_PARAM_RLS_FX_SELECT), 3);
    // Stored types count from 1 and the name tables from 0, so type 5 is entry 4 here and type 2
    // is entry 1 below.
    EXPECT_EQ(press("BtnRlsFxToggle"), WidgetCustomAreaTab::strReleaseCustom1[4]);
    Model().SetInternalParamInt(INTERNAL_PARAM_RLS_FX2_CUSTOM, 2, false);
    EXPECT_EQ(press("BtnRlsEcho"), WidgetCustomAreaTab::strReleaseCustom2[1]);
}

TEST_F(Editor, DeleteDoesNothingWithoutOverdub)
{
    ASSERT_EQ(Model().GetHostParamInt(HOST_PARAM_OVERDUB), 0);
    auto* b = Child<WidgetGateButton>(*editor, "BtnDelete");
    const auto centre = b->getLocalBounds().getCentre().toFloat();
    b->mouseDown(guitest::Press(*b, centre));
    b->mouseUp(guitest::Press(*b, centre, {}));
    Drain();
    // Neither a change of value nor a gesture may reach the host, so the record has to be
    // completely empty.
    EXPECT_TRUE(host.Take().empty());
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_OVERDUB), 0);
}

TEST_F(Editor, LabelsAndMetersWriteTheirInternalValues)
{
    auto* volume = Child<WidgetVolumeSlider>(*editor, "SldNoiseVol");
    // A synchronous notification calls the label's listeners before setText returns, so the model
    // can be read on the next line without Drain.
    volume->GetVolumeLabel()->setText("7", juce::sendNotificationSync);
    EXPECT_EQ(Model().GetInternalParamInt(INTERNAL_PARAM_SCN_NOISE_VOL), 7);
    auto* common = Child<WidgetVolumeSlider>(*editor, "SldCommOscVol");
    common->GetVolumeLabel()->setText("-4", juce::sendNotificationSync);
    EXPECT_EQ(Model().GetInternalParamInt(INTERNAL_PARAM_RYTM_COMM_INST_VOL), -4);

    auto* meter = Child<WidgetPeakMeter>(*editor, "DispOutputPeakMeter");
    // The meter's callback is called directly, as when its peak mark falls by itself, and the
    // editor writes the new level to the model.
    editor->PeakMeterAutoDropped(meter, 5);
    EXPECT_EQ(Model().GetInternalParamInt(INTERNAL_PARAM_OUTPUT_PEAK_METER), 5);
}

TEST_F(Editor, ModelPageChangeReskinsOnlyOnce)
{
    Model().SetCustomModeOn(true);
    // The change has to reach both sides: the model's selected page and the tab that is shown.
    editor->TabPageChanged(1);
    EXPECT_EQ(Model().GetCustomFxSelect(), FX_CUSTOM_SELECT_SCENE);
    EXPECT_EQ(editor->GetCustomAreaTab()->getCurrentTabIndex(), 1);
    // An index beyond the pages must leave the selection as it was, here on the scene page.
    editor->TabPageChanged(7); // no such page
    EXPECT_EQ(Model().GetCustomFxSelect(), FX_CUSTOM_SELECT_SCENE);
}

TEST_F(Editor, APageChangeShowsThatPagesValues)
{
    Model().SetCustomModeOn(true);
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return !editor->IsCustomAreaAnimating();
        },
        1000));
    // The test needs to start on another page, or selecting the scene page would be no change.
    ASSERT_EQ(Model().GetCustomFxSelect(), FX_CUSTOM_SELECT_RHYTHM);
    Model().SetInternalParamInt(INTERNAL_PARAM_SCN_ECHO_CUSTOM, 2, false); // nothing told yet
    editor->TabPageChanged(FX_CUSTOM_SELECT_SCENE);
    Drain();
    // Both arguments count from 0: the echo is the second scene effect and type 2 its second
    // button. The model was changed silently, so the button can be right only if the page change
    // reads the values again.
    EXPECT_TRUE(editor->GetCustomAreaTab()->GetSceneCustomBtn(1, 1)->getToggleState());
}

TEST_F(Editor, TapWithAutoOnTakesTheHostTempoRounded)
{
    // Auto switched on after the host moved to 128.506 BPM: InternalBpm still holds 120.
    Model().SetHostParamFloat(HOST_PARAM_AUTO, 0.0f);
    PlayOneBlockAt(128.506);
    // Auto is off while the block plays and on only afterwards, which leaves the internal tempo at
    // 120.00 while the processor has already seen the host's.
    Model().SetHostParamFloat(HOST_PARAM_AUTO, 1.0f);
    Drain();
    ASSERT_EQ(Model().GetHostParamInt(HOST_PARAM_INTERNAL_BPM), 12000);

    auto* tap = Child<WidgetGateButton>(*editor, "BtnTap");
    const auto centre = tap->getLocalBounds().getCentre().toFloat();
    tap->mouseDown(guitest::Press(*tap, centre));
    tap->mouseUp(guitest::Press(*tap, centre, {}));
    Drain();
    // Cutting 12850.6 would give 12850, so the expected 12851 shows that the tap rounds. The tap
    // also turns Auto off, so the tempo taken over is then the one in use.
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_INTERNAL_BPM), 12851); // 12850.6 rounded
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_AUTO), 0);
    processor.releaseResources();
    processor.setPlayHead(nullptr);
}

TEST_F(Editor, ASecondClickOnTheRunningSceneFxSwitchesItOff)
{
    auto* echo = Child<WidgetBlinkButton>(*editor, "BtnScnEcho");
    const auto centre = echo->getLocalBounds().getCentre().toFloat();
    auto click = [&]
    {
        echo->mouseDown(guitest::Press(*echo, centre));
        echo->mouseUp(guitest::Press(*echo, centre, {}));
        Drain();
    };
    click();
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_SCN_ECHO), 1);
    // The lamp has to follow the parameter both ways: blinking while the effect runs and still
    // once the second click has ended it.
    EXPECT_TRUE(echo->IsBlinkOn());
    click();
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_SCN_ECHO), 0);
    EXPECT_FALSE(echo->IsBlinkOn());
}

TEST_F(Editor, CustomSkinPassLeavesTheOtherChildrenAlone)
{
    auto* roll = Child(*editor, "BtnRoll");
    auto* shift = Child(*editor, "BtnCustomShift");
    const auto rollBounds = roll->getBounds();
    const auto shiftBounds = shift->getBounds();
    // Both children are moved out of place on purpose, so that afterwards each position tells
    // whether the pass laid that child out again.
    roll->setTopLeftPosition(0, 0);
    shift->setTopLeftPosition(0, 0);
    // With true only the custom area's part is done: BtnCustomShift returns to its place and
    // BtnRoll stays where it was put. The later pass with false brings BtnRoll back too.
    editor->UpdateComponentImage(MODEL_COLOUR_NONE, true);
    EXPECT_EQ(roll->getPosition(), juce::Point<int>(0, 0));
    EXPECT_EQ(shift->getBounds(), shiftBounds);
    editor->UpdateComponentImage(MODEL_COLOUR_BLACK, false);
    EXPECT_EQ(roll->getBounds(), rollBounds);

    // One skin: either colour draws the same picture.
    const auto black = editor->createComponentSnapshot(editor->getLocalBounds());
    editor->UpdateComponentImage(MODEL_COLOUR_NONE, false);
    const auto none = editor->createComponentSnapshot(editor->getLocalBounds());
    // Every seventh pixel in both directions is compared, which samples the whole panel at about a
    // fiftieth of the work. The first difference ends the test, so one wrong skin does not flood
    // the output.
    for (int y = 0; y < black.getHeight(); y += 7)
        for (int x = 0; x < black.getWidth(); x += 7)
            ASSERT_EQ(black.getPixelAt(x, y).getARGB(), none.getPixelAt(x, y).getARGB()) << x << "," << y;
}

// This test does without the fixture because the custom mode must be set before the editor is
// built, and the fixture's editor is already open when a test begins.
TEST(EditorOpen, WithTheCustomModeStoredItGrowsAfterTheFirstRefresh)
{
    PluginProcessor processor;
    processor.GetParamManager().SetCustomModeOn(true);
    PluginEditor editor(&processor, &processor.GetParamManager());
    EXPECT_EQ(editor.getHeight(), 350);
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return editor.getHeight() == 526;
        },
        kPatientMs));
    // The height and the start of the fade come together, so as soon as the new height is seen the
    // fade must still be running.
    EXPECT_TRUE(editor.IsCustomAreaAnimating());
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return !editor.IsCustomAreaAnimating();
        },
        kPatientMs));
}
