/*
 * Checks how PluginDSP::CommandRead turns the block of 16-bit command words into the engine's
 * decoded members. Most tests go through Deliver, which copies a block in, sets its ready word and
 * decodes it once; the assertions then look both at the decoded words and at what is left in the
 * block. They cover the reset values, blocks that are not ready, words consumed once, words that
 * last, and clamping. The last test runs two complete engines side by side to show that some words
 * have no effect on the audio.
 */
#include "EngineHarness.h"
#include "rhythm/RytmfxLevelTable.h"
#include "scene/ResonantDesign.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace vornax;

namespace
{
class CommandRead : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so each one starts from a freshly reset
    // engine and no decoded word leaks from one test into another.
    void SetUp() override { dsp->InitBuffer(); }

    /** Writes the block as the processor does and decodes it. */
    void Deliver(const unsigned short (&w)[kCommandWordCount], unsigned short ready = kCommandReady)
    {
        // w is a reference to the whole array, so sizeof(w) covers all kCommandWordCount words;
        // with a plain pointer parameter it would be the size of the pointer. The ready word is
        // written afterwards and replaces whatever the caller put at CMD_READY.
        std::memcpy(dsp->cmdBlock, w, sizeof(w));
        dsp->cmdBlock[CMD_READY] = ready;
        dsp->CommandRead();
    }

    std::unique_ptr<PluginDSP> dsp = std::make_unique<PluginDSP>();
};

void FillDistinct(unsigned short (&w)[kCommandWordCount], unsigned short base)
{
    // Neighbouring words differ by one, so a value decoded from the wrong index does not match.
    for (int i = 0; i < kCommandWordCount; ++i)
        w[i] = static_cast<unsigned short>(base + i);
}
} // namespace

TEST_F(CommandRead, ResetGivesTheDefaultBeatAndDelayWords)
{
    const auto& c = dsp->cmdWords;
    for (int w : {CMD_BEAT_MS, CMD_ADD_FX_DELAY_MS, CMD_RELEASE_BEAT_MS})
        EXPECT_EQ(c.value[w], 500) << w;
    EXPECT_EQ(c.beatMsScene, 500);
    for (int w = CMD_RHYTHM_DELAY + 1; w <= CMD_RHYTHM_DELAY + 6; ++w)
        EXPECT_EQ(c.value[w], 500) << w;
    for (int w = CMD_RHYTHM_DELAY + 7; w < CMD_RHYTHM_DELAY + kRhythmDelayWordCount; ++w)
        EXPECT_EQ(c.value[w], 0) << w;
    EXPECT_EQ(c.value[CMD_SCENE_FX], 0);
    EXPECT_EQ(dsp->cmdBlock, dsp->sharedArea.cmdBlock);
    EXPECT_EQ(dsp->sampleCopyRequest, 1);
}

TEST_F(CommandRead, ResetPointsAtTheEngineTables)
{
    // The address of a local variable stands in the pointers before the second reset, so the test
    // passes only if InitBuffer writes them again.
    const float marker = 0.0f;
    dsp->tablePointers.g_rytmfx_osc_level_t = &marker;
    dsp->tablePointers.scene_crush_hpffb_iir1_t = &marker;
    dsp->InitBuffer();
    EXPECT_EQ(dsp->tablePointers.g_rytmfx_osc_level_t, g_rytmfx_osc_level_t.data());
    EXPECT_EQ(dsp->tablePointers.scene_crush_hpf_iir2_t, vornax::SceneCrushHpfTable());
    EXPECT_EQ(dsp->tablePointers.scene_crush_hpffb_iir1_t, vornax::SceneCrushHpfFbTable());
}

