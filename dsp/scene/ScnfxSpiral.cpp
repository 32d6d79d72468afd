/*
 * ScnfxSpiral handles a start or a changed request, then reads the line around the current delay,
 * glides and wobbles the read positions, and mixes the repeat with the new input. That sum is
 * limited, filtered and split: one copy is scaled by the loop factor and written back to the line,
 * the other gets its own low-pass and level and is heard. SpiralGlide must run before
 * SpiralWobble, which adjusts the positions it leaves in spiralPos and spiralFrac. spiralHold
 * links the frames: the input average raises it, the limiter uses it, and SpiralQuietAndMean
 * lowers it once the output has gone quiet.
 */
#include "SceneFxTypes.h"

#include "core/FiniteSample.h"
#include "core/PluginBase.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The spiral Scene FX (numbers 4 and 9): a stereo feedback delay whose loop gain may exceed 1 and
// whose loop is hard-limited at a level that follows the input, so repeats build up. A new delay
// from the knob is reached by gliding, which bends the pitch of what is in the line. Until the
// line is filled the first repeat comes from the input-history ring.

using namespace vornax;

namespace
{
constexpr int kFloatsPerPair = 2;
/** Pairs of the window before the read position, so that a shrinking delay stays inside it. */
constexpr int kWindowLead = 5;
// Both the line's fade-in and the history's fade-out take 160 samples.
constexpr float kRampStep = 1.0f / 160.0f;
constexpr std::int32_t kOpenAfter = 484;
constexpr std::uint32_t kFillLimitPerMs = 384;

// A row holds three feed-forward coefficients followed by two feedback ones, which is why the
// filter calls pass the row and the row + 3.
constexpr SpiralCoefs kCoefs = {
    {0.9682207f, -1.9364414f, 0.9682207f, -1.9362547f, 0.93662804f},
    {0.295495f, 0.59099f, 0.295495f, 0.01527174f, 0.16670832f},
    {0.2928749f, 0.5857498f, 0.2928749f, -7.18e-17f, 0.17149958f},
    {0.14199542f, 0.28399083f, 0.14199542f, -0.19833817f, -0.23368017f},
};
// Picks each filter's row in spiralFilterState. The filters sit at different points of the signal
// path, so two of them sharing a row would corrupt each other's history.
enum SpiralFilter
{
    kHp150 = 0,
    kLp12100 = 1,
    kLp12000 = 2,
    kLp10000 = 3,
};

// Knob laws.
constexpr int kUpLongMs = 100;
constexpr float kUpRangeMs = 95.0f;
constexpr int kUpShortMs = 5;
constexpr int kDownShortMs = 10;
constexpr std::int16_t kMinBeatMs = 10;
constexpr std::int16_t kMaxBeatMs = 3990;
constexpr float kLoopBase = 0.8f;
constexpr float kLoopRise = 0.7f;
constexpr float kLoopRiseTail = 0.193f;
constexpr float kUpGrowing = 0.1f;
constexpr float kUpShrinking = 0.7019171f;
constexpr float kDownGlide = 0.17001048f;

// Glide.
constexpr float kCreep = 0.01f;
// Slightly above kCreep, so that a glide already slowed to creep speed passes the arrival test
// despite rounding.
constexpr float kCreepEnds = 0.011f;
constexpr int kLastStretch = 47;
constexpr int kLastStretchMinSamples = 32;
constexpr float kSpeedFollow = 0.020833334f;
// Speed is the change of delay per sample, so the line plays back at 1 - speed: -2 means three
// times normal speed and 0.8 means one fifth. Staying below 1 keeps the read moving forward.
constexpr float kSpeedLowest = -2.0f;
constexpr float kSpeedHighest = 0.8f;
constexpr float kWobbleStep = 2.0833334e-6f;

// Level and limit.
constexpr float kDelayShare = 1.0416667e-5f; // 1 / 96,000: also the level's per-sample share
constexpr float kLevelSlope = 0.181f;
constexpr float kLevelBase = 0.32f;
constexpr float kLevelMax = 0.3f;
constexpr float kPlus3dB = 1.4125375f;
constexpr float kPlus2dB = 1.2589254f;
constexpr int kQuietKnob = 50;
constexpr float kQuietSlope = 0.02f * 0.99f;
constexpr float kQuietFloor = 0.01f;
constexpr float kOutputGain = 1.3f;
// Beats up to 320 ms use this minimum, as 320 * 0.375 = 120; a beat of 500 ms gives 187 frames.
constexpr std::int32_t kMinAvgFrames = 120;
constexpr float kAvgFramesPerMs = 0.375f;
constexpr float kHoldReseed = 1.5f;
constexpr float kQuietShare = 0.001f;
constexpr std::int32_t kQuietSamples = 4800;
constexpr float kMinus1dB = 0.8912509f;
constexpr std::int32_t kMeanFrames = 1500;
constexpr float kMeanScale = 0.00066666666f;

constexpr std::int16_t kUpStartFrames = 117;
constexpr std::int32_t kUpReadOffset = 2304;
constexpr std::int16_t kDownStartFrames = 48;
constexpr std::int32_t kDownReadOffset = 3456;

bool IsUp(int n) { return n == SCENE_FX_SPIRAL_UP_TYPE1; }

// The up variant shortens the delay from 100 ms at rest to 5 ms at k = 255, while the down variant
// lengthens it from 10 ms towards the beat. Results are cut to whole milliseconds.
std::int16_t DelayMs(bool up, int k, std::int16_t beatMs)
{
    if (up)
        return static_cast<std::int16_t>(
            k <= kSceneKnobRest
                ? kUpLongMs
                : static_cast<int>(static_cast<float>(255 - k) * kSceneKnobScale * kUpRangeMs + kUpShortMs));
    return static_cast<std::int16_t>(k <= kSceneKnobRest ? kDownShortMs
                                                         : static_cast<int>(static_cast<float>(beatMs - kDownShortMs) *
                                                                                static_cast<float>(k - kSceneKnobRest) *
                                                                                kSceneKnobScale +
                                                                            kDownShortMs));
}

float InputGain(float x) { return std::min(4.0f * x, 1.0f); }

// From a tenth of the range the factor is 1.5, at 0.05 it is 1.15 and at 0 it is 0.8. In the tail
// it tops out at 0.993, just below 1, so the repeats can fade out.
float LoopFactor(float x, bool tail)
{
    return std::min(10.0f * x, 1.0f) * (tail ? kLoopRiseTail : kLoopRise) + kLoopBase;
}

/** The level law at loop factor f and delay delaySamples; the quiet knob scales it down. */
float Level(float f, double delaySamples, float gain, int knob)
{
    const float a = std::min(static_cast<float>(delaySamples) * kDelayShare, 1.0f);
    float level = std::min(1.0f - ((1.0f - a) * kLevelSlope + kLevelBase) * f, kLevelMax) * kPlus3dB * gain;
    // The factor runs from 0.01 at knob 0 to 0.98 at 49 and would be exactly 1 at 50, so there is
    // no jump where the scaling ends.
    if (knob < kQuietKnob)
        level *= static_cast<float>(knob) * kQuietSlope + kQuietFloor;
    return level;
}
} // namespace

