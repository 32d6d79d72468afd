// The beat clock and the rhythm sequencer inside the processor: the beat word of the command
// block, following the host position, and the hand-offs from the parameter model.

#include "ProcessorHarness.h"
#include "RecordingEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace vornax;

namespace
{
// Runs a processor one 32-sample block at a time and checks what its beat clock and rhythm
// sequencer leave in the command block and in an editor's message queue. Host values are
// normalised to 0..1 and set on the processor, blocks then advance the clock, and results are read
// from the clock, sequencer and parameter manager that the processor owns. The tests share a
// fixture that has already passed the warm-up, so one block is one frame of the clock. A play head
// or an editor is attached by pointer and must be detached before it goes out of scope.
float HostValue(int v, int min, int max) { return static_cast<float>(v - min) / static_cast<float>(max - min); }

// Play head at a fixed 120 BPM whose position and transport state are set by the test. The
// position does not advance by itself, so it stays put while the clock runs on.
struct Head : juce::AudioPlayHead
{
    double ppq = 0.0;
    bool playing = true;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setPpqPosition(ppq);
        info.setIsPlaying(playing);
        return info;
    }
};

class RhythmInProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p->prepareToPlay(48000.0, kFrame);
        Blocks(kWarmUpBlocks); // past the start-up pass-through
    }

    void SetHost(HostParamIndex_t i, int v)
    {
        auto& m = p->GetParamManager();
        p->setParameter(i, HostValue(v, m.GetHostParamMin(i), m.GetHostParamMax(i)));
        // The value travels as a normalised float, so this confirms that it came back as the same
        // step. A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(m.GetHostParamInt(i), v);
    }

    /** One 32-sample block; after the start-up it runs exactly one frame. */
    void Blocks(int count)
    {
        for (int b = 0; b < count; ++b)
            p->processBlock(block, midi);
    }

    unsigned short Word(int w) const { return p->GetParamManager().GetCommandWord(w); }
    const RhythmManager& Sequencer() const { return p->GetRhythmManager(); }
    BeatManager& Clock() { return p->GetBeatManager(); }

    static constexpr int kFrame = 32;
    static constexpr int kWarmUpBlocks = 40;
    // Must stay above the processor: members are built in this order and destroyed in reverse, so
    // JUCE is running for the processor's whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginProcessor> p = test::MakeProcessor();
    juce::AudioBuffer<float> block{2, kFrame};
    juce::MidiBuffer midi;
};
} // namespace

TEST_F(RhythmInProcessor, BeatWordCarriesTheClockFlagsWhileTheSequencerSeesTheNudge)
{
    Clock().SetNudgeValue(NUDGE_ADD, 200); // +0.5 beat: 16 ticks
    // A beat is 24000 samples at 120 BPM and 48 kHz, so a frame of 32 samples is 1/750 beat, and a
    // tick of 1/32 beat takes about 23.4 frames.
    const double beatsPerFrame = 120.0 * 32.0 / 2880000.0;
    int counts[4] = {};
    for (int frame = 0; frame < 3000; ++frame) // four beats at 120 BPM
    {
        const double before = Clock().GetPosition();
        Blocks(1);
        // The position wraps at 24 beats, which is 768 ticks. Adding 24 before fmod turns a step
        // across the wrap, such as 23.999 to 0.0003, into the small positive step it really is.
        ASSERT_NEAR(std::fmod(Clock().GetPosition() - before + 24.0, 24.0), beatsPerFrame, 1e-9) << "one frame";

        const bool tick = Clock().GetDirectBeatFlag(BEAT_INDEX_TICK_LATCH) != 0;
        const int t = Clock().GetTick();
        const unsigned word = Word(CMD_BEAT_TICKS);
        // The flags nest: tick 24 sets quarter, eighth and sixteenth but not half, as 24 % 16 is
        // 8. Frames without a new tick must give 0, so a flag left over from the previous frame
        // fails here.
        const unsigned expected =
            (tick && t % 16 == 0 ? kBeatTickHalf : 0u) | (tick && t % 8 == 0 ? kBeatTickQuarter : 0u) |
            (tick && t % 4 == 0 ? kBeatTickEighth : 0u) | (tick && t % 2 == 0 ? kBeatTickSixteenth : 0u);
        ASSERT_EQ(word, expected) << frame;
        counts[0] += (word & kBeatTickHalf) != 0;
        counts[1] += (word & kBeatTickQuarter) != 0;
        counts[2] += (word & kBeatTickEighth) != 0;
        counts[3] += (word & kBeatTickSixteenth) != 0;
        if (frame > 3) // past a hold of the nudge after a tick
        {
            // The sequencer counts in the same 768-tick cycle but 16 ticks ahead: at clock tick
            // 760 it is already at 8.
            ASSERT_EQ(Sequencer().GetBeatCount(), (t + 16) % 768) << frame;
        }
    }
    // 3000 frames are 4 beats or 128 ticks; dividing 128 by 16, 8, 4 and 2 gives the four totals.
    EXPECT_EQ(counts[0], 8);
    EXPECT_EQ(counts[1], 16);
    EXPECT_EQ(counts[2], 32);
    EXPECT_EQ(counts[3], 64);
}

