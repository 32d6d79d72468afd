// Plug-in-initiated changes as the wrappers see them: gestures and values in order, on the
// message thread, with the related corrections; tempo follow; soft take-over; real-time safety.

#include "AllocationCounter.h"
#include "HostRecorder.h"
#include "MessagePump.h"
#include "ProcessorHarness.h"
#include "RecordingEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using namespace vornax;
using test::Begin;
using test::End;
using test::HostEvent;
using test::Value;

namespace
{
// Drives the parameter model from the host, the editor, the hardware unit and the audio callback,
// and compares what a processor listener records with exact lists of gesture begins, values and
// ends. Changes the plug-in starts are queued first and reach the listener when the requests are
// delivered on the message thread, so most tests act, deliver and then compare. Other checks read
// the command words, the recorded editor messages and the parameters themselves. The fixture
// attaches the recorder and a recording editor to a fresh processor, and gestures left open by one
// step change what the next one reports.
float HostValue(const ParamManager& m, HostParamIndex_t i, int v)
{
    return static_cast<float>(v - m.GetHostParamMin(i)) /
           static_cast<float>(m.GetHostParamMax(i) - m.GetHostParamMin(i));
}

// Play head with a tempo that can be changed while another thread reads it. It sets no musical
// position, so only the tempo can be followed through it.
struct TempoHead : juce::AudioPlayHead
{
    std::atomic<double> bpm{120.0};
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm.load());
        info.setIsPlaying(true);
        return info;
    }
};

/** A host that says it plays but gives no musical position. */
struct PositionlessHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        // The position is left unset, which gives an empty Optional and not position 0. A reader
        // has to tell the two apart.
        PositionInfo info;
        info.setBpm(120.0);
        info.setIsPlaying(true);
        return info;
    }
};

// Members are destroyed in reverse order, so the recorder and the editor go before the processor.
// TearDown therefore has to detach both while they still exist.
class Routing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p->addListener(&recorder);
        p->GetParamManager().SetGuiEditor(editor.get());
    }
    void TearDown() override
    {
        p->GetParamManager().SetGuiEditor(nullptr);
        p->removeListener(&recorder);
    }

    ParamManager& Model() { return p->GetParamManager(); }
    // Goes in the way host automation does, so it applies at once and opens no gesture. Unlike a
    // post, it does not switch other parameters off.
    void SetHost(HostParamIndex_t i, int v) { p->setParameter(i, HostValue(Model(), i, v)); }
    // Delivers the queued requests on the calling thread, which is the message thread here, and
    // returns the events recorded since the last take. Calling it without using the result clears
    // the events of the preparation.
    std::vector<HostEvent> Deliver()
    {
        Model().DeliverHostRequests();
        return recorder.Take();
    }
    float Hv(HostParamIndex_t i, int v) { return HostValue(Model(), i, v); }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginProcessor> p = test::MakeProcessor();
    std::unique_ptr<test::RecordingEditor> editor = std::make_unique<test::RecordingEditor>();
    test::ProcessorRecorder recorder;
};
} // namespace

TEST_F(Routing, AHostValueBetweenStepsReadsAndIsReportedAsTheStepApplied)
{
    // Buttons and selectors have fewer steps than the host's percent texts; the tempo and the
    // knobs apply a host value within a percent of it and report nothing.
    constexpr int kShownPercentSteps = 100;
    for (int index = 0; index < HOST_PARAM_NONE; ++index)
    {
        const auto i = static_cast<HostParamIndex_t>(index);
        const int range = Model().GetHostParamMax(i) - Model().GetHostParamMin(i);
        // The processor's parameter list must have the same order as the host parameter enum for
        // this index to fit both.
        auto* parameter = p->getParameters()[index];
        for (float x : {0.2298f, 0.61f, 0.93f})
        {
            SCOPED_TRACE(testing::Message() << parameter->getName(64) << " set to " << x);
            parameter->setValue(x);
            // The nearest step, scaled back to 0..1. With a range of 1, 0.2298 becomes 0 and 0.61
            // becomes 1; with a range of 6, 0.61 * 6 = 3.66 becomes 4, or 0.6667.
            const float step =
                static_cast<float>(std::lround(x * static_cast<float>(range))) / static_cast<float>(range);
            EXPECT_FLOAT_EQ(parameter->getValue(), step);
            std::vector<float> reported;
            for (const auto& e : Deliver())
                if (e.index == index)
                {
                    // The correction is a bare value: a begin or end would look to the host like
                    // the user touching the control.
                    ASSERT_EQ(e.kind, HostEvent::kValue) << "a report opens no gesture";
                    reported.push_back(e.value);
                }
            // Coarse parameters must send exactly one correction, since the host would otherwise
            // go on showing the value it sent. From a range of 100 up, the rounding stays below
            // what a percent text shows.
            if (range < kShownPercentSteps)
                EXPECT_EQ(reported, std::vector<float>{step});
            else
                EXPECT_TRUE(reported.empty());
        }
        // Writing back the value just read must not start another report, or host and plug-in
        // could answer each other without end.
        parameter->setValue(parameter->getValue());
        EXPECT_TRUE(Deliver().empty()) << "a value on its step is not reported";
    }
}