// Sets all four filters. A start rewrites just spiralHp150 and spiralLp12100, so the other two
// rely on this call having been made before the first frame.
void PluginBase::InitScnfxSpiralGVariable() { spiral.coefs = kCoefs; }

// Sets the delay directly to its target, so a start does not glide. With the fade at 0 and the
// history mix at 1, the repeat comes entirely from the history at first, whatever the line holds.
void PluginBase::StartScnfxSpiral()
{
    SpiralState& s = spiral;
    const int n = sceneRunningFx;
    const bool up = IsUp(n);
    const std::int16_t k = SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]);
    // 1-2.
    sceneKnobSlew = k;
    const float x = SceneKnobNormalised(k);
    s.spiralDelayMs = DelayMs(up, k, cmdWords.beatMsScene);
    s.spiralFeedGain = InputGain(x);
    // 3-4.
    s.line.Place(delayMemory.sceneDelayMemory, DelayMemory::kSceneDelayPairs);
    s.spiralFillCount = 0;
    s.spiralFade = 0.0f;
    s.spiralDelay = s.spiralDelayMs * DelayMemory::kPairsPerMs;
    s.spiralHistStarted = 0;
    s.spiralHistCount = 0;
    s.spiralHistMix = 1.0f;
    s.spiralHistStep = 0.0f;
    s.spiralSpeed = s.spiralSpeedStep = s.spiralSpeedTarget = 0.0f;
    s.spiralWobble = 0.0f;
    s.spiralWobbleStep = kWobbleStep;
    s.spiralWobbleDown = 0;
    std::fill(&s.spiralFilterState[0][0], &s.spiralFilterState[0][0] + 16, 0.0f);
    // 5. The start level is 1 dB above the running law and settles to it.
    float level = Level(LoopFactor(x, false), s.spiralDelay, kPlus3dB, 255);
    // The Level call above passes knob 255 to switch off its own quiet scaling, so at the start
    // the scaling applies to the down variant alone.
    if (!up && k < kQuietKnob)
        level *= static_cast<float>(k) * kQuietSlope + kQuietFloor;
    // Entry 0 is the target, entry 1 the running level and entry 2 its step per sample.
    s.spiralLevel[0] = s.spiralLevel[1] = level;
    s.spiralLevel[2] = 0.0f;
    // 6-7.
    s.spiralInPeak = s.spiralInAvg = s.spiralHold = 0.0f;
    s.spiralQuietCount = 0;
    s.spiralOutMean = 0.0f;
    s.spiralOutMeanFrames = 0;
    s.spiralAvgFrames = kMinAvgFrames;
    std::copy(std::begin(kCoefs.spiralHp150), std::end(kCoefs.spiralHp150), s.coefs.spiralHp150);
    std::copy(std::begin(kCoefs.spiralLp12100), std::end(kCoefs.spiralLp12100), s.coefs.spiralLp12100);
    // 8-10.
    modKnobLfo.resetFlag = 1;
    std::fill(std::begin(sceneModBuf), std::end(sceneModBuf), 0.0f);
    StartShiftStage(up ? kUpStartFrames : kDownStartFrames, up ? kUpReadOffset : kDownReadOffset, up ? 1 : 0);
    sceneFxStartFlag = 0;
    // Makes ScnfxSpiral, which tests this flag right after the start, call SceneMixRequestChange
    // in the same frame.
    sceneRequestChanged = 1;
}

