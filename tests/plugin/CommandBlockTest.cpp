// The command block as the engine receives it: host parameter changes through the processor's
// parameter interface, one frame's hand-off by CommandWrite, and the release cycle.

#include "MessagePump.h"
#include "ProcessorHarness.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

using namespace vornax;

namespace
{
using Block = std::array<unsigned short, kCommandWordCount>;

// Maps v from its integer range to the 0 to 1 scale of setParameter: 5 in a range of 0 to 10 gives
// 0.5. The two limits must differ.
float HostValue(int v, int min, int max) { return static_cast<float>(v - min) / static_cast<float>(max - min); }

class CommandBlock : public ::testing::Test
{
protected:
    // Sends a value the way a host does, then reads the integer back to show that it survived the
    // trip through float. The ASSERT leaves just this helper, so after a mismatch the calling test
    // carries on, already marked as failed.
    void SetHost(HostParamIndex_t i, int v)
    {
        auto& m = p->GetParamManager();
        p->setParameter(i, HostValue(v, m.GetHostParamMin(i), m.GetHostParamMax(i)));
        ASSERT_EQ(m.GetHostParamInt(i), v);
    }

    // Plays the part of one engine frame. CommandWrite also changes state, since it takes a
    // pending release end away, so each call counts as a frame and an extra one can alter what the
    // next returns.
    Block Frame(const RhythmFrameOutput& rhythm = {})
    {
        Block block{};
        p->CommandWrite(block.data(), rhythm);
        return block;
    }

    // Declared before the processor so that JUCE is up before the processor is built and goes down
    // after it is destroyed; members are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginProcessor> p = test::MakeProcessor();
};

// The cast truncates rather than rounds, and the expected values rely on that: 60 / 133 x 1000 is
// 451.13 and becomes 451.
int BeatMs(double bpm) { return static_cast<int>(60.0 / bpm * 1000.0); }
} // namespace

TEST_F(CommandBlock, DefaultBlockIsHandedOverExactly)
{
    // Words not set below are expected to be 0, so a default that turns up in any other word fails
    // the test too.
    Block expected{};
    expected[CMD_READY] = 1;
    expected[CMD_BEAT_MS] = 500;
    expected[CMD_ADD_FX_DELAY_MS] = 500;
    expected[CMD_RELEASE_BEAT_MS] = 500;
    expected[CMD_RELEASE_FX_TYPE] = 1;
    expected[CMD_RELEASE_CUSTOM] = 3;
    expected[CMD_SCN_NOISE_VOL] = 40;
    expected[CMD_RYTM_COMM_INST_VOL] = 127;
    // Per-voice words lie side by side, one for each of the five voices, so the first word plus v
    // addresses voice v.
    for (int v = 0; v < 5; ++v)
    {
        expected[static_cast<size_t>(CMD_VOICE_SPARE + v)] = 1;
        expected[static_cast<size_t>(CMD_VOICE_VOLUME + v)] = 240;
    }
    const Block block = Frame();
    for (int w = 0; w < kCommandWordCount; ++w)
        EXPECT_EQ(block[static_cast<size_t>(w)], expected[static_cast<size_t>(w)]) << "word " << w;
}

TEST_F(CommandBlock, BeatLengthFollowsInternalTempo)
{
    SetHost(HOST_PARAM_AUTO, 0);
    // The parameter holds hundredths of a BPM: 13300 is 133 BPM, and 4000 gives the longest beat
    // here, 1500 ms.
    for (const int bpmX100 : {12000, 13300, 99999, 4000})
    {
        SetHost(HOST_PARAM_INTERNAL_BPM, bpmX100);
        const auto block = Frame();
        EXPECT_EQ(block[CMD_BEAT_MS], BeatMs(bpmX100 / 100.0)) << bpmX100;
        EXPECT_EQ(block[CMD_RELEASE_BEAT_MS], block[CMD_BEAT_MS]);
    }
    // The loop takes its expectations from BeatMs, so these two literals pin the helper itself. At
    // 999.99 BPM the beat is just over 60 ms.
    EXPECT_EQ(BeatMs(133.0), 451);
    EXPECT_EQ(BeatMs(999.99), 60);
}