TEST_F(Routing, ScenePressSwitchesTheOtherSceneOffFirst)
{
    SetHost(HOST_PARAM_SCN_ECHO, 1);
    juce::TextButton button("BtnReverbUp");
    Model().SetParamNotifyFromGui(&button, COMPONENT_TYPE_GATE, HOST_PARAM_SCN_REVERB_UP);
    EXPECT_TRUE(recorder.Copy().empty()); // delivered later, on the message thread
    // Index 17 is the echo and 20 the reverb. Off comes before on, so the host never records two
    // scenes playing together from one press.
    const std::vector<HostEvent> expected = {Begin(17), Value(17, 0.0f), Begin(20), Value(20, 1.0f)};
    EXPECT_EQ(Deliver(), expected);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_SCN_ECHO), 0);
    EXPECT_EQ(Model().GetCommandWord(CMD_SCENE_FX), 5);
    // Delivery does not close the gesture. It stays open until the control is let go and
    // endParameterChangeGesture is called.
    EXPECT_TRUE(Model().IsGestureOpen(HOST_PARAM_SCN_REVERB_UP));
}

TEST_F(Routing, BpmPostWithAutoOnSwitchesAutoOffFirst)
{
    ASSERT_EQ(Model().GetHostParamInt(HOST_PARAM_AUTO), 1);
    // The tempo parameter is in hundredths of a BPM, so 13000 is 130 BPM.
    Model().PostMessageToHost(HOST_PARAM_INTERNAL_BPM, 13000, true);
    const std::vector<HostEvent> expected = {Begin(0), Value(0, 0.0f), Begin(1),
                                             Value(1, Hv(HOST_PARAM_INTERNAL_BPM, 13000))};
    EXPECT_EQ(Deliver(), expected);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_AUTO), 0);
    // 60 / 130 * 1000 is 461.5, and the word holds the whole part, 461.
    EXPECT_EQ(Model().GetCommandWord(CMD_BEAT_MS), static_cast<int>(60.0 / 130.0 * 1000.0));
}

TEST_F(Routing, DisplayedValueThatDiffersIsCorrectedAfterEndingItsGroup)
{
    // Leaves the gesture of Auto open, which is why the expected list below starts with its end.
    Model().PostMessageToHost(HOST_PARAM_AUTO, 0, true);
    Deliver();
    SetHost(HOST_PARAM_INTERNAL_BPM, 12500);
    // Three tempos are now in play: the parameter holds 125 BPM, the screen shows 120 and the post
    // asks for 130. The host first gets the 120 the user saw, then the 130, both inside one
    // gesture.
    editor->SetDisplayed(HOST_PARAM_INTERNAL_BPM, 12000);
    Model().PostMessageToHost(HOST_PARAM_INTERNAL_BPM, 13000, true);
    const std::vector<HostEvent> expected = {End(0), Begin(1), Value(1, Hv(HOST_PARAM_INTERNAL_BPM, 12000)),
                                             Value(1, Hv(HOST_PARAM_INTERNAL_BPM, 13000))};
    EXPECT_EQ(Deliver(), expected);
}

TEST_F(Routing, ReleaseEndsTheGroupsOfRhythmOverdubScenesAndItself)
{
    // Mixes parameters inside and outside the release group, so the test shows both which gestures
    // end and which must stay open.
    const int opened[] = {0, 1, 2, 3, 8, 12, 13, 15, 16, 25, 26, 28, 31};
    for (int i : opened)
        p->beginParameterChangeGesture(static_cast<HostParamIndex_t>(i));
    p->beginParameterChangeGesture(HOST_PARAM_RYTM_ROLL); // already open: not begun twice
    // One begin for each index proves that the repeated begin of the roll was swallowed; a second
    // one would leave the host with an unmatched begin.
    ASSERT_EQ(Deliver().size(), std::size(opened));

    p->endParameterChangeGesture(HOST_PARAM_RLS_ON, true);
    // The ends come in ascending index order. Tempo, Auto and the knob at 13 are not part of the
    // group.
    const std::vector<HostEvent> expected = {End(3), End(8), End(12), End(15), End(16), End(25), End(31)};
    EXPECT_EQ(Deliver(), expected);
    for (int i : {0, 1, 2, 13, 26, 28})
        EXPECT_TRUE(Model().IsGestureOpen(static_cast<HostParamIndex_t>(i))) << i;
}

TEST_F(Routing, RelatedGestureEndsCoverTheirGroupInOrder)
{
    struct Case
    {
        HostParamIndex_t ended;
        bool related;
        std::vector<HostEvent> expected;
    };
    // Auto and the tempo end each other, partner first and the named parameter last. Rhythm and
    // scene groups run in ascending order instead, with the named one at its own place. A knob
    // ends alone, and so does a scene when related is false.
    const Case cases[] = {
        {HOST_PARAM_AUTO, true, {End(1), End(0)}},
        {HOST_PARAM_INTERNAL_BPM, true, {End(0), End(1)}},
        {HOST_PARAM_RYTM_ADD, true, {End(3), End(5), End(12)}},
        {HOST_PARAM_SCN_REVERB_UP, true, {End(16), End(20), End(25)}},
        {HOST_PARAM_SCN_REVERB_UP, false, {End(20)}},
        {HOST_PARAM_RYTM_KNOB_ROT, true, {End(13)}},
    };
    const int opened[] = {0, 1, 2, 3, 5, 12, 13, 15, 16, 20, 25, 31};
    for (const auto& c : cases)
    {
        for (int i : opened)
            p->beginParameterChangeGesture(static_cast<HostParamIndex_t>(i));
        Deliver();
        p->endParameterChangeGesture(c.ended, c.related);
        // Only gestures that are open give an end, so the expected lists hold just the group
        // members found in opened.
        EXPECT_EQ(Deliver(), c.expected) << c.ended << (c.related ? " related" : "");
        // Closes what the case left open, one by one with related false, so the next case starts
        // with no open gesture.
        for (int i : opened)
            p->endParameterChangeGesture(static_cast<HostParamIndex_t>(i), false);
        Deliver();
    }
}

