// The unit's state reports turned into parameter changes, popups, mirror messages, editor
// calls, timers and gesture ends, for every control of the panel; and what an unlinked
// instance and the first report do.

#include "LinkedInstance.h"
#include "TestPlayHead.h"
#include "hid/ReleaseLengthLabels.h"

#include <algorithm>
#include <functional>
#include <string>

namespace
{
using vornax::platform::FakeHidUnit;
using vornax::test::HostEvent;
using Answer = FakeHidUnit::Answer;
using Timer = ParamManager::ParamManagerTimerId_t;
using Call = vornax::test::RecordingEditor::Call;

// An illumination message in comparable form. The text is what the editor shows for the control,
// such as a type or a length.
struct Lamp
{
    int control;
    int value;
    std::string text;
    bool operator==(const Lamp& o) const { return control == o.control && value == o.value && text == o.text; }
};

// Lets GoogleTest print readable values when a list of lamps does not match.
std::ostream& operator<<(std::ostream& os, const Lamp& l)
{
    return os << "(" << l.control << ", " << l.value << ", \"" << l.text << "\")";
}

// Each test starts with a linked instance that has already received one report with all controls
// released. Reports go straight to the model, so their effects can be read without turning the bus
// loop.
class Decoding : public LinkTest
{
public:
    void SetUp() override
    {
        unit = PlugUnit();
        // The answers are set before the instance exists, because its constructor sends the colour
        // query.
        unit->SetColourAnswer(Answer::Once, 1);
        unit->SetLinkAnswer(Answer::Once);
        instance = std::make_unique<LinkedInstance>(bundleA);
        loop.Turn(2);
        ASSERT_EQ(instance->Link(), 3);
        // This report is the baseline: the model acts on bytes that differ from the last report,
        // and the first one after construction follows rules of its own.
        report.assign(64, 0);
        report[0] = 0x10;
        Send();
        Settle();
    }
    // Members are destroyed in reverse order, which would take the play head before the instance.
    // Ending the instance here avoids that.
    void TearDown() override { instance.reset(); }

    ParamManager& M() { return instance->Model(); }
    /** Sets one control byte and sends the report, as the unit does on each change. */
    void Set(int n, int value)
    {
        // Only this byte changes and the others keep their values, so controls set earlier stay
        // held. Set(6, 1) and then Set(25, 1) is SHIFT held with a Scene FX press.
        report[static_cast<size_t>(n)] = static_cast<unsigned char>(value);
        Send();
    }
    void Send() { M().NotifyHidHostInData(report.data(), report.size()); }
    /** The host takes what it was sent; the editor's queue and calls are emptied. */
    void Settle()
    {
        // Delivery comes first, so that whatever it makes the editor receive is emptied as well.
        instance->Deliver();
        instance->editor.Drain();
        instance->editor.calls.clear();
    }
    void SetHost(HostParamIndex_t i, int v)
    {
        // Hosts set parameters from 0 to 1: the minimum maps to 0, the maximum to 1 and the values
        // between them linearly.
        const float x = static_cast<float>(v - M().GetHostParamMin(i)) /
                        static_cast<float>(M().GetHostParamMax(i) - M().GetHostParamMin(i));
        instance->p->setParameter(i, x);
    }
    void SetHostTempo(double bpm)
    {
        // The tempo reaches the model only through audio processing, which reads the play head, so
        // one silent block of 32 samples is run.
        head.bpm = bpm;
        instance->p->setPlayHead(&head);
        instance->p->prepareToPlay(48000.0, 32);
        juce::AudioBuffer<float> buffer(2, 32);
        buffer.clear();
        juce::MidiBuffer midi;
        instance->p->processBlock(buffer, midi);
        // The play head is taken away again, so later calls do not read the tempo from it.
        instance->p->setPlayHead(nullptr);
    }