// Sets this frame's glide speed from the distance left, counted up to one beat, then steps the
// delay sample by sample. A positive distance means the delay has to grow.
void PluginBase::SpiralGlide(std::int32_t target, bool up)
{
    SpiralState& s = spiral;
    const float bm = static_cast<float>(cmdWords.value[CMD_BEAT_MS] * DelayMemory::kPairsPerMs);
    const auto beat = static_cast<std::int32_t>(bm);
    const std::int32_t diff = target - static_cast<std::int32_t>(s.spiralDelay);
    const float growing = up ? kUpGrowing : kDownGlide;
    const float shrinking = up ? kUpShrinking : kDownGlide;
    if (diff > 0)
    {
        const std::int32_t d = std::min(diff, beat);
        // Within the last 47 samples a faster glide is braked evenly to creep speed. The divisor
        // is at least 32, so the braking does not become abrupt very close to the target.
        if (s.spiralSpeed > kCreep && d <= kLastStretch)
        {
            s.spiralSpeedTarget = kCreep;
            s.spiralSpeedStep = (kCreep - s.spiralSpeed) / static_cast<float>(std::max(d, kLastStretchMinSamples));
        }
        else
        {
            // The cubic keeps the speed high for most of the way. Going up, a full beat of
            // distance gives 0.11, half a beat still gives 0.875 * 0.1 + 0.01 = 0.0975, and near
            // the target just the creep of 0.01 remains.
            const float r = 1.0f - static_cast<float>(d) / bm;
            s.spiralSpeedTarget = (1.0f - r * r * r) * growing + kCreep;
            s.spiralSpeedStep = (s.spiralSpeedTarget - s.spiralSpeed) * kSpeedFollow;
        }
    }
    else if (diff < 0)
    {
        const std::int32_t d = std::max(diff, -beat);
        if (s.spiralSpeed < -kCreep && d >= -kLastStretch)
        {
            s.spiralSpeedTarget = -kCreep;
            s.spiralSpeedStep = (-kCreep - s.spiralSpeed) / static_cast<float>(std::max(-d, kLastStretchMinSamples));
        }
        else
        {
            const float r = 1.0f + static_cast<float>(d) / bm;
            s.spiralSpeedTarget = (r * r * r - 1.0f) * shrinking - kCreep;
            s.spiralSpeedStep = (s.spiralSpeedTarget - s.spiralSpeed) * kSpeedFollow;
        }
    }
    else if (s.spiralSpeed > -kCreepEnds && s.spiralSpeed < kCreepEnds)
    {
        s.spiralDelay = target;
        s.spiralSpeedTarget = s.spiralSpeed = s.spiralSpeedStep = 0.0f;
    }
    // Here the flag reports that the delay is still travelling, even if the knob itself is at
    // rest.
    sceneKnobMoved = diff != 0 ? 1 : 0;

    // Read positions, then the slow wobble of up to one sample.
    for (int j = 0; j < kFrameSize; ++j)
    {
        s.spiralSpeed = std::clamp(s.spiralSpeed + s.spiralSpeedStep, kSpeedLowest, kSpeedHighest);
        s.spiralDelay += s.spiralSpeed;
        s.spiralPos[j] = static_cast<std::int32_t>(s.spiralDelay);
        s.spiralFrac[j] = static_cast<float>(s.spiralDelay - s.spiralPos[j]);
    }
}