TEST_F(CommandBlock, BeatLengthReachesTheEngineThroughTheAudioPath)
{
    SetHost(HOST_PARAM_AUTO, 0);
    SetHost(HOST_PARAM_INTERNAL_BPM, 13300);
    p->prepareToPlay(48000.0, 64);
    // 32 priming frames, then the first engine frame.
    test::ProcessMono(*p, std::vector<float>(33 * 32, 0.0f), {64});
    // Reads the word from the DSP side instead of calling CommandWrite, which covers the way from
    // processBlock to the engine as well.
    EXPECT_EQ(p->GetDsp().cmdWords.value[CMD_BEAT_MS], 451);
}

TEST_F(CommandBlock, AddFxDelayFollowsBeatSetting)
{
    SetHost(HOST_PARAM_AUTO, 0);
    struct Case
    {
        int addFxBeat, knob, expected;
    };
    // At 120 BPM one beat is 500 ms; setting 1 is a quarter beat shortened by the scene knob.
    const Case cases[] = {{6, 0, 500}, {5, 0, 375}, {4, 0, 250}, {3, 0, 125},
                          {2, 0, 62},  {1, 0, 125}, {1, 255, 1}, {1, 128, 125 - (124 * 128) / 255}};
    for (const auto& c : cases)
    {
        SetHost(HOST_PARAM_SCN_KNOB_ROT, c.knob);
        // In the last two rows the beat setting is already 1, so just the knob is sent and the
        // delay has to follow it alone.
        if (p->GetParamManager().GetHostParamInt(HOST_PARAM_ADD_FX_BEAT) != c.addFxBeat)
            SetHost(HOST_PARAM_ADD_FX_BEAT, c.addFxBeat);
        EXPECT_EQ(Frame()[CMD_ADD_FX_DELAY_MS], c.expected) << c.addFxBeat << " " << c.knob;
    }

    // At 133 BPM the beat (451 ms) is no multiple of 4: three quarters are 3 x 451 / 4, and the
    // knob's share is truncated (124 x 100 / 255 = 48.6).
    SetHost(HOST_PARAM_INTERNAL_BPM, 13300);
    const int b = BeatMs(133.0);
    // Order matters in the integer arithmetic: 3 x 451 / 4 is 338, while 3 x (451 / 4) would be
    // 336. In the last row the quarter beat is 112 and the knob takes 111 x 100 / 255 = 43,
    // leaving 69.
    const Case at133[] = {{5, 0, 3 * b / 4}, {2, 0, b / 8}, {1, 100, b / 4 - ((b / 4 - 1) * 100) / 255}};
    for (const auto& c : at133)
    {
        SetHost(HOST_PARAM_SCN_KNOB_ROT, c.knob);
        // Sent after the knob, so the delay must be worked out from the rotation already stored,
        // not just when the knob moves.
        SetHost(HOST_PARAM_ADD_FX_BEAT, c.addFxBeat);
        EXPECT_EQ(Frame()[CMD_ADD_FX_DELAY_MS], c.expected) << c.addFxBeat << " " << c.knob;
    }
    EXPECT_EQ(3 * b / 4, 338);
    EXPECT_EQ(125 - (124 * 100) / 255, 77);
}

TEST_F(CommandBlock, SceneButtonsAndTypesSelectTheSceneFx)
{
    auto& m = p->GetParamManager();
    SetHost(HOST_PARAM_SCN_ECHO, 1);
    EXPECT_EQ(Frame()[CMD_SCENE_FX], 2);
    // The scene word is the button's number plus 10 for each type above the first: echo is 2, and
    // with type 2 it is 12.
    m.SetInternalParamInt(INTERNAL_PARAM_SCN_ECHO_CUSTOM, 2, false);
    EXPECT_EQ(Frame()[CMD_SCENE_FX], 12);        // the running effect switches type at once
    m.SetDspCommandArray(HOST_PARAM_SCN_MOD, 0); // an off of another button leaves it
    EXPECT_EQ(Frame()[CMD_SCENE_FX], 12);
    m.SetInternalParamInt(INTERNAL_PARAM_SCN_ECHO_CUSTOM, 1, false);
    // Changes the type of a button that is not running, so the word must stay with the echo, which
    // is back at type 1.
    m.SetInternalParamInt(INTERNAL_PARAM_SCN_MOD_CUSTOM, 2, false);
    EXPECT_EQ(Frame()[CMD_SCENE_FX], 2);
    SetHost(HOST_PARAM_SCN_ECHO, 0);
    EXPECT_EQ(Frame()[CMD_SCENE_FX], 0);
}

