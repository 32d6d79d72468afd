/*
 * Turns the dry input into a stereo wet signal, one frame per call of ScnfxReverb. A start flag
 * first resets the state to the current knob. Each frame then filters and levels the input, plans
 * any size change, and either fills the lines silently or runs them: ReverbRunLines tabulates
 * every line's delay and gain per sample, ReverbPair reads, mixes and refeeds the rings from that
 * table, and ReverbAllpass and the output filters work on the wet buffers in place. All rings
 * share one write offset, which moves on only after the last of them has been written.
 */
#include "ReverbTables.h"
#include "SceneFxTypes.h"

#include "core/FiniteSample.h"
#include "core/PluginBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

// The reverb Scene FX (up: number 5, down: number 10). Five pairs of feedback lines, one line of
// each pair in the left bank and one in the right, each pair one loop whose halves feed the two
// wet channels; then two all-passes per channel and two output filters. The knob sets a size
// factor that scales the ten line lengths, gliding one knob step at a time; the loop gains follow
// from one fixed decay time. After a start the lines are primed for 388 frames, silent.

using namespace vornax;

namespace
{
// Wrapping the write offset with this mask works only while the region length is a power of two.
constexpr std::int32_t kRegionMask = kReverbRegionLength - 1;
constexpr std::int32_t kBankFloats = kReverbRegionLength * kReverbRegions;
constexpr int kFrame = PluginBase::kFrameSize;
constexpr float kFrameSamples = static_cast<float>(kFrame);
/** Samples fetched per line: room for a line shrinking by up to 15 samples within one frame
    (the fastest glides shrink one by about 9.4). */
constexpr int kFetchLength = 48;
constexpr int kAllpassFetchLength = 40;

// Entries 0 to 4 are the left lines and 5 to 9 the right ones, so pair 0 is 1060 with 1856.
// Entries 10 to 13 are the all-pass delays, which the size factor does not scale.
constexpr std::uint32_t kBaseLength[kReverbBaseLengths] = {1060, 1916, 1145, 1992, 1032, 1856, 1115,
                                                           1961, 1190, 1146, 335,  1091, 395,  1031};
constexpr int kAllpassLine[2][2] = {{10, 11}, {12, 13}}; // [bank][stage]
// The five pairs take regions 1 to 5 of each bank, so these two must stay above them or the rings
// would overwrite each other.
constexpr int kAllpassRegion[2] = {6, 7};
constexpr int kFirstPairRegion = 1;

/** RT = 49 x ((127 - 3) / 252)^3 + 1 seconds. */
constexpr float kRtScale = 49.0f;
constexpr float kRtCube = 0.11914162f;
constexpr float kRate = 48000.0f;
constexpr float kDecadesPer60Db = -3.0f;

// First-order sets hold two numerator terms and then one feedback term, which is why the filter
// calls pass the set and the set + 2. The five-term biquads split at + 3 in the same way.
constexpr float kHp25[3] = {0.99836641f, -0.99836641f, -0.99673289f};
constexpr float kLp10k[3] = {0.56582624f, 0.56582624f, -0.1316525f};
constexpr float kHp80[3] = {0.99479121f, -0.99479121f, -0.98958248f};
constexpr float kUpOutHighPass[5] = {0.94979757f, -1.8995951f, 0.94979757f, -1.8970733f, 0.90211701f};
constexpr float kDownOutLowPass[5] = {0.33403245f, 0.66806489f, 0.33403245f, 0.1600263f, 0.17610347f};
constexpr float kAllpassGain = 0.7f;

// Glides start slowly: the frames spent on one knob step begin here and change by only one per
// step towards 10 to 14.
constexpr std::int16_t kStartGlideFrames = 60;
constexpr int kGlideSlowest = 15;
constexpr int kGlideSpeedUpSteps = 5;
// With 32-sample frames, 387 frames give 12384 samples, one short, so priming ends with the 388th.
// That is more than the longest line, 3.3 x 1992 = 6573 samples, so the first audible read finds
// primed samples only.
constexpr std::uint32_t kPrimeSamples = 12385;
constexpr float kUpInputLevel = 0.189f;
constexpr float kUpBandBoost = 0.8f;

// The feed reaches full gain at a quarter of the normalised knob and is zero at x = 0, so nothing
// new enters the lines there.
float FeedGain(float x) { return std::min(4.0f * x, 1.0f); }

/** The size parameter T of a knob value. */
float SizeParameter(bool up, int v)
{
    constexpr float kSpan = 99.0f;
    if (up)
        return v <= kSceneKnobRest ? 100.0f : static_cast<float>(255 - v) * kSceneKnobScale * kSpan + 1.0f;
    return v <= kSceneKnobRest ? 1.0f : static_cast<float>(v - kSceneKnobRest) * kSceneKnobScale * kSpan + 1.0f;
}

/** The factor f on the base lengths: 3.3 down to 0.3 (up), 0.38249 up to 2.0803 (down). */
float SizeFactor(bool up, float t)
{
    if (up)
    {
        // a runs from -1 at T = 100 to 0 at T = 1. The fourth power makes most of the shrinking
        // happen early: T = 50 gives a = -0.495 and a factor of about 0.48.
        const float a = (100.0f - t) * 0.01010101f - 1.0f;
        return 3.0f * a * a * a * a + 0.3f;
    }
    const float a = 0.02306f * t + 1.01f;
    return 0.171f * a * a + 0.2f;
}

float InputLevel(bool up, float t)
{
    if (up)
        return kUpInputLevel;
    // Above T = 55 the level stays at 0.2. Below it a parabola falls away, and under 17 a second
    // one, zero at the joint, lifts the low end: T = 1 gives 0.0072 + 0.0461 = 0.053.
    const float tc = std::min(t, 55.0f);
    float level = 0.2f - 0.2f * (tc - 55.0f) * (tc - 55.0f) * 0.0003305785f;
    if (tc < 17.0f)
    {
        const float b = (tc - 17.0f) * 0.1f;
        level += 0.018f * b * b;
    }
    return level;
}

float OutputLevel(bool up, int k1)
{
    // k1 is the knob step the lines are gliding to, not the slewed knob. The level holds 0.84 up
    // to 200 and falls to about 0.736 at 255.
    if (up)
        return k1 < 200 ? 0.84f : 0.84f - static_cast<float>(k1 - 200) * 0.018181818f * 0.1043379f;
    const float a = static_cast<float>(std::min(k1, 183)) * 0.0054644807f;
    const float p = 0.22263062f;
    const float p7 = p * p * p * p * p * p * p;
    return (a * a * p7 + 0.7773694f) * 0.555f;
}

// Down fades the dry signal over the upper half of the knob: x = 0.75 gives 0.5 and x = 1 gives 0.
float DryLaw(bool up, float x) { return up || x <= 0.5f ? 1.0f : 2.0f - 2.0f * x; }

// The reciprocal of the decay time in samples: 49 x 0.11914 + 1 = 6.838 s, or about 328221 samples
// at 48 kHz.
float DecayRate() { return 1.0f / ((kRtScale * kRtCube + 1.0f) * kRate); }

/** 10^(-3 L rate): the loop gain that takes 60 dB off in the decay time. */
float LoopGain(float length, float rate)
{
    // Longer lines get a lower gain, so all of them decay at the same speed whatever the size. A
    // line of 1060 x 3.3 = 3498 samples gets 10^-0.032, about 0.929.
    return static_cast<float>(std::pow(10.0, static_cast<double>(kDecadesPer60Db * length * rate)));
}

// Any other effect number is handled as the down reverb.
bool IsUp(std::int16_t number) { return number == SCENE_FX_REVERB_UP_TYPE1; }
} // namespace

