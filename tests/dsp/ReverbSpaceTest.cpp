// The reverb and space Scene FX, run frame by frame on an engine: priming, the decay time of the
// tail, the size glides, reads during the fastest glides, the impulse response against the
// network written out sample by sample, the input ramp, the first-order filter, the space
// effect's priming stages, echo spacing, loop gains and dry law, its impulse response against its
// network, and the input band-pass table.

#include "AudioChecks.h"
#include "EngineHarness.h"
#include "scene/ReverbTables.h"
#include "scene/SceneFxTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace vornax;
using vornax::test::EngineHarness;

namespace
{
// Calls the two effects directly with hand-filled input buffers and inspects the wet buffers and
// the effect state after each frame. Start() requests a restart, and the following calls prime the
// delay lines before sound comes out, so most tests run several hundred frames before they
// measure. Expected values come from closed formulas or from two reference models that process one
// sample at a time in double precision. The models share no state with the engine apart from the
// input, the push modulation and, for one reverb, a row of the band-pass table.
constexpr int kFrame = EngineHarness::kFrame;
constexpr double kRate = 48000.0;
using vornax::test::kPi;
/** RT = 49 x ((127 - 3) / 252)^3 + 1 seconds. */
const double kDecaySeconds = 49.0 * std::pow(124.0 / 252.0, 3.0) + 1.0;

// Bypasses the engine's normal frame processing: a test writes sceneFxInL and sceneFxInR, calls
// one effect and reads sceneWetL and sceneWetR. The wet buffers hold only the latest frame, so a
// longer response has to be collected frame by frame.
class ReverbSpace : public ::testing::Test
{
protected:
    void SetUp() override { engine.SkipSampleLoad(); }

    PluginDSP& E() { return engine.Dsp(); }

    // Only sets up the request; nothing is processed until the next effect call. The engine is not
    // reset, so a second Start in the same test meets delay lines still full of the previous
    // sound.
    void Start(int number, int knob)
    {
        E().sceneRunningFx = static_cast<std::int16_t>(number);
        Knob(knob);
        E().sceneFxStartFlag = 1;
        E().sceneFxState = SCENE_FX_STATE_PLAYING;
    }
    void Knob(int knob) { E().cmdWords.value[CMD_SCN_KNOB_ROT] = static_cast<std::int16_t>(knob); }

    /** One frame of the running effect on noise of the given level (0: silence). */
    void Frame(float level = 0.5f)
    {
        // Noise is drawn even at level 0, so silent frames advance the generator too.
        for (int i = 0; i < kFrame; ++i)
        {
            E().sceneFxInL[i] = level * noise(rng);
            E().sceneFxInR[i] = level * noise(rng);
        }
        // The running number picks the effect: the two type 1 numbers go to the reverb, and
        // whatever else was given to Start goes to the space effect.
        const int number = E().sceneRunningFx;
        if (number == SCENE_FX_REVERB_UP_TYPE1 || number == SCENE_FX_REVERB_DOWN_TYPE1)
            E().ScnfxReverb(E().sceneFxInL, E().sceneFxInR);
        else
            E().ScnfxSpace(E().sceneFxInL, E().sceneFxInR);
    }

    // Sum of squares over both channels of the latest frame, not divided by the sample count.
    double WetEnergy() const
    {
        double sum = 0.0;
        for (int i = 0; i < kFrame; ++i)
            sum += double(engine_.sceneWetL[i]) * engine_.sceneWetL[i] +
                   double(engine_.sceneWetR[i]) * engine_.sceneWetR[i];
        return sum;
    }
    // Exact comparison without a tolerance: the smallest residue counts as sound, and so does a
    // NaN, because it compares unequal to 0.
    bool WetSilent() const
    {
        for (int i = 0; i < kFrame; ++i)
            if (engine_.sceneWetL[i] != 0.0f || engine_.sceneWetR[i] != 0.0f)
                return false;
        return true;
    }

