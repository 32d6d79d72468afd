// Every type of every drum slot played through the built VST3 and LV2 at 120 BPM: the types are
// settings a host cannot automate, so each is loaded from a saved state as a host loads a
// project; the slot's button held with the rhythm knob in zone 1 then strikes it once a beat.

#include "FreshInstance.h"
#include "HostedRender.h"
#include "HostedState.h"
#include "SavedState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

using namespace vornax::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr long kBeat = 24000;
/** The plug-in's delay at 48 kHz once primed: one frame. */
constexpr long kLatency = 32;
/** A strike on a sounding voice first fades it out over 5 frames. */
constexpr long kRetriggerFade = 160;
constexpr int kBeats = 6;
constexpr long kLength = kBeats * kBeat;
/** The part of each strike compared with the others: long enough to tell the types apart. */
constexpr long kStrikeWindow = 8000;
constexpr int kTypes = 6;
constexpr int kKnobZone1 = 50;

/** Slot gain at the default volumes: volume index 240, common level 127 (Rytm*Vol and
    RytmCommInstVol 0), times the slot scaling of 5.623413 x 2. */
const double kSlotGain = std::pow(10.0, (240.0 - 255.0) / 20.0) * 127.0 / 255.0 * 5.623413 * 2.0;
/** A voice peaks no lower than this under its gain chain (hit level 255 = 1.0, slot gain,
    type gain). */
const double kVoiceFloor = std::pow(10.0, -20.0 / 20.0);

struct Slot
{
    const char* button;
    int customIndex; // internal parameter index of its Rytm*Custom
    std::array<double, kTypes> typeGain;
};

const Slot kSlots[] = {
    {"RytmKick", 7, {0.63095737, 0.70794576, 0.56234133, 1.1220185, 1.0, 0.7943282}},
    {"RytmSnare", 8, {1.0, 1.1220185, 0.8912509, 1.0, 1.0, 0.7943282}},
    {"RytmClap", 9, {0.5011872, 0.56234133, 0.4466836, 0.5011872, 0.5623413, 0.3548134}},
    {"RytmHihat", 10, {0.8912509 * 1.1220185, 0.7943282, 0.63095737, 0.63095737, 0.70794576, 0.70794576}},
    {"RytmCymbal", 11, {0.56234133 * 0.39810717, 0.4466836 * 0.5636766, 0.7943282, 0.63095737, 0.70794576, 0.63095737}},
};

struct Format
{
    const char* name;
    const char* bundle;
    Bytes (*unwrap)(const juce::MemoryBlock&);
    juce::MemoryBlock (*wrap)(const juce::MemoryBlock&, const Bytes&);
};
const Format kFormats[] = {{"VST3", VORNAX_VST3_BUNDLE, UnwrapVst3, WrapVst3},
                           {"LV2", VORNAX_LV2_BUNDLE, UnwrapLv2, WrapLv2}};

float Peak(const std::vector<float>& s, long begin, long end)
{
    float peak = 0.0f;
    for (long j = std::max(0L, begin); j < std::min(end, static_cast<long>(s.size())); ++j)
        peak = std::max(peak, std::fabs(s[static_cast<size_t>(j)]));
    return peak;
}

/** Energy of a[ja + i] - b[jb + i] over i in [0, n), and of b's part alone. */
double Residual(const std::vector<float>& a, long ja, const std::vector<float>& b, long jb, long n, double& reference)
{
    double d = 0.0;
    reference = 0.0;
    for (long i = 0; i < n; ++i)
    {
        const double x = a[static_cast<size_t>(ja + i)], y = b[static_cast<size_t>(jb + i)];
        d += (x - y) * (x - y);
        reference += y * y;
    }
    return d;
}

