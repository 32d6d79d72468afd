// The saved state through the processor's getStateInformation / setStateInformation: the chunk's
// bytes, exact round trips, and what a damaged or crafted chunk may and may not change.

#include "MessagePump.h"
#include "ProcessorHarness.h"
#include "RecordingEditor.h"
#include "SavedState.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace vornax;
using namespace vornax::test;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Builds saved-state chunks byte by byte, feeds them to a live processor and compares what the
// model, the clock and the next save then hold. A usual test goes from BuildChunk, sometimes
// patched, through Restore to Held or Save. Sections apply in order, host, internal, settings, and
// a bad one stops the rest, so the expected state is the defaults overlaid with whatever came
// before it. Editor notices arrive at once on the message thread, but only after pumping when the
// restore ran on another thread. A local editor or play head has to be detached before its test
// ends, because the fixture's processor outlives it.
class State : public ::testing::Test
{
protected:
    // Declared first so that JUCE is up before the processor is built and is shut down only after
    // the processor is gone; members are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginProcessor> p = MakeProcessor();
    // Bound once, to the manager of the processor made above. A test that swaps p must read
    // through p->GetParamManager() instead, since this reference does not follow the swap.
    ParamManager& model = p->GetParamManager();

    // Copies the block into a plain vector so that two saves can be compared byte for byte, which
    // is a stricter check than comparing values.
    std::vector<std::uint8_t> Save(PluginProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        const auto* data = static_cast<const std::uint8_t*>(block.getData());
        return {data, data + block.getSize()};
    }
    std::vector<std::uint8_t> Save() { return Save(*p); }
    // Without a processor argument the fixture's own instance is restored. The bytes go in as they
    // are, even when the vector is empty, so the length checks are left to the code under test.
    void Restore(const std::vector<std::uint8_t>& bytes, PluginProcessor* processor = nullptr)
    {
        (processor != nullptr ? *processor : *p).setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
    }
    void Restore(const ChunkBytes& chunk) { Restore(chunk.bytes); }

    /** Waits until the message thread's delivery has run once more: what a restore on a host
        thread left for it has been handed on. A gesture asked for now travels the same way. */
    bool DeliveredOnce()
    {
        const auto marker = HOST_PARAM_AUTO;
        model.RequestGestureBegin(marker);
        // Requests are handed on by the message thread, so the test has to pump messages itself
        // until the gesture shows as open or the time runs out.
        const bool begun = PumpUntil(
            [&]
            {
                return model.IsGestureOpen(marker);
            },
            kPatientMs);
        // The end is requested even if the begin timed out, so that the marker gesture is not left
        // open for later checks. Waiting for the close as well means that a second delivery has
        // gone by.
        model.RequestGestureEnd(marker, false);
        return begun && PumpUntil(
                            [&]
                            {
                                return !model.IsGestureOpen(marker);
                            },
                            kPatientMs);
    }

    /** What the model holds, in the chunk's terms. */
    SavedState Held()
    {
        SavedState s;
        for (int i = 0; i < kSavedHostCount; ++i)
            s.host[static_cast<size_t>(i)] = model.GetHostParamInt(static_cast<HostParamIndex_t>(i));
        // The saved internal values are a selection with its own order; the table translates slot
        // k into the parameter's index, and ExpectSame uses the same table to name a mismatch.
        for (int k = 0; k < kSavedInternalCount; ++k)
            s.internal[static_cast<size_t>(k)] = model.GetInternalParamInt(
                static_cast<InternalParamIndex_t>(kSavedInternalIndex[static_cast<size_t>(k)]));
        s.customMode = model.IsCustomMode() ? 1 : 0;
        s.customFxSelect = model.GetCustomFxSelect();
        s.plugAndPlay = model.IsPlugAndPlayOn() ? 1 : 0;
        s.guiModelColour = model.GetGuiModelColour();
        return s;
    }

    // Compares field by field with non-fatal checks, so one failing restore reports every value
    // that differs and not just the first.
    static void ExpectSame(const SavedState& got, const SavedState& want)
    {
        for (int i = 0; i < kSavedHostCount; ++i)
            EXPECT_EQ(got.host[static_cast<size_t>(i)], want.host[static_cast<size_t>(i)]) << "host " << i;
        for (int k = 0; k < kSavedInternalCount; ++k)
            EXPECT_EQ(got.internal[static_cast<size_t>(k)], want.internal[static_cast<size_t>(k)])
                << "internal " << kSavedInternalIndex[static_cast<size_t>(k)];
        EXPECT_EQ(got.customMode, want.customMode);
        EXPECT_EQ(got.customFxSelect, want.customFxSelect);
        EXPECT_EQ(got.plugAndPlay, want.plugAndPlay);
        EXPECT_EQ(got.guiModelColour, want.guiModelColour);
    }