    // Declared ahead of the engine, so it is constructed before it and destroyed after it.
    vornax::test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    // Lets the const helpers read the engine, which the non-const E() does not. It must stay below
    // engine, because its initialiser calls engine.Dsp().
    const PluginDSP& engine_ = engine.Dsp();
    // The seed is fixed and GoogleTest builds a new fixture for each test, so a test sees the same
    // noise on each run, whatever ran before it.
    std::mt19937 rng{7};
    std::uniform_real_distribution<float> noise{-1.0f, 1.0f};
};

// --- Reverb ------------------------------------------------------------------------------------

TEST_F(ReverbSpace, ReverbIsSilentWhilePrimingThenSoundsAtOnce)
{
    for (int number : {SCENE_FX_REVERB_UP_TYPE1, SCENE_FX_REVERB_DOWN_TYPE1})
    {
        // The priming span of 12,385 samples, in whole frames.
        const int primeFrames = (12385 + kFrame - 1) / kFrame;
        // The second pass starts while the lines still hold the noise of the first. It must be
        // just as silent for the 388 priming frames, so old sound may not leak through a restart.
        for (int restart = 0; restart < 2; ++restart)
        {
            Start(number, 128);
            for (int f = 0; f < primeFrames; ++f)
            {
                Frame();
                ASSERT_TRUE(WetSilent()) << number << " frame " << f + 1;
            }
            // Frame 389, the first after the priming span.
            Frame();
            EXPECT_GT(WetEnergy(), 1e-4) << number;
        }
    }
}

TEST_F(ReverbSpace, ReverbHearsAHitWithinItsShortestLineBeforeThePrimingEnds)
{
    // Knob 255: size parameter 1 (up) or 100 (down). The primed lines hold the hit, so it comes
    // out of the shortest line as soon as the reverb sounds, and nothing comes out before.
    constexpr int kPrimedSamples = 388 * kFrame;
    constexpr int kBase[10] = {1060, 1916, 1145, 1992, 1032, 1856, 1115, 1961, 1190, 1146};
    for (int number : {SCENE_FX_REVERB_UP_TYPE1, SCENE_FX_REVERB_DOWN_TYPE1})
    {
        const bool up = number == SCENE_FX_REVERB_UP_TYPE1;
        // At knob 255 the up reverb has t = 1 and f = 0.3, so its shortest line is trunc(0.3 x
        // 1032) = 309 samples. The down reverb has t = 100 and f = 2.0803, which gives 2146.
        const float t = up ? 1.0f : 252.0f * 0.003968254f * 99.0f + 1.0f;
        const float a = up ? (100.0f - t) * 0.01010101f - 1.0f : 0.02306f * t + 1.01f;
        const float f = up ? 3.0f * a * a * a * a + 0.3f : 0.171f * a * a + 0.2f;
        int shortest = kPrimedSamples;
        for (int base : kBase)
            shortest = std::min(shortest, static_cast<int>(f * static_cast<float>(base)));
        // Two hits: one just before the priming ends, and one exactly a shortest line before it.
        // For the up reverb the latter enters at 12416 - 309 = 12107 and arrives at 12416, the
        // first sample that may sound. Neither hit can arrive earlier than that, as both distances
        // are at most the shortest line.
        for (int before : {16, shortest})
        {
            SCOPED_TRACE(::testing::Message() << number << ", hit " << before << " samples before the priming ends");
            const int hit = kPrimedSamples - before;
            const int arrival = hit + shortest;
            Start(number, 255);
            // Runs up to and including the frame that holds the arrival; samples behind the
            // arrival in that frame are not checked.
            for (int frame = 0; frame <= arrival / kFrame; ++frame)
            {
                for (int i = 0; i < kFrame; ++i)
                    E().sceneFxInL[i] = E().sceneFxInR[i] = frame * kFrame + i == hit ? 1.0f : 0.0f;
                E().ScnfxReverb(E().sceneFxInL, E().sceneFxInR);
                for (int i = 0; i < kFrame; ++i)
                {
                    const int n = frame * kFrame + i;
                    if (n < arrival)
                    {
                        ASSERT_EQ(engine_.sceneWetL[i], 0.0f) << n;
                    }
                    else if (n == arrival)
                    {
                        EXPECT_GT(std::fabs(engine_.sceneWetL[i]), 1e-4f);
                    }
                }
            }
        }
    }
}

TEST_F(ReverbSpace, ReverbTailFallsBy60DbInTheDecayTime)
{
    constexpr int kBlockFrames = 10;
    for (int number : {SCENE_FX_REVERB_UP_TYPE1, SCENE_FX_REVERB_DOWN_TYPE1})
    {
        Start(number, 128);
        // 0.8 s of noise, of which the first 388 frames are priming, so the lines are well filled
        // when the tail begins.
        for (int f = 0; f < 1200; ++f)
            Frame();
        // The state is set by hand, and the input is silenced separately by Frame(0.0f) below.
        E().sceneFxState = SCENE_FX_STATE_TAIL;
        std::vector<double> energies;
        // The 6 s are shorter than the expected 6.84 s, so the measured energies cover only about
        // the first 53 dB of the fall.
        for (int block = 0; block < 900; ++block) // 6 s of silence
        {
            double sum = 0.0;
            for (int f = 0; f < kBlockFrames; ++f)
            {
                Frame(0.0f);
                sum += WetEnergy();
            }
            energies.push_back(sum);
        }
        // The second argument is the length of one block in seconds, 320 / 48000. The tolerance of
        // 5 % is about 0.34 s.
        EXPECT_NEAR(vornax::test::DecayTime60(energies, kBlockFrames * kFrame / kRate), kDecaySeconds,
                    0.05 * kDecaySeconds)
            << number;
    }
}

TEST_F(ReverbSpace, ReverbGlidesOneKnobStepAtATimeStartingAt59Frames)
{
    Start(SCENE_FX_REVERB_DOWN_TYPE1, 0);
    Frame();
    Knob(255);
    // N starts at 60 and moves by one per glide towards 15 - min(distance, 5) = 10.
    int expected = 60;
    // Expected durations are 59, 58, 57 and so on, reaching 10 at glide 49 and staying there for
    // the last ten. The knob's target is far enough away throughout that the distance term stays
    // at its limit of 5.
    for (int glide = 0; glide < 60; ++glide)
    {
        expected = std::max(expected - 1, 10);
        const int from = E().reverb.reverbSizeKnob;
        int frames = 0;
        // Counts the frames until the size knob changes. The limit of 100 ends the loop if it
        // never does, and the comparison with the expected count then fails.
        do
        {
            Frame();
            ++frames;
            ASSERT_EQ(E().sceneKnobMoved, 1);
        } while (E().reverb.reverbSizeKnob == from && frames < 100);
        ASSERT_EQ(frames, expected) << "glide " << glide;
        ASSERT_EQ(E().reverb.reverbSizeKnob, from + 1);
    }
    // The lengths land on f x base length of the knob reached (number 10's size law).
    const int k = E().reverb.reverbSizeKnob;
    // Example: k = 129 gives t = 50.5 and f = 1.0086, so the line with base 1992 would be about
    // 2009 samples long.
    const float t = static_cast<float>(k - 3) * 0.003968254f * 99.0f + 1.0f;
    const float f = 0.171f * (0.02306f * t + 1.01f) * (0.02306f * t + 1.01f) + 0.2f;
    EXPECT_FLOAT_EQ(E().reverb.reverbLength[3], f * 1992.0f);
}

TEST_F(ReverbSpace, ReverbReadsEveryLineSampleDuringTheFastestGlides)
{
    // Sweep down to 4 (the input still open) so that glides reach 10 frames, then up through the
    // long end, where the longest lines shrink fastest. Pair 4's left line is given the longest
    // base length so that the reads left in reverbRead after a frame show the fastest shrink.
    Start(SCENE_FX_REVERB_UP_TYPE1, 255);
    Frame();
    E().reverb.reverbBaseLength[4] = 1992;
    E().reverb.reverbLength[4] = E().reverb.reverbLengthTarget[4] = E().reverb.reverbLength[3];
    Knob(4);
    // Waits for the knob to arrive and for the last glide to finish, so the sweep upwards begins
    // from rest.
    while (E().reverb.reverbSizeKnob != 4 || E().reverb.reverbGlideCount != 0)
        Frame();
    Knob(40);
    float fastestShrink = 0.0f;
    int checked = 0;
    // Start of the ring that the checked reads come from. Rings are 32768 samples apart, a power
    // of two, which is what allows the index to be wrapped with a mask.
    const float* region = E().delayMemory.sceneDelayMemory + 5 * 32768;
    while (E().reverb.reverbSizeKnob < 40)
    {
        // Length, filter state and write offset are copied before the frame, because the call
        // advances them and the expected reads start from the old values.
        const float l0 = E().reverb.reverbLength[4];
        float hpState[2] = {E().reverb.reverbHpState[4][0], E().reverb.reverbHpState[4][1]};
        const std::int32_t w = E().reverb.writeOffset;
        // A count of 1 before the call means that the glide lands within this frame.
        const bool landing = E().reverb.reverbGlideCount == 1;
        Frame();
        // The prediction needs one constant step over the whole frame, so frames that land a glide
        // or end without one are left out.
        if (landing || E().reverb.reverbGlideCount == 0)
            continue;
        // Read after the call, because a glide may have begun in this very frame and set a new
        // step.
        const float dl = E().reverb.reverbLengthStep[4];
        // Shrinkage in samples per frame. While a line shrinks by 8, its read position covers 40
        // samples in a frame of 32.
        fastestShrink = std::max(fastestShrink, -dl * kFrame);
        // r[j] is the region's sample at w + j - trunc(l), l moving by its step per sample;
        // then the 25 Hz high-pass, in place.
        float expected[kFrame];
        float other[kFrame] = {};
        float l = l0;
        for (int j = 0; j < kFrame; ++j)
        {
            // The mask also wraps negative indices: -1 becomes 32767.
            expected[j] = region[(w + j - static_cast<std::int32_t>(l)) & 32767];
            // The input is noise, so an exact zero would point to a place in the ring that had not
            // been written.
            ASSERT_NE(expected[j], 0.0f);
            l += dl;
        }
        PluginBase::DSPF_sp_1st_order_sa(expected, E().reverb.reverbHp25, E().reverb.reverbHp25 + 2, expected, other,
                                         E().reverb.reverbHp25, E().reverb.reverbHp25 + 2, other, hpState, kFrame);
        // Bit-exact, which is why the expected samples go through the engine's own filter routine
        // with the state saved above.
        for (int j = 0; j < kFrame; ++j)
            ASSERT_EQ(E().reverb.reverbRead[0][j], expected[j]) << "sample " << j;
        ++checked;
    }
    // These two checks keep the test from passing without having tested much: fast glides must
    // have occurred, and more than 100 frames must have been compared.
    EXPECT_GT(fastestShrink, 8.0f);
    EXPECT_GT(checked, 100);
}

/** The reverb network written out sample by sample from its description, at a fixed knob: the
    input path, five loops of a left and a right line feeding each other, the 25 Hz loop
    high-pass of number 5, two all-passes per channel, the output filters and level, and the
    push ducking m. */
class ReferenceReverb
{
public:
    ReferenceReverb(int number, int k, const float* bandPassRow) : up(number == SCENE_FX_REVERB_UP_TYPE1)
    {
        // Computed in float like the engine's size law, because the lengths are truncated to whole
        // samples and a different rounding could move a delay by one.
        const float x = static_cast<float>(k - 3) * 0.003968254f;
        // Size parameter from 1 to 100, with the knob direction mirrored for the up reverb. Knob
        // 230 gives 10.82 up and 90.18 down.
        const float t = up ? static_cast<float>(255 - k) * 0.003968254f * 99.0f + 1.0f
                           : static_cast<float>(k - 3) * 0.003968254f * 99.0f + 1.0f;
        const float a = up ? (100.0f - t) * 0.01010101f - 1.0f : 0.02306f * t + 1.01f;
        const float f = up ? 3.0f * a * a * a * a + 0.3f : 0.171f * a * a + 0.2f;
        // Reciprocal of the decay time in samples; 0.11914162 is (124 / 252)^3, so the time is
        // 6.838 s.
        const float rate = 1.0f / ((49.0f * 0.11914162f + 1.0f) * 48000.0f);
        const int base[10] = {1060, 1916, 1145, 1992, 1032, 1856, 1115, 1961, 1190, 1146};
        for (int i = 0; i < 10; ++i)
        {
            const float length = f * static_cast<float>(base[i]);
            // The delay is truncated, but the gain below uses the untruncated length.
            delay[i] = static_cast<int>(length);
            // A pass through a line of this length loses its share of 60 dB. With 1942 samples out
            // of 328221 the gain is 10^(-0.01775) = 0.96, so lines of different lengths decay at
            // the same rate.
            gain[i] = std::pow(10.0, double(-3.0f * length * rate));
        }
        // Above t = 55 the parabola in the down law is held at its vertex, leaving a factor of
        // 0.2. Below 17 a second term lifts the gain again: t = 1 gives 0.0072 + 0.0461 = 0.0533.
        const float tc = std::min(t, 55.0f);
        // Zero at knob 3 and full from a quarter of the travel on, at knob 66.
        inputGain = std::min(4.0f * x, 1.0f);
        if (up)
            inputGain *= 0.189f * (1.0f + 0.8f * x * x * x * x);
        else
            inputGain *= 0.2f - 0.2f * (tc - 55.0f) * (tc - 55.0f) * 0.0003305785f +
                         (tc < 17.0f ? 0.018f * (tc - 17.0f) * (tc - 17.0f) * 0.01f : 0.0f);
        outLevel =
            up ? (k < 200 ? 0.84 : 0.84 - (k - 200) * 0.018181818 * 0.1043379)
               : (std::pow(std::min(k, 183) * 0.0054644807, 2.0) * std::pow(0.22263062, 7.0) + 0.7773694) * 0.555;
        std::copy(bandPassRow, bandPassRow + 5, inBand);
        // Row 0 belongs to the up reverb and row 1 to the down reverb; the order is b0, b1, b2,
        // a1, a2, as Biquad expects.
        static const double outA[2][5] = {{0.532616079, 1.06523216, 0.532616079, 0.833341122, 0.297123283},
                                          {0.33403245, 0.66806489, 0.33403245, 0.1600263, 0.17610347}};
        static const double outB[2][5] = {{0.94979757, -1.8995951, 0.94979757, -1.8970733, 0.90211701},
                                          {0.99501425, -1.9900285, 0.99501425, -1.99000359, 0.990053296}};
        std::copy(outA[up ? 0 : 1], outA[up ? 0 : 1] + 5, outFilterA);
        std::copy(outB[up ? 0 : 1], outB[up ? 0 : 1] + 5, outFilterB);
    }

