/*
 * Strikes the drum voices through the complete engine and compares what comes out with independent
 * models of each voice. RunSlots drives the engine with silent input, sets the slot types and
 * fires the triggers; VoiceRun and IdleFrameAfterStrike build on it. The reference classes produce
 * 16 samples a call from small parts such as envelopes, filters, noise and phases, and
 * ExpectFollows holds the recording against them sample by sample. Further tests cover idle times,
 * retriggers, stops, voices sounding side by side and the shared filter designs. The models carry
 * state, so a fresh one is needed per strike and its blocks must be taken in order.
 */
#include "RhythmTestSupport.h"
#include "core/CymbalSamples.h"
#include "rhythm/RytmfxVoiceLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>

using namespace vornax;
using vornax::test::EngineHarness;
using vornax::test::Recording;

namespace
{
constexpr int kFrame = EngineHarness::kFrame;
constexpr int kSnare = PluginBase::kSnareSlot;
constexpr int kClap = PluginBase::kClapSlot;
constexpr int kHihat = PluginBase::kHihatSlot;
constexpr int kCymbal = PluginBase::kCymbalSlot;
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979;
// The ten frames before the strike give the tests a stretch that must be silent; sample positions
// of a hit are counted from StrikeStart().
constexpr int kStrikeFrame = 10;

struct Hit
{
    int frame;
    int slot;
    unsigned short trigger;
};

/** Runs silent input with the given slot types and triggers; `probe` sees the engine after
    every frame. */
Recording RunSlots(const std::vector<std::pair<int, int>>& types, const std::vector<Hit>& hits, int frames,
                   int hitLevel = 255, const std::function<void(int, EngineHarness&)>& probe = {})
{
    test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    test::PrepareRhythmEngine(engine);
    for (const auto& [slot, code] : types)
    {
        // Type and hit level are set before the first frame, so they are in force when the first
        // trigger arrives.
        engine.words[static_cast<size_t>(CMD_VOICE_TYPE + slot)] = static_cast<unsigned short>(code);
        engine.words[static_cast<size_t>(CMD_VOICE_HIT_LEVEL + slot)] = static_cast<unsigned short>(hitLevel);
    }
    // The script runs before each frame, so the probe of a frame runs in the next one's script.
    Recording rec = test::RunSilent(engine, frames,
                                    [&](int f, EngineHarness& e)
                                    {
                                        if (probe && f > 0)
                                            probe(f - 1, e);
                                        // Triggers are written before their frame is processed, so
                                        // a hit with frame f is heard from the first sample of
                                        // frame f on.
                                        for (const Hit& h : hits)
                                            if (h.frame == f)
                                                test::Trigger(e, h.slot, h.trigger);
                                    });
    // No script call follows the last frame, so its probe has to run here.
    if (probe)
        probe(frames - 1, engine);
    return rec;
}

/** One slot of one type, struck at kStrikeFrame and at the extra frames. */
Recording VoiceRun(int slot, int code, int frames, std::vector<std::pair<int, unsigned short>> extra = {},
                   int hitLevel = 255)
{
    std::vector<Hit> hits{{kStrikeFrame, slot, kVoiceTriggerHit}};
    for (const auto& [frame, trigger] : extra)
        hits.push_back({frame, slot, trigger});
    return RunSlots({{slot, code}}, hits, frames, hitLevel);
}

/** The frame (counted from the strike) at whose end the slot is idle again, or -1. */
int IdleFrameAfterStrike(int slot, int code, int hitLevel, int maxFrames)
{
    // Takes the first frame in which the slot has stopped sounding. Frames before the strike are
    // passed over because the slot is idle there too, and -1 remains if the voice still sounds at
    // the end of the run.
    int idle = -1;
    RunSlots({{slot, code}}, {{kStrikeFrame, slot, kVoiceTriggerHit}}, kStrikeFrame + maxFrames, hitLevel,
             [&](int f, EngineHarness& e)
             {
                 if (f >= kStrikeFrame && idle < 0 && e.Dsp().voiceSlots[slot].voiceSounding == 0)
                     idle = f - kStrikeFrame;
             });
    return idle;
}

/** The slot gain of the harness's default volume (240) and common level (127). */
double SlotGain() { return std::pow(10.0, -15.0 / 20.0) * 127.0 / 255.0 * 5.623413 * 2.0; }

/** Samples until the per-sample envelope falls below 1e-9: the 48-sample ramp, then one factor
    per sample chosen by e's zone (at or above 0.5, down to midFloor, below). */
double RampEnvelopeLife(double e, double high, double mid, double low, double midFloor)
{
    // The envelope does not fall during the ramp, so its 48 samples are counted up front. Starting
    // at 1.4 with a factor of 0.999 throughout, ln(1.4e9) / 0.0010005 gives about 21,050 further
    // samples, or about 21,100 in all.
    long n = 48;
    while (e >= 1e-9)
    {
        // The factor is chosen by the value before the multiplication, in the same way as in
        // RampEnvelope::Step; the two must stay alike.
        e *= e >= 0.5 ? high : (e >= midFloor ? mid : low);
        ++n;
    }
    return static_cast<double>(n);
}

/** The per-sample envelope's factor sequence, as the voices define it (factors as stored). */
struct RampEnvelope
{
    // e may start above 1. Step() caps its output at 1, so a start of 1.4 with the factor 0.999
    // holds full level for about 337 samples after the ramp before the sound begins to fall.
    double e;
    float high, mid, low;
    double midFloor;
    float r = 0.0f;
    double Step()
    {
        // While the ramp runs, its value is the output and e stays where it is. The value is
        // returned before it grows, so the first sample of a hit is 0.
        if (r < 1.0f)
        {
            const double g = r;
            r += 0.020833334f;
            return g;
        }
        const double g = std::min(e, 1.0);
        e *= e >= 0.5 ? high : (e >= midFloor ? mid : low);
        return g;
    }
};

// Looks at the half-open range from..to; an empty range gives 0.
double MaxAbs(const std::vector<float>& x, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t n = from; n < to; ++n)
        m = std::max(m, static_cast<double>(std::fabs(x[n])));
    return m;
}

size_t StrikeStart() { return static_cast<size_t>(kStrikeFrame * kFrame); }

// --- Idle times -----------------------------------------------------------------------------

struct IdleCase
{
    std::string name;
    int slot;
    int code;
    int hitLevel;
    double samples; // from the strike until the decay test holds
    // One frame is enough for the envelopes that move per sample. The block envelopes get two,
    // because they move in steps of 16 samples and the attack may need one more block to pass 1,
    // which the plain sum of attack and decay does not count.
    double toleranceFrames;
};