    // Asks the beat manager and not the parameter: the nudge is held in both places, and several
    // tests check that they agree after a restore.
    int ClockNudge() const { return p->GetBeatManager().GetNudgeCount(); }
};

// Puts the four bytes together lowest first, so the result does not depend on the machine's byte
// order, then copies the bits into a float without a conversion or an unaligned read.
float ReadF32(const std::vector<std::uint8_t>& b, size_t at)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(b[at + static_cast<size_t>(i)]) << (8 * i);
    float v = 0.0f;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Lowest byte first: the bytes 14, 1, 0, 0 give 14 + 256 = 270.
std::uint32_t ReadU32(const std::vector<std::uint8_t>& b, size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(b[at + static_cast<size_t>(i)]) << (8 * i);
    return v;
}

/** The chunk of s with one internal value replaced by the raw float x. */
ChunkBytes WithInternalView(const SavedState& s, int internalIndex, float x)
{
    // The patch is made after the chunk is built, so x reaches the processor raw, including values
    // far outside 0 to 1, NaN and infinity.
    auto c = BuildChunk(s);
    c.PatchF32(InternalValueAt(internalIndex), x);
    return c;
}
} // namespace

TEST_F(State, FreshInstanceSavesTheExactChunk)
{
    const auto bytes = Save();
    ASSERT_EQ(bytes.size(), kChunkBytes);
    // The length leaves out its own four bytes. The host section is 4 (tag) + 4 (count) + 124 =
    // 132, the internal one 4 + 4 + 112 = 120 and the settings 4 + 4 + 10 = 18, together 270 in a
    // chunk of 274 bytes.
    EXPECT_EQ(ReadU32(bytes, 0), 270u);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "host");
    // Section counts are in bytes, not values: 124 bytes are 31 floats.
    EXPECT_EQ(ReadU32(bytes, 8), 124u);
    EXPECT_EQ(ReadF32(bytes, 12), 1.0f);               // Auto
    // Host values are stored normalised, here over 4000 to 99999: (12000 - 4000) / 95999.
    EXPECT_EQ(ReadF32(bytes, 16), 8000.0f / 95999.0f); // InternalBpm 12000: 0.08333
    EXPECT_NEAR(ReadF32(bytes, 16), 0.08333, 0.00001);
    EXPECT_EQ(ReadF32(bytes, 20), 1.0f); // SignalFlow
    // The nudge is scaled as (value + 99) / 198, so 0 lands on 0.5. Real nudges go far beyond 99,
    // so their stored floats leave the 0 to 1 range: 2500 becomes 2599 / 198, about 13.1.
    EXPECT_EQ(ReadF32(bytes, InternalValueAt(INTERNAL_PARAM_NUDGE)), 99.0f / 198.0f);
    EXPECT_EQ(ReadF32(bytes, InternalValueAt(INTERNAL_PARAM_LINK)), 0.5f); // Link 2 of 1..3
    const std::vector<std::uint8_t> settings(bytes.begin() + kSettingsAt, bytes.end());
    // In order: one byte for the custom mode, four for the custom page, one for plug-and-play (on)
    // and four for the colour (1), low byte first.
    EXPECT_EQ(settings, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(bytes, BuildChunk(SavedState::Defaults()).bytes);
}

TEST_F(State, EverySavedValueRestoresExactlyAndSavesTheSameBytes)
{
    const SavedState want = Everything();
    Restore(BuildChunk(want));
    ExpectSame(Held(), want);
    // The parameter alone would not prove that the restore reached the clock, so the beat
    // manager's count is checked too.
    EXPECT_EQ(ClockNudge(), 2500);
    EXPECT_EQ(Save(), BuildChunk(want).bytes);

    // A second generation: what this instance saved goes into a new one and must come out
    // identical, so repeated saving and loading does not let the values drift.
    auto fresh = MakeProcessor();
    Restore(Save(), fresh.get());
    EXPECT_EQ(Save(*fresh), BuildChunk(want).bytes);
    EXPECT_EQ(fresh->GetBeatManager().GetNudgeCount(), 2500);
}

