/*
 * Checks the parameter model from both sides: host parameters through the JUCE parameter objects,
 * and internal parameters through the model's own getters and setters. Expected names, ranges,
 * defaults and levels are written out here as literals, so a change in the model's tables shows up
 * as a failure instead of being copied into the expectation. Host values travel as 0..1 floats and
 * are converted by the parameter's element, and the tests follow them to the stored integer and
 * the shown text. Internal volume changes are followed further, to the command words they produce.
 */
#include "ParamManager.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace
{
// Each test gets a fresh processor, so defaults are intact at its start. Member order matters:
// JUCE is initialised before the processor is built and shut down after it is destroyed, and model
// refers into the processor, so it has to come after it.
class ParamModel : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    ParamManager& model = processor.GetParamManager();

    // Relies on the processor listing its parameters in HostParamIndex_t order; the name check on
    // the host rows would reveal a shift.
    juce::AudioProcessorParameter& Param(int i) { return *processor.getParameters()[i]; }
};

// The default is a plain integer, while defaultText is what the host displays. A 0..1 range
// doesn't decide the text style: Auto shows "ON" but SignalFlow shows "100%".
struct HostRow
{
    HostParamIndex_t index;
    const char* name;
    int min, max, defaultValue;
    const char* defaultText;
};

// The host parameters in index order, as the host sees them after construction.
const HostRow kHostRows[] = {
    {HOST_PARAM_AUTO, "Auto", 0, 1, 1, "ON"},
    {HOST_PARAM_INTERNAL_BPM, "InternalBpm", 4000, 99999, 12000, "8%"},
    {HOST_PARAM_SIGNAL_FLOW, "SignalFlow", 0, 1, 1, "100%"},
    {HOST_PARAM_RYTM_ROLL, "RytmRoll", 0, 1, 0, "OFF"},
    {HOST_PARAM_RYTM_TRANS, "RytmTrans", 0, 1, 0, "OFF"},
    {HOST_PARAM_RYTM_ADD, "RytmAdd", 0, 1, 0, "OFF"},
    {HOST_PARAM_RYTM_REV_DELAY, "RytmRevDelay", 0, 1, 0, "OFF"},
    {HOST_PARAM_RYTM_OFFSET, "RytmOffset", 0, 1, 0, "OFF"},
    {HOST_PARAM_RYTM_KICK, "RytmKick", 0, 1, 0, "OFF"},
    {HOST_PARAM_RYTM_SNARE, "RytmSnare", 0, 1, 0, "OFF"},
    {HOST_PARAM_RYTM_CLAP, "RytmClap", 0, 1, 0, "OFF"},
    {HOST_PARAM_RYTM_HIHAT, "RytmHihat", 0, 1, 0, "OFF"},
    {HOST_PARAM_RYTM_CYMBAL, "RytmCymbal", 0, 1, 0, "OFF"},
    {HOST_PARAM_RYTM_KNOB_ROT, "RytmKnobRot", 0, 255, 0, "0%"},
    {HOST_PARAM_RYTM_KNOB_PUSH, "RytmKnobPush", 0, 255, 0, "0%"},
    {HOST_PARAM_OVERDUB, "Overdub", 0, 6, 0, "0%"},
    {HOST_PARAM_SCN_MOD, "ScnMod", 0, 1, 0, "OFF"},
    {HOST_PARAM_SCN_ECHO, "ScnEcho", 0, 1, 0, "OFF"},
    {HOST_PARAM_SCN_NOISE, "ScnNoise", 0, 1, 0, "OFF"},
    {HOST_PARAM_SCN_SPIRAL_UP, "ScnSpiralUp", 0, 1, 0, "OFF"},
    {HOST_PARAM_SCN_REVERB_UP, "ScnReverbUp", 0, 1, 0, "OFF"},
    {HOST_PARAM_SCN_HPF, "ScnHpf", 0, 1, 0, "OFF"},
    {HOST_PARAM_SCN_LPF, "ScnLpf", 0, 1, 0, "OFF"},
    {HOST_PARAM_SCN_ZIP, "ScnZip", 0, 1, 0, "OFF"},
    {HOST_PARAM_SCN_SPIRAL_DOWN, "ScnSpiralDown", 0, 1, 0, "OFF"},
    {HOST_PARAM_SCN_REVERB_DOWN, "ScnReverbDown", 0, 1, 0, "OFF"},
    {HOST_PARAM_SCN_KNOB_ROT, "ScnKnobRot", 0, 255, 0, "0%"},
    {HOST_PARAM_SCN_KNOB_PUSH, "ScnKnobPush", 0, 255, 0, "0%"},
    {HOST_PARAM_ADD_FX_BEAT, "AddFxBeat", 1, 6, 6, "100%"},
    {HOST_PARAM_ADD_FX_ON, "AddFxOn", 0, 1, 0, "OFF"},
    {HOST_PARAM_RLS_FX_SELECT, "RlsFxSelect", 1, 3, 2, "50%"},
    {HOST_PARAM_RLS_ON, "RlsOn", 0, 1, 0, "OFF"},
};
} // namespace