TEST_F(Routing, EveryOtherSceneGoesOffInAscendingOrder)
{
    // Host automation can have several scenes on at once, and the press below has to clear all of
    // them. They are set out of order to show that the order of the off events does not depend on
    // it.
    for (auto i : {HOST_PARAM_SCN_ZIP, HOST_PARAM_SCN_ECHO, HOST_PARAM_SCN_REVERB_DOWN})
        SetHost(i, 1);
    Model().PostMessageToHost(HOST_PARAM_SCN_HPF, 1, true);
    // The pressed scene, 21, comes last although 23 and 25 are higher: the ascending order holds
    // only for the scenes going off.
    const std::vector<HostEvent> expected = {Begin(17), Value(17, 0.0f), Begin(23), Value(23, 0.0f),
                                             Begin(25), Value(25, 0.0f), Begin(21), Value(21, 1.0f)};
    EXPECT_EQ(Deliver(), expected);
}

TEST_F(Routing, ARestorePostsNoTempoOrRhythmCorrections)
{
    // Puts the kick's mode ahead of its host parameter. Outside a restore, the next rhythm post
    // would correct that difference.
    Model().RhythmAllModeProc(CTRL_KICK, RHYTHM_SECTION_MODE_RYTM_KICK, true); // not yet posted
    {
        const ParamManager::ScopedRestore restore(Model());
        Model().PostMessageToHost(HOST_PARAM_INTERNAL_BPM, 13000, true);
        Model().PostMessageToHost(HOST_PARAM_RYTM_ROLL, PARAM_VALUE_FROM_MODE_STATE, true);
    }
    // The tempo does not switch Auto off and the roll does not bring the kick along. During a
    // restore each parameter gets its own saved value, and a correction could overwrite one
    // already restored.
    std::vector<HostEvent> expected = {Begin(1), Value(1, Hv(HOST_PARAM_INTERNAL_BPM, 13000)), Begin(3),
                                       Value(3, 0.0f)};
    EXPECT_EQ(Deliver(), expected);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_AUTO), 1);
    // Leaving the scope does not by itself end the restoring state, because its posts may still be
    // waiting. It is cleared here once they have been delivered.
    Model().ClearRestoringIfIdle();
    ASSERT_FALSE(Model().IsRestoring());
    Model().PostMessageToHost(HOST_PARAM_RYTM_ROLL, PARAM_VALUE_FROM_MODE_STATE, true);
    // The same roll post now corrects the kick first. The roll has no begin this time because its
    // gesture is still open from the delivery above.
    expected = {Begin(8), Value(8, 1.0f), Value(3, 0.0f)};
    EXPECT_EQ(Deliver(), expected);
}

TEST_F(Routing, NoDisplayedRhythmCorrectionWhileOverdubbing)
{
    Model().RhythmAllModeProc(CTRL_OVERDUB, RHYTHM_SECTION_MODE_OVERDUB, true);
    Model().PostMessageToHost(HOST_PARAM_OVERDUB, PARAM_VALUE_FROM_MODE_STATE, true);
    Deliver();
    ASSERT_EQ(Model().GetHostParamInt(HOST_PARAM_OVERDUB), 1);
    // The blink makes the screen differ from the roll's real state, 0. Posting the displayed 1
    // would record a roll nobody pressed, so only the 0 may go out.
    editor->SetDisplayed(HOST_PARAM_RYTM_ROLL, 1); // the screen shows the roll blinking
    Model().PostMessageToHost(HOST_PARAM_RYTM_ROLL, PARAM_VALUE_FROM_MODE_STATE, true);
    const std::vector<HostEvent> expected = {Begin(3), Value(3, 0.0f)};
    EXPECT_EQ(Deliver(), expected);
}

TEST_F(Routing, AddFxStepButtonsAndTheSliderTakeOver)
{
    struct Case
    {
        int start;
        const char* widget;
        int expected;
    };
    // Up lowers the value and down raises it. At 1 and 6 the step has no effect and does not wrap
    // round.
    const Case cases[] = {{4, "BtnAddFxUp", 3}, {4, "BtnAddFxDown", 5}, {1, "BtnAddFxUp", 1}, {6, "BtnAddFxDown", 6}};
    for (const auto& c : cases)
    {
        SetHost(HOST_PARAM_ADD_FX_BEAT, c.start);
        // The direction comes from the component's name; the rest of the call is the same for both
        // buttons.
        juce::TextButton button(c.widget);
        Model().SetParamNotifyFromGui(&button, COMPONENT_TYPE_STEP, HOST_PARAM_ADD_FX_BEAT);
        Deliver();
        EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_ADD_FX_BEAT), c.expected) << c.widget << " from " << c.start;
    }

    // The unit's knob has caught the value; a drag in the editor takes it away again.
    Model().ResetTakeOverFlag();
    // Sets the knob's last known position to 0, so the report of 10 counts as a sweep from 0 to 10
    // that can catch the parameter.
    Model().SetPreviousReportByte(40, 0);
    Model().SetParamNotifyFromHid(HOST_PARAM_SCN_KNOB_ROT, 10);
    Deliver();
    ASSERT_TRUE(Model().GetHostParamElement(HOST_PARAM_SCN_KNOB_ROT).IsTakeOverNow());
    juce::Slider slider;
    // The range has to be set before the value: a JUCE slider limits a value to its range, and the
    // default range ends at 10.
    slider.setRange(0.0, 255.0, 1.0);
    slider.setValue(100.0, juce::dontSendNotification);
    Model().SetParamNotifyFromGui(&slider, COMPONENT_TYPE_SLIDER, HOST_PARAM_SCN_KNOB_ROT);
    Deliver();
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_SCN_KNOB_ROT), 100);
    EXPECT_FALSE(Model().GetHostParamElement(HOST_PARAM_SCN_KNOB_ROT).IsTakeOverNow());
    // A sweep from 10 to 12 stays far from the dragged value of 100, so the knob is ignored and
    // the parameter does not jump.
    Model().SetPreviousReportByte(40, 10);
    Model().SetParamNotifyFromHid(HOST_PARAM_SCN_KNOB_ROT, 12); // far from 100: must catch it first
    Deliver();
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_SCN_KNOB_ROT), 100);
    p->endParameterChangeGesture(HOST_PARAM_SCN_KNOB_ROT, true);
    p->endParameterChangeGesture(HOST_PARAM_ADD_FX_BEAT, true);
    Deliver();
}