TEST(EngineTables, ABareEngineBaseReachesTheTablesAfterItsReset)
{
    // The sections run on PluginBase alone (the pitch-shifter tests build one): the tables must
    // not depend on the derived object.
    auto base = std::make_unique<PluginBase>();
    base->InitBuffer();
    EXPECT_EQ(base->tablePointers.g_rytmfx_osc_level_t, g_rytmfx_osc_level_t.data());
    EXPECT_EQ(base->tablePointers.scene_crush_hpf_iir2_t, vornax::SceneCrushHpfTable());
}

TEST_F(CommandRead, ABlockThatIsNotReadyChangesNoMemberButEndsTheBeatFlags)
{
    unsigned short w[kCommandWordCount];
    FillDistinct(w, 100);
    // Raising the beat flags first gives the frames that are not ready something to end; the
    // ASSERT below makes sure that they really were up.
    w[CMD_BEAT_TICKS] = 0x87;
    Deliver(w);
    ASSERT_EQ(dsp->cmdWords.halfBeatFlag, 1);
    const PluginBase::CmdWords before = dsp->cmdWords;
    const auto orderBefore = dsp->flowFade.requestedOrder;

    for (unsigned short ready : {0, 2, 0xFFFF})
    {
        SCOPED_TRACE(ready);
        // Base 900 instead of 100 makes each of these words differ from the ones decoded before,
        // so a word read by mistake would be noticed.
        FillDistinct(w, 900);
        w[CMD_BEAT_TICKS] = 0x87;
        Deliver(w, ready);
        const auto& c = dsp->cmdWords;
        EXPECT_EQ(std::memcmp(c.value, before.value, sizeof(c.value)), 0);
        EXPECT_EQ(c.beatMsScene, before.beatMsScene);
        EXPECT_EQ(c.scnKnobPushEcho, before.scnKnobPushEcho);
        EXPECT_EQ(c.scnKnobPushFilter, before.scnKnobPushFilter);
        EXPECT_EQ(dsp->flowFade.requestedOrder, orderBefore);
        EXPECT_EQ(c.halfBeatFlag + c.quarterBeatFlag + c.sixteenthBeatFlag, 0);
        EXPECT_EQ(c.rollMixCopy, c.value[CMD_TRANS_MIX]) << "the roll's copy is refreshed every frame";
        EXPECT_EQ(dsp->cmdBlock[CMD_BEAT_TICKS], 0x87) << "an unread block keeps its one-shot words";
    }
}

TEST_F(CommandRead, BeatTicksRaiseTheirFlagsForOneFrameOnly)
{
    struct Case
    {
        unsigned short ticks;
        std::int16_t half, quarter, sixteenth;
    };
    // Bit 7 raises the half-beat flag, bit 2 the quarter and bit 0 the sixteenth, while bit 1
    // raises none. 0x87 is 0x80 + 0x04 + 0x02 + 0x01 and therefore raises all three.
    const Case cases[] = {{0x87, 1, 1, 1}, {0x02, 0, 0, 0}, {0x80, 1, 0, 0}, {0x04, 0, 1, 0}, {0x01, 0, 0, 1}};
    unsigned short w[kCommandWordCount] = {};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ticks);
        w[CMD_BEAT_TICKS] = c.ticks;
        Deliver(w);
        EXPECT_EQ(dsp->cmdWords.halfBeatFlag, c.half);
        EXPECT_EQ(dsp->cmdWords.quarterBeatFlag, c.quarter);
        EXPECT_EQ(dsp->cmdWords.sixteenthBeatFlag, c.sixteenth);

        w[CMD_BEAT_TICKS] = 0;
        Deliver(w);
        EXPECT_EQ(dsp->cmdWords.halfBeatFlag + dsp->cmdWords.quarterBeatFlag + dsp->cmdWords.sixteenthBeatFlag, 0);
    }
}