TEST_F(State, ValuesSetThroughTheModelComeBackInAFreshInstance)
{
    p->setParameter(HOST_PARAM_AUTO, 0.0f);
    p->setParameter(HOST_PARAM_SCN_KNOB_ROT, 100.0f / 255.0f);
    model.SetInternalParamInt(INTERNAL_PARAM_RYTM_KICK_VOL, -5, false);
    model.SetInternalParamInt(INTERNAL_PARAM_SCN_NOISE_VOL, -8, false);
    // Nudge steps are worth 25 each, so -100 steps make -2500.
    model.SetNudgeValue(NUDGE_ADD, -100); // -2500
    model.SetCustomFxSelect(FX_CUSTOM_SELECT_SCENE);
    model.SetCustomModeOn(true);
    model.SetPlugAndPlayState(false);
    model.SetInternalParamInt(INTERNAL_PARAM_LINK, LINK_STATE_UNLINKED, false); // no unit: comes back as 1
    const auto saved = Save();

    auto fresh = MakeProcessor();
    Restore(saved, fresh.get());
    auto& m = fresh->GetParamManager();
    EXPECT_EQ(m.GetHostParamInt(HOST_PARAM_AUTO), 0);
    EXPECT_EQ(m.GetHostParamInt(HOST_PARAM_SCN_KNOB_ROT), 100);
    EXPECT_EQ(m.GetInternalParamInt(INTERNAL_PARAM_RYTM_KICK_VOL), -5);
    EXPECT_EQ(m.GetInternalParamInt(INTERNAL_PARAM_SCN_NOISE_VOL), -8);
    EXPECT_EQ(m.GetInternalParamInt(INTERNAL_PARAM_NUDGE), -2500);
    EXPECT_EQ(fresh->GetBeatManager().GetNudgeCount(), -2500);
    EXPECT_EQ(m.GetCustomFxSelect(), FX_CUSTOM_SELECT_SCENE);
    EXPECT_TRUE(m.IsCustomMode());
    EXPECT_FALSE(m.IsPlugAndPlayOn());
    // Link is part of this comparison as well: the new instance has to take over the saved
    // unlinked state, otherwise its bytes would differ.
    EXPECT_EQ(Save(*fresh), saved);
}

TEST_F(State, NegativeValuesRestoreToTheNearestInteger)
{
    // Rounding by truncation of v + 0.5 would give -4 for -5 and -2475 for -2500.
    struct Case
    {
        int index, value;
    };
    const Case cases[] = {
        {INTERNAL_PARAM_RYTM_KICK_VOL, -5},
        {INTERNAL_PARAM_RYTM_CYMBAL_VOL, -1},
        {INTERNAL_PARAM_RYTM_COMM_INST_VOL, -9},
        {INTERNAL_PARAM_SCN_NOISE_VOL, -8},
        {INTERNAL_PARAM_SCN_NOISE_VOL, -3},
        {INTERNAL_PARAM_NUDGE, -2500},
        {INTERNAL_PARAM_NUDGE, -25},
        {INTERNAL_PARAM_NUDGE, -9975},
        {INTERNAL_PARAM_NUDGE, 9975},
        {INTERNAL_PARAM_NUDGE, 2500},
    };
    for (const auto& c : cases)
    {
        // Starting from the defaults each round keeps the cases independent, because the restore
        // also overwrites the value that the previous case left behind.
        auto s = SavedState::Defaults();
        s.Internal(c.index) = c.value;
        Restore(BuildChunk(s));
        EXPECT_EQ(model.GetInternalParamInt(static_cast<InternalParamIndex_t>(c.index)), c.value)
            << c.index << " " << c.value;
    }
}

// The clock's nudge is changed by adding steps, so a restore must replace the offset and not add
// to it. With 9000 already set, a saved 2500 must end at 2500 and not at 11500, and a saved 0 must
// clear it.
TEST_F(State, RestoringIntoANudgedInstanceGivesExactlyTheSavedNudge)
{
    for (const int saved : {2500, 0, -2500, 9975})
    {
        // Clears what the previous round restored; without it the 360 steps would be added on top
        // of that value and the start would not be 9000.
        model.SetNudgeValue(NUDGE_RESET, 0);
        model.SetNudgeValue(NUDGE_ADD, 360); // 9000
        auto s = SavedState::Defaults();
        s.Internal(INTERNAL_PARAM_NUDGE) = saved;
        Restore(BuildChunk(s));
        EXPECT_EQ(ClockNudge(), saved);
        EXPECT_EQ(model.GetInternalParamInt(INTERNAL_PARAM_NUDGE), saved);
    }
}

// After the reset the chunk has to equal that of an untouched instance, so an old 1000 left in the
// internal value would show up in the bytes.
TEST_F(State, SavesTheClocksNudgeAfterAResetThatBypassedTheTimer)
{
    model.SetNudgeValue(NUDGE_ADD, 40);  // 1000
    model.SetNudgeValue(NUDGE_RESET, 0); // as TAP does
    EXPECT_EQ(Save(), BuildChunk(SavedState::Defaults()).bytes);
}