TEST_F(RhythmInProcessor, FollowsTheHostPositionOnlyWhilePlayingWithAuto)
{
    Head head;
    // 10.01 * 32 is 320.32. A frame adds about 0.043 tick, so the eleven frames from the adoption
    // to the end of the test reach only 320.79, and the tick stays 320 unless something re-bases
    // the clock.
    head.ppq = 10.01; // host tick 320, away from a tick boundary
    p->setPlayHead(&head);
    Blocks(2);
    EXPECT_NE(Clock().GetTick(), 320) << "two mismatching blocks only re-base";
    Blocks(1);
    // Adopted before the block's frame, which then advanced the clock by one frame.
    EXPECT_EQ(Clock().GetTick(), 320);
    EXPECT_NEAR(Clock().GetPosition(), 10.01 + 120.0 * 32.0 / 2880000.0, 1e-9);

    head.playing = false;
    head.ppq = 20.0;
    // Five blocks are more than the three a re-base took above, so a clock that followed the
    // stopped host would have had time to jump to tick 640.
    Blocks(5);
    EXPECT_EQ(Clock().GetTick(), 320) << "a stopped host does not re-base";

    SetHost(HOST_PARAM_AUTO, 0);
    head.playing = true;
    Blocks(5);
    EXPECT_EQ(Clock().GetTick(), 320) << "without Auto the clock runs on";
    // The head is destroyed before the fixture's processor, so the processor has to let go of it
    // first.
    p->setPlayHead(nullptr);
}

TEST_F(RhythmInProcessor, RhythmButtonsAndOverdubReachTheSequencer)
{
    SetHost(HOST_PARAM_RYTM_KICK, 1);
    Blocks(1);
    // The held keys form a bit mask counted from the roll, which puts the kick at bit 5.
    EXPECT_EQ(Sequencer().GetPlayHeldKeys(), 1u << 5);
    SetHost(HOST_PARAM_RYTM_KICK, 0);
    Blocks(1);
    EXPECT_EQ(Sequencer().GetPlayHeldKeys(), 0u);

    SetHost(HOST_PARAM_OVERDUB, 1);
    Blocks(1);
    EXPECT_EQ(Sequencer().GetOverdubMode(), RhythmBase::OVERDUB_MODE_RECORD);
    SetHost(HOST_PARAM_OVERDUB, 2);
    Blocks(1);
    EXPECT_EQ(Sequencer().GetOverdubMode(), RhythmBase::OVERDUB_MODE_PLAY);

    // No block runs between this call and the check: the loop length reaches the sequencer inside
    // the setter, unlike the buttons above, which are checked after a block.
    p->GetParamManager().SetInternalParamInt(INTERNAL_PARAM_OVERDUB_BEAT, 1, false);
    EXPECT_EQ(Sequencer().GetLoopBeats(), 8);
    p->GetParamManager().SetInternalParamInt(INTERNAL_PARAM_OVERDUB_BEAT, 0, false);
    EXPECT_EQ(Sequencer().GetLoopBeats(), 4);

    SetHost(HOST_PARAM_RYTM_KNOB_ROT, 169);
    SetHost(HOST_PARAM_RYTM_KNOB_PUSH, 245);
    Blocks(1);
    EXPECT_EQ(Sequencer().GetKnobZone(), 3);
    EXPECT_EQ(Sequencer().GetPushStep(), 14);
}

