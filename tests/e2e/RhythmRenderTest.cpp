// The rhythm section played through the built VST3 and LV2: the kick button on with the rhythm
// knob in zone 1 strikes the kick once a beat at the working tempo, the knob push adds the
// multi-tap repeats, and with the knob off nothing sounds.

#include "PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kAuto = 0;
constexpr int kInternalBpm = 1;
constexpr int kRytmKick = 8;
constexpr int kRytmKnobRot = 13;
constexpr int kRytmKnobPush = 14;
constexpr int kOverdub = 15;
/** Changes name their parameter by its host index; the formats find it by name. */
const char* const kNames[] = {"Auto",         "InternalBpm", "SignalFlow",   "RytmRoll",  "RytmTrans", "RytmAdd",
                              "RytmRevDelay", "RytmOffset",  "RytmKick",     "RytmSnare", "RytmClap",  "RytmHihat",
                              "RytmCymbal",   "RytmKnobRot", "RytmKnobPush", "Overdub"};
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
/** The engine decides on 32-sample frames. */
constexpr long kFraming = 32;
/** A retrigger fades the sounding kick out over 5 frames and strikes in the sixth. */
constexpr long kRetriggerFade = 160;
constexpr long kLength = 5 * 48000;

float KnobValue(int v) { return static_cast<float>(v) / 255.0f; }
float BpmValue(int centiBpm) { return static_cast<float>(centiBpm - 4000) / static_cast<float>(99999 - 4000); }

struct Format
{
    const char* name;
    const char* bundle;
};
const Format kFormats[] = {{"VST3", VORNAX_VST3_BUNDLE}, {"LV2", VORNAX_LV2_BUNDLE}};

/** The largest magnitude in s[begin, end). */
float Peak(const std::vector<float>& s, long begin, long end)
{
    float peak = 0.0f;
    for (long j = std::max(0L, begin); j < std::min(end, static_cast<long>(s.size())); ++j)
        peak = std::max(peak, std::fabs(s[static_cast<size_t>(j)]));
    return peak;
}

/**
    Starts of the kick's strikes: a strike begins with a run of exact zeros (its envelopes start
    at 0, and a retrigger has faded the old sound out), so an onset is a sample above the floor
    after at least 16 samples below it that is followed by a loud attack (not the ringing out of
    a decayed strike).
*/
std::vector<long> Onsets(const std::vector<float>& s)
{
    constexpr float kFloor = 1e-6f;
    constexpr float kAttack = 0.01f;
    constexpr long kQuiet = 16;
    constexpr long kAttackWindow = 480;
    std::vector<long> onsets;
    long quiet = 0;
    for (long j = 0; j < static_cast<long>(s.size()); ++j)
    {
        if (std::fabs(s[static_cast<size_t>(j)]) < kFloor)
        {
            ++quiet;
            continue;
        }
        if (quiet >= kQuiet && Peak(s, j, j + kAttackWindow) > kAttack)
            onsets.push_back(j);
        quiet = 0;
    }
    return onsets;
}