TEST_F(CommandBlock, KnobZonesAndReleaseSelection)
{
    // The zones start at 5, 90, 168 and 247. The pairs sit on both sides of each boundary, so a
    // limit that is off by one shows.
    const std::pair<int, int> zones[] = {{0, 0},   {4, 0},   {5, 1},   {89, 1}, {90, 2},
                                         {167, 2}, {168, 3}, {246, 3}, {247, 4}};
    for (const auto& [rotation, zone] : zones)
    {
        if (p->GetParamManager().GetHostParamInt(HOST_PARAM_RYTM_KNOB_ROT) != rotation)
            SetHost(HOST_PARAM_RYTM_KNOB_ROT, rotation);
        EXPECT_EQ(Frame()[CMD_RYTM_KNOB_ZONE], zone) << rotation;
    }
    // Another selection changes two words at once: the type goes from its default 1 to 2, and the
    // custom word from 3 to the setting that belongs to the newly selected effect.
    SetHost(HOST_PARAM_RLS_FX_SELECT, 1);
    auto block = Frame();
    EXPECT_EQ(block[CMD_RELEASE_FX_TYPE], 2);
    EXPECT_EQ(block[CMD_RELEASE_CUSTOM], 2);
    // This setting belongs to an effect that is not selected, so it is stored without reaching the
    // custom word.
    p->GetParamManager().SetInternalParamInt(INTERNAL_PARAM_RLS_FX3_CUSTOM, 7, false);
    EXPECT_EQ(Frame()[CMD_RELEASE_CUSTOM], 2);
}

TEST_F(CommandBlock, ReleaseRequestStopsEveryVoiceAndMuteSilencesHits)
{
    // One release request is enough to put the stop value in all five trigger words, while the hit
    // levels still pass through unchanged.
    RhythmFrameOutput rhythm;
    rhythm.releaseRequestCount = 1;
    rhythm.hitLevels = {10, 20, 30, 40, 50};
    rhythm.halfBeat = rhythm.sixteenthBeat = true;
    auto block = Frame(rhythm);
    for (int v = 0; v < 5; ++v)
    {
        EXPECT_EQ(block[static_cast<size_t>(CMD_VOICE_TRIGGER + v)], kVoiceTriggerStop);
        EXPECT_EQ(block[static_cast<size_t>(CMD_VOICE_HIT_LEVEL + v)], 10 * (v + 1));
    }
    // The two beat flags share one word as bits 7 and 0, so with both set it holds 129.
    EXPECT_EQ(block[CMD_BEAT_TICKS], (1 << 7) | 1);

    p->GetParamManager().OnTransportStop(); // a stopped transport mutes the rhythm section
    // The same rhythm output is sent again, so the zero levels can come just from the mute and not
    // from the input.
    block = Frame(rhythm);
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ(block[static_cast<size_t>(CMD_VOICE_HIT_LEVEL + v)], 0);
}

TEST_F(CommandBlock, ReleaseEndIsHandedOverOnceAndOnFallsAtLeast4msLater)
{
    SetHost(HOST_PARAM_RLS_ON, 1);
    EXPECT_EQ(Frame()[CMD_RELEASE_ON], 1);
    SetHost(HOST_PARAM_RLS_ON, 0);

    // Taken before the frame that hands over the release end. The 4 ms count from that hand-off,
    // so the measured time can be longer than the real delay but not shorter.
    const double releasedAt = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ(Frame()[CMD_RELEASE_END], 1);
    int endFrames = 0;
    double fellAt = 0.0;
    // The fall of the on word needs the message loop, so the loop is pumped and a frame taken at
    // each try. Adding up the end word shows whether any later frame carries it again; the wait is
    // given up after 2000 ms.
    const bool fell = test::PumpUntil(
        [&]
        {
            const auto block = Frame();
            endFrames += block[CMD_RELEASE_END];
            if (block[CMD_RELEASE_ON] == 0)
                fellAt = juce::Time::getMillisecondCounterHiRes();
            return block[CMD_RELEASE_ON] == 0;
        },
        2000.0);
    ASSERT_TRUE(fell);
    EXPECT_EQ(endFrames, 0);
    EXPECT_GE(fellAt - releasedAt, 4.0);
}