TEST_F(RhythmInProcessor, ReleaseStopsEveryVoiceWhileItIsCounted)
{
    SetHost(HOST_PARAM_RLS_ON, 1);
    SetHost(HOST_PARAM_RLS_ON, 0); // no rhythm button on: the rhythm section is released
    EXPECT_EQ(Sequencer().GetReleaseReqCount(), 6);
    // Each block takes one off the count. The request of 6 therefore gives five blocks with the
    // stop in every voice slot, and the sixth, which reaches 0, must clear the words again.
    for (int left = 5; left >= 1; --left)
    {
        Blocks(1);
        EXPECT_EQ(Sequencer().GetReleaseReqCount(), left);
        for (int v = 0; v < kVoiceSlotCount; ++v)
            EXPECT_EQ(Word(CMD_VOICE_TRIGGER + v), kVoiceTriggerStop) << left;
    }
    Blocks(1);
    EXPECT_EQ(Sequencer().GetReleaseReqCount(), 0);
    for (int v = 0; v < kVoiceSlotCount; ++v)
        EXPECT_EQ(Word(CMD_VOICE_TRIGGER + v), 0) << "the stop is not left behind";
}

TEST_F(RhythmInProcessor, KickOnWithTheKnobInZoneOneHitsEveryBeatThroughTheCommandBlock)
{
    SetHost(HOST_PARAM_RYTM_KNOB_ROT, 50);
    // A block of its own hands the knob over first, so the press already finds zone one.
    Blocks(1);
    SetHost(HOST_PARAM_RYTM_KICK, 1);
    std::vector<int> hits;
    // Tick within the beat on which later hits must fall, rounded down to a quarter beat. A first
    // hit at tick 45 gives 40, and 40 % 32 is 8.
    int phase = 0;
    for (int frame = 0; frame < 4000; ++frame)
    {
        Blocks(1);
        ASSERT_EQ(Word(CMD_RHYTHM_AUDIO_FX), 0);
        ASSERT_EQ(Word(CMD_ROLL_COMMAND), 85) << "no roll engaged: stopped every frame";
        ASSERT_EQ(Word(CMD_ROLL_ARGS), 0);
        ASSERT_EQ(Word(CMD_ROLL_ARGS + 1), 0);
        ASSERT_EQ(Word(CMD_TRANS_GATE_LEVEL), 0);
        ASSERT_EQ(Word(CMD_VOICE_HIT_LEVEL), 255);
        const int trigger = Word(CMD_VOICE_TRIGGER);
        ASSERT_TRUE(trigger == 0 || trigger == 1) << frame;
        if (trigger == 1)
        {
            // Every hit after the first lies on the quarter-beat grid point of the press.
            if (hits.empty())
                phase = Clock().GetTick() / 8 * 8 % 32;
            else
                ASSERT_EQ(Clock().GetTick() % 32, phase) << frame;
            hits.push_back(frame);
        }
        for (int v = 1; v < kVoiceSlotCount; ++v)
            ASSERT_EQ(Word(CMD_VOICE_TRIGGER + v), 0);
    }
    ASSERT_GE(hits.size(), 5u);
    // The first hit may lie off the grid, so its distance to the second is not checked. After that
    // a beat is exactly 750 frames, with no rounding between hits.
    for (size_t h = 2; h < hits.size(); ++h)
        EXPECT_EQ(hits[h] - hits[h - 1], 750);
}

TEST_F(RhythmInProcessor, EachLampChangeReachesTheEditorQueueOnce)
{
    test::RecordingEditor editor;
    p->GetParamManager().SetGuiEditor(&editor);
    SetHost(HOST_PARAM_RYTM_KNOB_ROT, 50);
    Blocks(1);
    std::map<int, std::vector<int>> lamps; // control -> lamp codes in the order posted
    auto collect = [&]
    {
        for (const auto& e : editor.Drain())
            if (e.id == GUI_MSG_ILLUMINATION && std::string(e.text) == "RTM_ILM")
                lamps[e.index].push_back(e.value);
    };
    collect();
    for (int control = CTRL_ROLL; control <= CTRL_CYMBAL; ++control)
        EXPECT_EQ(lamps[control], std::vector<int>{RhythmBase::kLampFull}) << "the attached editor gets every lamp";
    // The lookups above made a map entry for each control. Clearing removes them too, or the size
    // check at the end would count lamps that did not change.
    lamps.clear();

    SetHost(HOST_PARAM_RYTM_KICK, 1);
    for (int frame = 0; frame < 2000; ++frame)
    {
        Blocks(1);
        collect();
    }
    SetHost(HOST_PARAM_RYTM_KICK, 0);
    for (int frame = 0; frame < 2000; ++frame)
    {
        Blocks(1);
        collect();
    }
    p->GetParamManager().SetGuiEditor(nullptr);
    // Engaged with the overdub off the button blinks; at the end of its pattern it is lit again.
    EXPECT_EQ(lamps[CTRL_KICK], (std::vector<int>{0x81, 0x80}));
    EXPECT_EQ(lamps.size(), 1u) << "no other lamp changed";
    EXPECT_EQ(editor.dropped.load(), 0);
}