TEST_F(Routing, WithTheReleaseHeldTheSceneThatIsOnArmsThenGoesOff)
{
    SetHost(HOST_PARAM_SCN_ECHO, 1);
    Model().SetInternalParamInt(INTERNAL_PARAM_SCN_ECHO_CUSTOM, 2, false);
    SetHost(HOST_PARAM_RLS_ON, 1);
    // Makes the screen agree with the parameter, so that no correction for a differing display
    // mixes with the expected events.
    editor->SetDisplayed(HOST_PARAM_SCN_ECHO, 1);
    // Discards the messages of the preparation, so lamps() returns only what the presses cause.
    editor->Drain();
    const int control = HOST_PARAM_SCN_ECHO + 9;
    auto lamps = [&]
    {
        std::vector<std::string> shown;
        for (const auto& e : editor->Drain())
            if (e.id == GUI_MSG_ILLUMINATION)
                shown.push_back(std::to_string(e.index) + ":" + e.text + "=" + std::to_string(e.value));
        return shown;
    };
    const auto c = std::to_string(control);
    juce::TextButton button("BtnEcho");

    // The first press arms it and only confirms its own value: no off and on, no restart.
    Model().SetParamNotifyFromGui(&button, COMPONENT_TYPE_GATE, HOST_PARAM_SCN_ECHO);
    std::vector<HostEvent> expected = {Begin(17), Value(17, 1.0f)};
    EXPECT_EQ(Deliver(), expected);
    EXPECT_EQ(lamps(), (std::vector<std::string>{c + ":RLS_URA=0", c + ":TYPE2=0", c + ":RLS_URA=1"}));
    EXPECT_TRUE(Model().IsSceneReleaseArmed());
    EXPECT_EQ(Model().GetCommandWord(CMD_SCENE_FX), 12);

    // The second press disarms it and switches it off.
    Model().SetParamNotifyFromGui(&button, COMPONENT_TYPE_GATE, HOST_PARAM_SCN_ECHO);
    // The first press left the gesture open, so the second adds a value without another begin.
    expected = {Value(17, 0.0f)};
    EXPECT_EQ(Deliver(), expected);
    EXPECT_EQ(lamps(), (std::vector<std::string>{c + ":RLS_URA=0"}));
    EXPECT_FALSE(Model().IsSceneReleaseArmed());
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_SCN_ECHO), 0);
    p->endParameterChangeGesture(HOST_PARAM_SCN_ECHO, true);
    Deliver();
}

TEST_F(Routing, OverdubValuesMapToTheirStatesAndReleaseSparesAnOverdub)
{
    // Value 3 is the only one whose state differs from it: it maps to 0. The list ends with 0 so
    // that the overdub is off again afterwards.
    const std::pair<int, int> states[] = {{1, 1}, {2, 2}, {3, 0}, {4, 4}, {5, 5}, {6, 6}, {0, 0}};
    for (const auto& [value, state] : states)
    {
        SetHost(HOST_PARAM_OVERDUB, value);
        EXPECT_EQ(Model().GetRhythmModeState(RHYTHM_SECTION_MODE_OVERDUB), state) << value;
    }

    auto& sequencer = p->GetRhythmManager();
    // The same release is tried with the overdub on and then off. The count is read without a
    // block between, as the request is made when the control goes back to 0.
    SetHost(HOST_PARAM_OVERDUB, 1);
    SetHost(HOST_PARAM_RLS_ON, 1);
    SetHost(HOST_PARAM_RLS_ON, 0);
    EXPECT_EQ(sequencer.GetReleaseReqCount(), 0) << "overdubbing: the rhythm keys stay";
    SetHost(HOST_PARAM_OVERDUB, 0);
    SetHost(HOST_PARAM_RLS_ON, 1);
    SetHost(HOST_PARAM_RLS_ON, 0);
    EXPECT_GT(sequencer.GetReleaseReqCount(), 0);
}