// Must run before the first ScnfxReverb, with tablePointers already filled: the table pointers are
// set here and a start does not renew them.
void PluginBase::InitScnfxReverbGVariable()
{
    ReverbState& r = reverb;
    std::copy(std::begin(kBaseLength), std::end(kBaseLength), r.reverbBaseLength);
    std::copy(std::begin(kHp25), std::end(kHp25), r.reverbHp25);
    std::copy(std::begin(kLp10k), std::end(kLp10k), r.reverbLp10k);
    std::copy(std::begin(kHp80), std::end(kHp80), r.reverbHp80);
    std::fill(std::begin(r.reverbAllpassGain), std::end(r.reverbAllpassGain), kAllpassGain);
    r.reverbGlideFrames = kStartGlideFrames;
    r.bpfInTable = tablePointers.scene_rvb_bpf_in_t;
    r.lpfTable = tablePointers.scene_rvb_lpf_t;
    r.hpfTable = tablePointers.scene_rvb_hpf_t;
    r.bpfTable = tablePointers.scene_rvb_bpf_t;
}

// Puts the effect at the current knob without a glide. The rings themselves are not cleared;
// resetting the prime count makes ReverbPrime overwrite them before they are heard.
void PluginBase::StartScnfxReverb()
{
    ReverbState& r = reverb;
    const bool up = IsUp(sceneRunningFx);
    const std::int16_t k = SceneKnobWord(static_cast<std::int16_t>(cmdWords.value[CMD_SCN_KNOB_ROT]));

    std::copy(std::begin(kBaseLength), std::end(kBaseLength), r.reverbBaseLength);
    r.writeOffset = 0;
    std::memset(r.reverbInState, 0, sizeof r.reverbInState);
    std::memset(r.reverbHpState, 0, sizeof r.reverbHpState);
    std::memset(r.reverbOutState, 0, sizeof r.reverbOutState);
    std::memset(r.reverbFetch, 0, sizeof r.reverbFetch);
    r.reverbPrimed = 0;
    r.reverbPrimeCount = 0;

    // Setting all three to the same value keeps ReverbGlide idle until the knob moves again.
    r.reverbSizeKnob = r.reverbSizeKnobNext = sceneKnobSlew = k;
    r.reverbFeedGain = FeedGain(SceneKnobNormalised(k));
    const float f = SizeFactor(up, SizeParameter(up, k));
    r.reverbDecayRate = DecayRate();
    for (int i = 0; i < kReverbLines; ++i)
    {
        r.reverbLength[i] = r.reverbLengthTarget[i] = f * static_cast<float>(r.reverbBaseLength[i]);
        r.reverbGain[i] = r.reverbGainTarget[i] = LoopGain(r.reverbLength[i], r.reverbDecayRate);
        r.reverbLengthStep[i] = r.reverbGainStep[i] = 0.0f;
    }

    r.reverbGlideFrames = kStartGlideFrames;
    r.reverbGlideCount = 0;
    r.reverbOutLevelCount = 0;
    // Slot 0 is the target level, slot 1 the current one and slot 2 the step added per sample.
    r.reverbOutLevel[0] = r.reverbOutLevel[1] = OutputLevel(up, k);
    r.reverbOutLevel[2] = 0.0f;

    std::copy(std::begin(kHp25), std::end(kHp25), r.reverbHp25);
    std::copy(std::begin(kLp10k), std::end(kLp10k), r.reverbLp10k);
    std::copy(std::begin(kHp80), std::end(kHp80), r.reverbHp80);
    modKnobLfo.resetFlag = 1;
    std::fill(std::begin(sceneModBuf), std::end(sceneModBuf), 0.0f);
    sceneFxStartFlag = 0;
}