std::vector<IdleCase> IdleCases()
{
    // The noise envelope starts at 30 and the voice counts as idle below 1e-9. For the factor
    // 0.9994 that is ln(3e10) / 0.00060018, about 40,200 samples.
    const auto snare808 = [](double d)
    {
        return std::ceil(std::log(30.0 / 1e-9) / -std::log(d));
    };
    const auto hat808 = [](double d1, double d2)
    {
        return RampEnvelopeLife(1.4, 0.999, d1, d2, 0.01);
    };
    // At hit level 0 the output is 0, so a block-envelope voice is idle once its deciding
    // envelope (attack, then decay) has ended.
    const auto block = [](double attack, double decay)
    {
        return (attack + decay) * kRate;
    };
    return {
        // about 51,400 samples; 134,500 for codes 3 and 5; 21,100 for code 4
        {"Hihat808Code2", kHihat, 2, 255, hat808(0.999, 0.99965286), 1},
        {"Hihat808Code3", kHihat, 3, 255, hat808(0.99984998, 0.99984998), 1},
        {"Hihat808Code4", kHihat, 4, 255, hat808(0.999, 0.999), 1},
        {"Hihat808Code5", kHihat, 5, 255, hat808(0.99984998, 0.99984998), 1},
        {"CymbalSlotHihat808Code3", kCymbal, 3, 255, hat808(0.99984998, 0.99984998), 1},
        {"CymbalSlotHihat808Code4", kCymbal, 4, 255, hat808(0.99984998, 0.99984998), 1},
        // crash about 207,200 samples, ride about 203,700, cowbell about 64,300
        {"Crash", kCymbal, 1, 255, RampEnvelopeLife(1.0, 0.99989998, 0.99989998, 0.99989998, 0.0), 1},
        {"Ride", kCymbal, 0, 255, RampEnvelopeLife(1.0, 0.9998, 0.99989998, 0.99989998, 0.0), 1},
        {"Cowbell", kCymbal, 5, 255, RampEnvelopeLife(1.0, 0.99, 0.9995834, 0.99970245, 0.02), 1},
        {"Snare808Code3", kSnare, 3, 255, snare808(0.9994), 1},
        {"Snare808Code4", kSnare, 4, 255, snare808(0.9988003), 1},
        {"Snare808Code5", kSnare, 5, 255, snare808(0.99969995), 1},
        {"SnareCode1", kSnare, 1, 0, block(0.001, 0.32), 2},
        {"SnareCode0", kSnare, 0, 0, block(0.001, 0.49), 2},
        {"SnareCode2", kSnare, 2, 0, block(0.001, 0.78), 2},
        {"ClapCode1", kClap, 1, 0, block(0.016, 0.7), 2},
        {"ClapCode0", kClap, 0, 0, block(0.016, 1.25), 2},
        {"ClapCode2", kClap, 2, 0, block(0.016, 2.0), 2},
        {"ClapCode3NoTail", kClap, 3, 0, block(0.016, 0.0), 2},
        {"ClapCode5NoTail", kClap, 5, 0, block(0.016, 0.0), 2},
        {"HihatCode0", kHihat, 0, 0, block(0.002, 0.18), 2},
        {"HihatCode1", kHihat, 1, 0, block(0.002, 0.56), 2},
        {"CymbalSlotHihatCode2", kCymbal, 2, 0, block(0.002, 0.56), 2},
    };
}

class VoiceIdleTime : public ::testing::TestWithParam<IdleCase>
{
};

TEST_P(VoiceIdleTime, TheVoiceIsIdleWhenItsEnvelopeHasDecayed)
{
    const IdleCase& c = GetParam();
    // Converts a length in samples to the index of the frame in which it ends, the strike frame
    // being 0. 15,408 samples are 481.5 frames, so the voice should be idle at the end of frame
    // 481.
    const double expected = std::ceil(c.samples / kFrame) - 1.0;
    // The 40 spare frames let a voice that ends late still report its real time; if it has not
    // ended by then, the result -1 fails the check.
    const int idle = IdleFrameAfterStrike(c.slot, c.code, c.hitLevel, static_cast<int>(expected) + 40);
    EXPECT_NEAR(idle, expected, c.toleranceFrames) << c.samples << " samples";
}

std::string IdleName(const ::testing::TestParamInfo<IdleCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Voices, VoiceIdleTime, ::testing::ValuesIn(IdleCases()), IdleName);

// --- Hit, retrigger and stop ----------------------------------------------------------------

struct VoiceType
{
    int slot;
    int code;
};

// Five slots with six codes each give 30 combinations, and each state machine test runs on all of
// them.
std::vector<VoiceType> AllTypes()
{
    std::vector<VoiceType> types;
    for (int slot : {PluginBase::kKickSlot, kSnare, kClap, kHihat, kCymbal})
        for (int code = 0; code <= 5; ++code)
            types.push_back({slot, code});
    return types;
}

class VoiceStateMachine : public ::testing::TestWithParam<VoiceType>
{
};

TEST_P(VoiceStateMachine, AHitSoundsInItsFrameOnBothChannels)
{
    const VoiceType& t = GetParam();
    const Recording out = VoiceRun(t.slot, t.code, kStrikeFrame + 20);
    EXPECT_EQ(MaxAbs(out.left, 0, StrikeStart()), 0.0);
    // The search covers two frames because envelopes and ramps start from zero and the first
    // samples are very small. Before the strike the output must be exactly 0.
    EXPECT_GT(MaxAbs(out.left, StrikeStart(), StrikeStart() + 2 * kFrame), 1e-4);
    EXPECT_EQ(out.left, out.right);
}

TEST_P(VoiceStateMachine, ARetriggerFadesFiveFramesAndStartsTheNewHitInTheSixth)
{
    const VoiceType& t = GetParam();
    constexpr int kRetrigger = kStrikeFrame + 10;
    const Recording ref = VoiceRun(t.slot, t.code, 80);
    const Recording out = VoiceRun(t.slot, t.code, 80, {{kRetrigger, kVoiceTriggerHit}});
    // The fade is a straight line over 160 samples that multiplies the sound the old hit would
    // have made anyway. Its first sample is scaled by 159/160 and its last, at m = 4 and i = 31,
    // by 0.
    for (int m = 0; m < 5; ++m)
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(out.At(kRetrigger + m, i), ref.At(kRetrigger + m, i) * (1.0 - (32.0 * m + i + 1) / 160.0), 1e-6)
                << m << " " << i;
    if (t.slot == kClap)
        return; // its new hit starts on the filter states the old one left: ClapVoice.ARetriggerKeepsTheFilterStates
    // The new hit must repeat the first strike from its very first sample, so oscillators, noise
    // and envelopes have to be reset when the fade has ended, not when the trigger arrives.
    for (int m = 0; m < 40; ++m)
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(out.At(kRetrigger + 5 + m, i), ref.At(kStrikeFrame + m, i), 1e-6) << m << " " << i;
}

TEST_P(VoiceStateMachine, AStopFadesFiveFramesThenTheVoiceIsIdle)
{
    const VoiceType& t = GetParam();
    constexpr int kStop = kStrikeFrame + 10;
    const Recording ref = VoiceRun(t.slot, t.code, 40);
    int sounding = -1;
    const Recording out =
        RunSlots({{t.slot, t.code}}, {{kStrikeFrame, t.slot, kVoiceTriggerHit}, {kStop, t.slot, 85}}, 40, 255,
                 [&](int, EngineHarness& e)
                 {
                     // Overwritten after each frame, so the value left at the end belongs to the
                     // last frame.
                     sounding = e.Dsp().voiceSlots[t.slot].voiceSounding;
                 });
    for (int m = 0; m < 5; ++m)
        for (int i = 0; i < kFrame; ++i)
            ASSERT_NEAR(out.At(kStop + m, i), ref.At(kStop + m, i) * (1.0 - (32.0 * m + i + 1) / 160.0), 1e-6);
    // Exactly 0 is expected from the sixth frame on: a stopped voice adds nothing at all, not
    // merely something quiet.
    EXPECT_EQ(MaxAbs(out.left, static_cast<size_t>((kStop + 5) * kFrame), out.left.size()), 0.0);
    EXPECT_EQ(sounding, 0);
}

TEST_P(VoiceStateMachine, AStopOnAnIdleSlotStaysSilent)
{
    const VoiceType& t = GetParam();
    int sounding = -1;
    const Recording out = RunSlots({{t.slot, t.code}}, {{kStrikeFrame, t.slot, kVoiceTriggerStop}}, 20, 255,
                                   [&](int, EngineHarness& e)
                                   {
                                       sounding = e.Dsp().voiceSlots[t.slot].voiceSounding;
                                   });
    EXPECT_EQ(MaxAbs(out.left, 0, out.left.size()), 0.0);
    EXPECT_EQ(sounding, 0);
}

std::string TypeName(const ::testing::TestParamInfo<VoiceType>& param)
{
    // Indexed by the slot number, so the order of the names must follow the slot constants.
    // GoogleTest requires unique names made of letters, digits and underscores.
    static const char* const kNames[] = {"Kick", "Snare", "Clap", "Hihat", "Cymbal"};
    return std::string(kNames[param.param.slot]) + "Code" + std::to_string(param.param.code);
}