    /** One sample of both channels; m is the push modulation of that sample. */
    void Step(double inL, double inR, double m, double& outL, double& outR)
    {
        double s[2] = {inL, inR};
        for (int c = 0; c < 2; ++c)
        {
            s[c] *= inputGain;
            // The up reverb shapes its input with the band-pass row of its knob. The down reverb
            // uses a first-order low-pass, the inner call, followed by a first-order high-pass,
            // each with its own state.
            if (up)
                s[c] = Biquad(inBand, inState[c], s[c]);
            else
                s[c] = FirstOrder(0.99479121, -0.99479121, -0.98958248, inState[c][1],
                                  FirstOrder(0.56582624, 0.56582624, -0.1316525, inState[c][0], s[c]));
        }
        double wet[2] = {0.0, 0.0};
        for (int p = 0; p < 5; ++p)
        {
            double r[2];
            for (int c = 0; c < 2; ++c)
            {
                const int line = p + 5 * c;
                // Both lines of a pair are read before either is written, so neither side sees the
                // other's new sample.
                r[c] = Read(lines[line], delay[line]);
                // The output is tapped ahead of the loop high-pass, which therefore only shapes
                // what circulates.
                wet[c] += gain[line] * r[c];
                if (up)
                    r[c] = FirstOrder(0.99836641, -0.99836641, -0.99673289, loopState[p][c], r[c]);
            }
            // Crossed feedback: the left line receives the right read times the right line's gain,
            // and the reverse below. A left-only sound thus has to pass one left and one right
            // line before the right output hears it.
            lines[p].push_back(s[0] + gain[p + 5] * r[1]);
            lines[p + 5].push_back(s[1] + gain[p] * r[0]);
        }
        // The two delays differ between the channels but add up to 1426 samples on both.
        const int allpassDelay[2][2] = {{335, 1091}, {395, 1031}};
        for (int c = 0; c < 2; ++c)
        {
            for (int stage = 0; stage < 2; ++stage)
            {
                std::vector<double>& ring = allpass[c][stage];
                // Schroeder all-pass with coefficient 0.7: an impulse comes out at once as -0.7
                // and again after the delay as 0.51. Because of the immediate part, this stage
                // does not postpone the first arrival.
                const double y = Read(ring, allpassDelay[c][stage]) - 0.7 * wet[c];
                ring.push_back(wet[c] + 0.7 * y);
                wet[c] = y;
            }
            // Low-pass first, then high-pass; the order of the nested calls matches the state
            // indices 0 and 1.
            wet[c] = Biquad(outFilterB, outState[c][1], Biquad(outFilterA, outState[c][0], wet[c]));
            wet[c] *= outLevel * (1.0 - m);
        }
        outL = wet[0];
        outR = wet[1];
    }