    std::shared_ptr<FakeHidUnit> unit;
    std::unique_ptr<LinkedInstance> instance;
    Report report;
    vornax::test::TestPlayHead head;
};

// ---------------------------------------------------------------------------------------------
// The control table

struct Step
{
    // The control number is also its byte index in the report, which is how Set uses it.
    int control;
    int value;
};

// An empty list checks nothing, except for calls, which is compared exactly: there, empty means
// that no editor call may happen. What must not be sent goes into hostUntouched or check.
struct DecodeCase
{
    const char* name;
    std::function<void(Decoding&)> setup;
    std::vector<Step> steps;                     // each sends one report; the host takes its changes after each
    std::vector<std::pair<int, int>> hostValues; // in this order among the values sent
    std::vector<int> hostUntouched;              // parameters that receive no value at all
    std::vector<std::pair<int, int>> internals;  // internal values afterwards
    std::vector<Lamp> lamps;                     // popups and lamps, in this order among them
    std::vector<int> gestureEnds;                // gestures ended, in this order among the ends
    std::vector<Call> calls;                     // editor calls, exactly
    std::function<void(Decoding&)> check;        // anything else
};

std::ostream& operator<<(std::ostream& os, const DecodeCase& c) { return os << c.name; }

// Tells whether wanted occurs in got in the same order, with other elements allowed between. {1,
// 0} is found in {1, 5, 0} but not in {0, 1}; an empty wanted is found in anything.
template <typename T> bool IsSubsequence(const std::vector<T>& wanted, const std::vector<T>& got)
{
    auto it = got.begin();
    for (const auto& w : wanted)
    {
        it = std::find(it, got.end(), w);
        if (it == got.end())
            return false;
        // Moves past the match, so a value wanted twice must also be there twice.
        ++it;
    }
    return true;
}

class ControlTable : public Decoding, public ::testing::WithParamInterface<DecodeCase>
{
};

TEST_P(ControlTable, ProducesItsChanges)
{
    const auto& c = GetParam();
    if (c.setup)
        c.setup(*this);
    // Removes what the setup itself sent, so the lists below hold only the effects of the steps.
    Settle();

    std::vector<std::pair<int, int>> values;
    std::vector<int> ends;
    std::vector<Lamp> lamps;
    for (const auto& step : c.steps)
    {
        // The host takes its changes after each report, so the next step already acts on the
        // updated parameters.
        Set(step.control, step.value);
        for (const auto& e : instance->Deliver())
        {
            if (e.kind == HostEvent::kValue)
                values.emplace_back(e.index, instance->IntValue(e));
            else if (e.kind == HostEvent::kEnd)
                ends.push_back(e.index);
        }
        // Messages also empties the editor's queue, so each lamp is collected once, in the step
        // that caused it.
        for (const auto& m : instance->Messages(GUI_MSG_ILLUMINATION))
            lamps.push_back({m.index, m.value, m.text});
    }

    EXPECT_TRUE(IsSubsequence(c.hostValues, values)) << ::testing::PrintToString(values);
    for (int i : c.hostUntouched)
        for (const auto& [index, v] : values)
            EXPECT_NE(index, i) << "value " << v;
    // Internal values are read once after the last step; what they were in between is not checked.
    for (const auto& [i, v] : c.internals)
        EXPECT_EQ(M().GetInternalParamInt(static_cast<InternalParamIndex_t>(i)), v) << "internal " << i;
    EXPECT_TRUE(IsSubsequence(c.lamps, lamps)) << ::testing::PrintToString(lamps);
    EXPECT_TRUE(IsSubsequence(c.gestureEnds, ends)) << ::testing::PrintToString(ends);
    EXPECT_EQ(instance->editor.calls, c.calls);
    // Runs last, because many checks send further reports, which would change the values and calls
    // compared above.
    if (c.check)
        c.check(*this);
}

// The interval is checked too, because the same timer can run with different periods, as the nudge
// timer does with 25 and 1000 ms.
bool Running(Decoding& d, Timer id, int ms)
{
    return d.instance->clock.IsTimerRunning(id) && d.instance->clock.GetTimerInterval(id) == ms;
}

// Tempo values are in hundredths of a BPM: 12000 is 120.00, one BPM is 100 and a tenth is 10.
// Expected values rest on the defaults of a new instance, such as Auto on, kick type 2 and the
// echo as release effect.
const DecodeCase kCases[] = {
    {"AUTO toggles Auto when the host tempo fits InternalBpm",
     nullptr,
     {{2, 1}, {2, 0}},
     {{HOST_PARAM_AUTO, 0}},
     {},
     {{INTERNAL_PARAM_DISP_7SEG, 0}},
     {},
     {HOST_PARAM_AUTO},
     {},
     nullptr},
    {"AUTO leaves Auto alone at a host tempo under 40 BPM (not clamped)",
     [](Decoding& d)
     {
         // Clamped to 40, this tempo would count as fitting and AUTO would toggle.
         d.SetHostTempo(30.0);
     },
     {{2, 1}},
     {},
     {HOST_PARAM_AUTO},
     {},
     {},
     {},
     {},
     nullptr},
    {"AUTO leaves Auto alone when the host moves from 999.99 to 1000 BPM",
     [](Decoding& d)
     {
         // 999.99 becomes 99999 and still fits. Setting it first shows that AUTO judges the
         // present tempo and does not fall back on the last one that fitted.
         d.SetHostTempo(999.99);
         d.SetHostTempo(1000.0);
     },
     {{2, 1}},
     {},
     {HOST_PARAM_AUTO},
     {},
     {},
     {},
     {},
     nullptr},
    {"TAP with Auto on takes the host tempo and switches Auto off",
     nullptr,
     {{3, 1}},
     {{HOST_PARAM_INTERNAL_BPM, 12000}, {HOST_PARAM_AUTO, 0}},
     {},
     {{INTERNAL_PARAM_DISP_7SEG, 0}},
     {},
     {},
     {},
     nullptr},
    {"TAP with Auto off posts no Auto",
     [](Decoding& d)
     {
         // With Auto on, TAP would post Auto 0. Here it is 0 already, so no value may go out for
         // it.
         d.SetHost(HOST_PARAM_AUTO, 0);
     },
     {{3, 1}, {3, 0}},
     {},
     {HOST_PARAM_AUTO},
     {},
     {},
     {},
     {},
     [](Decoding& d)
     {
         EXPECT_EQ(d.M().GetNudgeControlState(), NUDGE_CONTROL_RELEASED);
     }},
    {"TAP held and AUTO: decimal BPM on the display; AUTO's release ends it",
     nullptr,
     {{3, 1}, {2, 1}},
     {},
     {},
     {{INTERNAL_PARAM_DISP_7SEG, 1}},
     {},
     {},
     {},
     [](Decoding& d)
     {
         // TAP and AUTO are both held at this point. The next report releases AUTO alone, which
         // must end the decimal display although TAP stays down.
         EXPECT_TRUE(d.M().IsDecimalBpmChange());
         d.Set(2, 0);
         EXPECT_FALSE(d.M().IsDecimalBpmChange());
         EXPECT_EQ(d.M().GetInternalParamInt(INTERNAL_PARAM_DISP_7SEG), 0);
     }},
    {"TAP held and NUDGE + steps the tempo by 1 BPM",
     nullptr,
     {{3, 1}, {5, 1}},
     {{HOST_PARAM_INTERNAL_BPM, 12000}, {HOST_PARAM_INTERNAL_BPM, 12100}},
     {},
     {},
     {},
     {},
     {},
     [](Decoding& d)
     {
         // The press itself makes the first step, from 12000 to 12100. The timer then waits 1000
         // ms before it repeats.
         EXPECT_TRUE(Running(d, ParamManager::PARAM_TIMER_BPM_REPEAT, 1000));
         // With TAP held, NUDGE drives the tempo and must not start a nudge as well.
         EXPECT_FALSE(d.instance->clock.IsTimerRunning(ParamManager::PARAM_TIMER_NUDGE));
         d.Set(5, 0);
         EXPECT_FALSE(d.instance->clock.IsTimerRunning(ParamManager::PARAM_TIMER_BPM_REPEAT));
     }},
    {"TAP, AUTO and NUDGE - step the tempo by 0.1 BPM",
     nullptr,
     {{3, 1}, {2, 1}, {4, 1}},
     {{HOST_PARAM_INTERNAL_BPM, 11990}},
     {},
     {},
     {},
     {},
     {},
     nullptr},
    {"NUDGE + nudges while held, then waits 1000 ms",
     nullptr,
     {{5, 1}},
     {},
     {},
     {{INTERNAL_PARAM_NUDGE, 0}},
     {},
     {},
     {},
     [](Decoding& d)
     {
         // The press only starts the timer, so the nudge value is still 0 after the report and
         // moves when the timer fires.
         EXPECT_TRUE(Running(d, ParamManager::PARAM_TIMER_NUDGE, 25));
         EXPECT_EQ(d.M().GetNudgeControlState(), NUDGE_CONTROL_PLUS);
         d.Set(5, 0);
         // The release does not stop the timer but restarts it with a longer period.
         EXPECT_TRUE(Running(d, ParamManager::PARAM_TIMER_NUDGE, 1000));
         EXPECT_EQ(d.M().GetNudgeControlState(), NUDGE_CONTROL_RELEASED);
     }},
    {"SHIFT alone shows the custom area",
     nullptr,
     {{6, 1}, {6, 0}},
     {},
     {},
     {},
     {},
     {},
     {{"SetCustomArea", 1}, {"UpdateComponentImage", MODEL_COLOUR_BLACK}},
     [](Decoding& d)
     {
         // The switch waits for SHIFT's release. The Scene FX case below holds SHIFT over another
         // press and expects no SetCustomArea call at all.
         EXPECT_TRUE(d.M().IsCustomMode());
     }},
    {"SHIFT with a mouse button down does not toggle",
     [](Decoding& d)
     {
         // The empty list of calls in this case means that neither the custom area nor the image
         // may change.
         d.instance->modifiers.keys = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
     },
     {{6, 1}, {6, 0}},
     {},
     {},
     {},
     {},
     {},
     {},
     nullptr},
    {"SHIFT while the custom area animates does not toggle",
     [](Decoding& d)
     {
         // Toggling in the middle of the animation must be ignored, not queued: SHIFT's release
         // makes no editor call.
         d.instance->editor.animating = true;
     },
     {{6, 1}, {6, 0}},
     {},
     {},
     {},
     {},
     {},
     {},
     nullptr},
    {"SHIFT and a Scene FX button step its type and keep the custom area",
     nullptr,
     {{6, 1}, {25, 1}, {25, 0}, {6, 0}},
     {},
     {HOST_PARAM_SCN_MOD},
     {{INTERNAL_PARAM_SCN_MOD_CUSTOM, 2}},
     {{25, 1, "TYPE2"}},
     {},
     {{"TabPageChanged", 1}},
     nullptr},
    {"SHIFT and NOISE step through four types",
     [](Decoding& d)
     {
         // NOISE has four types, so stepping from 4 must lead to 1 and not to 5.
         d.M().SetInternalParamInt(INTERNAL_PARAM_SCN_NOISE_CUSTOM, 4, false);
     },
     {{6, 1}, {27, 1}},
     {},
     {},
     {{INTERNAL_PARAM_SCN_NOISE_CUSTOM, 1}},
     {{27, 1, "TYPE1"}},
     {},
     {{"TabPageChanged", 1}},
     nullptr},
    {"SHIFT and NOISE step through every type from the first",
     nullptr,
     {{6, 1}, {27, 1}, {27, 0}, {27, 1}, {27, 0}, {27, 1}},
     {},
     {},
     {{INTERNAL_PARAM_SCN_NOISE_CUSTOM, 4}},
     {{27, 1, "TYPE2"}, {27, 1, "TYPE3"}, {27, 1, "TYPE4"}},
     {},
     {{"TabPageChanged", 1}, {"TabPageChanged", 1}, {"TabPageChanged", 1}},
     nullptr},
    {"TAP's release ends Auto's gesture alone",
     nullptr,
     {{3, 1}, {3, 0}},
     {{HOST_PARAM_INTERNAL_BPM, 12000}, {HOST_PARAM_AUTO, 0}},
     {},
     {},
     {},
     {HOST_PARAM_AUTO},
     {},
     [](Decoding& d)
     {
         // TAP opened two gestures, one for Auto and one for the tempo. The list of ended gestures
         // cannot express that the tempo's is still open, so both are asked for here.
         EXPECT_FALSE(d.M().IsGestureOpen(HOST_PARAM_AUTO));
         EXPECT_TRUE(d.M().IsGestureOpen(HOST_PARAM_INTERNAL_BPM));
     }},
    {"unlinking stops the tempo repeat of TAP and NUDGE",
     nullptr,
     {{3, 1}, {4, 1}},
     {{HOST_PARAM_INTERNAL_BPM, 11900}},
     {},
     {},
     {},
     {},
     {},
     [](Decoding& d)
     {
         // NUDGE - has stepped from 12000 to 11900 and its repeat is pending. TAP and NUDGE are
         // still held when the link goes, so no release report will stop it.
         ASSERT_TRUE(Running(d, ParamManager::PARAM_TIMER_BPM_REPEAT, 1000));
         d.M().SetLinkState(LINK_STATE_UNLINKED);
         EXPECT_FALSE(d.instance->clock.IsTimerRunning(ParamManager::PARAM_TIMER_BPM_REPEAT));
     }},
    {"SIGNAL FLOW toggles and its release ends the gesture",
     nullptr,
     {{7, 1}, {7, 0}},
     {{HOST_PARAM_SIGNAL_FLOW, 0}},
     {},
     {},
     {},
     {HOST_PARAM_SIGNAL_FLOW},
     {},
     nullptr},
    {"ROLL engages its rhythm mode",
     nullptr,
     {{8, 1}, {8, 0}},
     {{HOST_PARAM_RYTM_ROLL, 1}},
     {},
     {},
     {},
     {HOST_PARAM_RYTM_ROLL},
     {},
     nullptr},
    {"ROLL with SHIFT does nothing",
     nullptr,
     {{6, 1}, {8, 1}, {8, 0}},
     {},
     {HOST_PARAM_RYTM_ROLL},
     {},
     {},
     {},
     {},
     nullptr},
    {"KICK engages the voice and shows its type",
     nullptr,
     {{13, 1}},
     {{HOST_PARAM_RYTM_KICK, 1}},
     {},
     {},
     {{13, 0, "TYPE2"}},
     {},
     {},
     [](Decoding& d)
     {
         // Voice 0 is the kick. Its volume control reads 1 while the button is down and 0 once it
         // is up.
         EXPECT_EQ(d.M().GetVoiceVolumeControl(0), 1);
         d.Set(13, 0);
         EXPECT_EQ(d.M().GetVoiceVolumeControl(0), 0);
     }},
    {"KICK already on shows no type when pressed",
     [](Decoding& d)
     {
         d.SetHost(HOST_PARAM_RYTM_KICK, 1);
     },
     {},
     {},
     {},
     {},
     {},
     {},
     {},
     [](Decoding& d)
     {
         // The press is made here and not as a step, because the lamps list can say what must
         // appear but not what must stay away.
         d.Set(13, 1);
         for (const auto& m : d.instance->Messages(GUI_MSG_ILLUMINATION))
             EXPECT_FALSE(juce::String(m.text).startsWith("TYPE")) << m.text;
     }},
    {"KICK with SHIFT steps its type on release",
     nullptr,
     {{6, 1}, {13, 1}, {13, 0}},
     {},
     {HOST_PARAM_RYTM_KICK},
     {{INTERNAL_PARAM_RYTM_KICK_CUSTOM, 3}},
     {{13, 1, "TYPE3"}},
     {},
     {{"TabPageChanged", 0}},
     nullptr},
    {"CYMBAL with SHIFT steps from type 6 back to 1",
     [](Decoding& d)
     {
         // CYMBAL has six types, and the step is taken on the release, so both reports are needed
         // to get from 6 to 1.
         d.M().SetInternalParamInt(INTERNAL_PARAM_RYTM_CYMBAL_CUSTOM, 6, false);
     },
     {{6, 1}, {17, 1}, {17, 0}},
     {},
     {},
     {{INTERNAL_PARAM_RYTM_CYMBAL_CUSTOM, 1}},
     {{17, 1, "TYPE1"}},
     {},
     {{"TabPageChanged", 0}},
     nullptr},
    {"KICK held with SHIFT and volume + twice raises its volume by 2 and keeps its type",
     nullptr,
     {{6, 1}, {13, 1}, {21, 1}, {21, 0}, {21, 1}, {21, 0}, {13, 0}},
     {},
     {},
     {{INTERNAL_PARAM_RYTM_KICK_VOL, 2},
      {INTERNAL_PARAM_RYTM_KICK_CUSTOM, 2},
      {INTERNAL_PARAM_RYTM_COMM_INST_VOL, 0},
      {INTERNAL_PARAM_RYTM_SNARE_VOL, 0}},
     {},
     {},
     {{"TabPageChanged", 0}, {"TabPageChanged", 0}, {"TabPageChanged", 0}},
     [](Decoding& d)
     {
         // Two presses give 0 + 1 + 1 = 2. Having been used for the volume, the kick does not step
         // its type when let go and stays at 2, and each release of the volume button has stopped
         // the repeat.
         EXPECT_FALSE(d.instance->clock.IsTimerRunning(ParamManager::PARAM_TIMER_VOICE_VOL_UP));
     }},
    {"KICK held with SHIFT at its loudest: volume + leaves it and starts no repeat",
     [](Decoding& d)
     {
         // The limit is asked from the model, so the case holds even if the range changes.
         d.M().SetInternalParamInt(INTERNAL_PARAM_RYTM_KICK_VOL,
                                   d.M().GetInternalParamMax(INTERNAL_PARAM_RYTM_KICK_VOL), false);
     },
     {{6, 1}, {13, 1}, {21, 1}},
     {},
     {},
     {},
     {},
     {},
     {{"TabPageChanged", 0}, {"TabPageChanged", 0}},
     [](Decoding& d)
     {
         EXPECT_EQ(d.M().GetInternalParamInt(INTERNAL_PARAM_RYTM_KICK_VOL),
                   d.M().GetInternalParamMax(INTERNAL_PARAM_RYTM_KICK_VOL));
         // A repeat would have nothing left to raise, so a press at the limit must not start one.
         EXPECT_FALSE(d.instance->clock.IsTimerRunning(ParamManager::PARAM_TIMER_VOICE_VOL_UP));
     }},
    {"volume - released while a voice is held with SHIFT stops the voice repeat",
     nullptr,
     {{6, 1}, {14, 1}, {22, 1}},
     {},
     {},
     {{INTERNAL_PARAM_RYTM_SNARE_VOL, -1}},
     {},
     {},
     {{"TabPageChanged", 0}, {"TabPageChanged", 0}},
     [](Decoding& d)
     {
         // The first step, from 0 to -1, is made by the press, and the repeat follows 450 ms
         // later.
         EXPECT_TRUE(Running(d, ParamManager::PARAM_TIMER_VOICE_VOL_DOWN, 450));
         d.Set(22, 0); // the snare is still held
         EXPECT_FALSE(d.instance->clock.IsTimerRunning(ParamManager::PARAM_TIMER_VOICE_VOL_DOWN));
     }},
    {"volume + steps the common drum level and repeats after 450 ms",
     nullptr,
     {{21, 1}},
     {},
     {},
     {{INTERNAL_PARAM_RYTM_COMM_INST_VOL, 1}},
     {},
     {},
     {},
     [](Decoding& d)
     {
         // With no voice held, the volume buttons change the common level and use their own
         // timers, separate from the voice ones.
         EXPECT_TRUE(Running(d, ParamManager::PARAM_TIMER_COMM_VOL_UP, 450));
         d.Set(21, 0);
         EXPECT_FALSE(d.instance->clock.IsTimerRunning(ParamManager::PARAM_TIMER_COMM_VOL_UP));
     }},
    {"volume - at the minimum changes nothing",
     [](Decoding& d)
     {
         // -9 is the lowest common level, so the press must leave both the value and the timer
         // alone.
         d.M().SetInternalParamInt(INTERNAL_PARAM_RYTM_COMM_INST_VOL, -9, false);
     },
     {{22, 1}},
     {},
     {},
     {{INTERNAL_PARAM_RYTM_COMM_INST_VOL, -9}},
     {},
     {},
     {},
     [](Decoding& d)
     {
         EXPECT_FALSE(d.instance->clock.IsTimerRunning(ParamManager::PARAM_TIMER_COMM_VOL_DOWN));
     }},
    {"OVERDUB starts overdubbing and shows its length",
     nullptr,
     {{18, 1}, {18, 0}},
     {{HOST_PARAM_OVERDUB, 1}},
     {},
     {},
     {{18, 0, "4BEAT"}},
     {HOST_PARAM_OVERDUB},
     {},
     nullptr},
    {"OVERDUB with SHIFT switches to 8 beats",
     nullptr,
     {{6, 1}, {18, 1}},
     {},
     {HOST_PARAM_OVERDUB},
     {{INTERNAL_PARAM_OVERDUB_BEAT, 1}},
     {{18, 1, "8BEAT"}},
     {},
     {{"TabPageChanged", 0}},
     nullptr},
    {"EXIT stops the overdub dot and leaves overdub",
     nullptr,
     {{18, 1}, {18, 0}, {19, 1}, {19, 0}},
     {{HOST_PARAM_OVERDUB, 1}, {HOST_PARAM_OVERDUB, 0}},
     {},
     {},
     {},
     {HOST_PARAM_OVERDUB, HOST_PARAM_OVERDUB},
     {{"StopOverdubDotTimer", 0}, {"StopOverdubDotTimer", 0}},
     nullptr},
    {"DELETE with SHIFT does nothing", nullptr, {{6, 1}, {20, 1}}, {}, {HOST_PARAM_OVERDUB}, {}, {}, {}, {}, nullptr},
    {"DELETE while overdubbing deletes while held",
     nullptr,
     {{18, 1}, {18, 0}, {20, 1}},
     {{HOST_PARAM_OVERDUB, 1}, {HOST_PARAM_OVERDUB, 5}},
     {},
     {},
     {},
     {},
     {},
     nullptr},
    {"rhythm knob push follows the raw byte",
     nullptr,
     {{24, 77}},
     {{HOST_PARAM_RYTM_KNOB_PUSH, 77}},
     {},
     {},
     {},
     {},
     {},
     nullptr},
    {"scene knob push follows the raw byte",
     nullptr,
     {{41, 200}},
     {{HOST_PARAM_SCN_KNOB_PUSH, 200}},
     {},
     {},
     {},
     {},
     {},
     nullptr},
    {"a knob rotation catches the value it passes",
     nullptr,
     {{23, 3}, {23, 100}},
     {{HOST_PARAM_RYTM_KNOB_ROT, 3}, {HOST_PARAM_RYTM_KNOB_ROT, 100}},
     {},
     {},
     {},
     {},
     {},
     nullptr},
    {"a knob rotation far from the value moves nothing until it passes it",
     [](Decoding& d)
     {
         // The knob has to cross the parameter's value to take it over. 10 and 100 are both below
         // 200 and move nothing; going from 100 to 210 crosses it and posts 210.
         d.SetHost(HOST_PARAM_SCN_KNOB_ROT, 200);
     },
     {{40, 10}, {40, 100}, {40, 210}},
     {{HOST_PARAM_SCN_KNOB_ROT, 210}},
     {},
     {},
     {},
     {},
     {},
     [](Decoding& d)
     {
         EXPECT_EQ(d.M().GetHostParamInt(HOST_PARAM_SCN_KNOB_ROT), 210);
     }},
    {"a knob within 4 of the value catches it",
     [](Decoding& d)
     {
         // The distance is 14 - 10 = 4, just within the catching range, so the first position
         // already takes over.
         d.SetHost(HOST_PARAM_SCN_KNOB_ROT, 14);
     },
     {{40, 10}},
     {{HOST_PARAM_SCN_KNOB_ROT, 10}},
     {},
     {},
     {},
     {},
     {},
     nullptr},
    {"a Scene FX button switches on with its type popup and off again",
     nullptr,
     {{25, 1}, {25, 0}, {25, 1}},
     {{HOST_PARAM_SCN_MOD, 1}, {HOST_PARAM_SCN_MOD, 0}},
     {},
     {},
     {{25, 0, "TYPE1"}},
     {HOST_PARAM_SCN_MOD},
     {},
     nullptr},
    {"with the release held a Scene FX press arms, a second press disarms",
     nullptr,
     {{43, 1}, {26, 1}, {26, 0}, {26, 1}},
     {{HOST_PARAM_RLS_ON, 1}, {HOST_PARAM_SCN_ECHO, 1}, {HOST_PARAM_SCN_ECHO, 0}},
     {},
     {},
     {{26, 1, "RLS_URA"}, {26, 0, "TYPE1"}, {26, 0, "RLS_URA"}},
     {},
     {},
     [](Decoding& d)
     {
         // The second press switches the echo off again, so nothing may be left armed for when the
         // release is let go.
         EXPECT_FALSE(d.M().IsSceneReleaseArmed());
     }},
    {"with the release held, pressing the Scene FX that is on unmarks it before arming it",
     [](Decoding& d)
     {
         // The effect is already on, so a press with the release held arms it and does not switch
         // it off. Its mark is removed and then set again.
         d.SetHost(HOST_PARAM_SCN_ECHO, 1);
     },
     {{43, 1}, {26, 1}},
     {{HOST_PARAM_RLS_ON, 1}, {HOST_PARAM_SCN_ECHO, 1}},
     {},
     {},
     {{26, 0, "RLS_URA"}, {26, 1, "RLS_URA"}, {26, 0, "TYPE1"}},
     {},
     {},
     [](Decoding& d)
     {
         EXPECT_TRUE(d.M().IsSceneReleaseArmed());
     }},
    {"ADD FX toggles the Add FX",
     nullptr,
     {{35, 1}, {35, 0}},
     {{HOST_PARAM_ADD_FX_ON, 1}},
     {},
     {},
     {},
     {HOST_PARAM_ADD_FX_ON},
     {},
     nullptr},
    {"ADD FX up shortens the beat; down at the longest does nothing",
     nullptr,
     {{36, 1}, {36, 0}, {37, 1}, {37, 0}},
     {{HOST_PARAM_ADD_FX_BEAT, 5}, {HOST_PARAM_ADD_FX_BEAT, 6}},
     {},
     {},
     {},
     {HOST_PARAM_ADD_FX_BEAT},
     {},
     [](Decoding& d)
     {
         // The steps went from 6 to 5 and back to 6, the longest beat, so another press of down
         // has nowhere to go.
         d.Set(37, 1);
         EXPECT_TRUE(d.instance->Deliver().empty() || d.M().GetHostParamInt(HOST_PARAM_ADD_FX_BEAT) == 6);
         EXPECT_EQ(d.M().GetHostParamInt(HOST_PARAM_ADD_FX_BEAT), 6);
     }},
    {"NOISE + raises the noise level and repeats",
     nullptr,
     {{38, 1}},
     {},
     {},
     {{INTERNAL_PARAM_SCN_NOISE_VOL, 1}},
     {},
     {},
     {},
     [](Decoding& d)
     {
         EXPECT_TRUE(Running(d, ParamManager::PARAM_TIMER_NOISE_VOL_UP, 450));
         // The repeat must end with the button, otherwise the level would go on climbing to its
         // limit.
         d.Set(38, 0);
         EXPECT_FALSE(d.instance->clock.IsTimerRunning(ParamManager::PARAM_TIMER_NOISE_VOL_UP));
     }},
    {"NOISE - lowers the noise level",
     nullptr,
     {{39, 1}},
     {},
     {},
     {{INTERNAL_PARAM_SCN_NOISE_VOL, -1}},
     {},
     {},
     {},
     [](Decoding& d)
     {
         EXPECT_TRUE(Running(d, ParamManager::PARAM_TIMER_NOISE_VOL_DOWN, 450));
     }},
    {"release select steps to the backspin and names its length",
     nullptr,
     {{42, 1}, {42, 0}},
     {{HOST_PARAM_RLS_FX_SELECT, 3}},
     {},
     {},
     {{42, 0, "1/1"}},
     {HOST_PARAM_RLS_FX_SELECT},
     {},
     nullptr},
    {"release select names the length of the effect it selects",
     [](Decoding& d)
     {
         // Set before the press, to show that the label comes from the effect being selected,
         // number 3, and not from the echo that was selected before.
         d.M().SetInternalParamInt(INTERNAL_PARAM_RLS_FX3_CUSTOM, 6, false);
     },
     {{42, 1}},
     {{HOST_PARAM_RLS_FX_SELECT, 3}},
     {},
     {},
     {{42, 0, "8/1"}}, // the sixth backspin length
     {},
     {},
     nullptr},
    {"the release's release clears the rhythm modes",
     nullptr,
     {{13, 1}, {43, 1}, {43, 0}},
     {{HOST_PARAM_RYTM_KICK, 1}, {HOST_PARAM_RLS_ON, 1}, {HOST_PARAM_RLS_ON, 0}},
     {},
     {},
     {},
     {HOST_PARAM_RLS_ON},
     {},
     [](Decoding& d)
     {
         // KICK is still held in the report when the release is let go, yet its mode is cleared
         // too.
         for (int slot = 0; slot < kRhythmSectionModeSlots; ++slot)
             EXPECT_EQ(d.M().GetRhythmModeState(slot), 0) << "slot " << slot;
     }},
    {"the release plays and names the echo's length",
     nullptr,
     {{43, 1}, {43, 0}},
     {{HOST_PARAM_RLS_ON, 1}, {HOST_PARAM_RLS_ON, 0}},
     {},
     {},
     {{43, 0, "1/2"}},
     {HOST_PARAM_RLS_ON},
     {},
     nullptr},
    {"any pressure of the release is on", nullptr, {{43, 200}}, {{HOST_PARAM_RLS_ON, 1}}, {}, {}, {}, {}, {}, nullptr},
    {"the release with vinyl brake length 3 shows its third label",
     [](Decoding& d)
     {
         // Effect 1 is the vinyl brake. Its length is not set here, so the label \"3/4\" belongs
         // to the default length of 3.
         d.SetHost(HOST_PARAM_RLS_FX_SELECT, 1);
     },
     {{43, 1}},
     {},
     {},
     {},
     {{43, 0, "3/4"}},
     {},
     {},
     nullptr},
    {"SHIFT and the release step the echo's length",
     nullptr,
     {{6, 1}, {43, 1}, {43, 0}},
     {},
     {HOST_PARAM_RLS_ON},
     {{INTERNAL_PARAM_RLS_FX2_CUSTOM, 4}},
     {{43, 1, "3/4"}},
     {},
     {{"TabPageChanged", 2}},
     nullptr},
    {"SHIFT and the release wrap the echo from 8 to 1",
     [](Decoding& d)
     {
         // The echo has eight lengths, so the step from 8 leads to 1, whose label is \"1/8\".
         d.M().SetInternalParamInt(INTERNAL_PARAM_RLS_FX2_CUSTOM, 8, false);
     },
     {{6, 1}, {43, 1}},
     {},
     {},
     {{INTERNAL_PARAM_RLS_FX2_CUSTOM, 1}},
     {{43, 1, "1/8"}},
     {},
     {{"TabPageChanged", 2}},
     nullptr},
    {"SHIFT and the release wrap the backspin from 9 to 1",
     [](Decoding& d)
     {
         // SHIFT and the release step the length of the selected effect, so the backspin must be
         // selected first. It has nine lengths, one more than the echo.
         d.SetHost(HOST_PARAM_RLS_FX_SELECT, 3);
         d.M().SetInternalParamInt(INTERNAL_PARAM_RLS_FX3_CUSTOM, 9, false);
     },
     {{6, 1}, {43, 1}},
     {},
     {},
     {{INTERNAL_PARAM_RLS_FX3_CUSTOM, 1}},
     {{43, 1, "1/2"}},
     {},
     {{"TabPageChanged", 2}},
     nullptr},
    {"SHIFT pressed while the release is held leaves the release playable and no custom area",
     nullptr,
     {{43, 1}, {6, 1}, {43, 0}, {6, 0}},
     {{HOST_PARAM_RLS_ON, 1}, {HOST_PARAM_RLS_ON, 0}},
     {},
     {},
     {},
     {HOST_PARAM_RLS_ON},
     {},
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Controls, ControlTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& param)
                         {
                             // The descriptions contain spaces and signs that GoogleTest does not
                             // allow in test names, so the index is used. The description still
                             // shows in the output through the operator<< of DecodeCase.
                             return "Case" + std::to_string(param.index);
                         });

// ---------------------------------------------------------------------------------------------
// Linked or not, and the first report

TEST_F(Decoding, AnUnlinkedInstanceOnlyTracksAndAHeldButtonGivesNoPressAfterLinking)
{
    // An unlinked instance goes on recording the controls' states but sends nothing to the host or
    // the editor. Without that record, the first report after linking would look like new presses.
    M().SetLinkState(LINK_STATE_UNLINKED);
    Settle();
    Set(CTRL_SIGNAL_FLOW, 1);
    Set(CTRL_ADD_FX_BEAT, 1);
    EXPECT_TRUE(instance->Deliver().empty());
    EXPECT_TRUE(instance->editor.Drain().empty());

    // Linking takes a request and its echo, so the loop has to turn before the state is 3.
    M().SetLinkState(LINK_STATE_LINKED);
    loop.Turn(2);
    ASSERT_EQ(instance->Link(), 3);
    Settle();
    Send(); // the same report again: nothing changed
    EXPECT_TRUE(instance->Deliver().empty());
    Set(CTRL_ADD_FX_BEAT, 0);
    bool toggled = false;
    // Looks for Add FX alone, since the release may send other events that do not matter here.
    for (const auto& e : instance->Deliver())
        toggled = toggled || (e.kind == HostEvent::kValue && e.index == HOST_PARAM_ADD_FX_ON);
    EXPECT_FALSE(toggled) << "the release of a button held before linking is not a press";
}

TEST(DecodingFirstReport, CountsPressedButtonsAndKnobPushButNotTheRotations)
{
    // A plain TEST has no fixture to start JUCE. It is declared first, so that it outlives the
    // instance.
    juce::ScopedJuceInitialiser_GUI juce;
    // The first report after construction, to a linked instance without any link object.
    LinkContext context;
    LinkedInstance a(context, false);
    // Without a unit no echo can ever link this instance, so the link parameter is set directly.
    a.Model().SetInternalParamInt(INTERNAL_PARAM_LINK, LINK_STATE_LINKED, false);
    Report r(64, 0);
    r[0] = 0x10;
    r[CTRL_SIGNAL_FLOW] = 1;
    // The rotations are non-zero on purpose: they are positions and not presses, so the first
    // report only takes them as the starting point for later moves.
    r[CTRL_RYTM_KNOB_ROT] = 90;
    r[CTRL_RYTM_KNOB_PUSH] = 60;
    r[CTRL_SCN_KNOB_ROT] = 120;
    a.Model().NotifyHidHostInData(r.data(), r.size());
    std::vector<int> changed;
    for (const auto& e : a.Deliver())
        if (e.kind == HostEvent::kValue)
            changed.push_back(e.index);
    // The comparison is exact, so a value for either rotation would fail it. The order follows the
    // control numbers.
    EXPECT_EQ(changed, (std::vector<int>{HOST_PARAM_SIGNAL_FLOW, HOST_PARAM_RYTM_KNOB_PUSH}));
    std::vector<int> mirrored;
    for (const auto& m : a.Messages(GUI_MSG_FORCED_DOWN))
        mirrored.push_back(m.index);
    // The editor's mirror leaves out the rotations in the same way as the host values do.
    EXPECT_EQ(mirrored, (std::vector<int>{CTRL_SIGNAL_FLOW, CTRL_RYTM_KNOB_PUSH}));
}

TEST_F(Decoding, ShortStateReportsAreDroppedAndBytesPastTheLengthAreUnchanged)
{
    // 43 bytes end at index 42, so the release control at 43 is missing. The whole report is then
    // dropped, including the press that it does contain.
    Report shortReport(report.begin(), report.begin() + 43);
    shortReport[CTRL_SIGNAL_FLOW] = 1;
    M().NotifyHidHostInData(shortReport.data(), shortReport.size());
    EXPECT_TRUE(instance->Deliver().empty());

    // Empties the queue, so that the mirror messages read next can only come from the 44-byte
    // report.
    instance->editor.Drain();
    Report full = report;
    full[CTRL_SIGNAL_FLOW] = 1;
    full[50] = 1; // beyond the 44 bytes given: not read
    // 44 bytes, index 0 to 43, are the shortest state report that is accepted.
    M().NotifyHidHostInData(full.data(), 44);
    std::vector<int> mirrored;
    for (const auto& m : instance->Messages(GUI_MSG_FORCED_DOWN))
        mirrored.push_back(m.index);
    EXPECT_EQ(mirrored, (std::vector<int>{CTRL_SIGNAL_FLOW}));
    // The same bytes again, now at full length. SIGNAL FLOW no longer differs from the last
    // report, while byte 50 was not taken before and counts as a change only now.
    M().NotifyHidHostInData(full.data(), 64);
    mirrored.clear();
    for (const auto& m : instance->Messages(GUI_MSG_FORCED_DOWN))
        mirrored.push_back(m.index);
    EXPECT_EQ(mirrored, (std::vector<int>{50}));
}

// Lengths count from 1. Effects 1 and 3 have nine labels, effect 2 has eight.
TEST(ReleaseLengthLabels, AreIndexedByLengthWithinTheirTables)
{
    EXPECT_STREQ(ReleaseLengthLabels::Get(1, 1), "1/4");
    EXPECT_STREQ(ReleaseLengthLabels::Get(1, 9), "16/1");
    EXPECT_STREQ(ReleaseLengthLabels::Get(2, 8), "8/1");
    EXPECT_STREQ(ReleaseLengthLabels::Get(3, 9), "32/1");
    // Each pair lies just outside a table or names an effect that does not exist. The result must
    // be an empty string and not a null pointer. The first pair is spelled out so that the type of
    // the list can be deduced.
    for (auto [effect, length] : {std::pair{1, 0}, {1, 10}, {2, 9}, {3, -1}, {0, 1}, {4, 1}})
        EXPECT_STREQ(ReleaseLengthLabels::Get(effect, length), "") << effect << " " << length;
}
} // namespace