TEST_F(CommandBlock, RepressRightAfterReleaseKeepsTheReleaseOn)
{
    SetHost(HOST_PARAM_RLS_ON, 1);
    SetHost(HOST_PARAM_RLS_ON, 0);
    EXPECT_EQ(Frame()[CMD_RELEASE_END], 1); // starts the 4 ms fall
    SetHost(HOST_PARAM_RLS_ON, 1);          // pressed again at once
    // 50 ms is far beyond the 4 ms fall, so a fall that was still pending after the second press
    // would have cleared the on word by now.
    test::PumpFor(50.0);
    const auto block = Frame();
    EXPECT_EQ(block[CMD_RELEASE_ON], 1);
    EXPECT_EQ(block[CMD_RELEASE_END], 0);
}

TEST_F(CommandBlock, ReleaseWrittenDuringTheCopyIsNotLost)
{
    // The copy takes the end word in one step; a release after it waits for the next frame.
    SetHost(HOST_PARAM_RLS_ON, 1);
    Frame();
    SetHost(HOST_PARAM_RLS_ON, 0);
    // GetCommandWord looks at the stored word and leaves it, whereas the frame on the next line
    // takes it and resets it to 0.
    EXPECT_EQ(p->GetParamManager().GetCommandWord(CMD_RELEASE_END), 1);
    EXPECT_EQ(Frame()[CMD_RELEASE_END], 1);
    EXPECT_EQ(p->GetParamManager().GetCommandWord(CMD_RELEASE_END), 0);
    // A second press and release must set the end word again, which shows that taking it once does
    // not block later releases.
    SetHost(HOST_PARAM_RLS_ON, 1);
    SetHost(HOST_PARAM_RLS_ON, 0);
    EXPECT_EQ(Frame()[CMD_RELEASE_END], 1);
}

TEST_F(CommandBlock, RestoreMarkSurvivesBlocksThatStartDuringTheRestore)
{
    auto& m = p->GetParamManager();
    p->prepareToPlay(48000.0, 64);
    {
        // The guard covers just the inner braces. A block that runs inside must not end the
        // restore, or the scene button after it would be applied at once instead of being held.
        const ParamManager::ScopedRestore restore(m);
        test::ProcessMono(*p, std::vector<float>(64, 0.0f), {64}); // a block while restoring
        EXPECT_TRUE(m.IsRestoring());
        SetHost(HOST_PARAM_SCN_NOISE, 1); // held back while restoring
        // The button's scene goes to the deferred value, 3 for noise, while the word the engine
        // reads stays 0.
        EXPECT_EQ(m.GetCommandWord(CMD_SCENE_FX), 0);
        EXPECT_EQ(m.GetDeferredScene(), 3);
    }
    // The end of the guard leaves the mark set; the next audio block that starts is what clears
    // it.
    EXPECT_TRUE(m.IsRestoring());
    test::ProcessMono(*p, std::vector<float>(64, 0.0f), {64});
    EXPECT_FALSE(m.IsRestoring());
}

TEST_F(CommandBlock, TransportStopHoldsBackNoiseAndStartRestoresItsType)
{
    struct Head : juce::AudioPlayHead
    {
        bool playing = true;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm(120.0);
            info.setIsPlaying(playing);
            return info;
        }
    } head;
    auto& m = p->GetParamManager();
    p->setPlayHead(&head);
    p->prepareToPlay(48000.0, 64);
    const std::vector<float> silence(64, 0.0f);
    test::ProcessMono(*p, silence, {64});
    // Type 3 makes the word 3 + 20 = 23, so the check after the restart can tell the full scene
    // value from the bare button number.
    m.SetInternalParamInt(INTERNAL_PARAM_SCN_NOISE_CUSTOM, 3, false);
    SetHost(HOST_PARAM_SCN_NOISE, 1);
    EXPECT_EQ(m.GetCommandWord(CMD_SCENE_FX), 23);
    // The processor learns of the stop from the play head, so the change takes effect in the next
    // block, not on this line.
    head.playing = false;
    test::ProcessMono(*p, silence, {64});
    EXPECT_EQ(m.GetCommandWord(CMD_SCENE_FX), 0);
    EXPECT_TRUE(m.IsRhythmMute());
    head.playing = true;
    test::ProcessMono(*p, silence, {64});
    EXPECT_EQ(m.GetCommandWord(CMD_SCENE_FX), 23);
    EXPECT_FALSE(m.IsRhythmMute());
    // The play head is local and ends before the fixture's processor does, so the pointer is
    // withdrawn while it is still valid.
    p->setPlayHead(nullptr);
}