INSTANTIATE_TEST_SUITE_P(Types, VoiceStateMachine, ::testing::ValuesIn(AllTypes()), TypeName);

// --- The two hi-hat copies ------------------------------------------------------------------

class HihatCopies : public ::testing::TestWithParam<std::pair<int, int>>
{
};

TEST_P(HihatCopies, AHihatSlotHitLeavesTheCymbalSlotsHihatUntouched)
{
    // Hi-hat slot code and cymbal slot code of the same function; the slots sound side by side
    // and each must play as it would alone.
    const auto [hihatCode, cymbalCode] = GetParam();
    const std::vector<std::pair<int, int>> types{{kHihat, hihatCode}, {kCymbal, cymbalCode}};
    const std::vector<Hit> cymbalHits{{kStrikeFrame, kCymbal, kVoiceTriggerHit}};
    // The hi-hat first joins while the cymbal slot sounds and then strikes again 37 frames later,
    // so its own fade and restart are part of what must leave the other slot alone.
    const std::vector<Hit> hihatHits{{kStrikeFrame + 3, kHihat, kVoiceTriggerHit},
                                     {kStrikeFrame + 40, kHihat, kVoiceTriggerHit}};
    std::vector<Hit> both = cymbalHits;
    both.insert(both.end(), hihatHits.begin(), hihatHits.end());
    const Recording cymbalAlone = RunSlots(types, cymbalHits, 200);
    const Recording hihatAlone = RunSlots(types, hihatHits, 200);
    const Recording together = RunSlots(types, both, 200);
    EXPECT_GT(MaxAbs(cymbalAlone.left, StrikeStart(), cymbalAlone.left.size()), 1e-3);
    EXPECT_GT(MaxAbs(hihatAlone.left, StrikeStart(), hihatAlone.left.size()), 1e-3);
    // The slots are simply added in the mix, so the common run must equal the sum of the two
    // separate ones. If the two hi-hats shared a phase, a filter state or an envelope, the sums
    // would drift apart.
    for (size_t n = 0; n < together.left.size(); ++n)
        ASSERT_NEAR(together.left[n], cymbalAlone.left[n] + hihatAlone.left[n], 2e-6) << n;
}

INSTANTIATE_TEST_SUITE_P(Functions, HihatCopies,
                         ::testing::Values(std::pair{1, 2}, std::pair{0, 2}, std::pair{2, 3}, std::pair{5, 4}));

/** The block envelope as defined, on 32-bit floats as the voices hold it (the attack's end
    depends on how 16 / (attack x 48,000) adds up). */
struct ReferenceEnvelope
{
    // Times are in seconds. value is what the last block returned, and phase is the attack's
    // progress, which runs one step ahead of value.
    float attackTime = 0.0f, decayTime = 0.0f;
    float value = 0.0f, phase = 0.0f;
    bool attack = true, decay = false;
    ReferenceEnvelope() = default;
    ReferenceEnvelope(float at, float dt) : attackTime(at), decayTime(dt) {}
    double Block()
    {
        if (attack)
        {
            // The phase is taken before it advances, so a hit starts at 0. With an attack of 0.016
            // s the step is 16 / 768 = 1/48 per block.
            value = phase;
            phase += 16.0f / (attackTime * 48000.0f);
            if (phase > 1.0f)
            {
                attack = false;
                decay = true;
                value = 1.0f;
            }
        }
        // This is no else branch: the block that ends the attack also takes the first decay step.
        // The highest value returned is therefore a little below 1, with a decay of 0.49 s for
        // instance 1 - 16 / 23,520 = 0.99932.
        if (decay)
        {
            // A decay time of 0 goes straight to the end instead of dividing by zero. The clap
            // codes 3 to 5 use this for their second envelope, which then stays at 0.
            value = decayTime > 0.0f ? value - 16.0f / (decayTime * 48000.0f) : -1.0f;
            if (value < 0.0f)
            {
                decay = false;
                value = 0.0f;
            }
        }
        return value;
    }
};

/** A biquad in transposed direct form II, double precision. */
struct RefBiquad
{
    // a0 is taken as 1, and a1 and a2 are subtracted. s0 must be updated before s1, because it
    // needs the s1 of the previous sample.
    double b0, b1, b2, a1, a2, s0 = 0.0, s1 = 0.0;
    double Tick(double in)
    {
        const double out = b0 * in + s0;
        s0 = b1 * in - a1 * out + s1;
        s1 = b2 * in - a2 * out;
        return out;
    }
};

/** The same filter in direct form II (w1, w2), as the per-sample voices run it. */
struct RefDirectForm
{
    // With fixed coefficients this gives the same output as RefBiquad in exact arithmetic, but the
    // two states hold past values of w instead of partial sums, so they cannot be exchanged
    // between the two forms.
    double b0, b1, b2, a1, a2, w1 = 0.0, w2 = 0.0;
    double Tick(double in)
    {
        const double w = in - a1 * w1 - a2 * w2;
        const double out = b0 * w + b1 * w1 + b2 * w2;
        w2 = w1;
        w1 = w;
        return out;
    }
};

/** RBJ band-pass (0 dB peak) or high-pass at f, quality q, on the voices' sine and cosine
    polynomials. */
RefBiquad RefDesign(double f, double q, bool highPass)
{
    // The polynomials take f in Hz and stand for the sine and cosine of 2 pi f / 48,000; the
    // linear term 1.309e-4 is close to 2 pi / 48,000. The library functions would give slightly
    // different coefficients from those of the voices.
    const double s = 1.3092834e-4 * f - 2.7656447e-11 * f * f - 3.6437837e-13 * std::pow(f, 3) -
                     1.5541413e-18 * std::pow(f, 4) + 4.5646244e-22 * std::pow(f, 5) - 6.320099e-27 * std::pow(f, 6);
    const double c = 1.0 - 7.011961e-08 * f - 8.50557e-09 * f * f - 1.873275e-14 * std::pow(f, 3) +
                     1.4848693e-17 * std::pow(f, 4) - 1.784012e-22 * std::pow(f, 5) - 1.835634e-27 * std::pow(f, 6);
    const double alpha = s / (2.0 * q);
    const double n = 1.0 / (1.0 + alpha);
    if (highPass)
        return RefBiquad{(1.0 + c) * n / 2.0, -(1.0 + c) * n, (1.0 + c) * n / 2.0, -2.0 * c * n, (1.0 - alpha) * n};
    return RefBiquad{alpha * n, 0.0, -alpha * n, -2.0 * c * n, (1.0 - alpha) * n};
}

/** First-order bilinear filter at f: k = 2 pi f / 48,000, m = 1 / (k + 2). */
struct RefOnePole
{
    // a is added to the output, while the engine's PluginBase::OnePole stores the same number with
    // the opposite sign, as CurvesAndOnePolesFollowTheirDefinitions checks.
    double b0, b1, a, x1 = 0.0, y1 = 0.0;
    RefOnePole(double f, bool highPass)
    {
        const double k = 2.0 * kPi * f / kRate;
        const double m = 1.0 / (k + 2.0);
        b0 = highPass ? 2.0 * m : k * m;
        b1 = highPass ? -b0 : b0;
        a = (2.0 - k) * m;
    }
    // Takes finished low-pass coefficients. The type of the second argument selects the
    // constructor: a bool designs the filter from a frequency, a double gives the feedback
    // directly.
    RefOnePole(double b, double feedback) : b0(b), b1(b), a(feedback) {}
    double Tick(double x)
    {
        const double y = b0 * x + b1 * x1 + a * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};

/** The voices' noise generator from its seeds. */
struct RefNoise
{
    std::uint32_t x, y;
    RefNoise(std::uint32_t a, std::uint32_t b) : x(a ^ b), y(b) {}
    double Next()
    {
        // The 32 bits are read as a signed number and scaled by about 1 / 2^31 to roughly -1..1.
        // The output is the y from before the update, so the first noise sample comes straight
        // from the second seed.
        const double out = static_cast<double>(static_cast<std::int32_t>(y)) * 4.656613e-10;
        // The order matters: x is combined with the new y. Both are unsigned, so the sum wraps at
        // 2^32 as the sequence needs.
        y = x + y;
        x = x ^ y;
        return out;
    }
};

/** A phase in 0..1 as the voices hold it (32-bit, minus 1 above 1). */
void Advance(float& phase, float step)
{
    // A single subtraction is enough because the steps are far below 1. A phase of exactly 1 is
    // kept and wraps with the next step.
    phase += step;
    if (phase > 1.0f)
        phase -= 1.0f;
}

// --- Snare and 808 snare --------------------------------------------------------------------

/** Magnitude of x[from, to) at f Hz (Hann window). */
double Magnitude(const std::vector<float>& x, size_t from, size_t to, double f)
{
    double re = 0.0;
    double im = 0.0;
    const double len = static_cast<double>(to - from);
    for (size_t n = from; n < to; ++n)
    {
        const double k = static_cast<double>(n - from);
        // The Hann window fades both ends of the section, so a tone that does not fit a whole
        // number of periods spreads less into neighbouring frequencies. The result is not
        // normalised and serves only to compare frequencies over the same section.
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * k / len);
        re += w * x[n] * std::cos(2.0 * kPi * f * k / kRate);
        im += w * x[n] * std::sin(2.0 * kPi * f * k / kRate);
    }
    return std::hypot(re, im);
}