    // Public because the test derives from it the first sample at which the right output may
    // sound.
    int delay[10];

private:
    // Must be called before the current sample is pushed; then the result is exactly d samples
    // old. It returns 0 until the line holds d samples, and d must be at least 1. The vectors are
    // never trimmed, so they grow by one value per sample.
    static double Read(const std::vector<double>& line, int d)
    {
        return line.size() >= static_cast<size_t>(d) ? line[line.size() - static_cast<size_t>(d)] : 0.0;
    }
    // Transposed direct form II with two state values. The feedback coefficients are subtracted,
    // so a1 and a2 carry the signs of the denominator.
    static double Biquad(const double* c, double* z, double x)
    {
        const double y = c[0] * x + z[0];
        z[0] = c[1] * x - c[3] * y + z[1];
        z[1] = c[2] * x - c[4] * y;
        return y;
    }
    static double FirstOrder(double b0, double b1, double a1, double& z, double x)
    {
        const double y = b0 * x + z;
        z = b1 * x - a1 * y;
        return y;
    }

    bool up;
    double gain[10];
    double inputGain, outLevel;
    double inBand[5], outFilterA[5], outFilterB[5];
    // Indexed by channel and state for the input, by pair and channel for the loop, and by
    // channel, filter and state for the output.
    double inState[2][2] = {}, loopState[5][2] = {}, outState[2][2][2] = {};
    std::vector<double> lines[10], allpass[2][2];
};

TEST_F(ReverbSpace, ReverbImpulseResponseFollowsItsNetwork)
{
    // A left-only impulse after priming on silence, with the push modulation running: the right
    // output appears only once the impulse has gone round one left and one right line.
    for (int number : {SCENE_FX_REVERB_UP_TYPE1, SCENE_FX_REVERB_DOWN_TYPE1})
    {
        constexpr int kKnob = 230;
        constexpr int kPrimeFrames = 400;
        constexpr int kImpulse = 5;
        Start(number, kKnob);
        // Start() leaves these command words alone. They are set here so that the push modulation
        // runs, which the check on ducked confirms at the end.
        E().cmdWords.value[CMD_SCENE_FX] = static_cast<std::int16_t>(number);
        E().cmdWords.value[CMD_BEAT_MS] = 500;
        E().cmdWords.value[CMD_SCN_KNOB_PUSH] = 120;
        ReferenceReverb reference(number, kKnob, scene_rvb_bpf_in_t + kKnob * kBiquadCoefs);
        // For the up reverb at knob 230 the minimum comes from the last pair: 309 + 344 = 653
        // samples.
        int firstRight = 1 << 30;
        for (int p = 0; p < 5; ++p)
            firstRight = std::min(firstRight, reference.delay[p] + reference.delay[p + 5]);

        double peak = 0.0, error = 0.0, ducked = 0.0;
        for (int f = 0; f < kPrimeFrames + 400; ++f)
        {
            E().cmdWords.halfBeatFlag = f % 100 == 0 ? 1 : 0;
            std::fill_n(E().sceneFxInL, kFrame, 0.0f);
            std::fill_n(E().sceneFxInR, kFrame, 0.0f);
            if (f == kPrimeFrames)
                E().sceneFxInL[kImpulse] = 1.0f;
            E().ScnfxReverb(E().sceneFxInL, E().sceneFxInR);
            // The reference starts here with empty lines, which fits the engine only because its
            // priming and the frames after it ran on silence.
            if (f < kPrimeFrames)
                continue;
            for (int i = 0; i < kFrame; ++i)
            {
                // Samples since the impulse; negative for the five samples ahead of it.
                const int t = (f - kPrimeFrames) * kFrame + i - kImpulse;
                double outL, outR;
                // The input and the modulation are read after the engine's call: the modulation
                // belongs to the frame just processed, and the input must still hold what was fed
                // in.
                reference.Step(E().sceneFxInL[i], 0.0, E().sceneModBuf[i], outL, outR);
                if (t < firstRight)
                {
                    ASSERT_EQ(E().sceneWetR[i], 0.0f) << number << " sample " << t;
                }
                else if (t == firstRight)
                {
                    ASSERT_NE(E().sceneWetR[i], 0.0f) << number;
                }
                peak = std::max({peak, std::fabs(outL), std::fabs(outR)});
                error = std::max({error, std::fabs(E().sceneWetL[i] - outL), std::fabs(E().sceneWetR[i] - outR)});
                ducked = std::max(ducked, double(E().sceneModBuf[i]));
            }
        }
        EXPECT_GT(ducked, 0.5) << number;
        EXPECT_GT(peak, 1e-3) << number;
        // The largest deviation of either channel must stay 80 dB below the peak. The check on the
        // peak above keeps this from being met by near silence.
        EXPECT_LT(error, 1e-4 * peak) << number;
    }
}

TEST_F(ReverbSpace, ReverbInputRampsToANewFeedGainAcrossTheFrame)
{
    // The knob leaves its rest in the frame of an impulse at sample 7: the feed gain rises from 0
    // by (i + 1) / 32 of its new value, so the impulse enters at 8 / 32 of what it does when the
    // knob stood there from the start. The first echo, from the shortest line, shows it.
    constexpr int kImpulse = 7;
    // Primes on silence at the given knob, moves to knob 4 in the frame of the impulse and returns
    // the first nonzero left output. A start at 4 makes that move a no-op and gives the reference
    // value; a start at 3 begins with a feed gain of 0.
    auto firstEcho = [&](int startKnob)
    {
        Start(SCENE_FX_REVERB_UP_TYPE1, startKnob);
        for (int f = 0; f < 400; ++f)
            Frame(0.0f);
        Knob(4);
        for (int f = 0; f < 400; ++f)
        {
            std::fill_n(E().sceneFxInL, kFrame, 0.0f);
            std::fill_n(E().sceneFxInR, kFrame, 0.0f);
            E().sceneFxInL[kImpulse] = f == 0 ? 1.0f : 0.0f;
            E().ScnfxReverb(E().sceneFxInL, E().sceneFxInR);
            for (int i = 0; i < kFrame; ++i)
                if (E().sceneWetL[i] != 0.0f)
                    return double(E().sceneWetL[i]);
        }
        // No echo within 400 frames; the check on full then stops the test before the division.
        return 0.0;
    };
    const double full = firstEcho(4);
    ASSERT_NE(full, 0.0);
    // Sample 7 is the eighth of the ramp, so the expected ratio is 8 / 32 = 0.25.
    EXPECT_NEAR(firstEcho(3) / full, (kImpulse + 1) / 32.0, 1e-3);
}

TEST_F(ReverbSpace, FirstOrderFilterFollowsItsDifferenceEquationAndFlushesSilence)
{
    const float b[2] = {0.56582624f, 0.56582624f};
    const float a[1] = {-0.1316525f};
    std::vector<float> xL(kFrame), xR(kFrame), yL(kFrame), yR(kFrame);
    for (int i = 0; i < kFrame; ++i)
    {
        xL[i] = noise(rng);
        xR[i] = noise(rng);
    }
    float state[2] = {0.25f, -0.5f};
    // The expected state is carried in double and only the outputs are rounded, so exact equality
    // requires the filter not to round its state from sample to sample.
    double sL = state[0], sR = state[1];
    // The second channel is given null coefficient pointers and is expected to use those of the
    // first, as the loop below computes it.
    PluginBase::DSPF_sp_1st_order_sa(xL.data(), b, a, yL.data(), xR.data(), nullptr, nullptr, yR.data(), state, kFrame);
    for (int i = 0; i < kFrame; ++i)
    {
        const double outL = b[0] * double(xL[i]) + sL;
        const double outR = b[0] * double(xR[i]) + sR;
        sL = b[1] * double(xL[i]) - a[0] * outL;
        sR = b[1] * double(xR[i]) - a[0] * outR;
        EXPECT_EQ(yL[i], static_cast<float>(outL));
        EXPECT_EQ(yR[i], static_cast<float>(outR));
    }
    EXPECT_EQ(state[0], static_cast<float>(sL));

    // A silent block: y = s, s := -a1 s, and 0 once below 1e-37.
    const float hp[2] = {0.99479121f, -0.99479121f};
    const float hpA[1] = {-0.5f};
    // Below the smallest normal float, so it must count as silence. Taken at face value it would
    // change the first output by about 0.1 %, which the exact comparison would show.
    std::vector<float> zero(kFrame, 1e-38f);
    // Opposite signs, so the flush has to go by magnitude.
    float s[2] = {1e-35f, -1e-35f};
    PluginBase::DSPF_sp_1st_order_sa(zero.data(), hp, hpA, yL.data(), zero.data(), nullptr, nullptr, yR.data(), s,
                                     kFrame);
    double expected = 1e-35f;
    for (int i = 0; i < kFrame; ++i)
    {
        EXPECT_EQ(yL[i], static_cast<float>(expected)) << i;
        expected = 0.5 * expected;
        // The state halves from 1e-35: output 6 is 1.56e-37, the next value 7.8e-38 falls below
        // the limit, and the outputs from 7 on are exactly 0.
        if (std::fabs(expected) < 1e-37)
            expected = 0.0;
    }
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[1], 0.0f);