TEST_F(CommandBlock, ARestoreWhilePlayingHoldsItsSceneUntilTheNextTransportStart)
{
    test::TestPlayHead head;
    auto& m = p->GetParamManager();
    p->setPlayHead(&head);
    p->prepareToPlay(48000.0, 64);
    const std::vector<float> silence(64, 0.0f);
    // Makes the blocks below a continuation of playing; without it the first of them would itself
    // be a start and would apply the held scene.
    test::ProcessMono(*p, silence, {64}); // the transport has started
    {
        const ParamManager::ScopedRestore restore(m);
        SetHost(HOST_PARAM_SCN_ECHO, 1);
    }
    // Only the start of the transport applies the held scene, not every block it plays.
    test::ProcessMono(*p, std::vector<float>(4 * 64, 0.0f), {64});
    EXPECT_EQ(m.GetCommandWord(CMD_SCENE_FX), 0);
    EXPECT_EQ(m.GetDeferredScene(), 2);
    // One stopped block followed by a playing one produces the change that counts as a start. It
    // moves the scene into the word and empties the deferred value.
    head.playing = false;
    test::ProcessMono(*p, silence, {64});
    head.playing = true;
    test::ProcessMono(*p, silence, {64});
    EXPECT_EQ(m.GetCommandWord(CMD_SCENE_FX), 2);
    EXPECT_EQ(m.GetDeferredScene(), 0);
    p->setPlayHead(nullptr);
}