void PluginBase::ReverbInput(const float* inL, const float* inR, float* feedL, float* feedR)
{
    ReverbState& r = reverb;
    const bool up = IsUp(sceneRunningFx);
    const float x = SceneKnobNormalised(sceneKnobSlew);
    const float previous = r.reverbFeedGain;
    const float next = FeedGain(x);
    for (int i = 0; i < kFrame; ++i)
    {
        // Counting from i + 1 makes the last sample land exactly on the new gain, so the next
        // frame continues without a jump.
        const float feed = previous + static_cast<float>(i + 1) * (next - previous) / kFrameSamples;
        // Checked before any filter or ring sees it, since a NaN that entered a feedback loop
        // would keep circulating.
        feedL[i] = FiniteOrSilent(inL[i] * r.reverbInputLevel * feed);
        feedR[i] = FiniteOrSilent(inR[i] * r.reverbInputLevel * feed);
    }
    r.reverbFeedGain = next;

    if (up)
    {
        DSPF_sp_biquad2_sa(feedL, r.reverbInBiquad, r.reverbInBiquad + 3, feedL, feedR, r.reverbInBiquad,
                           r.reverbInBiquad + 3, feedR, r.reverbInState, kFrame);
        const float boost = 1.0f + kUpBandBoost * x * x * x * x;
        for (int i = 0; i < kFrame; ++i)
        {
            feedL[i] *= boost;
            feedR[i] *= boost;
        }
    }
    else
    {
        // The two filters run in series and each needs its own memory: the low-pass uses the start
        // of reverbInState, the high-pass the part from index 2. The up biquad uses the same
        // array, which a start clears.
        DSPF_sp_1st_order_sa(feedL, r.reverbLp10k, r.reverbLp10k + 2, feedL, feedR, r.reverbLp10k, r.reverbLp10k + 2,
                             feedR, r.reverbInState, kFrame);
        DSPF_sp_1st_order_sa(feedL, r.reverbHp80, r.reverbHp80 + 2, feedL, feedR, r.reverbHp80, r.reverbHp80 + 2, feedR,
                             r.reverbInState + 2, kFrame);
    }
}