    // A count of 0 leaves everything as it was.
    float kept[2] = {0.5f, 0.25f};
    // A marker value that would be overwritten if the filter processed even one sample.
    yL[0] = 9.0f;
    PluginBase::DSPF_sp_1st_order_sa(xL.data(), b, a, yL.data(), xR.data(), nullptr, nullptr, yR.data(), kept, 0);
    EXPECT_EQ(kept[0], 0.5f);
    EXPECT_EQ(yL[0], 9.0f);
}

TEST_F(ReverbSpace, NonFiniteInputDoesNotPoisonEitherEffect)
{
    for (int number :
         {SCENE_FX_REVERB_UP_TYPE1, SCENE_FX_REVERB_DOWN_TYPE1, SCENE_FX_REVERB_UP_TYPE2, SCENE_FX_REVERB_DOWN_TYPE2})
    {
        Start(number, 200);
        for (int f = 0; f < 600; ++f)
        {
            Frame();
            // Every 50th pass runs the effect a second time on the same noise with one bad sample
            // in each channel, so bad frames occur both during priming and while sounding.
            if (f % 50 == 0)
            {
                E().sceneFxInL[3] = std::nanf("");
                E().sceneFxInR[5] = INFINITY;
                // Relies on the type 1 numbers lying below the type 2 numbers.
                if (number < SCENE_FX_REVERB_UP_TYPE2)
                    E().ScnfxReverb(E().sceneFxInL, E().sceneFxInR);
                else
                    E().ScnfxSpace(E().sceneFxInL, E().sceneFxInR);
            }
            // After a bad pass this examines the output of the bad frame itself.
            for (int i = 0; i < kFrame; ++i)
                ASSERT_TRUE(std::isfinite(E().sceneWetL[i]) && std::isfinite(E().sceneWetR[i])) << number;
        }
        // The effect must still sound at the end, so falling silent after bad input does not pass.
        EXPECT_GT(WetEnergy(), 0.0) << number;
    }
}