namespace
{
/** One row of the word table: what is done to the model, then the word and the value it holds. */
struct WordCase
{
    const char* what;
    std::function<void(PluginProcessor&)> act;
    int word;
    int expected;
};

// Does what SetHost does without the read-back, and takes the processor as an argument because the
// rows work on their own and not on the fixture's.
void Host(PluginProcessor& p, HostParamIndex_t i, int v)
{
    auto& m = p.GetParamManager();
    p.setParameter(i, HostValue(v, m.GetHostParamMin(i), m.GetHostParamMax(i)));
}

void Internal(PluginProcessor& p, InternalParamIndex_t i, int v)
{
    p.GetParamManager().SetInternalParamInt(i, v, false);
}

/** A scene button switched on while a restore runs, so it waits as the deferred scene; then
    the restore ends, as the next audio block marks it. */
void DeferEcho(PluginProcessor& p)
{
    {
        const ParamManager::ScopedRestore restore(p.GetParamManager());
        Host(p, HOST_PARAM_SCN_ECHO, 1);
    }
    // Leaving the guard does not clear the restoring mark by itself. Clearing it here takes the
    // place of an audio block, so the row's next change counts as one made outside a restore.
    p.GetParamManager().ClearRestoringIfIdle();
}

std::vector<WordCase> WordCases()
{
    std::vector<WordCase> cases = {
        {"SignalFlow at its max runs Rhythm FX first",
         [](auto& p)
         {
             // The word is the reverse of the parameter: 1 gives 0, and 0 gives 1.
             Host(p, HOST_PARAM_SIGNAL_FLOW, 1);
         },
         CMD_SIGNAL_FLOW, 0},
        {"SignalFlow 0 runs Scene FX first",
         [](auto& p)
         {
             Host(p, HOST_PARAM_SIGNAL_FLOW, 0);
         },
         CMD_SIGNAL_FLOW, 1},
        {"snare type 3",
         [](auto& p)
         {
             Internal(p, INTERNAL_PARAM_RYTM_SNARE_CUSTOM, 3);
         },
         CMD_VOICE_TYPE + 1, 2},
        {"clap type 4",
         [](auto& p)
         {
             // Tells the mapped voices from the others: type - 1 would give 3 here, but the map
             // gives 4.
             Internal(p, INTERNAL_PARAM_RYTM_CLAP_CUSTOM, 4);
         },
         CMD_VOICE_TYPE + 2, 4},
        {"hi-hat type 6 is type - 1",
         [](auto& p)
         {
             Internal(p, INTERNAL_PARAM_RYTM_HIHAT_CUSTOM, 6);
         },
         CMD_VOICE_TYPE + 3, 5},
        {"cymbal type 2 is type - 1",
         [](auto& p)
         {
             // The opposite check: the kick's map would give 0 for type 2, so a result of 1 shows
             // that the cymbal does not use it.
             Internal(p, INTERNAL_PARAM_RYTM_CYMBAL_CUSTOM, 2);
         },
         CMD_VOICE_TYPE + 4, 1},
        {"a deferred scene waits", DeferEcho, CMD_SCENE_FX, 0},
        {"ScnKnobRot applies the deferred scene",
         [](auto& p)
         {
             DeferEcho(p);
             Host(p, HOST_PARAM_SCN_KNOB_ROT, 10);
         },
         CMD_SCENE_FX, 2},
        {"ScnKnobPush applies the deferred scene",
         [](auto& p)
         {
             DeferEcho(p);
             Host(p, HOST_PARAM_SCN_KNOB_PUSH, 10);
         },
         CMD_SCENE_FX, 2},
        {"ScnNoiseVol applies the deferred scene",
         [](auto& p)
         {
             DeferEcho(p);
             Internal(p, INTERNAL_PARAM_SCN_NOISE_VOL, 3);
         },
         CMD_SCENE_FX, 2},
    };
    // The kick, snare and clap voice-type map: types 1-6 give 1, 0, 2, 4, 3, 5.
    const int kickMap[] = {1, 0, 2, 4, 3, 5};
    // Types count from 1 and the table from 0, hence type - 1 in the lookup. The lambda copies
    // type, since it runs long after the loop has ended.
    for (int type = 1; type <= 6; ++type)
        cases.push_back({"kick type",
                         [type](auto& p)
                         {
                             Internal(p, INTERNAL_PARAM_RYTM_KICK_CUSTOM, type);
                         },
                         CMD_VOICE_TYPE, kickMap[type - 1]});
    // The running scene changes type with its own setting, whichever button it is.
    for (int button = 1; button <= 10; ++button)
        cases.push_back({"type of the running scene",
                         [button](auto& p)
                         {
                             // Stepping from the first scene parameter relies on both enums
                             // listing the ten scene buttons side by side and in the same order.
                             // The button comes first, so the type change meets a running effect;
                             // button 10 ends at 20.
                             Host(p, static_cast<HostParamIndex_t>(HOST_PARAM_SCN_MOD + button - 1), 1);
                             Internal(p, static_cast<InternalParamIndex_t>(INTERNAL_PARAM_SCN_MOD_CUSTOM + button - 1),
                                      2);
                         },
                         CMD_SCENE_FX, button + 10});
    cases.push_back({"the backspin's length is its setting - 1",
                     [](auto& p)
                     {
                         // Setting 7 becomes 6 for this effect, while the echo in the next row
                         // passes 7 on as it is.
                         Host(p, HOST_PARAM_RLS_FX_SELECT, 3);
                         Internal(p, INTERNAL_PARAM_RLS_FX3_CUSTOM, 7);
                     },
                     CMD_RELEASE_CUSTOM, 6});
    cases.push_back({"the echo's length is its setting",
                     [](auto& p)
                     {
                         // No selection is sent, so this row relies on a new processor having the
                         // effect selected that reads this setting.
                         Internal(p, INTERNAL_PARAM_RLS_FX2_CUSTOM, 7);
                     },
                     CMD_RELEASE_CUSTOM, 7});
    // A stopped transport holds back noise and the two spirals, and only those.
    for (auto [button, held] : {std::pair{4, true}, {9, true}, {3, true}, {5, false}, {2, false}})
        cases.push_back({"transport stop",
                         [button = button](auto& p)
                         {
                             // The types stay at their default, so a scene that survives the stop
                             // shows the plain button number, such as 5, and a held one shows 0.
                             Host(p, static_cast<HostParamIndex_t>(HOST_PARAM_SCN_MOD + button - 1), 1);
                             p.GetParamManager().OnTransportStop();
                         },
                         CMD_SCENE_FX, held ? 0 : button});
    return cases;
}
} // namespace

TEST_F(CommandBlock, EachParameterWritesItsWords)
{
    for (const auto& c : WordCases())
    {
        SCOPED_TRACE(testing::Message() << c.what << ", word " << c.word);
        // A new processor for each row keeps a scene or type set by one row out of the next.
        auto fresh = test::MakeProcessor();
        c.act(*fresh);
        EXPECT_EQ(fresh->GetParamManager().GetCommandWord(c.word), c.expected);
    }
}