TEST_F(Routing, EditorMessagesOfAutoTheFxGroupsAndTheCustomPages)
{
    auto entries = [&]
    {
        std::vector<std::string> shown;
        // Writes a message as type:index=value, keeping only the low four bits of the id. In the
        // lists below, 1 is a host parameter, 2 an effect group and 3 an internal parameter.
        for (const auto& e : editor->Drain())
            shown.push_back(std::to_string(e.id & 0xf) + ":" + std::to_string(e.index) + "=" + std::to_string(e.value));
        return shown;
    };
    // With Auto on, the parameter takes 130 BPM while the working tempo stays at 120. That
    // difference shows below which of the two each message carries.
    SetHost(HOST_PARAM_INTERNAL_BPM, 13000);
    entries();
    // Auto refreshes the BPM display with the working tempo, then shows itself.
    SetHost(HOST_PARAM_AUTO, 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"1:1=13000", "1:0=0"}));
    SetHost(HOST_PARAM_AUTO, 1);
    EXPECT_EQ(entries(), (std::vector<std::string>{"1:1=12000", "1:0=1"}));

    // A group message carries the active button of its own section.
    SetHost(HOST_PARAM_SCN_REVERB_UP, 1);
    EXPECT_EQ(entries(), std::vector<std::string>{"2:20=5"});
    SetHost(HOST_PARAM_RYTM_SNARE, 1);
    EXPECT_EQ(entries(), std::vector<std::string>{"2:9=7"});

    struct Page
    {
        FxCustomSelect_t page;
        int first, last;
    };
    const Page pages[] = {
        {FX_CUSTOM_SELECT_RHYTHM, INTERNAL_PARAM_RYTM_KICK_CUSTOM, INTERNAL_PARAM_RYTM_CYMBAL_CUSTOM},
        {FX_CUSTOM_SELECT_SCENE, INTERNAL_PARAM_SCN_MOD_CUSTOM, INTERNAL_PARAM_SCN_REVERB_DOWN_CUSTOM},
        {FX_CUSTOM_SELECT_RELEASE, INTERNAL_PARAM_RLS_FX1_CUSTOM, INTERNAL_PARAM_RLS_FX3_CUSTOM}};
    for (const auto& page : pages)
    {
        // The page has to be chosen before the update, which then sends that page's parameters
        // alone, in index order.
        Model().SetCustomFxSelect(page.page);
        Model().UpdateGuiFromParam(true);
        std::vector<std::string> expected;
        for (int i = page.first; i <= page.last; ++i)
            expected.push_back("3:" + std::to_string(i) + "=" +
                               std::to_string(Model().GetInternalParamInt(static_cast<InternalParamIndex_t>(i))));
        EXPECT_EQ(entries(), expected) << page.page;
    }
}

TEST_F(Routing, ReleasingTheReleaseControlSwitchesOffEveryUnarmedScene)
{
    SetHost(HOST_PARAM_SCN_ECHO, 1);
    SetHost(HOST_PARAM_SCN_HPF, 1);
    SetHost(HOST_PARAM_RLS_ON, 1);
    // Posted like a release from the editor or the unit. With no scene armed, both scenes go off
    // although neither of them was touched.
    Model().PostMessageToHost(HOST_PARAM_RLS_ON, 0, true);
    Deliver();
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_SCN_ECHO), 0);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_SCN_HPF), 0);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_RLS_ON), 0);
}

TEST_F(Routing, AnArmedSceneKeepsPlayingWhenTheReleaseControlIsReleased)
{
    SetHost(HOST_PARAM_RLS_ON, 1);
    juce::TextButton button("BtnEcho");
    // The scene is off when it is pressed with the release held, so this press both switches it on
    // and arms it.
    Model().SetParamNotifyFromGui(&button, COMPONENT_TYPE_GATE, HOST_PARAM_SCN_ECHO);
    Deliver();
    ASSERT_TRUE(Model().IsSceneReleaseArmed());
    ASSERT_EQ(Model().GetHostParamInt(HOST_PARAM_SCN_ECHO), 1);
    Model().PostMessageToHost(HOST_PARAM_RLS_ON, 0, true);
    Deliver();
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_SCN_ECHO), 1);
    // Releasing the control uses up the arming. The scene plays on, but a later release treats it
    // like any other.
    EXPECT_FALSE(Model().IsSceneReleaseArmed());
}

TEST_F(Routing, ValuesOutsideTheRangeNeverReachTheHost)
{
    // A post outside the range is dropped whole and not clamped. It must not cause its side effect
    // either, which is why Auto is checked below.
    Model().PostMessageToHost(HOST_PARAM_INTERNAL_BPM, 100000, true); // a BPM repeat past the top
    Model().PostMessageToHost(HOST_PARAM_INTERNAL_BPM, 3999, true);
    juce::Label typed("LblBpm", "123");
    Model().SetParamNotifyFromGui(&typed, COMPONENT_TYPE_LABEL, HOST_PARAM_INTERNAL_BPM);
    Model().PostMessageToHost(HOST_PARAM_RLS_FX_SELECT, 4, true);
    Model().PostMessageToHost(HOST_PARAM_SCN_ECHO, PARAM_VALUE_NO_ACTION, true);
    EXPECT_TRUE(Deliver().empty());
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_AUTO), 1);
    // The label is read in the parameter's own unit, so 5000 is 50 BPM, while the earlier 123
    // would be 1.23 BPM and lies below the minimum.
    typed.setText("5000", juce::dontSendNotification);
    Model().SetParamNotifyFromGui(&typed, COMPONENT_TYPE_LABEL, HOST_PARAM_INTERNAL_BPM);
    Deliver();
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_INTERNAL_BPM), 5000);
}

TEST_F(Routing, HostChangesReachTheEditorQueue)
{
    editor->Drain();
    SetHost(HOST_PARAM_SCN_REVERB_UP, 1);
    SetHost(HOST_PARAM_ADD_FX_BEAT, 3);
    Model().SetInternalParamInt(INTERNAL_PARAM_RYTM_KICK_VOL, -2, true);
    const auto entries = editor->Drain();
    // The entries come in the order of the three changes, one for each, so the checks below can go
    // by position.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, GUI_MSG_FX_GROUP);
    EXPECT_EQ(entries[0].index, HOST_PARAM_SCN_REVERB_UP);
    EXPECT_EQ(entries[0].value, 5); // the scene section's active button
    EXPECT_EQ(entries[1].id, GUI_MSG_HOST_PARAM);
    EXPECT_EQ(entries[1].value, 3);
    EXPECT_EQ(entries[2].id, GUI_MSG_INTERNAL_PARAM);
    EXPECT_EQ(entries[2].value, -2);
    // The editor gets the signed setting, -2, while the command block holds the level worked out
    // from it.
    EXPECT_EQ(Model().GetCommandWord(CMD_VOICE_VOLUME), 238);
}