class RhythmRender : public ::testing::TestWithParam<Format>
{
protected:
    /** Renders silence with the kick button on from the start and the knob as given. */
    std::vector<float> Play(int rot, int push, std::vector<vornax::host::ParameterChange> more = {},
                            bool kickFromStart = true, long length = kLength)
    {
        juce::String error;
        auto plugin = vornax::host::LoadPlugin(juce::File(GetParam().bundle), kRate, kBlock, error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin == nullptr)
            return {};
        plugin->prepareToPlay(kRate, kBlock);
        vornax::host::RenderOptions options;
        options.blockSize = kBlock;
        options.changes = {{0, kRytmKnobRot, KnobValue(rot)}, {0, kRytmKnobPush, KnobValue(push)}};
        if (kickFromStart)
            options.changes.push_back({0, kRytmKick, 1.0f});
        options.changes.insert(options.changes.end(), more.begin(), more.end());
        for (auto& change : options.changes)
            change.parameterIndex = vornax::host::FindParameter(*plugin, kNames[change.parameterIndex]);
        juce::AudioBuffer<float> audio(2, static_cast<int>(length));
        audio.clear();
        vornax::host::Render(*plugin, audio, options);
        return {audio.getReadPointer(0), audio.getReadPointer(0) + length};
    }

    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace

/**
    Checks strikes against their times after the first: every strike after the first retriggers
    the kick, which still sounds, so it starts 160 samples after its trigger.
*/
void ExpectStrikes(const std::vector<long>& onsets, const std::vector<long>& triggers, const char* what)
{
    ASSERT_GE(onsets.size(), triggers.size()) << what;
    for (size_t n = 1; n < triggers.size(); ++n)
        EXPECT_NEAR(onsets[n] - onsets[0], triggers[n] + kRetriggerFade, kFraming) << what << ", strike " << n;
}

TEST_P(RhythmRender, TheKickStrikesOnceABeatAtTheHostOrTheInternalTempo)
{
    struct Case
    {
        const char* tempo;
        std::vector<vornax::host::ParameterChange> changes;
        long beat;
    };
    const Case cases[] = {
        {"host 120 BPM", {}, 24000},
        {"internal 150 BPM", {{0, kAuto, 0.0f}, {0, kInternalBpm, BpmValue(15000)}}, 19200},
    };
    for (const auto& c : cases)
    {
        const auto onsets = Onsets(Play(50, 0, c.changes));
        std::vector<long> triggers;
        for (long t = 0; t < kLength - c.beat; t += c.beat)
            triggers.push_back(t);
        ExpectStrikes(onsets, triggers, c.tempo);
        EXPECT_LE(onsets.size(), triggers.size() + 1) << c.tempo;
    }
}

TEST_P(RhythmRender, WithTheKnobOffTheKickIsSilent)
{
    const auto out = Play(3, 185);
    ASSERT_EQ(out.size(), static_cast<size_t>(kLength));
    EXPECT_EQ(Peak(out, 0, kLength), 0.0f);
}

TEST_P(RhythmRender, PushStepEightRetriggersAQuarterAndAHalfBeatAfterEachHit)
{
    // The hit, then the taps at +8 and +16 ticks.
    constexpr long kBeat = 24000;
    std::vector<long> triggers;
    for (long t = 0; t < kLength - kBeat; t += kBeat)
        for (long tap : {0L, kBeat / 4, kBeat / 2})
            triggers.push_back(t + tap);
    const auto onsets = Onsets(Play(50, 185));
    ExpectStrikes(onsets, triggers, "push 185");
    EXPECT_LE(onsets.size(), triggers.size() + 3);
}

TEST_P(RhythmRender, OverdubRecordsAKickAndPlaysItBackEveryLoop)
{
    // Record from the start; the kick pressed for 2,000 samples 1.25 beats in; play from 2.5 beats.
    constexpr long kLoop = 4 * 24000;
    constexpr long kPress = 30000;
    const std::vector<vornax::host::ParameterChange> script = {{0, kOverdub, 1.0f / 6.0f},
                                                               {kPress, kRytmKick, 1.0f},
                                                               {kPress + 2000, kRytmKick, 0.0f},
                                                               {60000, kOverdub, 2.0f / 6.0f}};
    const auto onsets = Onsets(Play(50, 0, script, false, 3 * kLoop + kPress + 24000));
    ASSERT_EQ(onsets.size(), 4u) << "struck while recording, then once every loop";
    EXPECT_NEAR(onsets[0], kPress, 2 * kFraming + 32);
    // Each strike stops after its recorded length, so each loop strikes from silence.
    for (size_t n = 1; n < onsets.size(); ++n)
        EXPECT_NEAR(onsets[n] - onsets[0], static_cast<long>(n) * kLoop, kFraming) << "loop " << n;
}

INSTANTIATE_TEST_SUITE_P(Formats, RhythmRender, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& format)
                         {
                             return std::string(format.param.name);
                         });