TEST_F(State, ALengthThatDoesNotMatchRefusesTheWholeChunk)
{
    const auto before = Save();
    auto longer = BuildChunk(Everything());
    // One more than the 270 bytes that really follow the length field; a difference of a single
    // byte is enough to refuse everything.
    longer.PatchU32(0, 271);
    Restore(longer);
    EXPECT_EQ(Save(), before);

    auto cut = BuildChunk(Everything()); // cut after the host section, length field kept
    // The host section is still complete here, yet it must not be applied: the length is checked
    // before any section is read.
    cut.bytes.resize(kHostSectionEnd);
    Restore(cut);
    EXPECT_EQ(Save(), before);

    // Sizes 0, 1 and 3 cannot even hold the length field. Size 4 holds a length of 0, which does
    // match the nothing that follows it, but there is no section to apply.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{3}, size_t{4}})
    {
        Restore(std::vector<std::uint8_t>(size, 0));
        EXPECT_EQ(Save(), before) << size;
    }
}

// A shorter chunk is accepted as long as its length field agrees with its size. Sections that are
// not there leave their values alone, so internal values and settings stay at the defaults.
TEST_F(State, ALength132ChunkRestoresTheHostSectionOnly)
{
    auto c = BuildChunk(Everything());
    c.bytes.resize(kHostSectionEnd);
    c.FixLength();
    ASSERT_EQ(ReadU32(c.bytes, 0), 132u);
    Restore(c);
    SavedState want = SavedState::Defaults();
    want.host = Everything().host;
    ExpectSame(Held(), want);
}

TEST_F(State, AWrongTagCountOrSizeStopsAtThatSection)
{
    // How far reading gets before the damaged header; everything up to that point is kept, not
    // rolled back.
    enum Reached
    {
        kNothing,
        kHostOnly,
        kHostAndInternal
    };
    struct Case
    {
        const char* what;
        size_t at;
        std::uint32_t value;
        Reached reached;
    };
    // Copies just the four letters, without the terminating zero, so that a tag can be patched in
    // like any other 32-bit field.
    auto tag = [](const char* t)
    {
        std::uint32_t v = 0;
        std::memcpy(&v, t, 4);
        return v;
    };
    // The wrong tags include valid names in the wrong place and one that differs only in case, so
    // order and spelling both count. The wrong counts lie on either side of the right ones: 124,
    // 112 and 10 bytes.
    const Case cases[] = {
        {"host tag", kHostTagAt, tag("hoSt"), kNothing},
        {"host count 120", kHostCountAt, 120, kNothing},
        {"host count 125", kHostCountAt, 125, kNothing},
        {"intr tag", kInternalTagAt, tag("sett"), kHostOnly},
        {"intr count 108", kInternalCountAt, 108, kHostOnly},
        {"intr count 116", kInternalCountAt, 116, kHostOnly},
        {"sett tag", kSettingsTagAt, tag("intr"), kHostAndInternal},
        {"sett count 9", kSettingsCountAt, 9, kHostAndInternal},
        {"sett count 11", kSettingsCountAt, 11, kHostAndInternal},
    };
    const SavedState everything = Everything();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Values applied by one case would stay for the next, so each case gets a new processor.
        // After the swap the old one is destroyed at the end of the round, which is why the checks
        // below use p and not model.
        auto fresh = MakeProcessor();
        p.swap(fresh);
        auto chunk = BuildChunk(everything);
        chunk.PatchU32(c.at, c.value);
        Restore(chunk);
        SavedState want = SavedState::Defaults();
        if (c.reached != kNothing)
            want.host = everything.host;
        if (c.reached == kHostAndInternal)
            want.internal = everything.internal;
        // Link sits among the internal values but is held back until the settings have been read,
        // so even the cases that apply the internal section leave it at its default.
        want.Internal(INTERNAL_PARAM_LINK) = SavedState::Defaults().Internal(INTERNAL_PARAM_LINK); // set last
        auto& m = p->GetParamManager();
        for (int i = 0; i < kSavedHostCount; ++i)
            EXPECT_EQ(m.GetHostParamInt(static_cast<HostParamIndex_t>(i)), want.host[static_cast<size_t>(i)]) << i;
        for (int k = 0; k < kSavedInternalCount; ++k)
        {
            const int index = kSavedInternalIndex[static_cast<size_t>(k)];
            EXPECT_EQ(m.GetInternalParamInt(static_cast<InternalParamIndex_t>(index)),
                      want.internal[static_cast<size_t>(k)])
                << index;
        }
        // The settings section is not accepted in any of these cases, so both flags keep the
        // values of a new instance.
        EXPECT_TRUE(m.IsPlugAndPlayOn());
        EXPECT_FALSE(m.IsCustomMode());
    }
}

TEST_F(State, ASectionWhoseDataRunsOutIsNotApplied)
{
    // Length and counts agree, but the internal values stop after ten.
    auto c = BuildChunk(Everything());
    // The internal header still announces 112 bytes but only 40 follow. The corrected length gets
    // the chunk past the first check, so it is the section's own check that has to stop it; the
    // ten values present are not applied either.
    c.bytes.resize(kInternalValuesAt + 10 * 4);
    c.FixLength();
    Restore(c);
    SavedState want = SavedState::Defaults();
    want.host = Everything().host;
    ExpectSame(Held(), want);
}