TEST_F(Routing, KnobTakeOverCatchesOnlyWhenTheKnobPassesTheValue)
{
    struct Case
    {
        int previousByte, newByte;
        bool caught;
    };
    // Parameter at 200: the knob must come within 4 of it, counting the path it swept.
    const Case cases[] = {{10, 12, false},  {190, 198, true},  {190, 195, false}, {196, 198, true},
                          {250, 204, true}, {255, 210, false}, {100, 255, true}};
    for (const auto& c : cases)
    {
        for (auto i : {HOST_PARAM_RYTM_KNOB_ROT, HOST_PARAM_SCN_KNOB_ROT})
        {
            SetHost(i, 200);
            // The order matters: the value is placed, the catch of the previous case is cleared,
            // and only then is the last position set. A knob that is still caught would lead from
            // any distance.
            Model().ResetTakeOverFlag();
            // Each knob has its own byte in the unit's report: 23 for the rhythm knob and 40 for
            // the scene knob.
            Model().SetPreviousReportByte(i == HOST_PARAM_RYTM_KNOB_ROT ? 23 : 40,
                                          static_cast<unsigned char>(c.previousByte));
            Model().SetParamNotifyFromHid(i, c.newByte);
            Deliver();
            EXPECT_EQ(Model().GetHostParamInt(i), c.caught ? c.newByte : 200) << c.previousByte << "->" << c.newByte;
            if (c.caught)
            {
                Model().SetParamNotifyFromHid(i, 20); // once caught, the knob leads
                Deliver();
                EXPECT_EQ(Model().GetHostParamInt(i), 20);
            }
        }
    }
    p->endParameterChangeGesture(HOST_PARAM_RYTM_KNOB_ROT, true);
    p->endParameterChangeGesture(HOST_PARAM_SCN_KNOB_ROT, true);
    Deliver();
}

TEST_F(Routing, TempoFollowPostsTheHostTempoAndClampsWithAutoOff)
{
    TempoHead head;
    p->setPlayHead(&head);
    p->prepareToPlay(48000.0, 64);
    const std::vector<float> silence(64, 0.0f);

    head.bpm = 128.0;
    test::ProcessMono(*p, silence, {64});
    // Nothing is delivered by hand here. Running the message loop must be enough for the tempo to
    // arrive, within one second.
    EXPECT_TRUE(test::PumpUntil(
        [&]
        {
            return Model().GetHostParamInt(HOST_PARAM_INTERNAL_BPM) == 12800;
        },
        1000));
    std::vector<HostEvent> expected = {Begin(1), Value(1, Hv(HOST_PARAM_INTERNAL_BPM, 12800))};
    EXPECT_EQ(recorder.Take(), expected);
    // 60 / 128 * 1000 is 468.75, and the word holds 468.
    EXPECT_EQ(Model().GetCommandWord(CMD_BEAT_MS), static_cast<int>(60.0 / 128.0 * 1000.0));

    head.bpm = 30.0;
    test::ProcessMono(*p, silence, {64});
    EXPECT_TRUE(test::PumpUntil(
        [&]
        {
            return Model().GetHostParamInt(HOST_PARAM_AUTO) == 0;
        },
        1000));
    // 30 BPM lies below the range, so the tempo goes to its minimum, 0.0 or 40 BPM, and Auto goes
    // off because the host can no longer be followed. The tempo has no begin, as its gesture is
    // still open.
    expected = {Begin(0), Value(0, 0.0f), Value(1, 0.0f)};
    EXPECT_EQ(recorder.Take(), expected);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_INTERNAL_BPM), 4000);
    p->setPlayHead(nullptr);
}

TEST_F(Routing, TheFollowedHostTempoIsRoundedAndTheWorkingTempoStopsAt40Bpm)
{
    struct Case
    {
        double hostBpm;
        int posted;
        double workingBpm; // the beat words follow it before the post arrives
        bool autoStaysOn;
    };
    const Case cases[] = {
        {128.006, 12801, 128.006, true}, {127.994, 12799, 127.994, true}, {999.994, 99999, 999.99, false},
        {30.0, 4000, 40.0, false},       {10.0, 4000, 40.0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hostBpm);
        // A new processor for each case starts with Auto on and with no tempo or open gesture from
        // the case before.
        auto q = test::MakeProcessor();
        TempoHead head;
        head.bpm = c.hostBpm;
        q->setPlayHead(&head);
        q->prepareToPlay(48000.0, 64);
        test::ProcessMono(*q, std::vector<float>(64, 0.0f), {64});
        auto& m = q->GetParamManager();
        // Read before the delivery: the audio side sets the beat words itself and does not wait
        // for the message thread.
        EXPECT_EQ(m.GetCommandWord(CMD_BEAT_MS), static_cast<int>(60.0 / c.workingBpm * 1000.0));
        m.DeliverHostRequests();
        EXPECT_EQ(m.GetHostParamInt(HOST_PARAM_INTERNAL_BPM), c.posted);
        EXPECT_EQ(m.GetHostParamInt(HOST_PARAM_AUTO), c.autoStaysOn ? 1 : 0);
        q->setPlayHead(nullptr);
    }
}