TEST_F(CommandBlock, RhythmSettingsUnmuteTheRhythmSectionOutsideARestore)
{
    struct Case
    {
        const char* what;
        std::function<void(PluginProcessor&)> act;
    };
    const Case cases[] = {
        {"RytmKick",
         [](auto& p)
         {
             Host(p, HOST_PARAM_RYTM_KICK, 1);
         }},
        {"RytmKnobRot",
         [](auto& p)
         {
             Host(p, HOST_PARAM_RYTM_KNOB_ROT, 40);
         }},
        {"RytmKnobPush",
         [](auto& p)
         {
             Host(p, HOST_PARAM_RYTM_KNOB_PUSH, 40);
         }},
        {"RytmCommInstVol",
         [](auto& p)
         {
             Internal(p, INTERNAL_PARAM_RYTM_COMM_INST_VOL, 2);
         }},
        {"RytmSnareCustom",
         [](auto& p)
         {
             Internal(p, INTERNAL_PARAM_RYTM_SNARE_CUSTOM, 4);
         }},
        {"RytmHihatVol",
         [](auto& p)
         {
             Internal(p, INTERNAL_PARAM_RYTM_HIHAT_VOL, -3);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto fresh = test::MakeProcessor();
        auto& m = fresh->GetParamManager();
        // Puts the section into the muted state first and checks it, so that the setting must be
        // what lifts the mute.
        m.OnTransportStop();
        ASSERT_TRUE(m.IsRhythmMute());
        c.act(*fresh);
        EXPECT_FALSE(m.IsRhythmMute());
    }
    // During a restore the same settings mute the section.
    auto& m = p->GetParamManager();
    {
        // Here no transport stop comes first, so the mute has to come from the restore and the
        // setting made under it.
        const ParamManager::ScopedRestore restore(m);
        Host(*p, HOST_PARAM_RYTM_KNOB_PUSH, 77);
        EXPECT_TRUE(m.IsRhythmMute());
    }
}

TEST_F(CommandBlock, AStoppedTransportRestartsTheHeldSpiralAndMutesTheTransWord)
{
    auto& m = p->GetParamManager();
    SetHost(HOST_PARAM_SCN_SPIRAL_DOWN, 1);
    // A non-zero mix lets the next frame show the mute: after the stop the engine is handed 0 in
    // its place.
    m.SetCommandWord(CMD_TRANS_MIX, 77); // as the rhythm driver writes it
    m.OnTransportStop();
    EXPECT_EQ(Frame()[CMD_TRANS_MIX], 0);
    EXPECT_EQ(m.GetCommandWord(CMD_SCENE_FX), 0);
    m.OnTransportStart();
    // The spiral's scene number returns without another press of the button, so the stop held it
    // back rather than switched it off.
    EXPECT_EQ(m.GetCommandWord(CMD_SCENE_FX), 9);
    // Written again after the start, so the check does not depend on whether the earlier 77
    // outlived the stop.
    m.SetCommandWord(CMD_TRANS_MIX, 77);
    EXPECT_EQ(Frame()[CMD_TRANS_MIX], 77);
}

TEST_F(CommandBlock, TheButtonThatGoesOffStaysTheActiveRhythmFxWhileAnotherIsOn)
{
    auto& m = p->GetParamManager();
    SetHost(HOST_PARAM_RYTM_ROLL, 1);
    SetHost(HOST_PARAM_RYTM_KICK, 1);
    // The active effect is the host parameter index less 2, with 0 for none. The latest button to
    // go on wins, so the kick takes over from the roll.
    EXPECT_EQ(m.GetActiveRhythmFx(), HOST_PARAM_RYTM_KICK - 2);
    SetHost(HOST_PARAM_RYTM_KICK, 0);
    // Letting go of the kick does not hand back to the roll, although the roll is still on; the
    // value falls to 0 when the last button goes off.
    EXPECT_EQ(m.GetActiveRhythmFx(), HOST_PARAM_RYTM_KICK - 2);
    SetHost(HOST_PARAM_RYTM_ROLL, 0);
    EXPECT_EQ(m.GetActiveRhythmFx(), 0);
}