// Finite values are scaled to the parameter's range and then clamped: for the kick volume, -9 to
// 3, a stored 2.0 means -9 + 2 * 12 = 15 and ends at 3. NaN and infinities have no nearest value,
// so they leave the parameter as it was.
TEST_F(State, OutOfRangeAndNonFiniteInternalValuesAreClampedOrSkipped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int index;
        float x;
        int expected; // kUnchanged: the value before the restore stays
    };
    constexpr int kUnchanged = std::numeric_limits<int>::min();
    // The two nudge cases near 2500 straddle the rounding point between steps: 2512 / 25 = 100.48
    // goes to step 100, 2513 / 25 = 100.52 to step 101.
    const Case cases[] = {
        {INTERNAL_PARAM_RYTM_KICK_VOL, 2.0f, 3},
        {INTERNAL_PARAM_RYTM_KICK_VOL, -1.0f, -9},
        {INTERNAL_PARAM_RYTM_COMM_INST_VOL, 1e30f, 3},
        {INTERNAL_PARAM_SCN_NOISE_VOL, -1e30f, -8},
        {INTERNAL_PARAM_RYTM_KICK_CUSTOM, 40.0f, 6},
        {INTERNAL_PARAM_SCN_NOISE_CUSTOM, -3.0f, 1},
        {INTERNAL_PARAM_RLS_FX2_CUSTOM, 1.5f, 8},
        {INTERNAL_PARAM_OVERDUB_BEAT, 7.0f, 1},
        {INTERNAL_PARAM_NUDGE, 1e6f, 9975},
        {INTERNAL_PARAM_NUDGE, -3e38f, -9975},
        {INTERNAL_PARAM_NUDGE, (2512.0f + 99.0f) / 198.0f, 2500}, // whole steps of 25
        {INTERNAL_PARAM_NUDGE, (2513.0f + 99.0f) / 198.0f, 2525},
        {INTERNAL_PARAM_RYTM_KICK_VOL, nan, kUnchanged},
        {INTERNAL_PARAM_RYTM_KICK_VOL, inf, kUnchanged},
        {INTERNAL_PARAM_NUDGE, -inf, kUnchanged},
        {INTERNAL_PARAM_NUDGE, nan, kUnchanged},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.x);
        // Gives the skipped cases something to preserve. For a nudge case the calls below replace
        // this -2 with -50, which a restore of the default 0 would visibly change.
        model.SetInternalParamInt(static_cast<InternalParamIndex_t>(c.index), -2, false);
        model.SetNudgeValue(NUDGE_RESET, 0);
        model.SetNudgeValue(NUDGE_ADD, -2); // -50
        // Read back and not assumed, so the test does not depend on what the model makes of -2 for
        // parameters with another range.
        const int before = model.GetInternalParamInt(static_cast<InternalParamIndex_t>(c.index));
        Restore(WithInternalView(SavedState::Defaults(), c.index, c.x));
        const int got = model.GetInternalParamInt(static_cast<InternalParamIndex_t>(c.index));
        EXPECT_EQ(got, c.expected == kUnchanged ? before : c.expected);
        // Whether a value was clamped, rounded or skipped, parameter and clock must not drift
        // apart.
        EXPECT_EQ(ClockNudge(), model.GetInternalParamInt(INTERNAL_PARAM_NUDGE));
    }
}

// Unlike internal values, host values outside 0 to 1 are dropped and not clamped, even when they
// miss by only 0.01.
TEST_F(State, NonFiniteAndHugeHostValuesAreIgnored)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float x : {nan, std::numeric_limits<float>::infinity(), -3e38f, 3e38f, 1.01f, -0.01f})
    {
        SCOPED_TRACE(x);
        auto c = BuildChunk(SavedState::Defaults());
        c.PatchF32(kHostValuesAt + 4 * HOST_PARAM_INTERNAL_BPM, x);
        c.PatchF32(kHostValuesAt + 4 * HOST_PARAM_SCN_KNOB_ROT, x);
        // A value other than the one in the default chunk makes it visible that the bad entry was
        // skipped and not replaced by something else.
        p->setParameter(HOST_PARAM_SCN_KNOB_ROT, 10.0f / 255.0f);
        Restore(c);
        EXPECT_EQ(model.GetHostParamInt(HOST_PARAM_INTERNAL_BPM), 12000);
        EXPECT_EQ(model.GetHostParamInt(HOST_PARAM_SCN_KNOB_ROT), 10);
        // The host's own calls take the same path.
        p->setParameter(HOST_PARAM_INTERNAL_BPM, x);
        EXPECT_EQ(model.GetHostParamInt(HOST_PARAM_INTERNAL_BPM), 12000);
    }
}