TEST_F(Routing, AHostTempoNeverOverwritesATempoSetWithAutoOff)
{
    TempoHead head;
    p->setPlayHead(&head);
    p->prepareToPlay(48000.0, 64);
    const std::vector<float> silence(64, 0.0f);
    head.bpm = 128.0;
    test::ProcessMono(*p, silence, {64}); // followed while Auto is on; not yet delivered
    SetHost(HOST_PARAM_AUTO, 0);          // the user takes the tempo over meanwhile
    SetHost(HOST_PARAM_INTERNAL_BPM, 9000);
    // The followed 128 BPM is still queued at this point. Delivery has to look at Auto again and
    // drop it, or it would replace the 90 BPM just set.
    Deliver();
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_INTERNAL_BPM), 9000);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_AUTO), 0);

    head.bpm = 140.0;
    test::ProcessMono(*p, silence, {64});
    // With Auto off, a new host tempo is not even posted, and the beat stays at 666 ms, from 60 /
    // 90 * 1000.
    EXPECT_TRUE(Deliver().empty());
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_INTERNAL_BPM), 9000);
    EXPECT_EQ(Model().GetCommandWord(CMD_BEAT_MS), static_cast<int>(60.0 / 90.0 * 1000.0));
    p->setPlayHead(nullptr);
}

TEST_F(Routing, AClampedTempoKeepsItsAutoOffWhenALaterTempoArrivesBeforeDelivery)
{
    TempoHead head;
    p->setPlayHead(&head);
    p->prepareToPlay(48000.0, 64);
    const std::vector<float> silence(64, 0.0f);
    head.bpm = 30.0;
    test::ProcessMono(*p, silence, {64});
    // The second tempo replaces the first in the queue before anything is delivered. The value may
    // be replaced, but the Auto off that came with the clamped 30 BPM must survive.
    head.bpm = 128.0;
    test::ProcessMono(*p, silence, {64});
    Deliver();
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_AUTO), 0);
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_INTERNAL_BPM), 12800);
    p->setPlayHead(nullptr);
}

TEST_F(Routing, AFollowedTempoThatTheParameterAlreadyHoldsStillRewritesTheBeatWords)
{
    SetHost(HOST_PARAM_ADD_FX_BEAT, 4); // half a beat
    SetHost(HOST_PARAM_INTERNAL_BPM, 12800);
    // The parameter already holds 128 BPM, but with Auto on it does not set the beat: 60000 / 120
    // is 500 ms.
    ASSERT_EQ(Model().GetCommandWord(CMD_BEAT_MS), 500) << "Auto on: the beat follows the host's 120 BPM";
    TempoHead head;
    head.bpm = 128.0;
    p->setPlayHead(&head);
    p->prepareToPlay(48000.0, 64);
    test::ProcessMono(*p, std::vector<float>(64, 0.0f), {64});
    const int beatMs = static_cast<int>(60000.0 / 128.0);
    // Once the host really plays at 128 BPM, all three words must change although the parameter
    // does not: 468 ms for the beat and the release, and 234 ms for the half-beat delay.
    EXPECT_EQ(Model().GetCommandWord(CMD_BEAT_MS), beatMs);
    EXPECT_EQ(Model().GetCommandWord(CMD_ADD_FX_DELAY_MS), beatMs / 2);
    EXPECT_EQ(Model().GetCommandWord(CMD_RELEASE_BEAT_MS), beatMs);
    Deliver();
    p->setPlayHead(nullptr);
}

TEST_F(Routing, PlayingWithoutAPositionLetsTheBeatClockRunOn)
{
    PositionlessHead head;
    p->setPlayHead(&head);
    p->prepareToPlay(48000.0, 512);
    // 48,000 samples are two beats at 120 BPM (less the 32 priming frames); a clock snapped
    // back to the song start every block would stand within its first 1/32 beat.
    test::ProcessMono(*p, std::vector<float>(48000, 0.0f), {512});
    // 48000 / 32 is 1500 frames. Without the priming frames, at 24000 samples a beat, this gives
    // about 1.96 beats. The tolerance of 0.05 beat is about 37 frames.
    const double expected = (48000.0 / 32.0 - PluginProcessor::kPrimingFrameCount) * 32.0 / 24000.0;
    EXPECT_NEAR(p->GetBeatManager().GetPosition(), expected, 0.05);
    p->setPlayHead(nullptr);
}

TEST_F(Routing, ARestoreAtARefusedHostRateIsUnmarkedByTheNextBlock)
{
    p->prepareToPlay(44117.0, 64); // not a multiple of 100 Hz: the audio passes through
    {
        const ParamManager::ScopedRestore restore(Model());
        ASSERT_TRUE(Model().IsRestoring());
    }
    // The audio only passes through at this rate, yet the block must still clear the restoring
    // state. Otherwise it would last, and with it the suppression of the corrections.
    test::ProcessMono(*p, std::vector<float>(64, 0.25f), {64});
    EXPECT_FALSE(Model().IsRestoring());
}

TEST_F(Routing, TempoRampIsCoalescedToItsLatestValue)
{
    TempoHead head;
    p->setPlayHead(&head);
    p->prepareToPlay(48000.0, 64);
    const std::vector<float> silence(64, 0.0f);
    // The tempo rises from 100.0 to 119.9 over 200 blocks with no delivery between, so one begin
    // and one value of 11990 must be all that is left.
    for (int b = 0; b < 200; ++b)
    {
        head.bpm = 100.0 + b * 0.1;
        test::ProcessMono(*p, silence, {64});
    }
    const auto events = Deliver();
    const std::vector<HostEvent> expected = {Begin(1), Value(1, Hv(HOST_PARAM_INTERNAL_BPM, 11990))};
    EXPECT_EQ(events, expected);
    p->setPlayHead(nullptr);
}