// Plans a glide of a single knob step and leaves the stepping to ReverbRunLines. A knob move
// during a glide waits until that step has landed, so a large move becomes a chain of short
// glides.
void PluginBase::ReverbGlide(std::int16_t knob)
{
    ReverbState& r = reverb;
    if (r.reverbGlideCount != 0 || knob == r.reverbSizeKnob)
        return;
    const bool up = IsUp(sceneRunningFx);
    const int distance = std::abs(knob - r.reverbSizeKnob);
    // The further the knob is away, the faster the steps: a distance of 1 aims at 14 frames per
    // step, 5 or more at 10.
    const int goal = kGlideSlowest - std::min(distance, kGlideSpeedUpSteps);
    if (r.reverbGlideFrames > goal)
        --r.reverbGlideFrames;
    else if (r.reverbGlideFrames < goal)
        ++r.reverbGlideFrames;
    const std::int16_t frames = r.reverbGlideFrames;
    r.reverbSizeKnobNext = static_cast<std::int16_t>(r.reverbSizeKnob + (knob > r.reverbSizeKnob ? 1 : -1));
    r.reverbGlideCount = frames;

    const float f = SizeFactor(up, SizeParameter(up, r.reverbSizeKnobNext));
    // Steps are per sample, so a 14-frame glide is spread over 14 x 32 = 448 samples.
    const float samples = static_cast<float>(frames * kFrame);
    for (int i = 0; i < kReverbLines; ++i)
    {
        r.reverbLengthTarget[i] = f * static_cast<float>(r.reverbBaseLength[i]);
        r.reverbGainTarget[i] = LoopGain(r.reverbLengthTarget[i], r.reverbDecayRate);
        r.reverbLengthStep[i] = (r.reverbLengthTarget[i] - r.reverbLength[i]) / samples;
        r.reverbGainStep[i] = (r.reverbGainTarget[i] - r.reverbGain[i]) / samples;
    }
    r.reverbOutLevel[0] = OutputLevel(up, r.reverbSizeKnobNext);
    r.reverbOutLevelCount = static_cast<std::int16_t>(kRampFrames);
    r.reverbOutLevel[2] = (r.reverbOutLevel[0] - r.reverbOutLevel[1]) / static_cast<float>(kRampFrames * kFrame);
}