class DrumVoiceRender : public ::testing::TestWithParam<Format>
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;

    /** Loads a project holding this type, then holds the slot's button with the knob in zone 1. */
    std::vector<float> Play(const Slot& slot, int type)
    {
        auto plugin = LoadPrepared(GetParam().bundle, kRate, kBlock);
        if (plugin == nullptr)
            return {};
        SettleFresh(*plugin, GetParam().unwrap);
        SavedState state = FreshState();
        state.Internal(slot.customIndex) = type;
        const Bytes chunk = BuildChunk(state).bytes;
        juce::MemoryBlock base;
        plugin->getStateInformation(base);
        const auto project = GetParam().wrap(base, chunk);
        plugin->setStateInformation(project.getData(), static_cast<int>(project.getSize()));
        juce::MemoryBlock saved;
        plugin->getStateInformation(saved);
        EXPECT_EQ(GetParam().unwrap(saved), chunk) << slot.button << " type " << type << " was not loaded";

        vornax::host::RenderOptions options;
        options.blockSize = kBlock;
        options.changes = {{0, vornax::host::FindParameter(*plugin, "RytmKnobRot"), kKnobZone1 / 255.0f},
                           {0, vornax::host::FindParameter(*plugin, "RytmKnobPush"), 0.0f},
                           {0, vornax::host::FindParameter(*plugin, slot.button), 1.0f}};
        return RenderMono(*plugin, std::vector<float>(kLength, 0.0f), options);
    }
};

/**
    Where the strike of beat n begins in the output. The knob starts its run on the first
    half-beat boundary after the start and strikes the held voice there and once a beat from
    then on: on the trigger's frame when the voice was idle (nothing sounded in the frame
    before), else after the retrigger's fade.
*/
long StrikeStart(const std::vector<float>& out, int n)
{
    const long trigger = kBeat / 2 + n * kBeat + kLatency;
    return Peak(out, trigger - kLatency, trigger) == 0.0f ? trigger : trigger + kRetriggerFade;
}

/** The first beat from which a slot's strikes repeat sample for sample. The clap's filters keep
    their states from hit to hit, so its first retrigger starts on the states of a strike from
    rest and differs a little; from the second on they repeat. */
int FirstRepeatingBeat(const Slot& slot) { return std::string(slot.button) == "RytmClap" ? 2 : 1; }
} // namespace

TEST_P(DrumVoiceRender, EveryTypeOfEverySlotStrikesOnEveryBeat)
{
    for (const Slot& slot : kSlots)
    {
        std::array<std::vector<float>, kTypes> strikes;
        for (int type = 1; type <= kTypes; ++type)
        {
            const auto out = Play(slot, type);
            ASSERT_EQ(out.size(), static_cast<size_t>(kLength));
            const std::string what = std::string(slot.button) + " type " + std::to_string(type);

            // The strike of the second beat (the third for the clap) stands for all: every
            // later beat strikes the same sound from the same start, sample for sample.
            const int repeatFrom = FirstRepeatingBeat(slot);
            const long first = StrikeStart(out, repeatFrom);
            const double chain = kSlotGain * slot.typeGain[static_cast<size_t>(type - 1)];
            EXPECT_GT(Peak(out, first, first + kStrikeWindow), chain * kVoiceFloor) << what;
            for (int n = 1; n < kBeats; ++n)
            {
                const long start = StrikeStart(out, n);
                EXPECT_GT(Peak(out, start, start + 32), 0.0f) << what << ": beat " << n << " sounds in its frame";
                if (n < repeatFrom)
                    continue;
                double reference = 0.0;
                const double residual = Residual(out, start, out, first, kStrikeWindow, reference);
                EXPECT_LT(residual, 1e-6 * reference) << what << ": beat " << n << " at " << start;
            }
            strikes[static_cast<size_t>(type - 1)].assign(out.begin() + first, out.begin() + first + kStrikeWindow);
        }
        // Each type plays its own sound.
        for (int a = 0; a < kTypes; ++a)
            for (int b = a + 1; b < kTypes; ++b)
            {
                double reference = 0.0;
                const double residual = Residual(strikes[static_cast<size_t>(a)], 0, strikes[static_cast<size_t>(b)], 0,
                                                 kStrikeWindow, reference);
                EXPECT_GT(residual, 1e-2 * reference) << slot.button << " types " << a + 1 << " and " << b + 1;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DrumVoiceRender, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& format)
                         {
                             return std::string(format.param.name);
                         });