// Adds a triangle wave between -1 and 1 to the read positions. At about 2.08e-6 per sample, moving
// by one sample takes 480,000 samples. The offset is not added to spiralDelay, so it cannot build
// up or disturb the glide's distance.
void PluginBase::SpiralWobble()
{
    SpiralState& s = spiral;
    float w = s.spiralWobble;
    for (int j = 0; j < kFrameSize; ++j)
    {
        if (s.spiralWobbleDown == 0)
        {
            w += s.spiralWobbleStep;
            if (w > 1.0f)
            {
                s.spiralWobbleDown = 1;
                // Reflects the overshoot instead of clipping it: 1.000001 becomes 0.999999.
                w = 2.0f - w;
            }
        }
        else
        {
            w -= s.spiralWobbleStep;
            if (w < -1.0f)
            {
                s.spiralWobbleDown = 0;
                w = -2.0f - w;
            }
        }
        const auto whole = static_cast<std::int32_t>(w);
        s.spiralPos[j] += whole;
        s.spiralFrac[j] += w - static_cast<float>(whole);
        // The cast rounds towards zero, so a negative offset can leave a negative fraction. With w
        // = -0.3, a fraction of 0.1 becomes -0.2, then 0.8 one position lower. A fraction of 0.5
        // becomes 0.2, then 1.2, and the next test brings it back to 0.2 at the original position.
        if (w < 0.0f)
        {
            s.spiralPos[j] -= 1;
            s.spiralFrac[j] += 1.0f;
        }
        if (s.spiralFrac[j] > 1.0f)
        {
            s.spiralPos[j] += 1;
            s.spiralFrac[j] -= 1.0f;
        }
    }
    s.spiralWobble = w;
}