TEST_F(State, UnknownSettingsBecomeTheirDefaults)
{
    struct Case
    {
        std::uint8_t mode;
        std::int32_t page;
        std::uint8_t listening;
        std::int32_t colour;
        bool wantMode;
        FxCustomSelect_t wantPage;
        bool wantListening;
    };
    // Any nonzero byte counts as on, as 7 and 255 show. Pages 1 and 2 are kept and pages outside 0
    // to 2 fall back to the rhythm page. Every colour tried here ends as black.
    const Case cases[] = {
        {1, 3, 1, 0, true, FX_CUSTOM_SELECT_RHYTHM, true},
        {7, -1, 0, 2, true, FX_CUSTOM_SELECT_RHYTHM, false},
        {0, 1, 255, -5, false, FX_CUSTOM_SELECT_SCENE, true},
        {0, 2, 0, 1, false, FX_CUSTOM_SELECT_RELEASE, false},
        {0, 0x7fffffff, 1, 0x7fffffff, false, FX_CUSTOM_SELECT_RHYTHM, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.page);
        auto s = SavedState::Defaults();
        s.customMode = c.mode;
        s.customFxSelect = c.page;
        s.plugAndPlay = c.listening;
        s.guiModelColour = c.colour;
        Restore(BuildChunk(s));
        EXPECT_EQ(model.IsCustomMode(), c.wantMode);
        EXPECT_EQ(model.GetCustomFxSelect(), c.wantPage);
        EXPECT_EQ(model.IsPlugAndPlayOn(), c.wantListening);
        EXPECT_EQ(model.GetGuiModelColour(), MODEL_COLOUR_BLACK);
        // The corrected values are what gets saved: a mode byte of 7 comes back out as 1, so an
        // odd chunk does not survive a load and save.
        const auto saved = Save();
        EXPECT_EQ(saved[kSettingsAt], c.wantMode ? 1 : 0);
        EXPECT_EQ(static_cast<std::int32_t>(ReadU32(saved, kSettingsAt + 1)), c.wantPage);
        EXPECT_EQ(saved[kSettingsAt + 5], c.wantListening ? 1 : 0);
        EXPECT_EQ(ReadU32(saved, kSettingsAt + 6), 1u);
    }
}

TEST_F(State, LinkTakesOnlyItsFinalValueAndTellsTheEditorOnce)
{
    RecordingEditor gui;
    model.SetGuiEditor(&gui);
    auto s = SavedState::Defaults();
    s.Internal(INTERNAL_PARAM_LINK) = 3; // saved while linked; no unit here
    Restore(BuildChunk(s));
    EXPECT_EQ(model.GetInternalParamInt(INTERNAL_PARAM_LINK), LINK_STATE_UNLINKED);
    // Counts the messages and not just the last value: a passing 3 shown before the final unlinked
    // state would make the editor flicker through a wrong link state.
    std::vector<int> linkValues;
    for (const auto& e : gui.Drain())
        if (e.id == GUI_MSG_INTERNAL_PARAM && e.index == INTERNAL_PARAM_LINK)
            linkValues.push_back(e.value);
    EXPECT_EQ(linkValues, std::vector<int>{LINK_STATE_UNLINKED});

    // A state saved while the link was only wanted leaves the instance's own link state; a
    // live link survives a preset recall.
    struct Case
    {
        int current, saved, expected;
    };
    // A saved waiting state changes nothing, a saved unlinked state ends a waiting one, and a
    // current linked state stays whatever was saved.
    const Case cases[] = {
        {LINK_STATE_WAITING, LINK_STATE_WAITING, LINK_STATE_WAITING},
        {LINK_STATE_UNLINKED, LINK_STATE_WAITING, LINK_STATE_UNLINKED},
        {LINK_STATE_WAITING, LINK_STATE_UNLINKED, LINK_STATE_UNLINKED},
        {LINK_STATE_LINKED, LINK_STATE_UNLINKED, LINK_STATE_LINKED},
        {LINK_STATE_LINKED, LINK_STATE_LINKED, LINK_STATE_LINKED},
    };
    for (const auto& c : cases)
    {
        model.SetInternalParamInt(INTERNAL_PARAM_LINK, c.current, false);
        s.Internal(INTERNAL_PARAM_LINK) = c.saved;
        Restore(BuildChunk(s));
        EXPECT_EQ(model.GetInternalParamInt(INTERNAL_PARAM_LINK), c.expected) << c.current << " " << c.saved;
    }
    // The editor is a local of this test and is destroyed before the fixture's processor, so the
    // model must let go of it first.
    model.SetGuiEditor(nullptr);
}