TEST_F(CommandRead, OneShotWordsAreTakenOnceAndClearedInTheBlock)
{
    unsigned short w[kCommandWordCount];
    // Starting at 1 keeps the words non-zero, so a zero found in the block afterwards must have
    // been written by the decoder.
    FillDistinct(w, 1);
    Deliver(w);
    const int oneShot[] = {
        CMD_BEAT_TICKS, CMD_SPARE, CMD_RELEASE_END, CMD_ROLL_COMMAND, CMD_RHYTHM_DELAY, 57, 58, 59, 60, 61};
    for (int i : oneShot)
        EXPECT_EQ(dsp->cmdBlock[i], 0) << i;
    // Taking a block resets its ready word, so the next frame does not decode the same block a
    // second time.
    EXPECT_EQ(dsp->cmdBlock[CMD_READY], kCommandNotReady);
    EXPECT_EQ(dsp->cmdBlock[CMD_SCENE_FX], w[CMD_SCENE_FX]) << "lasting words stay in the block";
    EXPECT_EQ(dsp->cmdWords.value[CMD_RELEASE_END], w[CMD_RELEASE_END]);
    EXPECT_EQ(dsp->cmdWords.value[CMD_ROLL_COMMAND], w[CMD_ROLL_COMMAND]);
    for (int k = 0; k < kVoiceSlotCount; ++k)
        EXPECT_EQ(dsp->cmdWords.value[CMD_VOICE_TRIGGER + k], w[CMD_VOICE_TRIGGER + k]);
}

TEST_F(CommandRead, LastingWordsAreDecodedAsTheyCome)
{
    unsigned short w[kCommandWordCount];
    FillDistinct(w, 1);
    w[CMD_SIGNAL_FLOW] = 3;
    w[CMD_SCN_KNOB_PUSH] = 200;
    Deliver(w);
    const auto& c = dsp->cmdWords;
    // These words are expected unchanged, even a small one such as CMD_ADD_FX_DELAY_MS. The beat
    // lengths and CMD_RELEASE_CUSTOM are left out because they are clamped, which
    // BeatLengthsAndReleaseLengthAreClamped covers.
    const int plain[] = {CMD_SCENE_FX,         CMD_SCN_KNOB_ROT,      CMD_ADD_FX_ON,      CMD_ADD_FX_DELAY_MS,
                         CMD_SCN_NOISE_VOL,    CMD_RELEASE_FX_TYPE,   CMD_RELEASE_ON,     CMD_RYTM_KNOB_ZONE,
                         CMD_RHYTHM_AUDIO_FX,  CMD_RYTM_KNOB_ROT,     CMD_RYTM_KNOB_PUSH, CMD_TRANS_MIX,
                         CMD_TRANS_GATE_LEVEL, CMD_RYTM_COMM_INST_VOL};
    for (int i : plain)
        EXPECT_EQ(c.value[i], w[i]) << i;
    for (int first : {CMD_VOICE_TYPE, CMD_VOICE_HIT_LEVEL, CMD_VOICE_VOLUME})
        for (int k = 0; k < kVoiceSlotCount; ++k)
            EXPECT_EQ(c.value[first + k], w[first + k]) << first + k;
    EXPECT_EQ(dsp->flowFade.requestedOrder, 1) << "bit 0 only";
    EXPECT_EQ(c.value[CMD_SCN_KNOB_PUSH], 200);
    EXPECT_EQ(c.scnKnobPushEcho, 200);
    EXPECT_EQ(c.scnKnobPushFilter, 200);
    EXPECT_EQ(c.rollMixCopy, w[CMD_TRANS_MIX]);

    w[CMD_SIGNAL_FLOW] = 2;
    Deliver(w);
    EXPECT_EQ(dsp->flowFade.requestedOrder, 0);
}