// Call once per frame and before the pairs, because it advances the stored lengths and gains.
void PluginBase::ReverbRunLines(ReverbLineRun& run)
{
    // All ten lines step together, so that the per-sample sums run side by side.
    ReverbState& r = reverb;
    float length[kReverbLines], gain[kReverbLines];
    std::copy(std::begin(r.reverbLength), std::end(r.reverbLength), length);
    std::copy(std::begin(r.reverbGain), std::end(r.reverbGain), gain);
    for (int j = 0; j < kFrame; ++j)
    {
        for (int i = 0; i < kReverbLines; ++i)
        {
            // Lengths glide as fractions but are read at whole samples, so a gliding delay changes
            // in steps of one sample.
            run.delay[j][i] = static_cast<std::int32_t>(length[i]);
            length[i] += r.reverbLengthStep[i];
            run.gain[j][i] = gain[i];
            gain[i] += r.reverbGainStep[i];
        }
    }
    // The extra row is needed because ReverbPair takes the wet gain from row j + 1, which for the
    // last sample is row kFrame.
    std::copy(std::begin(gain), std::end(gain), run.gain[kFrame]);
    std::copy(std::begin(length), std::end(length), r.reverbLength);
    std::copy(std::begin(gain), std::end(gain), r.reverbGain);
}

// Reads the whole frame from both lines before writing either. This works because the shortest
// line, 0.3 x 1032 = 309 samples, is far longer than a frame, so no read needs a sample written in
// the same frame.
void PluginBase::ReverbPair(int pair, const ReverbLineRun& run, const float* feedL, const float* feedR)
{
    ReverbState& r = reverb;
    const int lines[2] = {pair, pair + kReverbPairs};
    const std::int32_t w = r.writeOffset;
    float* regions[2];
    float* wet[2] = {sceneWetL, sceneWetR};
    for (int side = 0; side < 2; ++side)
    {
        const int line = lines[side];
        regions[side] =
            delayMemory.sceneDelayMemory + side * kBankFloats + (pair + kFirstPairRegion) * kReverbRegionLength;
        // r[j] is the region's sample at w + j - trunc(l), read from a fetch starting at
        // w - trunc(l0) - 1; the wet signal takes it at the gain after j + 1 steps.
        float* fetch = r.reverbFetch[side];
        float* read = r.reverbRead[side];
        const std::int32_t start = run.delay[0][line];
        ReadMonoRing(regions[side], kReverbRegionLength, w - start - 1, fetch, kFetchLength);
        // The step has one sign within a frame, so equal first and last delays mean that none
        // changed and a plain copy will do. Otherwise each sample is indexed on its own: a line
        // that has shrunk by 8 at j = 20 reads fetch[29] instead of fetch[21].
        if (run.delay[kFrame - 1][line] == start)
            std::copy_n(fetch + 1, kFrame, read);
        else
            for (int j = 0; j < kFrame; ++j)
                read[j] = fetch[std::clamp(1 + j + start - run.delay[j][line], 0, kReverbFetchSlot - 1)];
        // Pair 0 overwrites the wet buffers and the others add to them, so it has to run first.
        for (int j = 0; j < kFrame; ++j)
            wet[side][j] = (pair == 0 ? 0.0f : wet[side][j]) + run.gain[j + 1][line] * read[j];
    }

    float* read[2] = {r.reverbRead[0], r.reverbRead[1]};
    // Filtered after the wet sum, so the high-pass acts only on what goes round the loop again.
    // Each pair keeps its own filter state.
    if (IsUp(sceneRunningFx))
        DSPF_sp_1st_order_sa(read[0], r.reverbHp25, r.reverbHp25 + 2, read[0], read[1], r.reverbHp25, r.reverbHp25 + 2,
                             read[1], r.reverbHpState[pair], kFrame);

    // Each line is fed by the other line of its pair, with that line's gain one step behind.
    for (int j = 0; j < kFrame; ++j)
    {
        r.reverbFeed[0][j] = feedL[j] + run.gain[j][lines[1]] * read[1][j];
        r.reverbFeed[1][j] = feedR[j] + run.gain[j][lines[0]] * read[0][j];
    }
    WriteMonoRing(regions[0], w, r.reverbFeed[0], kFrame);
    WriteMonoRing(regions[1], w, r.reverbFeed[1], kFrame);
}