double PeakFrequency(const std::vector<float>& x, size_t from, size_t to, double lo, double hi)
{
    double best = lo;
    double bestMag = -1.0;
    // Scans in steps of 0.25 Hz, well inside the tolerance of 3 Hz that the snare test allows. On
    // equal magnitudes the lower frequency wins.
    for (double f = lo; f <= hi; f += 0.25)
        if (const double m = Magnitude(x, from, to, f); m > bestMag)
        {
            bestMag = m;
            best = f;
        }
    return best;
}

TEST(SnareVoice, PitchFallsFromTwiceTheBaseToTheBaseWithin35ms)
{
    // Default snare (code 0). The first oscillator's phase advance per frame gives its mean
    // frequency; from its definition that is 168.2 (1 + v^4) per 16-sample block, v the pitch
    // envelope (1 ms attack, 35 ms decay).
    ReferenceEnvelope pitch{0.001f, 0.035f};
    // Averages the two 16-sample blocks of a frame. Each call advances the captured envelope, so
    // it must be called exactly once per measured frame and in order.
    const auto frameHz = [&pitch]
    {
        double sum = 0.0;
        for (int b = 0; b < 2; ++b)
            sum += 168.2 * (1.0 + std::pow(pitch.Block(), 4)) / 2.0;
        return sum;
    };
    std::vector<double> measured;
    // The oscillator starts a hit at phase 0.25, so the first difference is taken from there.
    float previous = 0.25f;
    const Recording out = RunSlots({{kSnare, 0}}, {{kStrikeFrame, kSnare, kVoiceTriggerHit}}, kStrikeFrame + 300, 255,
                                   [&](int f, EngineHarness& e)
                                   {
                                       if (f < kStrikeFrame)
                                           return;
                                       const float phase = e.Dsp().snareVoice.osc1Phase;
                                       double step = phase - previous;
                                       // A negative difference means that the phase has wrapped.
                                       // Even at twice the base, 336.4 Hz, it advances only 336.4
                                       // x 32 / 48,000 = 0.224 per frame, so it cannot wrap twice.
                                       if (step < 0.0)
                                           step += 1.0;
                                       measured.push_back(step * kRate / kFrame);
                                       previous = phase;
                                   });
    double top = 0.0;
    for (size_t k = 0; k < measured.size(); ++k)
    {
        const double expected = frameHz();
        EXPECT_NEAR(measured[k], expected, 0.002 * expected) << k;
        top = std::max(top, measured[k]);
    }
    EXPECT_GT(top, 315.0); // the blocks right after the attack: about 330 Hz
    for (size_t k = static_cast<size_t>(0.037 * kRate / kFrame); k < measured.size(); ++k)
        EXPECT_NEAR(measured[k], 168.2, 0.1) << k;

    // In the sound itself: after the blip the strongest tone is the base.
    const size_t from = StrikeStart() + static_cast<size_t>(0.04 * kRate);
    ASSERT_LE(from + 4800, out.left.size());
    EXPECT_NEAR(PeakFrequency(out.left, from, from + 4800, 100.0, 450.0), 168.2, 3.0);
}

TEST(Snare808Voice, TheTonesHoldForTheirTimesThenDecay)
{
    // Holds 2 x 0.998^n and 2 x 0.999^n: the 300 Hz tone leaves its hold after 347 samples,
    // the 150 Hz tone after 693.
    const double n1 = std::ceil(std::log(0.5) / std::log(0.998));
    const double n2 = std::ceil(std::log(0.5) / std::log(0.999));
    EXPECT_EQ(n1, 347.0);
    EXPECT_EQ(n2, 693.0);
    std::vector<std::pair<float, float>> holds;
    RunSlots({{kSnare, 3}}, {{kStrikeFrame, kSnare, kVoiceTriggerHit}}, kStrikeFrame + 40, 255,
             [&](int f, EngineHarness& e)
             {
                 if (f >= kStrikeFrame)
                     holds.emplace_back(e.Dsp().snare808Voice.hold1, e.Dsp().snare808Voice.hold2);
             });
    for (size_t k = 0; k < holds.size(); ++k)
    {
        // The probe sees the voice after a whole frame, so entry k has decayed for (k + 1) x 32
        // samples. The first tone is thus first seen below 1 at k = 10, after 352 samples, and the
        // second at k = 21, after 704.
        const double n = static_cast<double>((k + 1) * kFrame);
        EXPECT_NEAR(holds[k].first, 2.0 * std::pow(0.998, n), 1e-4) << k;
        EXPECT_NEAR(holds[k].second, 2.0 * std::pow(0.999, n), 1e-4) << k;
        EXPECT_EQ(holds[k].first < 1.0f, n >= n1) << k;
        EXPECT_EQ(holds[k].second < 1.0f, n >= n2) << k;
    }
}

/** The slot's output after a strike against a reference of the voice (16 samples a call). */
template <class Reference> void ExpectFollows(int slot, int code, Reference& ref, int frames = 300)
{
    // Renders the voice once and lets the reference produce the same stretch in blocks of 16. ref
    // is advanced by this and must be new, since the recording starts with a fresh hit.
    const Recording out = VoiceRun(slot, code, kStrikeFrame + frames);
    std::vector<double> expected(static_cast<size_t>(frames * kFrame));
    for (size_t o = 0; o < expected.size(); o += 16)
        ref.Block(expected.data() + o);
    double peak = 0.0;
    for (double e : expected)
        peak = std::max(peak, std::fabs(e));
    // The tolerance below is a share of the peak, so a reference that is almost silent must not
    // pass. With a peak of 0.02 the samples have to agree within 4e-5.
    ASSERT_GT(peak, 0.02);
    for (size_t n = 0; n < expected.size(); ++n)
        ASSERT_NEAR(out.left[StrikeStart() + n], expected[n], 2e-3 * peak) << n;
}

double NoiseCurveOf(double v)
{
    // The curve is cut to 0 up to 0.05. At v = 1 it gives 0.99925, so the gains built on it in
    // ReferenceSnare start at their caps.
    if (v <= 0.05)
        return 0.0;
    return v * v * (11.694312 * v * v - 4.3664837 * v) - 0.024448263 * v + 0.74739414 * v * v +
           std::pow(v, 4) * (6.9004927 * v * v - 13.952015 * v);
}

double HihatCurveOf(double v)
{
    // The limit at 0 matters because the polynomial starts with a negative linear term and dips
    // below zero for very small v.
    return std::max(0.0, -0.02741946 * v + 1.6584932 * v * v - 7.762783 * std::pow(v, 3) + 15.959221 * std::pow(v, 4) -
                             15.844939 * std::pow(v, 5) + 7.015723 * std::pow(v, 6));
}