TEST_F(CommandRead, TheRhythmDelayKeepsItsWorkingWords)
{
    dsp->cmdWords.value[CMD_RHYTHM_DELAY + 7] = 65; // a level the delay's quantiser has set
    unsigned short w[kCommandWordCount] = {};
    // The 7s differ from the reset value 500, from the 65 set above and from 0, so a word copied
    // over from the block would be seen at each index checked below.
    for (int i = CMD_RHYTHM_DELAY; i < CMD_RHYTHM_DELAY + kRhythmDelayWordCount; ++i)
        w[i] = 7;
    Deliver(w);
    for (int i = CMD_RHYTHM_DELAY + 1; i <= CMD_RHYTHM_DELAY + 6; ++i)
        EXPECT_EQ(dsp->cmdWords.value[i], 500) << i;
    EXPECT_EQ(dsp->cmdWords.value[CMD_RHYTHM_DELAY + 7], 65);
    EXPECT_EQ(dsp->cmdWords.value[CMD_RHYTHM_DELAY + 13], 0);
    EXPECT_EQ(dsp->cmdBlock[CMD_RHYTHM_DELAY], 0) << "the event word is still consumed";
}

TEST_F(CommandRead, BeatLengthsAndReleaseLengthAreClamped)
{
    struct Case
    {
        unsigned short raw;
        std::int16_t beat, release;
    };
    // Beat lengths are held to 60..1500 and the release length to 0..8. The raw words 32768 and
    // 65535 must give 1500: read as signed 16-bit numbers they would be negative and would end at
    // 60 instead.
    const Case cases[] = {{0, 60, 0},       {8, 60, 8},       {9, 60, 8},      {59, 60, 8},
                          {60, 60, 8},      {451, 451, 8},    {1500, 1500, 8}, {1501, 1500, 8},
                          {32767, 1500, 8}, {32768, 1500, 8}, {65535, 1500, 8}};
    unsigned short w[kCommandWordCount] = {};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.raw);
        w[CMD_BEAT_MS] = w[CMD_RELEASE_BEAT_MS] = w[CMD_RELEASE_CUSTOM] = c.raw;
        Deliver(w);
        EXPECT_EQ(dsp->cmdWords.value[CMD_BEAT_MS], c.beat);
        EXPECT_EQ(dsp->cmdWords.beatMsScene, c.beat);
        EXPECT_EQ(dsp->cmdWords.value[CMD_RELEASE_BEAT_MS], c.beat);
        EXPECT_EQ(dsp->cmdWords.value[CMD_RELEASE_CUSTOM], c.release);
    }
}

TEST(CommandWordsWithoutEffect, ChangeNothingInTheAudio)
{
    test::ScopedFlushDenormals ftz;
    test::EngineHarness plain;
    test::EngineHarness noisy;
    // The xor gives a different non-zero pattern for each index, for example 0xA5A5 ^ 977 = 0xA674
    // for word 1.
    for (int w : {1, 2, 4, 7, 14, 15, 21, 22, 31, 33, 34, 49, 50, 62, 63, 64, 65, 66})
        noisy.words[static_cast<size_t>(w)] = static_cast<unsigned short>(0xA5A5 ^ (w * 977));

    float inL[32], inR[32];
    float outA[2][32] = {}, outB[2][32] = {};
    for (int f = 0; f < 50; ++f)
    {
        for (int i = 0; i < 32; ++i)
        {
            // A repeatable pseudo-random signal within -0.9..0.9: sample 0 gives -0.9 and sample 1
            // gives 0.9 x 0.916 = 0.8244. The right channel is the left one inverted and halved,
            // so the two channels cannot be confused.
            inL[i] = 0.9f * static_cast<float>(((f * 32 + i) * 7919) % 2001 - 1000) / 1000.0f;
            inR[i] = -inL[i] * 0.5f;
        }
        plain.RunFrame(inL, inR, outA[0], outA[1]);
        noisy.RunFrame(inL, inR, outB[0], outB[1]);
        ASSERT_EQ(std::memcmp(outA, outB, sizeof(outA)), 0) << "frame " << f;
    }
    EXPECT_EQ(std::memcmp(plain.Dsp().cmdWords.value, noisy.Dsp().cmdWords.value, sizeof(plain.Dsp().cmdWords.value)),
              0);
}