namespace
{
/** The rhythm lamps an editor's queue holds: control -> lamp codes in the order posted. */
std::map<int, std::vector<int>> RhythmLamps(test::RecordingEditor& editor)
{
    // Draining takes everything out of the queue, other messages included, so a call also serves
    // to discard what was posted so far.
    std::map<int, std::vector<int>> lamps;
    for (const auto& e : editor.Drain())
        if (e.id == GUI_MSG_ILLUMINATION && std::string(e.text) == "RTM_ILM")
            lamps[e.index].push_back(e.value);
    return lamps;
}
} // namespace

TEST_F(RhythmInProcessor, AnEditorAttachedLaterGetsTheCurrentLamps)
{
    SetHost(HOST_PARAM_RYTM_KICK, 1);
    Blocks(200); // engaged with the overdub off: the kick blinks, with no editor to show it
    ASSERT_EQ(Sequencer().GetKeyHits(CTRL_KICK - CTRL_ROLL).lamp, RhythmBase::kLampBlink);
    std::map<int, std::vector<int>> expected;
    for (int control = CTRL_ROLL; control <= CTRL_CYMBAL; ++control)
        expected[control] = {control == CTRL_KICK ? RhythmBase::kLampBlink : RhythmBase::kLampFull};

    for (int opening = 0; opening < 2; ++opening) // an editor opened, closed and opened again
    {
        SCOPED_TRACE(opening);
        test::RecordingEditor editor;
        p->GetParamManager().SetGuiEditor(&editor);
        Blocks(1);
        // The second opening must match as well: having posted the lamps to the first editor must
        // not hold them back from the next one.
        EXPECT_EQ(RhythmLamps(editor), expected);
        Blocks(10);
        EXPECT_TRUE(RhythmLamps(editor).empty()) << "posted once";
        p->GetParamManager().SetGuiEditor(nullptr);
    }
}

TEST_F(RhythmInProcessor, ALampTheFullQueueRefusedIsPostedAgain)
{
    test::RecordingEditor editor;
    p->GetParamManager().SetGuiEditor(&editor);
    Blocks(1);
    RhythmLamps(editor);
    // Fills the queue until it refuses a post. The filler has a message type that RhythmLamps
    // skips, so it is never taken for a lamp.
    while (editor.PostQueue(0, 0, "", GUI_MSG_HOST_PARAM))
    {
    }
    SetHost(HOST_PARAM_RYTM_KICK, 1);
    Blocks(200);
    ASSERT_EQ(Sequencer().GetKeyHits(CTRL_KICK - CTRL_ROLL).lamp, RhythmBase::kLampBlink);
    // This check also drains the filler, which makes the room that the retry in the next block
    // needs.
    EXPECT_TRUE(RhythmLamps(editor).empty()) << "the change found the queue full";
    Blocks(1);
    EXPECT_EQ(RhythmLamps(editor), (std::map<int, std::vector<int>>{{CTRL_KICK, {RhythmBase::kLampBlink}}}));
    p->GetParamManager().SetGuiEditor(nullptr);
}

TEST_F(RhythmInProcessor, OverdubLampMarksEveryBeatAndTheFourBeatBoundary)
{
    test::RecordingEditor editor;
    p->GetParamManager().SetGuiEditor(&editor);
    SetHost(HOST_PARAM_OVERDUB, 1);
    int beats = 0;
    // 3100 frames are 4.13 beats and the run starts shortly after a beat, so ticks 32, 64, 96 and
    // 128 are crossed, with lamp codes 1, 1, 1 and 4.
    for (int frame = 0; frame < 3100; ++frame)
    {
        Blocks(1);
        const bool tick = Clock().GetDirectBeatFlag(BEAT_INDEX_TICK_LATCH) != 0;
        const int t = Clock().GetTick();
        std::vector<int> posted;
        for (const auto& e : editor.Drain())
            if (e.id == GUI_MSG_ILLUMINATION && std::string(e.text) == "OVD_ILM")
            {
                EXPECT_EQ(e.index, CTRL_OVERDUB);
                posted.push_back(e.value);
            }
        if (tick && t % 32 == 0)
        {
            // Comparing the whole list also catches a second lamp message in the same frame.
            EXPECT_EQ(posted, std::vector<int>{t % 128 == 0 ? 4 : 1}) << t;
            ++beats;
        }
        else
            EXPECT_TRUE(posted.empty()) << frame;
    }
    p->GetParamManager().SetGuiEditor(nullptr);
    EXPECT_EQ(beats, 4);
}