/** The polynomial sine on a phase in radians: folded to -1..1, then odd powers. */
double PolySineOf(float phase)
{
    // The factor 2 / pi maps 0..2 pi to 0..4, one unit per quarter turn. A phase of pi gives x = 2
    // and folds to 0; three quarters of a turn give x = 3, which folds to -1.
    double x = phase * 0.63661975f;
    if (x > 3.0)
        x -= 4.0;
    else if (x > 1.0)
        x = 2.0 - x;
    return 1.5703204 * x - 0.6421143 * std::pow(x, 3) + 0.07186159 * std::pow(x, 5);
}

void AdvanceRadians(float& phase, float step)
{
    phase += step;
    if (phase > 6.28318530718f)
        phase -= 6.28318530718f;
}

/** The triangle snare from its definition. */
class ReferenceSnare
{
public:
    explicit ReferenceSnare(int code)
    {
        struct Row
        {
            int variant;
            float noiseDecay;
            double gain;
        };
        // Indexed by the code, while the variant is a number of its own: codes 0 and 1 have
        // variants 1 and 0. The variant lengthens the tone's decay, giving 0.1875 s for code 0,
        // 0.15 s for code 1 and 0.225 s for code 2.
        const Row rows[] = {{1, 0.49f, 1.1220185}, {0, 0.32f, 1.0}, {2, 0.78f, 0.8912509}};
        const Row& r = rows[code];
        noiseEnv = ReferenceEnvelope{0.001f, r.noiseDecay};
        toneEnv = ReferenceEnvelope{0.001f, 0.15f * (1.0f + 0.25f * static_cast<float>(r.variant))};
        gain = r.gain * 0.2818383 * SlotGain();
    }

    void Block(double* out)
    {
        const auto v = static_cast<float>(pitchEnv.Block());
        // The fourth power makes the pitch drop quickly: p starts at 1, jumps close to 2 with the
        // attack and is already down to 1.0625 when v has fallen to one half.
        const float p = 1.0f + v * v * v * v;
        const float f1 = 168.2f * p;
        const float f2 = 253.0f * p;
        const double toneGain = std::min(1.3 * NoiseCurveOf(toneEnv.Block()), 1.0) * 1.3;
        const RefBiquad design = RefDesign(f1, 2.0618556, false);
        // The band-pass follows the falling pitch with new coefficients in each block. Only these
        // are copied, so s0 and s1 carry on; taking over the whole design would clear them and
        // cause a step. b1 is 0 in a band-pass and stays as it is.
        bandPass.b0 = design.b0;
        bandPass.b2 = design.b2;
        bandPass.a1 = design.a1;
        bandPass.a2 = design.a2;
        // At the top of the envelope 1.6667 x 0.99925 is far above the cap, so the noise holds at
        // 0.66 until the curve has fallen below about 0.396.
        const double noiseGain = std::min(1.6667 * NoiseCurveOf(noiseEnv.Block()), 0.66);
        for (int i = 0; i < 16; ++i)
        {
            const double t1 = Triangle(phase1);
            const double t2 = Triangle(phase2);
            Advance(phase1, f1 / 48000.0f);
            Advance(phase2, f2 / 48000.0f);
            const double tone =
                bandPass.Tick(((std::fabs(t1) - 0.5 + std::fabs(t2) - 0.5) * 0.6 + (t1 + t2) * 0.8) * toneGain);
            const double hiss = lowPassBiquad.Tick(highPass.Tick(lowPass.Tick(noise.Next())));
            out[i] = std::clamp(tone + noiseGain * hiss, -0.7943282, 0.7943282) * gain;
        }
    }

private:
    // Runs from -1 at phase 0 up to 1 at 0.5 and back to -1 at 1. The start phase of 0.25 lies on
    // the zero crossing, so both oscillators begin at 0.
    static double Triangle(float phase) { return phase <= 0.5f ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase; }

    ReferenceEnvelope noiseEnv, toneEnv, pitchEnv{0.001f, 0.035f};
    double gain = 0.0;
    float phase1 = 0.25f, phase2 = 0.25f;
    RefBiquad bandPass{0.0, 0.0, 0.0, 0.0, 0.0};
    RefBiquad lowPassBiquad{0.2111324, 0.4222648, 0.2111324, -0.523515, 0.36804461};
    RefOnePole lowPass{9000.0, false}, highPass{10000.0, true};
    RefNoise noise{0xD0F61B8Fu, 0x34373A95u};
};

/** The 808 snare from its definition. */
class ReferenceSnare808
{
public:
    explicit ReferenceSnare808(int code)
    {
        const double decays[] = {0.9994, 0.9988003, 0.99969995};
        const double gains[] = {1.0, 1.0, 0.7943282};
        // The codes of this voice are 3 to 5, so code - 3 picks the entry; a smaller code would
        // read outside the arrays.
        decay = decays[code - 3];
        gain = gains[code - 3] * 0.035481337 * SlotGain();
    }

    void Block(double* out)
    {
        for (int i = 0; i < 16; ++i)
        {
            const double hiss = lowPass.Tick(highPass.Tick(noise.Next()));
            // hold is a timer that starts at 2: while it is at least 1 the tone keeps its full
            // size, and below 1 the timer itself becomes the decay.
            const double a1 = hold1 < 1.0 ? 4.0 * hold1 : 4.0;
            const double a2 = hold2 < 1.0 ? 1.0 * hold2 : 1.0;
            const double tones = a1 * PolySineOf(phase1) + a2 * PolySineOf(phase2);
            AdvanceRadians(phase1, 0.039269909f);
            AdvanceRadians(phase2, 0.019634955f);
            hold1 *= 0.998;
            hold2 *= 0.999;
            // The noise is scaled before the envelope falls, so the first sample uses the full 30.
            // The ramp is 0 at that sample, which keeps the large start value from clicking.
            const double noiseTerm = hiss * env;
            env *= decay;
            const double r = ramp;
            ramp = std::min(ramp + 0.020833334f, 1.0f);
            out[i] = (tones + noiseTerm) * r * gain;
        }
    }

private:
    double decay = 0.0, gain = 0.0, hold1 = 2.0, hold2 = 2.0, env = 30.0;
    float phase1 = 0.0f, phase2 = 0.0f, ramp = 0.0f;
    RefDirectForm highPass{0.7385403, -1.4770806, 0.7385403, -1.4375347, 0.51662648};
    RefDirectForm lowPass{0.03473737, 0.06947474, 0.03473737, -1.2544814, 0.39343092};
    RefNoise noise{0xD0F61B8Fu, 0x34373A95u};
};

class SnareVoices : public ::testing::TestWithParam<int>
{
};