TEST_F(State, AnOpenEditorFollowsTheRestoredCustomAreaOnTheMessageThread)
{
    RecordingEditor gui;
    model.SetGuiEditor(&gui);
    auto s = SavedState::Defaults();
    s.customMode = 1;
    s.customFxSelect = FX_CUSTOM_SELECT_RELEASE;
    Restore(BuildChunk(s)); // on the message thread: at once
    EXPECT_EQ(gui.ValuesOf("SetCustomArea"), std::vector<int>{1});
    EXPECT_EQ(gui.ValuesOf("ShowCustomPage"), std::vector<int>{FX_CUSTOM_SELECT_RELEASE});
    std::vector<int> lastIndices;
    for (const auto& e : gui.Drain())
        if (e.id == GUI_MSG_INTERNAL_PARAM)
            lastIndices.push_back(e.index);
    ASSERT_GE(lastIndices.size(), 3u);
    // Opening the release page sends that page's type values after the other internal values, so
    // they have to be the last three messages.
    EXPECT_EQ(std::vector<int>(lastIndices.end() - 3, lastIndices.end()),
              (std::vector<int>{INTERNAL_PARAM_RLS_FX1_CUSTOM, INTERNAL_PARAM_RLS_FX2_CUSTOM,
                                INTERNAL_PARAM_RLS_FX3_CUSTOM}));

    // From a host thread the editor is told later, on the message thread.
    s.customMode = 0;
    s.customFxSelect = FX_CUSTOM_SELECT_SCENE;
    // The thread is joined before anything is checked, so s and the model are not used from two
    // threads at once, and the editor's count can still be 1 because no messages have been pumped
    // yet.
    std::thread host(
        [&]
        {
            Restore(BuildChunk(s));
        });
    host.join();
    EXPECT_EQ(gui.ValuesOf("SetCustomArea").size(), 1u);
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            return gui.ValuesOf("SetCustomArea").size() == 2;
        },
        kPatientMs));
    EXPECT_EQ(gui.ValuesOf("SetCustomArea").back(), 0);
    EXPECT_EQ(gui.ValuesOf("ShowCustomPage").back(), FX_CUSTOM_SELECT_SCENE);
    model.SetGuiEditor(nullptr);
}

TEST_F(State, AnEditorOpenedAfterTheRestoreIsNotCalledByIt)
{
    auto s = SavedState::Defaults();
    s.customMode = 1;
    // The restore has to run off the message thread: on it, the editor's notice would be dealt
    // with at once and there would be nothing pending to test.
    std::thread host(
        [&]
        {
            Restore(BuildChunk(s));
        });
    host.join();
    ASSERT_TRUE(DeliveredOnce()); // the restore's follow-up found no editor
    RecordingEditor gui;
    model.SetGuiEditor(&gui);
    ASSERT_TRUE(DeliveredOnce()); // nothing of it was kept for a later editor
    EXPECT_TRUE(gui.ValuesOf("SetCustomArea").empty());
    EXPECT_TRUE(gui.ValuesOf("ShowCustomPage").empty());
    model.SetGuiEditor(nullptr);
}

TEST_F(State, ARestoredSceneWaitsForTheTransportAndTheRhythmIsMuted)
{
    TestPlayHead head;
    head.playing = false; // the transport stands until the test starts it
    p->setPlayHead(&head);
    p->prepareToPlay(48000.0, 64);
    const std::vector<float> silence(64, 0.0f);
    // One block before the restore lets the processor see that the transport is standing.
    ProcessMono(*p, silence, {64});

    auto s = SavedState::Defaults();
    s.host[HOST_PARAM_SCN_NOISE] = 1;
    s.Internal(INTERNAL_PARAM_SCN_NOISE_CUSTOM) = 3;
    s.host[HOST_PARAM_RYTM_KICK] = 1;
    Restore(BuildChunk(s));
    // Between the restore and the next block the scene is only remembered: the command word stays
    // 0 and the deferred number is the noise button's 3, without its type.
    EXPECT_TRUE(model.IsRestoring());
    EXPECT_EQ(model.GetCommandWord(CMD_SCENE_FX), 0);
    EXPECT_EQ(model.GetDeferredScene(), 3);
    EXPECT_TRUE(model.IsRhythmMute());

    ProcessMono(*p, silence, {64}); // stopped: still held back
    // A single block ends the restoring phase even with the transport stopped. The held scene and
    // the rhythm mute do not depend on that flag; they wait for playback.
    EXPECT_FALSE(model.IsRestoring());
    EXPECT_EQ(model.GetCommandWord(CMD_SCENE_FX), 0);
    EXPECT_TRUE(model.IsRhythmMute());

    head.playing.store(true);
    ProcessMono(*p, silence, {64});
    // Each type above the first adds 10 to the button's number, so button 3 with type 3 gives 3 +
    // 10 * 2 = 23.
    EXPECT_EQ(model.GetCommandWord(CMD_SCENE_FX), 3 + 10 * (3 - 1));
    EXPECT_EQ(model.GetDeferredScene(), 0);
    EXPECT_FALSE(model.IsRhythmMute());
    p->setPlayHead(nullptr);
}