// Works on the wet output of the finished frame. A sample at or above a thousandth of the hold
// restarts the quiet count; more than 4800 quiet samples lower the hold by 1 dB and start a new
// count. With a hold of 0 every sample restarts it.
void PluginBase::SpiralQuietAndMean()
{
    SpiralState& s = spiral;
    float peak = 0.0f;
    for (int j = 0; j < kFrameSize; ++j)
    {
        const float v = std::fabs((sceneWetL[j] + sceneWetR[j]) * 0.5f);
        ++s.spiralQuietCount;
        if (v >= s.spiralHold * kQuietShare)
            s.spiralQuietCount = 0;
        peak = std::max(peak, v);
    }
    if (s.spiralQuietCount > kQuietSamples)
    {
        s.spiralHold *= kMinus1dB;
        s.spiralQuietCount = 0;
    }
    const std::int32_t c = s.spiralOutMeanFrames;
    // For the first 1499 frames this is the plain mean of the frame peaks, so the first peak
    // counts in full. After that each new peak weighs 1/1500, and the counter stays at 1500.
    if (c < kMeanFrames - 1)
    {
        s.spiralOutMean = (s.spiralOutMean * static_cast<float>(c) + peak) / static_cast<float>(c + 1);
        s.spiralOutMeanFrames = c + 1;
    }
    else
    {
        s.spiralOutMean = (s.spiralOutMean * static_cast<float>(kMeanFrames - 1) + peak) * kMeanScale;
        s.spiralOutMeanFrames = kMeanFrames;
    }
}