// Filters wet in place, with its own ring and a fixed delay. The shortest delay, 335 samples,
// exceeds the 40 fetched, so the fetch never reaches the frame about to be written.
void PluginBase::ReverbAllpass(int bank, int region, std::uint32_t delay, float* wet)
{
    ReverbState& r = reverb;
    const std::int32_t w = r.writeOffset;
    float* ring = delayMemory.sceneDelayMemory + bank * kBankFloats + region * kReverbRegionLength;
    float* x = sceneScratch[2];
    float* fetch = r.reverbFetch[2 + bank];
    const float g = r.reverbAllpassGain[bank];
    // The ring needs the input again after wet[j] has been replaced by the output, hence the copy.
    std::copy(wet, wet + kFrame, x);
    ReadMonoRing(ring, kReverbRegionLength, w - static_cast<std::int32_t>(delay), fetch, kAllpassFetchLength);
    for (int j = 0; j < kFrame; ++j)
    {
        // The delayed sample minus g times the input goes out, and the input plus g times that
        // output goes into the ring. With the same g in both places the stage passes all
        // frequencies equally and only smears them in time.
        const float y = fetch[j] - g * x[j];
        wet[j] = y;
        r.reverbFeed[bank][j] = x[j] + g * y;
    }
    WriteMonoRing(ring, w, r.reverbFeed[bank], kFrame);
}

// Stands in for the line run after a start: fills the pair lines with the plain feed, without
// feedback, and keeps the output silent.
void PluginBase::ReverbPrime(const float* feedL, const float* feedR)
{
    ReverbState& r = reverb;
    const std::int32_t w = r.writeOffset;
    std::fill(std::begin(sceneWetL), std::end(sceneWetL), 0.0f);
    std::fill(std::begin(sceneWetR), std::end(sceneWetR), 0.0f);
    const float* feeds[2] = {feedL, feedR};
    for (int bank = 0; bank < 2; ++bank)
    {
        float* base = delayMemory.sceneDelayMemory + bank * kBankFloats;
        for (int region = kFirstPairRegion; region < kFirstPairRegion + kReverbPairs; ++region)
            WriteMonoRing(base + region * kReverbRegionLength, w, feeds[bank], kFrame);
        // This fill does not wrap. It stays inside the region because the write offset starts at 0
        // and moves in whole frames, so a frame never straddles the region's end.
        for (int region : kAllpassRegion)
            std::fill_n(base + region * kReverbRegionLength + w, kFrame, 0.0f);
    }
    r.reverbPrimeCount += kFrame;
    if (r.reverbPrimeCount >= kPrimeSamples)
        r.reverbPrimed = 1;
}