TEST_F(ReverbSpace, ReverbTailReachesExactSilence)
{
    Start(SCENE_FX_REVERB_DOWN_TYPE1, 255);
    for (int f = 0; f < 800; ++f)
        Frame(1.0f);
    E().sceneFxState = SCENE_FX_STATE_TAIL;
    // 760 dB below full scale is below the smallest normal float: 87 s at 60 dB per 6.84 s.
    const int frames = static_cast<int>(100.0 * kRate / kFrame);
    for (int f = 0; f < frames; ++f)
        Frame(0.0f);
    EXPECT_TRUE(WetSilent());
}

// --- Space -------------------------------------------------------------------------------------

TEST_F(ReverbSpace, SpaceIsSilentFor42FramesAndPrimesItsLinesInTurn)
{
    // Threshold of each priming level (2..6) and the frame in which it is reached.
    const int thresholds[5] = {1344, 2064, 3552, 9504, 15120};
    for (int number : {SCENE_FX_REVERB_UP_TYPE2, SCENE_FX_REVERB_DOWN_TYPE2})
    {
        Start(number, 128);
        // 480 frames are 15,360 samples, just past the last threshold, which is crossed in frame
        // 473.
        for (int frame = 1; frame <= 480; ++frame)
        {
            Frame();
            // The highest threshold reached decides the level. Converted to frames, the levels
            // change in 42, 65, 111, 297 and 473.
            int level = 1;
            for (int i = 0; i < 5; ++i)
                if (frame * kFrame >= thresholds[i])
                    level = i + 2;
            ASSERT_EQ(E().space.spacePrimeStage, level) << number << " frame " << frame;
            // Frame 42 already reports level 2 but is still silent; sound begins one frame later.
            if (frame <= 42)
            {
                ASSERT_TRUE(WetSilent()) << number << " frame " << frame;
            }
            else if (frame == 43)
            {
                EXPECT_GT(WetEnergy(), 0.0) << number;
            }
        }
    }
}