TEST_F(ParamModel, EveryHostRowThroughTheHostInterface)
{
    ASSERT_EQ(processor.getParameters().size(), HOST_PARAM_NONE);
    for (const auto& row : kHostRows)
    {
        SCOPED_TRACE(row.name);
        auto& p = Param(row.index);
        EXPECT_EQ(p.getName(64), row.name);
        EXPECT_EQ(model.GetHostParamMin(row.index), row.min);
        EXPECT_EQ(model.GetHostParamMax(row.index), row.max);
        EXPECT_EQ(model.GetHostParamInt(row.index), row.defaultValue);
        // The host sees the position within the range, not the integer: RlsFxSelect 2 in 1..3
        // gives 1 / 2 = 0.5, and AddFxBeat 6 in 1..6 gives 5 / 5 = 1.
        EXPECT_FLOAT_EQ(p.getValue(), float(row.defaultValue - row.min) / float(row.max - row.min));
        EXPECT_EQ(p.getCurrentValueAsText(), row.defaultText);
        EXPECT_FLOAT_EQ(p.getDefaultValue(), float(row.defaultValue - row.min) / float(row.max - row.min));
        // The step count stays at JUCE's default even for two-value switches, so hosts aren't told
        // the number of discrete values.
        EXPECT_EQ(p.getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    }
}

TEST_F(ParamModel, InternalBpmScalingRoundTrips)
{
    auto& bpm = Param(HOST_PARAM_INTERNAL_BPM);
    bpm.setValue(0.0f);
    EXPECT_EQ(model.GetHostParamInt(HOST_PARAM_INTERNAL_BPM), 4000);
    bpm.setValue(1.0f);
    EXPECT_EQ(model.GetHostParamInt(HOST_PARAM_INTERNAL_BPM), 99999);
    const auto& element = model.GetHostParamElement(HOST_PARAM_INTERNAL_BPM);
    // 12000 becomes (12000 - 4000) / 95999, about 0.0833, and must come back as exactly 12000
    // despite float rounding.
    bpm.setValue(element.ConvertIntToHostScaling(12000));
    EXPECT_EQ(model.GetHostParamInt(HOST_PARAM_INTERNAL_BPM), 12000);
    // Every integer value survives the trip through the host view.
    for (int v = 4000; v <= 99999; v += 97)
        ASSERT_EQ(element.ConvertHostToIntScaling(element.ConvertIntToHostScaling(v)), v);
}

// Percent texts are cut, not rounded: 2 of 255 is 0.78% and shows "0%", while 128 of 255 is 50.2%
// and shows "50%".
TEST_F(ParamModel, TextsOfValues)
{
    struct Case
    {
        HostParamIndex_t index;
        int value;
        const char* text;
    };
    const Case cases[] = {
        {HOST_PARAM_INTERNAL_BPM, 12000, "8%"},
        {HOST_PARAM_RYTM_KNOB_ROT, 128, "50%"},
        {HOST_PARAM_ADD_FX_BEAT, 6, "100%"},
        {HOST_PARAM_OVERDUB, 3, "50%"},
        {HOST_PARAM_AUTO, 1, "ON"},
        {HOST_PARAM_RLS_ON, 0, "OFF"},
        {HOST_PARAM_RLS_ON, 1, "ON"},
        {HOST_PARAM_RYTM_KNOB_ROT, 255, "100%"},
        {HOST_PARAM_RYTM_KNOB_ROT, 2, "0%"},
    };
    for (const auto& c : cases)
    {
        const auto& element = model.GetHostParamElement(c.index);
        auto& p = Param(c.index);
        // Asked before the value is set, so the text has to come from the argument and not from
        // the stored value.
        EXPECT_EQ(p.getText(element.ConvertIntToHostScaling(c.value), 64), c.text) << c.index << " " << c.value;
        p.setValue(element.ConvertIntToHostScaling(c.value));
        EXPECT_EQ(model.GetHostParamInt(c.index), c.value);
        EXPECT_EQ(p.getCurrentValueAsText(), c.text);
        // The processor's index-based text query must agree with the parameter object.
        EXPECT_EQ(processor.getParameterText(c.index), c.text);
    }
}

// Several integers can share one text: 0, 1 and 2 of 255 all show "0%". So the integer itself
// can't be expected back, only a value with the same text that isn't above any tested value
// showing it.
TEST_F(ParamModel, EveryShownTextReadsBackAsTheSmallestValueShowingIt)
{
    constexpr int kBpmStride = 97; // InternalBpm has 96,000 values: a sample of them
    for (int i = 0; i < HOST_PARAM_NONE; ++i)
    {
        const auto& element = model.GetHostParamElement(static_cast<HostParamIndex_t>(i));
        auto& p = Param(i);
        const int min = element.GetMinParamInt();
        const int max = element.GetMaxParamInt();
        const int stride = i == HOST_PARAM_INTERNAL_BPM ? kBpmStride : 1;
        // The step is clamped so that the maximum is always tested, then max + 1 ends the loop.
        // For InternalBpm the last full stride reaches 99933; the next would be 100030, so 99999
        // is taken instead.
        for (int v = min; v <= max; v = v == max ? max + 1 : std::min(max, v + stride))
        {
            const auto text = p.getText(element.ConvertIntToHostScaling(v), 64);
            const float read = p.getValueForText(text);
            EXPECT_EQ(p.getText(read, 64), text) << i << " " << v;
            // Checked for each v sharing a text, this forces the read value down to the lowest of
            // them.
            EXPECT_LE(element.ConvertHostToIntScaling(read), v) << i << " " << v;
        }
    }
    // 75% of 0..255 is 191.25: 191 shows 74%, so the text means 192.
    EXPECT_EQ(model.GetHostParamElement(HOST_PARAM_SCN_KNOB_ROT)
                  .ConvertHostToIntScaling(Param(HOST_PARAM_SCN_KNOB_ROT).getValueForText("75%")),
              192);
    // Switch texts are read without regard to case, although the shown form is "ON".
    EXPECT_EQ(Param(HOST_PARAM_SCN_HPF).getValueForText("on"), 1.0f);
}

// Out-of-range input is dropped, not clamped: clamping would leave 255 in the knob and 1 in the
// beat, but both keep their defaults, 0 and 6.
TEST_F(ParamModel, ValuesOutsideTheRangeAreIgnored)
{
    Param(HOST_PARAM_RYTM_KNOB_ROT).setValue(1.5f);
    EXPECT_EQ(model.GetHostParamInt(HOST_PARAM_RYTM_KNOB_ROT), 0);
    Param(HOST_PARAM_ADD_FX_BEAT).setValue(-0.5f);
    EXPECT_EQ(model.GetHostParamInt(HOST_PARAM_ADD_FX_BEAT), 6);
}

namespace
{
// Types 0 and 2 count as saved in the test below; type 1, used by the two peak meters and
// Disp7Seg, does not.
struct InternalRow
{
    const char* name;
    int type, min, max, defaultValue;
};

// The internal parameters in index order, written out independently of the model's own table.
const InternalRow kInternalRows[INTERNAL_PARAM_NONE] = {
    {"Link", 0, 1, 3, 2},
    {"InputPeakMeter", 1, 0, 20, 0},
    {"OutputPeakMeter", 1, 0, 20, 0},
    {"Disp7Seg", 1, 0, 2, 0},
    {"Nudge", 0, -99, 99, 0},
    {"OverdubBeat", 0, 0, 1, 0},
    {"RytmCommInstVol", 0, -9, 3, 0},
    {"RytmKickCustom", 0, 1, 6, 2},
    {"RytmSnareCustom", 0, 1, 6, 2},
    {"RytmClapCustom", 0, 1, 6, 2},
    {"RytmHihatCustom", 0, 1, 6, 1},
    {"RytmCymbalCustom", 0, 1, 6, 1},
    {"RytmKickVol", 0, -9, 3, 0},
    {"RytmSnareVol", 0, -9, 3, 0},
    {"RytmClapVol", 0, -9, 3, 0},
    {"RytmHihatVol", 0, -9, 3, 0},
    {"RytmCymbalVol", 0, -9, 3, 0},
    {"ScnNoiseVol", 0, -8, 16, 0},
    {"ScnModCustom", 0, 1, 2, 1},
    {"ScnEchoCustom", 0, 1, 2, 1},
    {"ScnNoiseCustom", 0, 1, 4, 1},
    {"ScnSpiralUpCustom", 0, 1, 2, 1},
    {"ScnReverbUpCustom", 0, 1, 2, 1},
    {"ScnHpfCustom", 0, 1, 2, 1},
    {"ScnLpfCustom", 0, 1, 2, 1},
    {"ScnZipCustom", 0, 1, 2, 1},
    {"ScnSpiralDownCustom", 0, 1, 2, 1},
    {"ScnReverbDownCustom", 0, 1, 2, 1},
    {"RlsFx1Custom", 0, 1, 9, 3},
    {"RlsFx2Custom", 0, 1, 8, 3},
    {"RlsFx3Custom", 0, 1, 9, 3},
};
} // namespace

TEST_F(ParamModel, FreshInternalParametersAndSavedCounts)
{
    int saved = 0;
    for (int i = 0; i < INTERNAL_PARAM_NONE; ++i)
    {
        const auto& row = kInternalRows[i];
        SCOPED_TRACE(row.name);
        const auto index = static_cast<InternalParamIndex_t>(i);
        EXPECT_STREQ(gInternalParaTable[i].name, row.name);
        EXPECT_EQ(gInternalParaTable[i].type, row.type);
        EXPECT_EQ(model.GetInternalParamInt(index), row.defaultValue);
        EXPECT_EQ(model.GetInternalParamMin(index), row.min);
        EXPECT_EQ(model.GetInternalParamMax(index), row.max);
        saved += row.type == 0 || row.type == 2 ? 1 : 0;
    }
    // One fewer than the 32 host rows above, so one host parameter is left out of the saved set.
    EXPECT_EQ(model.GetSavedHostCount(), 31);
    EXPECT_EQ(model.GetSavedInternalCount(), saved);
    // The literal pins the sum taken from the rows: 31 internal parameters less the three of type
    // 1. Changing a type in both tables alike would still fail here.
    EXPECT_EQ(saved, 28);
}

namespace
{
// The level tables as the unit defines them, entry by entry: the common drum level by step + 9,
// the noise level by step + 8 (the parameter's range reaches the first 25 entries).
const unsigned short kCommonLevels[] = {16, 20, 25, 32, 40, 51, 64, 81, 101, 127, 160, 202, 255};
// Rises by 5 up to 40, then by 10 up to 250, and ends at 255. The parameter's top step 16 reads
// entry 24, which is 200.
const unsigned short kNoiseLevels[] = {0,   5,   10,  15,  20,  25,  30,  35,  40,  50,  60,  70,  80,  90,  100, 110,
                                       120, 130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240, 250, 255};
// Individual voice volumes bypass the level table and are sent as the step plus this offset: -9
// gives 231, 0 gives 240 and 3 gives 243.
constexpr int kVoiceVolumeWordOffset = 240;
} // namespace

TEST(ParamTables, VolumeAndVoiceTypeMaps)
{
    using namespace ParamTables;
    // The sizes are asserted first because the loops below index both arrays by the model's
    // counts.
    ASSERT_EQ(std::size(kCommonLevels), size_t{kCommonOscVolumeCount});
    ASSERT_EQ(std::size(kNoiseLevels), size_t{kNoiseVolumeCount});
    for (int k = 0; k < kCommonOscVolumeCount; ++k)
        EXPECT_EQ(CommonOscVolume[k], kCommonLevels[k]) << k;
    for (int k = 0; k < kNoiseVolumeCount; ++k)
        EXPECT_EQ(NoiseVolume[k], kNoiseLevels[k]) << k;
    // Types 0 and 7 lie outside the 1..6 range of the voice type parameters and map to the same
    // result as type 1.
    const int expected[] = {1, 1, 0, 2, 4, 3, 5, 1}; // types 0..7
    for (int type = 0; type <= 7; ++type)
        EXPECT_EQ(MapVoiceType(type), expected[type]) << type;
}

// The command word is read straight after each set, with no audio block processed in between, so
// the setter itself must update it.
TEST_F(ParamModel, EveryLevelStepReachesItsCommandWord)
{
    for (int step = -9; step <= 3; ++step)
    {
        model.SetInternalParamInt(INTERNAL_PARAM_RYTM_COMM_INST_VOL, step, false);
        EXPECT_EQ(model.GetCommandWord(vornax::CMD_RYTM_COMM_INST_VOL), kCommonLevels[step + 9]) << step;
        for (int voice = 0; voice < 5; ++voice)
        {
            // Depends on the five voice volumes being consecutive, in the same order, among both
            // the internal parameters and the command words.
            model.SetInternalParamInt(static_cast<InternalParamIndex_t>(INTERNAL_PARAM_RYTM_KICK_VOL + voice), step,
                                      false);
            EXPECT_EQ(model.GetCommandWord(vornax::CMD_VOICE_VOLUME + voice), step + kVoiceVolumeWordOffset)
                << voice << " " << step;
        }
    }
    // Covers the parameter's whole range: step -8 reads entry 0 (level 0), and step 0 reads entry
    // 8 (level 40).
    for (int step = -8; step <= 16; ++step)
    {
        model.SetInternalParamInt(INTERNAL_PARAM_SCN_NOISE_VOL, step, false);
        EXPECT_EQ(model.GetCommandWord(vornax::CMD_SCN_NOISE_VOL), kNoiseLevels[step + 8]) << step;
    }
}