void PluginBase::ScnfxReverb(float* inL, float* inR)
{
    ReverbState& r = reverb;
    const bool up = IsUp(sceneRunningFx);
    const std::int16_t k = SceneKnobWord(static_cast<std::int16_t>(cmdWords.value[CMD_SCN_KNOB_ROT]));

    // Kept in a local because StartScnfxReverb clears the flag, and the mix request must still
    // follow.
    const bool start = sceneFxStartFlag == 1;
    if (start)
        StartScnfxReverb();
    if (start || sceneRequestChanged == 1)
        SceneMixRequestChange();
    r.reverbDecayRate = DecayRate();
    StepSceneKnobSlew();
    const float x = SceneKnobNormalised(sceneKnobSlew);
    // In the tail the dry signal heads back to unity whatever the knob says.
    SceneMixTargets(sceneFxState == SCENE_FX_STATE_TAIL ? 1.0f : DryLaw(up, x));
    if (up)
        std::copy_n(r.bpfInTable + sceneKnobSlew * kBiquadCoefs, kBiquadCoefs, r.reverbInBiquad);
    // Follows the size step the lines have reached, while the feed gain and the input band follow
    // the slewed knob.
    r.reverbInputLevel = InputLevel(up, SizeParameter(up, r.reverbSizeKnob));

    float* feedL = sceneScratch[0];
    float* feedR = sceneScratch[1];
    ReverbInput(inL, inR, feedL, feedR);
    // Gets the raw knob word, not the slewed one, since the glide does its own smoothing.
    ReverbGlide(k);
    sceneKnobMoved = r.reverbGlideCount != 0 ? 1 : 0;
    std::fill(std::begin(r.reverbAllpassGain), std::end(r.reverbAllpassGain), kAllpassGain);
    CalcModKnobLfo(1);
    std::copy_n(up ? r.lpfTable : kDownOutLowPass, kBiquadCoefs, r.reverbOutBiquadA);
    std::copy_n(up ? kUpOutHighPass : r.hpfTable, kBiquadCoefs, r.reverbOutBiquadB);

    // Sampled before ReverbPrime can set it, so the frame that completes priming is still silent.
    const bool primed = r.reverbPrimed != 0;
    if (primed)
    {
        ReverbLineRun run;
        ReverbRunLines(run);
        for (int pair = 0; pair < kReverbPairs; ++pair)
            ReverbPair(pair, run, feedL, feedR);
        float* wet[2] = {sceneWetL, sceneWetR};
        // Both channels pass stage 0 before stage 1: the left through delays 335 and 1091, the
        // right through 395 and 1031.
        for (int stage = 0; stage < 2; ++stage)
            for (int bank = 0; bank < 2; ++bank)
                ReverbAllpass(bank, kAllpassRegion[stage], r.reverbBaseLength[kAllpassLine[bank][stage]], wet[bank]);
        const float* sets[2] = {r.reverbOutBiquadA, r.reverbOutBiquadB};
        for (int f = 0; f < 2; ++f)
            DSPF_sp_biquad2_sa(sceneWetL, sets[f], sets[f] + 3, sceneWetL, sceneWetR, sets[f], sets[f] + 3, sceneWetR,
                               r.reverbOutState[f], kFrame);
    }
    else
    {
        ReverbPrime(feedL, feedR);
    }
    // Moved only now, because every ring read and write above is relative to the same offset.
    r.writeOffset = (r.writeOffset + kFrame) & kRegionMask;

    // Frame end: the glide lands on its targets, the wet signal takes the output level.
    if (r.reverbGlideCount != 0 && --r.reverbGlideCount == 0)
    {
        // Copying the targets removes the rounding error gathered over hundreds of small
        // additions. During priming ReverbRunLines does not run, so this copy alone moves the
        // lengths then.
        std::copy(std::begin(r.reverbLengthTarget), std::end(r.reverbLengthTarget), r.reverbLength);
        std::copy(std::begin(r.reverbGainTarget), std::end(r.reverbGainTarget), r.reverbGain);
        std::fill(std::begin(r.reverbLengthStep), std::end(r.reverbLengthStep), 0.0f);
        std::fill(std::begin(r.reverbGainStep), std::end(r.reverbGainStep), 0.0f);
        r.reverbSizeKnob = r.reverbSizeKnobNext;
    }
    SceneMixDryCurve();
    const float g = primed ? 1.0f : 0.0f;
    for (int i = 0; i < kFrame; ++i)
    {
        r.reverbOutLevel[1] += r.reverbOutLevel[2];
        const float level = g * r.reverbOutLevel[1] * (1.0f - sceneModBuf[i]);
        sceneWetL[i] *= level;
        sceneWetR[i] *= level;
    }
    SceneMixFrameEnd();
    // Counts down the frames of the level ramp, then sets the exact target and stops the step,
    // which would otherwise go on being added each sample.
    if (r.reverbOutLevelCount != 0 && --r.reverbOutLevelCount == 0)
    {
        r.reverbOutLevel[1] = r.reverbOutLevel[0];
        r.reverbOutLevel[2] = 0.0f;
    }
}