/** The lag in [from, to] at which the autocorrelation of x peaks. */
int PeakLag(const std::vector<float>& x, int from, int to)
{
    int best = from;
    // Low enough for a negative sum to win. The strict comparison below keeps the smallest lag on
    // a tie.
    double bestValue = -1e300;
    for (int lag = from; lag <= to; ++lag)
    {
        // Not normalised for the number of terms, which shrinks as the lag grows. The signal must
        // be longer than the largest lag, or the sum is empty.
        double sum = 0.0;
        for (size_t i = static_cast<size_t>(lag); i < x.size(); ++i)
            sum += double(x[i]) * x[i - static_cast<size_t>(lag)];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

TEST_F(ReverbSpace, SpaceEchoesRepeatAtTheTwoFeedbackDelays)
{
    for (int number : {SCENE_FX_REVERB_UP_TYPE2, SCENE_FX_REVERB_DOWN_TYPE2})
    {
        Start(number, 200);
        // Long enough for the last line to become active, since it primes for 15,120 samples.
        for (int f = 0; f < 480; ++f)
            Frame(0.0f);
        // One impulse, then the response of both sides over 1.5 s.
        std::vector<float> left, right;
        for (int f = 0; f < 2250; ++f)
        {
            std::fill(E().sceneFxInL, E().sceneFxInL + kFrame, 0.0f);
            std::fill(E().sceneFxInR, E().sceneFxInR + kFrame, 0.0f);
            if (f == 0)
                E().sceneFxInL[0] = E().sceneFxInR[0] = 1.0f;
            E().ScnfxSpace(E().sceneFxInL, E().sceneFxInR);
            left.insert(left.end(), E().sceneWetL, E().sceneWetL + kFrame);
            right.insert(right.end(), E().sceneWetR, E().sceneWetR + kFrame);
        }
        // The window contains the left delay of 9494 samples, about 198 ms, but not its double at
        // 18,988, which would also correlate. The right delay of 15,110 gets a window of its own.
        EXPECT_NEAR(PeakLag(left, 8000, 12000), 9494, 1) << number;
        EXPECT_NEAR(PeakLag(right, 13000, 17000), 15110, 1) << number;
    }
}

TEST_F(ReverbSpace, SpaceLoopGainsAndDryLawFollowTheKnob)
{
    struct Case
    {
        int number, knob;
        // A left value of 0 marks a case in which only the dry level is checked.
        float left, right, dry;
    };
    // Loop gains 0.25504982 + sL t and 0.11365636 + sR t with t = 1 - ((255 - u) / 251)^2; number
    // 20's dry 2 - 2 (u - 3) / 252 above half travel.
    const Case cases[] = {
        {SCENE_FX_REVERB_UP_TYPE2, 255, 0.9339664f, 0.89697362f, 1.0f},
        {SCENE_FX_REVERB_DOWN_TYPE2, 255, 0.9181509f, 0.87292035f, 0.0f},
        {SCENE_FX_REVERB_DOWN_TYPE2, 129, 0.0f, 0.0f, 1.0f},
        {SCENE_FX_REVERB_DOWN_TYPE2, 130, 0.0f, 0.0f, 2.0f - 2.0f * 127.0f / 252.0f},
        {SCENE_FX_REVERB_DOWN_TYPE2, 2, 0.25504982f, 0.11365636f, 1.0f},
    };
    // Knob 2 expects the plain base gains, so the position must be limited to 4 first; unlimited,
    // t would be about -0.016. Knobs 129 and 130 lie either side of the point where the dry level
    // starts to fall: 1 and 0.99206.
    for (const Case& c : cases)
    {
        Start(c.number, c.knob);
        for (int f = 0; f < 8; ++f)
            Frame();
        if (c.left != 0.0f)
        {
            EXPECT_NEAR(E().space.spaceFeedback[0], c.left, 1e-6) << c.knob;
            EXPECT_NEAR(E().space.spaceFeedback[1], c.right, 1e-6) << c.knob;
        }
        // The last sample of the frame, where a ramp across the frame has arrived.
        EXPECT_NEAR(E().sceneDryCurve[kFrame - 1], c.dry, 1e-6) << c.number << " knob " << c.knob;
    }
}

TEST_F(ReverbSpace, SpaceBandPassFollowsItsEdgeLaws)
{
    // Number 15 at knob 255: lower edge 3000 Hz, width 0.65, feedback 0.35.
    Start(SCENE_FX_REVERB_UP_TYPE2, 255);
    Frame();
    const double f1 = 80.0 * std::pow(1.0145444, 251), q = 0.7 * std::pow(0.99647725, 21);
    // With q = 0.65 the upper edge is 3000 x 1.15 / 0.15 = 23,000 Hz, still below half the sample
    // rate, so the tangent on the next line stays positive.
    const double f2 = f1 * (q + 0.5) / (q - 0.5);
    const double w1 = std::tan(kPi * f1 / kRate), w2 = std::tan(kPi * f2 / kRate);
    // Bilinear band-pass design from the two warped edges; n scales the leading denominator
    // coefficient to 1.
    const double bw = w2 - w1, s = w1 * w2, n = 1.0 / (1.0 + bw + s);
    const float* b = E().sceneFilterCoefs.biquad[1];
    EXPECT_NEAR(b[0], bw * n, 1e-6);
    EXPECT_EQ(b[1], 0.0f);
    EXPECT_NEAR(b[2], -bw * n, 1e-6);
    EXPECT_NEAR(b[3], (2.0 * s - 2.0) * n, 1e-6);
    EXPECT_NEAR(b[4], (1.0 - bw + s) * n, 1e-6);
    EXPECT_NEAR(E().sceneFilterCoefs.gain[0], 0.35f, 1e-6);
    Start(SCENE_FX_REVERB_DOWN_TYPE2, 4);
    Frame();
    // Number 20 runs the gain law in reverse, so its low end is the one near 0.35: one step from
    // the end gives 0.3438.
    EXPECT_NEAR(E().sceneFilterCoefs.gain[1], 0.25 + 0.1 * std::pow(251.0 / 252.0, 16.0), 1e-6);
}

/** The space network written out sample by sample from its description, at a fixed knob and
    with every line active: the mono input, four diffusion stages (the second-to-last tapped for
    the right, the last for the left), the two damped feedback delays, the band-pass with output
    feedback whose knob position the push pulls down, and the wet gain. */
class ReferenceSpace
{
public:
    ReferenceSpace(int number, int u) : up(number == SCENE_FX_REVERB_UP_TYPE2), knob(u)
    {
        // Entries 0 to 3 are the diffusion delays, 4 and 5 the left and right feedback delays,
        // which both numbers share.
        const int upTaps[6] = {1196, 1835, 3173, 1641, 9494, 15110};
        const int downTaps[6] = {1331, 2041, 3533, 1827, 9494, 15110};
        std::copy(up ? upTaps : downTaps, (up ? upTaps : downTaps) + 6, taps);
        // Valid from knob 3 up. Knob 20 of the down effect gives v = 17 / 251 and an input level
        // of 0.271.
        const double v = (u - 3) / (up ? 252.0 : 251.0);
        level = v > 0.25 ? 1.0 : 4.0 * v;
        // t runs from 0 at knob 4 to 1 at knob 255, steeply at first and flat towards the end.
        const double y = (255 - u) / 251.0, t = 1.0 - y * y;
        feedback[0] = 0.25504982 + (up ? 0.6789166 : 0.6631011) * t;
        feedback[1] = 0.11365636 + (up ? 0.78331727 : 0.759264) * t;
        dampInput = up ? 0.81438357 : 0.6787671;
        wetGain = up ? 1.2307045 : 1.0;
    }

    /** The band-pass of this frame, from sample 0 of its modulation. */
    void Frame(float m0)
    {
        // The push lowers the position by up to 100 steps: m0 = 0.5 turns knob 150 into 100, while
        // knob 20 is held at 0.
        const int c = std::clamp(knob - static_cast<int>(100.0f * m0), 0, 255);
        const double t = (c - 3) / 252.0;
        // Values for positions below 4, equal to those the sweep has at position 4.
        double f = up ? 80.0 : 3000.0, q = up ? 0.7 : 0.65;
        gain = 0.25;
        if (c >= 4)
        {
            // Geometric sweep over 251 steps between 80 and 3000 Hz, rising for the up effect and
            // falling for the down effect.
            f = up ? 80.0 * std::pow(1.0145444, c - 4) : 3000.0 * std::pow(0.98566413, c - 4);
            // The width moves between 0.7 and 0.65 over 21 steps at the 3000 Hz end of each sweep
            // and is constant elsewhere. It must stay above 0.5, or the upper edge below would
            // have no positive value.
            q = up ? (c <= 233 ? 0.7 : 0.7 * std::pow(0.99647725, c - 234))
                   : (c <= 25 ? 0.65 * std::pow(1.0035352, c - 4) : 0.7);
            // The 16th power keeps the gain near 0.25 until the end of the sweep: halfway it adds
            // only 0.0000015.
            gain = 0.25 + 0.1 * std::pow(up ? t : 1.0 - t, 16.0);
        }
        const double w1 = std::tan(kPi * f / kRate), w2 = std::tan(kPi * f * (q + 0.5) / (q - 0.5) / kRate);
        const double bw = w2 - w1, s = w1 * w2, n = 1.0 / (1.0 + bw + s);
        const double design[5] = {bw * n, 0.0, -bw * n, (2.0 * s - 2.0) * n, (1.0 - bw + s) * n};
        // Rounded to float because the engine's coefficients are floats, so both filters work with
        // the same precision of design.
        for (int i = 0; i < 5; ++i)
            band[i] = static_cast<float>(design[i]);
    }

    void Step(double inL, double inR, double& outL, double& outR)
    {
        const double x = (inL + inR) * level * 0.5;
        double v = x, right = 0.0;
        for (int stage = 0; stage < 4; ++stage)
        {
            const double d = Read(lines[stage], taps[stage]);
            // An impulse passes a stage at once with gain 1 and returns after the delay with -0.8
            // + 1 = 0.2.
            const double w = v - 0.8 * d;
            lines[stage].push_back(w);
            v = w + d;
            // Since the direct path has gain 1 in each stage, subtracting x removes the undelayed
            // sound and leaves the diffused part. The left side does the same one stage later.
            if (stage == 2)
                right = v - x;
        }
        double side[2] = {v - x, right};
        for (int c = 0; c < 2; ++c)
        {
            const double d = Read(lines[4 + c], taps[4 + c]);
            // One-pole low-pass over the new sound plus the scaled feedback. The smoothed value is
            // what enters the delay, so each repeat is damped again.
            damp[c] = (1.0 - dampInput) * damp[c] + dampInput * (feedback[c] * d + side[c]);
            lines[4 + c].push_back(damp[c]);
            // Direct form I: two past inputs, then two past outputs.
            double* z = bandState[c];
            // The previous output, z[2], is fed back into the input, so this must be read before
            // the states shift.
            const double in = damp[c] + gain * z[2];
            const double y = band[0] * in + band[1] * z[0] + band[2] * z[1] - band[3] * z[2] - band[4] * z[3];
            // The older slot is filled first; the other order would lose the previous input.
            z[1] = z[0];
            z[0] = in;
            z[3] = z[2];
            z[2] = y;
            side[c] = wetGain * y;
        }
        outL = side[0];
        outR = side[1];
    }

private:
    static double Read(const std::vector<double>& line, int d)
    {
        return line.size() >= static_cast<size_t>(d) ? line[line.size() - static_cast<size_t>(d)] : 0.0;
    }

    bool up;
    int knob;
    int taps[6];
    double level, feedback[2], dampInput, wetGain, gain = 0.25;
    double band[5] = {};
    double damp[2] = {}, bandState[2][4] = {};
    std::vector<double> lines[6];
};

TEST_F(ReverbSpace, SpaceImpulseResponseFollowsItsNetwork)
{
    struct Case
    {
        int number, knob;
    };
    // Number 20 below a quarter turn: its input normaliser 251 and its width ramp.
    const Case cases[] = {{SCENE_FX_REVERB_UP_TYPE2, 150}, {SCENE_FX_REVERB_DOWN_TYPE2, 20}};
    for (const Case& c : cases)
    {
        // The reference has every line active from the start, so the engine must have passed its
        // last priming stage, at 15,120 samples, before the impulse.
        constexpr int kPrimeFrames = 480;
        Start(c.number, c.knob);
        E().cmdWords.value[CMD_SCENE_FX] = static_cast<std::int16_t>(c.number);
        E().cmdWords.value[CMD_BEAT_MS] = 500;
        E().cmdWords.value[CMD_SCN_KNOB_PUSH] = 120;
        ReferenceSpace reference(c.number, c.knob);
        double peak = 0.0, error = 0.0, pulled = 0.0;
        // The 1100 frames after priming are 35,200 samples, enough for two trips through the
        // longer feedback delay.
        for (int f = 0; f < kPrimeFrames + 1100; ++f)
        {
            E().cmdWords.halfBeatFlag = f % 100 == 0 ? 1 : 0;
            std::fill_n(E().sceneFxInL, kFrame, 0.0f);
            std::fill_n(E().sceneFxInR, kFrame, 0.0f);
            if (f == kPrimeFrames)
                E().sceneFxInL[3] = 1.0f;
            E().ScnfxSpace(E().sceneFxInL, E().sceneFxInR);
            if (f < kPrimeFrames)
                continue;
            // Called after the engine, whose call fills the modulation buffer for this frame, and
            // before the samples, since the band-pass is fixed for a whole frame.
            reference.Frame(E().sceneModBuf[0]);
            pulled = std::max(pulled, double(E().sceneModBuf[0]));
            for (int i = 0; i < kFrame; ++i)
            {
                double outL, outR;
                reference.Step(E().sceneFxInL[i], 0.0, outL, outR);
                peak = std::max({peak, std::fabs(outL), std::fabs(outR)});
                error = std::max({error, std::fabs(E().sceneWetL[i] - outL), std::fabs(E().sceneWetR[i] - outR)});
            }
        }
        // The push must have moved the band-pass by more than 50 knob steps, so the comparison
        // covers a moving filter.
        EXPECT_GT(pulled, 0.5) << c.number;
        EXPECT_GT(peak, 1e-3) << c.number;
        EXPECT_LT(error, 1e-4 * peak) << c.number;
    }
}

// --- Input band-pass table -----------------------------------------------------------------------

TEST(ReverbBandPassTable, HoldsTheGivenRowsAndSweepsSmoothly)
{
    struct Row
    {
        int row;
        double b0, a1, a2;
    };
    const Row given[] = {{4, 0.582480133, -0.834714651, -0.16496025},   {26, 0.592215478, -0.815224648, -0.184430972},
                         {64, 0.150522396, -1.69802094, 0.698955178},   {128, 0.0449876636, -1.90689993, 0.910024703},
                         {192, 0.0489079095, -1.87665141, 0.902184188}, {255, 0.0885275081, -1.47886682, 0.822944999}};
    const float* t = scene_rvb_bpf_in_t;
    for (const Row& r : given)
    {
        const float* c = t + r.row * kBiquadCoefs;
        EXPECT_NEAR(c[0], r.b0, 1e-6) << r.row;
        EXPECT_NEAR(c[3], r.a1, 1e-6) << r.row;
        EXPECT_NEAR(c[4], r.a2, 1e-6) << r.row;
    }
    // The first four rows pass the signal through unchanged.
    for (int row = 0; row < 4; ++row)
        for (int i = 0; i < kBiquadCoefs; ++i)
            EXPECT_EQ(t[row * kBiquadCoefs + i], i == 0 ? 1.0f : 0.0f);
    // Constant-peak band-passes whose centre rises monotonically.
    double lastCentre = 0.0;
    for (int row = 4; row < kReverbBpfInRows; ++row)
    {
        const float* c = t + row * kBiquadCoefs;
        EXPECT_EQ(c[1], 0.0f);
        EXPECT_EQ(c[2], -c[0]);
        // Recovers the bandwidth term from a2 = (1 - alpha) / (1 + alpha). Row 128 gives 0.0471,
        // and alpha / (1 + alpha) = 0.04499 matches its b0, which means a gain of 1 at the centre.
        const double alpha = (1.0 - c[4]) / (1.0 + c[4]);
        EXPECT_NEAR(c[0], alpha / (1.0 + alpha), 1e-6) << row;
        // Solves a1 = -2 cos(w) / (1 + alpha) for the centre frequency; row 128 comes out at about
        // 437 Hz.
        const double centre = std::acos(-c[3] * (1.0 + alpha) / 2.0) * kRate / (2.0 * kPi);
        EXPECT_GT(centre, lastCentre) << row;
        lastCentre = centre;
    }
}
} // namespace