TEST_F(Routing, RandomPostsFromEveryThreadStayBalancedOnTheMessageThread)
{
    TempoHead head;
    p->setPlayHead(&head);
    p->prepareToPlay(48000.0, 64);
    std::atomic<bool> stop{false};

    std::thread audio(
        [&]
        {
            std::mt19937 random(1);
            // Goes beyond both ends of the 40 to 999.99 BPM range, so clamping and switching Auto
            // off happen alongside the other threads' changes.
            std::uniform_real_distribution<double> tempo(20.0, 1200.0);
            const std::vector<float> silence(64, 0.0f);
            while (!stop.load())
            {
                head.bpm = tempo(random);
                test::ProcessMono(*p, silence, {64});
            }
        });
    std::thread automation(
        [&]
        {
            std::mt19937 random(2);
            std::uniform_int_distribution<int> index(0, HOST_PARAM_NONE - 1);
            std::uniform_real_distribution<float> value(0.0f, 1.0f);
            while (!stop.load())
            {
                const auto i = static_cast<HostParamIndex_t>(index(random));
                p->setParameter(i, value(random));
                std::this_thread::yield();
            }
        });

    std::mt19937 random(3);
    std::uniform_int_distribution<int> index(0, HOST_PARAM_NONE - 1);
    std::uniform_int_distribution<int> choice(0, 3);
    for (int step = 0; step < 400; ++step)
    {
        const auto i = static_cast<HostParamIndex_t>(index(random));
        const auto& m = Model();
        // Both bounds are inclusive, so each post is within the range and is not simply dropped.
        std::uniform_int_distribution<int> value(m.GetHostParamMin(i), m.GetHostParamMax(i));
        switch (choice(random))
        {
            case 0: Model().PostMessageToHost(i, value(random), true); break;
            case 1: Model().SetParamNotifyFromHid(i, value(random)); break;
            case 2: p->endParameterChangeGesture(i, true); break;
            default: Model().PostMessageToHost(i, value(random), false); break;
        }
        // Lets the message loop run between steps, so deliveries mix with the posts of the other
        // threads and do not all come at the end.
        test::PumpFor(1.0);
    }
    // Both threads use locals of this test by reference and must be joined before it returns. The
    // fatal checks come after the joins, since leaving with a joinable std::thread terminates the
    // program.
    stop = true;
    audio.join();
    automation.join();
    p->setPlayHead(nullptr);
    // Delivers what is pending first, because a post can still open a gesture. Then every gesture
    // is ended, and the second delivery sends those ends, so a correct run has a matching end for
    // each begin.
    Model().DeliverHostRequests();
    for (int i = 0; i < HOST_PARAM_NONE; ++i)
        p->endParameterChangeGesture(static_cast<HostParamIndex_t>(i), false);
    Model().DeliverHostRequests();

    const auto events = recorder.Take();
    EXPECT_GT(events.size(), 100u);
    EXPECT_TRUE(test::GesturesBalanced(events));
    const auto messageThread = std::this_thread::get_id();
    // The fixture set JUCE up on this thread, which makes it the message thread. No listener call
    // may come from the audio or automation thread, even for changes that began there.
    for (const auto& e : events)
        ASSERT_EQ(e.thread, messageThread) << e;
}

TEST_F(Routing, DestructionEndsOpenGestures)
{
    Model().PostMessageToHost(HOST_PARAM_SCN_KNOB_ROT, 40, false);
    Deliver();
    // The listener never saw this begin, so an end from the destructor would be unmatched.
    p->beginParameterChangeGesture(HOST_PARAM_ADD_FX_ON); // never delivered: needs no end
    // Detaches the recorder and the editor by hand before the processor goes, so that only the
    // watcher hears the destructor.
    TearDown();
    test::ProcessorRecorder watcher;
    p->addListener(&watcher);
    p.reset();
    const std::vector<HostEvent> expected = {End(HOST_PARAM_SCN_KNOB_ROT)};
    EXPECT_EQ(watcher.Take(), expected);
    // Builds and attaches a new processor because the fixture's own TearDown still runs afterwards
    // and needs one.
    p = test::MakeProcessor();
    SetUp();
}

TEST_F(Routing, BlocksThatPostTempoAndLampsNeverAllocate)
{
    TempoHead head;
    p->setPlayHead(&head);
    p->prepareToPlay(48000.0, 64);
    std::vector<float> input(64);
    for (size_t k = 0; k < input.size(); ++k)
        input[k] = 0.8f * std::sin(0.3f * static_cast<float>(k));
    juce::AudioBuffer<float> block(2, 64);
    juce::MidiBuffer midi;
    // Brings the start-up behind it before the counting, and may allocate freely.
    test::ProcessMono(*p, std::vector<float>(64 * 40, 0.0f), {64}); // past priming
    editor->Drain();
    {
        // The input, block and MIDI buffers exist before the counter does, and processBlock is
        // called directly, so allocations by the test's helpers are not counted.
        test::AllocationCounter counter;
        for (int b = 0; b < 3000; ++b)
        {
            head.bpm = 90.0 + (b % 500) * 0.1;
            // The previous call overwrote the block with its output, so the input is copied in
            // again each time.
            block.copyFrom(0, 0, input.data(), 64);
            block.copyFrom(1, 0, input.data(), 64);
            p->processBlock(block, midi);
            Model().PostMessageToGui(b % 40, b % 2, GUI_MSG_ILLUMINATION, "RTM_ILM");
        }
        EXPECT_EQ(counter.Count(), 0u);
    }
    EXPECT_GE(editor->posted.load(), 3000);
    Deliver(); // the tempo ramp arrives as one post
    // The last block has 2999 % 500 = 499, which is 90 + 49.9 = 139.9 BPM or 13990. The tempos
    // before it were replaced while they waited.
    EXPECT_EQ(Model().GetHostParamInt(HOST_PARAM_INTERNAL_BPM), 9000 + (2999 % 500) * 10);
    p->setPlayHead(nullptr);
}