TEST_F(State, FuzzSeedsAreChunksThisBuildWrites)
{
    // Seeds: a fresh instance, everything changed, the host section alone.
    const Bytes fresh = Save();
    Restore(BuildChunk(Everything()));
    const Bytes everything = Save();
    ASSERT_EQ(everything, BuildChunk(Everything()).bytes);
    ChunkBytes hostOnly{everything};
    hostOnly.bytes.resize(kHostSectionEnd);
    hostOnly.FixLength();
    const std::pair<const char*, Bytes> seeds[] = {
        {"fresh.bin", fresh}, {"everything.bin", everything}, {"host-only.bin", hostOnly.bytes}};

    const juce::File dir(VORNAX_STATE_SEEDS);
    // A normal run only compares the files with the current output. Setting the variable to
    // anything non-empty rewrites them first, which is needed after an intended change of the
    // format.
    const bool write = juce::SystemStats::getEnvironmentVariable("VORNAX_WRITE_FUZZ_SEEDS", {}).isNotEmpty();
    for (const auto& [name, bytes] : seeds)
    {
        const auto file = dir.getChildFile(name);
        if (write)
        {
            ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
        }
        // The file is read back after writing too, so a write run also checks what reached the
        // disk.
        juce::MemoryBlock committed;
        ASSERT_TRUE(file.loadFileAsData(committed)) << name << ": run with VORNAX_WRITE_FUZZ_SEEDS=1";
        const auto* data = static_cast<const std::uint8_t*>(committed.getData());
        EXPECT_EQ(Bytes(data, data + committed.getSize()), bytes) << name;
    }
}

TEST_F(State, LinkStateAndPlugAndPlayWithoutAUnit)
{
    RecordingEditor gui;
    model.SetGuiEditor(&gui);
    // Drains the editor, so each call returns only the messages since the previous one, in their
    // order. The order is part of what is compared.
    auto kinds = [&]
    {
        std::vector<std::tuple<GuiMessageId_t, int, int>> out;
        for (const auto& e : gui.Drain())
            out.emplace_back(e.id, e.index, e.value);
        return out;
    };
    // Builds the full message list of a released link: all controls up, the display value 0, then
    // the link value and the link button. The first argument decides whether the button message
    // comes before or after the link value.
    auto released = [](GuiMessageId_t linkButtonFirst, int enable)
    {
        std::vector<std::tuple<GuiMessageId_t, int, int>> want;
        for (int control = CTRL_AUTO; control <= CTRL_RLS_FX_ON; ++control)
            want.emplace_back(GUI_MSG_FORCED_DOWN, control, 0);
        want.emplace_back(GUI_MSG_INTERNAL_PARAM, INTERNAL_PARAM_DISP_7SEG, 0);
        if (linkButtonFirst == GUI_MSG_LINK_ENABLE)
            want.emplace_back(GUI_MSG_LINK_ENABLE, -1, enable);
        want.emplace_back(GUI_MSG_INTERNAL_PARAM, INTERNAL_PARAM_LINK, LINK_STATE_UNLINKED);
        if (linkButtonFirst != GUI_MSG_LINK_ENABLE)
            want.emplace_back(GUI_MSG_LINK_ENABLE, -1, enable);
        return want;
    };
    // Pins the end of the control range, so that a control added or removed is noticed here and
    // not as a confusing difference between long lists.
    ASSERT_EQ(CTRL_RLS_FX_ON, 43);

    model.SetLinkState(LINK_STATE_UNLINKED);
    EXPECT_EQ(kinds(), released(GUI_MSG_INTERNAL_PARAM, 1));
    // Gives the disconnect a waiting link to end. The exact comparison after it also requires that
    // this call sends the editor no message of its own.
    model.SetInternalParamInt(INTERNAL_PARAM_LINK, LINK_STATE_WAITING, false);
    model.SetLinkState(LINK_STATE_DISCONNECTED);
    // A disconnect disables the link button before the link value changes, while the plain unlink
    // above enables it afterwards. Both end with the link value at unlinked.
    EXPECT_EQ(kinds(), released(GUI_MSG_LINK_ENABLE, 0));

    // Without the link object nothing is asked for, and plug-and-play only changes the setting.
    model.SetLinkState(LINK_STATE_LINKED);
    model.SetPlugAndPlayState(false);
    EXPECT_FALSE(model.IsPlugAndPlayOn());
    model.SetPlugAndPlayState(true);
    EXPECT_TRUE(model.IsPlugAndPlayOn());
    EXPECT_TRUE(kinds().empty());
    EXPECT_EQ(model.GetInternalParamInt(INTERNAL_PARAM_LINK), LINK_STATE_UNLINKED);
    EXPECT_FALSE(model.IsHidConnect());
    model.SetGuiEditor(nullptr);
}