void PluginBase::ScnfxSpiral(float* inL, float* inR)
{
    SpiralState& s = spiral;
    if (sceneFxStartFlag == 1)
        StartScnfxSpiral();
    // 1.
    if (sceneRequestChanged == 1)
        SceneMixRequestChange();

    const int n = sceneRunningFx;
    const bool up = IsUp(n);
    const bool tail = sceneFxState == SCENE_FX_STATE_TAIL;
    // 2-3.
    std::int16_t& beatMs = cmdWords.beatMsScene;
    beatMs = std::clamp(beatMs, kMinBeatMs, kMaxBeatMs);
    const std::int16_t request = cmdWords.value[CMD_SCENE_FX];
    // A request arriving after none restarts the hold from the recent output: a mean of 0.2 gives
    // 0.3. It has to come before the hold is compared with the input average below.
    if ((request == SCENE_FX_SPIRAL_UP_TYPE1 || request == SCENE_FX_SPIRAL_DOWN_TYPE1) && sceneLastRequest == 0)
        s.spiralHold = std::min(s.spiralOutMean * kHoldReseed, 1.0f);

    // 4-5.
    StepSceneKnobSlew();
    const std::int16_t k = SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]);
    const int u = sceneKnobSlew;
    const float x = SceneKnobNormalised(u);
    // The delay follows the knob directly because SpiralGlide does the smoothing; the gains use
    // the slewed value.
    s.spiralDelayMs = DelayMs(up, k, beatMs);
    const float feedGain = InputGain(x);
    const float dryLaw = up || x <= 0.5f ? 1.0f : 2.0f - 2.0f * x;
    SceneMixTargets(tail ? 1.0f : dryLaw);

    // 6. The line around the read position.
    const auto readBack = static_cast<std::int32_t>(s.spiralDelay) + kWindowLead;
    s.line.Read(blockCopyParams, s.line.Behind(readBack), s.spiralWindow, kSpiralWindowPairs);

    // 7-8. The loop limit follows the running average of the input's peak.
    float* sL = sceneScratch[0];
    float* sR = sceneScratch[1];
    float peak = 0.0f;
    for (int j = 0; j < kFrameSize; ++j)
    {
        sL[j] = FiniteOrSilent(inL[j]);
        sR[j] = FiniteOrSilent(inR[j]);
        peak = std::max(peak, std::fabs((sL[j] + sR[j]) * 0.5f));
    }
    s.spiralInPeak = peak;
    s.spiralAvgFrames =
        std::max(kMinAvgFrames, static_cast<std::int32_t>(static_cast<float>(beatMs) * kAvgFramesPerMs));
    const double frames = s.spiralAvgFrames;
    // With 120 frames, a peak of 0.6 after silence moves the average to just 0.005, so brief hits
    // barely raise the limit.
    s.spiralInAvg = static_cast<float>((static_cast<double>(peak) + (frames - 1.0) * s.spiralInAvg) / frames);
    s.spiralHold = std::max(s.spiralHold, s.spiralInAvg);

    // 9. The input, its gain ramping over the frame.
    const float gainFrom = s.spiralFeedGain;
    const float gainStep = (feedGain - gainFrom) / static_cast<float>(kFrameSize);
    // The ramp is kept because the history holds input without this gain, and it is applied there
    // again when the repeat is mixed.
    float g[kFrameSize];
    for (int j = 0; j < kFrameSize; ++j)
    {
        g[j] = gainFrom + static_cast<float>(j + 1) * gainStep;
        sL[j] *= g[j];
        sR[j] *= g[j];
    }
    DSPF_sp_biquad2_sa(sL, s.coefs.spiralLp12000, s.coefs.spiralLp12000 + 3, sL, sR, s.coefs.spiralLp12000,
                       s.coefs.spiralLp12000 + 3, sR, s.spiralFilterState[kLp12000], kFrameSize);

    // 10-13.
    SpiralGlide(s.spiralDelayMs * DelayMemory::kPairsPerMs, up);
    float e = kRampStep;
    // The line stays muted until the filled length passes the longest read position by 484 pairs;
    // a position of 4800 opens at 5284. Counting stops at a limit set by the delay, so the counter
    // cannot run on and overflow. A later pause does not mute an opened line, since e is only
    // added to the fade.
    if (s.spiralFillCount < static_cast<std::uint32_t>(s.spiralDelayMs) * kFillLimitPerMs)
    {
        if (static_cast<std::int64_t>(s.spiralFillCount) <
            static_cast<std::int64_t>(s.spiralPos[kFrameSize - 1]) + kOpenAfter)
            e = 0.0f;
        s.spiralFillCount += kFrameSize;
    }
    SpiralWobble();

    // 14-15. The first repeat from the input history, exactly one delay back.
    const std::int32_t delayPairs = s.spiralDelayMs * DelayMemory::kPairsPerMs;
    const SceneRing history{sceneHistoryPointers.start, sceneHistoryPointers.end, sceneHistoryPointers.write};
    s.historyReadPos = history.Behind(delayPairs);
    history.Read(blockCopyParams, s.historyReadPos, s.spiralHistory, kFrameSize);
    if (s.spiralHistStarted == 0)
    {
        s.spiralHistCount += kFrameSize;
        // By now the line holds a full delay of its own, so the history starts to fade out as the
        // line fades in.
        if (s.spiralHistCount >= static_cast<std::uint32_t>(delayPairs + kOpenAfter))
        {
            s.spiralHistStep = -kRampStep;
            s.spiralHistStarted = 1;
        }
    }

    // 16-17. The repeat: the line read, and at first the history.
    const float f = LoopFactor(x, tail);
    float* oL = sceneScratch[2];
    float* oR = sceneScratch[3];
    for (int j = 0; j < kFrameSize; ++j)
    {
        const std::int32_t q = s.spiralPos[j] - s.spiralPos[0];
        // Steps through the window one pair per sample, less the growth of the delay since the
        // first sample: at j = 10, a growth of 2 gives index 13 instead of 15. The lower bound of
        // 1 leaves room for the older neighbour.
        const int i = std::clamp(kWindowLead + j - q, 1, kSpiralWindowPairs - 1);
        const float fr = s.spiralFrac[j];
        if (s.spiralFade < 1.0f)
            s.spiralFade = std::min(s.spiralFade + e, 1.0f);
        const float* newer = s.spiralWindow + kFloatsPerPair * i;
        const float* older = newer - kFloatsPerPair;
        const float eL = LerpOlder(newer[0], older[0], fr) * s.spiralFade;
        const float eR = LerpOlder(newer[1], older[1], fr) * s.spiralFade;
        s.spiralHistMix += s.spiralHistStep;
        const float c = s.spiralHistMix;
        oL[j] = (1.0f - c) * eL + c * s.spiralHistory[kFloatsPerPair * j] * g[j];
        oR[j] = (1.0f - c) * eR + c * s.spiralHistory[kFloatsPerPair * j + 1] * g[j];
    }
    // 18.
    if (s.spiralHistMix < std::fabs(s.spiralHistStep))
        s.spiralHistMix = s.spiralHistStep = 0.0f;
    const float rampStep = std::fabs(gainStep);
    s.spiralFeedGain = g[kFrameSize - 1];
    // Removes rounding residue at the ends, so a closed input is exactly 0 and an open one exactly
    // 1.
    if (s.spiralFeedGain < rampStep)
        s.spiralFeedGain = 0.0f;
    else if (s.spiralFeedGain > 1.0f - rampStep)
        s.spiralFeedGain = 1.0f;

    // 19-22. Input in, limited at the hold, band-limited; heard before the loop factor.
    const float hold = s.spiralHold;
    for (int j = 0; j < kFrameSize; ++j)
    {
        oL[j] = std::clamp(oL[j] + sL[j], -hold, hold);
        oR[j] = std::clamp(oR[j] + sR[j], -hold, hold);
    }
    const SpiralCoefs& cf = s.coefs;
    DSPF_sp_biquad2_sa(oL, cf.spiralHp150, cf.spiralHp150 + 3, oL, oR, cf.spiralHp150, cf.spiralHp150 + 3, oR,
                       s.spiralFilterState[kHp150], kFrameSize);
    DSPF_sp_biquad2_sa(oL, cf.spiralLp12100, cf.spiralLp12100 + 3, oL, oR, cf.spiralLp12100, cf.spiralLp12100 + 3, oR,
                       s.spiralFilterState[kLp12100], kFrameSize);
    for (int j = 0; j < kFrameSize; ++j)
    {
        sceneWetL[j] = oL[j];
        sceneWetR[j] = oR[j];
        oL[j] *= f;
        oR[j] *= f;
    }

    // 23-24.
    float* level = s.spiralLevel;
    level[0] = Level(f, s.spiralDelay, kPlus2dB, u);
    // Covers 1/96,000 of the remaining gap per sample, so the output level drifts slowly towards
    // its target and does not jump with the knob.
    level[2] = (level[0] - level[1]) * kDelayShare;
    s.line.WriteSides(blockCopyParams, oL, oR, kFrameSize);

    // 25-26.
    DSPF_sp_biquad2_sa(sceneWetL, cf.spiralLp10000, cf.spiralLp10000 + 3, sceneWetL, sceneWetR, cf.spiralLp10000,
                       cf.spiralLp10000 + 3, sceneWetR, s.spiralFilterState[kLp10000], kFrameSize);
    for (int j = 0; j < kFrameSize; ++j)
    {
        level[1] += level[2];
        sceneWetL[j] *= kOutputGain * level[1];
        sceneWetR[j] *= kOutputGain * level[1];
    }
    ShiftStageFrame(up);

    // 27-29.
    SpiralQuietAndMean();
    SceneMixDryCurve();
    SceneMixFrameEnd();
}