TEST_P(SnareVoices, EachTypeFollowsItsDefinition)
{
    const int code = GetParam();
    if (code <= 2)
    {
        ReferenceSnare ref(code);
        ExpectFollows(kSnare, code, ref);
    }
    else
    {
        ReferenceSnare808 ref(code);
        ExpectFollows(kSnare, code, ref);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, SnareVoices, ::testing::Range(0, 6));

// --- Hi-hats --------------------------------------------------------------------------------

/** The pulse hi-hat from its definition: hi-hat slot code 0 (closed) or 1, cymbal slot code 2. */
class ReferenceHihat
{
public:
    explicit ReferenceHihat(bool open)
    {
        const float decay = open ? 0.56f : 0.18f;
        envA = ReferenceEnvelope{0.002f, decay};
        // The envelope of the pulses is shorter than that of the noise: 0.14175 s against 0.18 s
        // closed, and 0.441 s against 0.56 s open, so the end of the sound is noise.
        envB = ReferenceEnvelope{0.002f, 0.7875f * decay};
        gain = (open ? 0.7943282 : 0.8912509 * 1.1220185) * SlotGain();
    }

    void Block(double* out)
    {
        // The steps are the frequencies times 2.0833333e-05 (1 / 48,000 as given, one ulp off).
        const float hz[4] = {800.0f, 525.0f, 370.0f, 205.0f};
        constexpr float kStepPerHz = 2.0833333e-05f;
        double tone[16];
        for (double& t : tone)
        {
            t = 0.0;
            for (int k = 0; k < 4; ++k)
            {
                // Each pulse is high for a quarter of its period. The levels 0.75 and -0.25 then
                // average to zero, so no constant offset reaches the high-pass filters.
                t += phase[k] < 0.25f ? 0.75 : -0.25;
                Advance(phase[k], hz[k] * kStepPerHz);
            }
        }
        const double ea = envA.Block();
        const double eb = envB.Block();
        // The attack is used linearly and the curve only shapes the decay. The flag is read after
        // envA has advanced, so the block in which the attack ends already uses the curve. Both
        // envelopes have the same attack time, so one flag serves for both.
        const double a = std::min(1.3 * (envA.attack ? ea : HihatCurveOf(ea)), 1.0);
        const double b = std::min(1.3 * (envA.attack ? eb : HihatCurveOf(eb)), 1.0);
        for (int i = 0; i < 16; ++i)
        {
            const double hiss = noise.Next();
            // The pulses pass both high-passes, the noise only the second. Both filters must run
            // on each sample to keep their states in step with the voice.
            out[i] = highPass2.Tick(hiss * a * 0.15 + highPass1.Tick(tone[i]) * b * 0.162) * gain;
        }
    }

private:
    ReferenceEnvelope envA, envB;
    double gain = 0.0;
    float phase[4] = {};
    RefBiquad highPass1 = RefDesign(3360.0, 1.2, true);
    RefBiquad highPass2 = RefDesign(6400.0, 0.851, true);
    RefNoise noise{0x77332244u, 0xEFCDAB89u};
};

/** The 808 hi-hat from its definition. */
class ReferenceHihat808
{
public:
    /** Filter set A (with noise) or B, the envelope's middle and low factors, the type gain. */
    ReferenceHihat808(bool setA, float d1, float d2, double typeGain) : env{1.4, 0.999f, d1, d2, 0.01}
    {
        const RefDirectForm a{0.67124677, -1.3424935, 0.67124677, -1.0160092, 0.66897774};
        const RefDirectForm b{0.57592481, -1.1518496, 0.57592481, -0.87172848, 0.43197066};
        highPass1 = setA ? a : b;
        // A copy with states of its own: the same section runs twice in series, which doubles the
        // slope.
        highPass2 = highPass1;
        noiseGain = setA ? 0.75 : 0.0;
        gain = (setA ? 0.12559432 : 0.44668359) * typeGain * SlotGain();
    }

    void Block(double* out)
    {
        // Frequencies divided by 48,000; the first step, 0.016666666, is 800 Hz.
        const float steps[6] = {0.016666666f, 0.011260416f, 0.010889583f, 0.0077f, 0.0063416664f, 0.0042770836f};
        for (int i = 0; i < 16; ++i)
        {
            double x = noiseGain * noise.Next();
            for (int k = 0; k < 6; ++k)
            {
                x += phase[k] < 0.5f ? 0.5 : -0.5;
                Advance(phase[k], steps[k]);
            }
            x = lowPass.Tick(highPass2.Tick(highPass1.Tick(x)));
            // Step() advances the envelope, so it must be called once per sample, including those
            // at which the signal happens to be 0.
            out[i] = x * env.Step() * gain;
        }
    }

private:
    RampEnvelope env;
    RefDirectForm highPass1{}, highPass2{};
    // Low-pass coefficients given directly. They pass a constant unchanged: 2 x 0.78867513 / (1 +
    // 0.57735026) = 1.
    RefOnePole lowPass{0.78867513, -0.57735026};
    double noiseGain = 0.0, gain = 0.0;
    float phase[6] = {};
    RefNoise noise{0x77332244u, 0xEFCDAB89u};
};

struct Hihat808Case
{
    int slot;
    int code;
    bool setA;
    float d1, d2;
    double gain;
};

class Hihat808Voices : public ::testing::TestWithParam<Hihat808Case>
{
};

TEST_P(Hihat808Voices, EachTypeFollowsItsDefinition)
{
    const Hihat808Case& c = GetParam();
    ReferenceHihat808 ref(c.setA, c.d1, c.d2, c.gain);
    ExpectFollows(c.slot, c.code, ref);
}

std::string Hihat808Name(const ::testing::TestParamInfo<Hihat808Case>& param)
{
    // The slot is part of the name because codes 3 and 4 occur in both slots and would otherwise
    // give the same name twice.
    return std::string(param.param.slot == kHihat ? "HihatSlot" : "CymbalSlot") + "Code" +
           std::to_string(param.param.code);
}

// Set A mixes the noise in; set B has squares only.
INSTANTIATE_TEST_SUITE_P(Types, Hihat808Voices,
                         ::testing::Values(Hihat808Case{kHihat, 2, true, 0.999f, 0.99965286f, 0.63095737},
                                           Hihat808Case{kHihat, 3, true, 0.99984998f, 0.99984998f, 0.63095737},
                                           Hihat808Case{kHihat, 4, false, 0.999f, 0.999f, 0.70794576},
                                           Hihat808Case{kHihat, 5, false, 0.99984998f, 0.99984998f, 0.70794576},
                                           Hihat808Case{kCymbal, 3, true, 0.99984998f, 0.99984998f, 0.63095737},
                                           Hihat808Case{kCymbal, 4, false, 0.99984998f, 0.99984998f, 0.70794576}),
                         Hihat808Name);

TEST(HihatVoice, EachTypeFollowsItsDefinition)
{
    for (const auto& [slot, code, open] : {std::tuple{kHihat, 0, false}, {kHihat, 1, true}, {kCymbal, 2, true}})
    {
        SCOPED_TRACE(std::to_string(slot) + " " + std::to_string(code));
        ReferenceHihat ref(open);
        ExpectFollows(slot, code, ref);
    }
}

// --- Clap -----------------------------------------------------------------------------------

/** The clap from its definition, in double precision. */
class ReferenceClap
{
public:
    explicit ReferenceClap(int code)
    {
        struct Row
        {
            double decayA, decayB, rate;
            int burst;
            double gain;
        };
        const Row rows[] = {{0.24, 1.25, 91.0, 1488, 0.56234133}, {0.12, 0.7, 91.0, 1488, 0.5011872},
                            {0.44, 2.0, 91.0, 1488, 0.4466836},   {0.16, 0.0, 136.5, 960, 0.5623413},
                            {0.07, 0.0, 136.5, 960, 0.5011872},   {0.25, 0.0, 136.5, 480, 0.3548134}};
        const Row& r = rows[code];
        decayA = static_cast<float>(r.decayA);
        decayB = static_cast<float>(r.decayB);
        linearA = code == 5;
        // Codes 3 to 5 have neither a low tail nor a second decay, and their filter frequencies
        // are 1.5 times higher: 870 Hz becomes 1,305 Hz and 800 Hz becomes 1,200 Hz.
        lowTail = code <= 2 ? 0.075 : 0.0;
        const double t = code <= 2 ? 1.0 : 1.5;
        // Builds the envelopes from decayA and decayB, so those two must be set before this call.
        Retrigger();
        step = r.rate / kRate;
        burst = r.burst;
        gain = r.gain * 1.1220185 * SlotGain();
        bandPass = RefDesign(870.0 * t, 0.7, false);
        highPass = RefDesign(800.0 * t, 0.7, true);
        lowPass = RefOnePole(800.0 * t, false);
    }

    /** A new hit: envelopes, pulses and noise start again; the filters keep their states. */
    void Retrigger()
    {
        envA = ReferenceEnvelope{0.016f, decayA};
        envB = ReferenceEnvelope{0.016f, decayB};
        sawtooth = 1.0;
        counter = 0;
        noise = RefNoise{0xB741FE44u, 0x2C342F89u};
    }

    /** The next 16 output samples. */
    void Block(double* out)
    {
        double saw[16], n[16], lo[16];
        for (int i = 0; i < 16; ++i)
        {
            saw[i] = sawtooth;
            // Falls from 1 and jumps back to 1 when the next value would be negative. At 91 Hz
            // that takes 528 samples, at 136.5 Hz 352.
            sawtooth = sawtooth - step < 0.0 ? 1.0 : sawtooth - step;
            n[i] = bandPass.Tick(noise.Next());
            // Both filters also run during the burst, although lo is not used then. The tail so
            // begins on filters that have already settled on the noise.
            lo[i] = lowPass.Tick(n[i]);
            n[i] = highPass.Tick(n[i]);
        }
        const double ea = envA.Block();
        const double a = linearA ? ea : std::pow(ea, 4);
        const double b = std::pow(envB.Block(), 4);
        // Decided once per block, before the counter advances. The burst lengths are multiples of
        // 16, so 1,488 samples are exactly 93 blocks and the change to the tail falls on a block
        // boundary.
        const bool inBurst = counter < burst;
        counter += 16;
        for (int i = 0; i < 16; ++i)
        {
            const double v = inBurst ? saw[i] * n[i] : lo[i] * b * lowTail + n[i] * a * 0.8;
            out[i] = std::clamp(v, -0.21887161, 0.21887161) * gain;
        }
    }

private:
    ReferenceEnvelope envA, envB;
    float decayA = 0.0f, decayB = 0.0f;
    bool linearA = false;
    double lowTail = 0.0, step = 0.0, gain = 0.0, sawtooth = 1.0;
    int burst = 0, counter = 0;
    RefBiquad bandPass{}, highPass{};
    RefOnePole lowPass{0.0, false};
    RefNoise noise{0xB741FE44u, 0x2C342F89u};
};

class ClapVoice : public ::testing::TestWithParam<int>
{
};

TEST_P(ClapVoice, BurstAndTailFollowTheirDefinition)
{
    ReferenceClap ref(GetParam());
    ExpectFollows(kClap, GetParam(), ref, 400);
}

TEST_P(ClapVoice, ARetriggerKeepsTheFilterStates)
{
    // The old hit fades over five frames; the new one starts in the sixth on the filter states
    // the old one left.
    constexpr int kRetrigger = kStrikeFrame + 10;
    constexpr int kFadeFrames = 5;
    constexpr int kAfterFrames = 60;
    ReferenceClap ref(GetParam());
    const Recording out =
        VoiceRun(kClap, GetParam(), kRetrigger + kFadeFrames + kAfterFrames, {{kRetrigger, kVoiceTriggerHit}});
    std::vector<double> expected(
        static_cast<size_t>((kRetrigger + kFadeFrames + kAfterFrames - kStrikeFrame) * kFrame));
    const size_t fadeStart = static_cast<size_t>((kRetrigger - kStrikeFrame) * kFrame);
    const size_t restart = fadeStart + kFadeFrames * kFrame;
    for (size_t o = 0; o < expected.size(); o += 16)
    {
        // The reference plays on without a fade up to here, so its filters have seen the same
        // noise as the voice. Restarting at the trigger instead would leave out 160 samples of the
        // old hit.
        if (o == restart)
            ref.Retrigger();
        ref.Block(expected.data() + o);
    }
    // The fade is applied to the finished output only. Scaling the input of the reference would
    // change the filter states that the new hit starts on.
    for (size_t n = fadeStart; n < restart; ++n)
        expected[n] *= 1.0 - static_cast<double>(n - fadeStart + 1) / (kFadeFrames * kFrame);
    double peak = 0.0;
    // The peak is taken from the new hit alone, so the tolerance fits the part that this test is
    // about.
    for (size_t n = restart; n < expected.size(); ++n)
        peak = std::max(peak, std::fabs(expected[n]));
    ASSERT_GT(peak, 0.02);
    for (size_t n = 0; n < expected.size(); ++n)
        ASSERT_NEAR(out.left[StrikeStart() + n], expected[n], 2e-3 * peak) << n;
}

INSTANTIATE_TEST_SUITE_P(Codes, ClapVoice, ::testing::Range(0, 6));

TEST(ClapVoiceBurst, ThePulsesRestartOnTheirRateAndEndWithTheBurst)
{
    // Code 1: 91 Hz pulses during the burst. Just before each restart the sawtooth is near 0, so
    // the output nearly vanishes and returns at full size right after.
    const Recording out = VoiceRun(kClap, 1, kStrikeFrame + 100);
    const size_t s = StrikeStart();
    const auto rms = [&](size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t n = from; n < to; ++n)
            sum += static_cast<double>(out.left[s + n]) * out.left[s + n];
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    const size_t period = static_cast<size_t>(std::ceil(kRate / 91.0)); // 528: 1 - 528 x 91 / 48,000 < 0
    // 24 samples before a restart the sawtooth is at about 24 x 91 / 48,000 = 0.046, and right
    // after it is near 1. The second restart, at 1,056 samples, still lies within the burst of
    // 1,488.
    for (const size_t restart : {period, 2 * period})
        EXPECT_GT(rms(restart, restart + 24), 5.0 * rms(restart - 24, restart)) << restart;
}

// --- Cymbal ---------------------------------------------------------------------------------

TEST(CymbalVoice, TheCrashStartsOnItsAttackAndHandsOverToTheLoopingBody)
{
    constexpr int kFrames = 1400; // past the first loop of the body
    const Recording out = VoiceRun(kCymbal, 1, kStrikeFrame + kFrames);
    // The three factors are equal, so the zones make no difference and the floor of 0 is never
    // decisive.
    RampEnvelope env{1.0, 0.99989998, 0.99989998, 0.99989998, 0.0};
    const double gain = 0.4466836 * 0.5636766 * SlotGain();
    double peak = 0.0;
    std::vector<double> expected(static_cast<size_t>(kFrames * kFrame));
    for (size_t n = 0; n < expected.size(); ++n)
    {
        double s = cymbal_crash_data[n % kCymbalBodyLength] / 32768.0;
        if (n < 8192)
        {
            // The share of the body grows from 0 at the first sample to just under 1 at sample
            // 8,191. From 8,192 on the body plays alone, and it has been read from its own start
            // all along, so it needs no jump.
            const double share = static_cast<double>(n) / 8192.0;
            s = s * share + (1.0 - share) * cymbal_crash_atk[n] / 32768.0;
        }
        expected[n] = s * env.Step() * gain;
        peak = std::max(peak, std::fabs(expected[n]));
    }
    ASSERT_GT(peak, 0.05);
    for (size_t n = 0; n < expected.size(); ++n)
        ASSERT_NEAR(out.left[StrikeStart() + n], expected[n], 1e-4 * peak) << n;

    // No level jump where the attack has handed over: the level just before and just after the
    // end of the crossfade agree.
    const auto rms = [&](size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t n = from; n < to; ++n)
            sum += static_cast<double>(out.left[StrikeStart() + n]) * out.left[StrikeStart() + n];
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    const double before = rms(8192 - 1024, 8192);
    const double after = rms(8192, 8192 + 1024);
    // The envelope itself falls by a factor of 0.9999 per sample, about 0.90 over 1,024 samples,
    // so the ratio is expected somewhat below 1 and the tolerance leaves room for that.
    EXPECT_NEAR(after / before, 1.0, 0.25);
}

TEST(CymbalVoice, TheRideLoopsWithoutAClickAndFallsToHalfIn3466Samples)
{
    // The seam of the stored ride is no larger a step than the body's own.
    int bodyStep = 0;
    for (int n = 1; n < kCymbalBodyLength; ++n)
        bodyStep = std::max(bodyStep, std::abs(cymbal_ride_data[n] - cymbal_ride_data[n - 1]));
    EXPECT_LE(std::abs(cymbal_ride_data[0] - cymbal_ride_data[kCymbalBodyLength - 1]), bodyStep);

    std::vector<float> envelope;
    const Recording out =
        RunSlots({{kCymbal, 0}}, {{kStrikeFrame, kCymbal, kVoiceTriggerHit}}, kStrikeFrame + 1250, 255,
                 [&](int f, EngineHarness& e)
                 {
                     if (f >= kStrikeFrame)
                         envelope.push_back(e.Dsp().cymbalVoice.env.e);
                 });
    // The first sample of the second pass through the body. The step into it may not exceed the
    // largest step within the 4,096 samples before, where the envelope was still a little higher.
    const size_t seam = StrikeStart() + kCymbalBodyLength;
    ASSERT_LE(seam + 4096, out.left.size());
    double largest = 0.0;
    for (size_t n = seam - 4096; n < seam; ++n)
        largest = std::max(largest, static_cast<double>(std::fabs(out.left[n] - out.left[n - 1])));
    EXPECT_LE(std::fabs(out.left[seam] - out.left[seam - 1]), largest);
    EXPECT_GT(MaxAbs(out.left, seam, seam + 4096), 0.2 * MaxAbs(out.left, seam - 4096, seam));

    // e falls by 0.9998 per sample after the 48-sample ramp: below 0.5 after 3,466 steps.
    const double steps = std::ceil(std::log(0.5) / std::log(0.9998));
    EXPECT_EQ(steps, 3466.0);
    for (size_t k = 0; k < envelope.size(); ++k)
    {
        // Frame k ends after (k + 1) x 32 samples, and e stands still for the first 48. The count
        // is negative for the first frame, which correctly lands in the branch where e is still
        // high.
        const double afterRamp = static_cast<double>((k + 1) * kFrame) - 48.0;
        // A margin of two steps on either side allows for rounding in the stored envelope. With k
        // = 108 the count is 3,440 and with k = 109 it is 3,472, so no frame falls into the gap.
        if (afterRamp < steps - 2.0)
        {
            EXPECT_GE(envelope[k], 0.5f) << k;
        }
        else if (afterRamp > steps + 2.0)
        {
            EXPECT_LT(envelope[k], 0.5f) << k;
        }
    }
}

TEST(CowbellVoice, TwoPulsesThroughABandPassAt869Hz)
{
    // From its definition, with the band-pass's listed coefficients (869.8 Hz, Q 5.56) in
    // single precision, as the voice runs it.
    constexpr int kFrames = 300;
    const Recording out = VoiceRun(kCymbal, 5, kStrikeFrame + kFrames);
    const float b0 = 0.010121559f;
    const float a1 = -1.9669384f;
    const float a2 = 0.97975689f;
    const auto pulse = [](float p, float step, double slope)
    {
        double v = 0.0;
        if (p < step)
            v = p * slope;
        else if (p < 0.02f)
            v = 1.0;
        else if (p < 0.02f + step)
            v = (p - 0.1) * -slope + 1.0;
        return v - 0.02;
    };
    // The pulses run at about 816 Hz and 540.5 Hz, the steps times 48,000. The second starts half
    // a period on, so the two do not begin together.
    float p1 = 0.0f;
    float p2 = 0.5f;
    float w1 = 0.0f;
    float w2 = 0.0f;
    RampEnvelope env{1.0, 0.99, 0.9995834, 0.99970245, 0.02};
    const double gain = 1.5 * 0.63095737 * SlotGain();
    std::vector<double> expected(static_cast<size_t>(kFrames * kFrame));
    for (double& e : expected)
    {
        const auto x = static_cast<float>(pulse(p1, 0.016999999f, 58.823532) + pulse(p2, 0.011260416f, 88.80666));
        Advance(p1, 0.016999999f);
        Advance(p2, 0.011260416f);
        // a2 is close to 1, so the filter rings for a long time and rounding differences stay in
        // it. This is why w1 and w2 are floats here, while the envelope and gain are applied in
        // double.
        const float w = x - a1 * w1 - a2 * w2;
        // The band-pass has b1 = 0 and b2 = -b0, so the middle term drops out.
        const float y = b0 * w - b0 * w2;
        w2 = w1;
        w1 = w;
        e = y * env.Step() * gain;
    }
    const double peak = MaxAbs(std::vector<float>(expected.begin(), expected.end()), 0, expected.size());
    ASSERT_GT(peak, 0.05);
    for (size_t n = 0; n < expected.size(); ++n)
        ASSERT_NEAR(out.left[StrikeStart() + n], expected[n], 1e-6) << n;
}

// --- Shared designs -------------------------------------------------------------------------

TEST(RhythmVoiceLibrary, TheHihatHighPassesHaveTheirCoefficients)
{
    const struct
    {
        float f, q;
        PluginBase::BiquadCoeffs c;
    } cases[] = {
        {3360.0f, 1.2f, {0.80891532f, -1.6178306f, 0.80891532f, -1.5370113f, 0.69865006f}},
        {6400.0f, 0.851f, {0.58091503f, -1.1618301f, 0.58091503f, -0.93151551f, 0.39214453f}},
    };
    for (const auto& c : cases)
    {
        const PluginBase::BiquadCoeffs d = rhythm::DesignHighPass(c.f, c.q);
        EXPECT_NEAR(d.b0, c.c.b0, 1e-4) << c.f;
        EXPECT_NEAR(d.b1, c.c.b1, 1e-4) << c.f;
        EXPECT_NEAR(d.b2, c.c.b2, 1e-4) << c.f;
        EXPECT_NEAR(d.a1, c.c.a1, 1e-4) << c.f;
        EXPECT_NEAR(d.a2, c.c.a2, 1e-4) << c.f;
    }
}

TEST(RhythmVoiceLibrary, CurvesAndOnePolesFollowTheirDefinitions)
{
    // 0.05 is the last value at which NoiseCurve is expected to be 0, so the set covers the edge
    // of the cut, zero and the full value.
    for (float v : {0.0f, 0.05f, 0.3f, 0.7f, 1.0f})
    {
        const double n = v <= 0.05f ? 0.0
                                    : v * v * (11.694312 * v * v - 4.3664837 * v) - 0.024448263 * v +
                                          0.74739414 * v * v + std::pow(v, 4) * (6.9004927 * v * v - 13.952015 * v);
        EXPECT_NEAR(rhythm::NoiseCurve(v), n, 1e-5) << v;
        const double h = -0.02741946 * v + 1.6584932 * v * v - 7.762783 * std::pow(v, 3) + 15.959221 * std::pow(v, 4) -
                         15.844939 * std::pow(v, 5) + 7.015723 * std::pow(v, 6);
        EXPECT_NEAR(rhythm::HihatCurve(v), std::max(0.0, h), 1e-5) << v;
    }
    EXPECT_NEAR(rhythm::HihatCurve(1.0f), 0.9983, 1e-4);

    // A one-pole low-pass passes DC and a high-pass blocks it; both settle from a unit step.
    for (const bool high : {false, true})
    {
        PluginBase::OnePole p = high ? rhythm::OnePoleHighPass(1000.0f) : rhythm::OnePoleLowPass(1000.0f);
        // For 1,000 Hz, k is 0.1309 and m is 0.46929. The low-pass then has b0 = 0.06143 and a
        // feedback of 0.87714, and 2 x 0.06143 / (1 - 0.87714) = 1 confirms its gain for a
        // constant.
        const double k = 2.0 * kPi * 1000.0 / kRate;
        const double m = 1.0 / (k + 2.0);
        EXPECT_NEAR(p.b0, high ? 2.0 * m : k * m, 1e-7);
        EXPECT_NEAR(p.a1, -(2.0 - k) * m, 1e-7);
        float y = 0.0f;
        // What is left of the start shrinks by 0.877 per sample, so after 2,000 samples the output
        // is settled far within the tolerance.
        for (int i = 0; i < 2000; ++i)
            y = rhythm::OnePoleTick(p, 1.0f);
        EXPECT_NEAR(y, high ? 0.0f : 1.0f, 1e-4);
    }
}
} // namespace
