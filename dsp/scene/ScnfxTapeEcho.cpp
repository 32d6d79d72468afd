/*
 * Runs one stereo delay line in a feedback loop, a frame at a time. A start flag sets the state up
 * first; each frame then derives delay, feedback and input gain from knob and beat, reads the
 * line, adds the scaled input, filters the sum and writes it back. The read must come before the
 * write, which moves the position it counts from, and the wet gain after the write, or it would
 * act inside the loop.
 */
#include "SceneFxTypes.h"

#include "core/FiniteSample.h"
#include "core/PluginBase.h"

#include <algorithm>
#include <iterator>

// The tape echo Scene FX (numbers 14 and 19): a stereo echo with feedback 0.93 whose delay is a
// share of the beat set by the knob (14 continuously, 19 in steps) and glides to a new value with
// a 200 ms time constant, bending the pitch like a tape machine changing speed.

using namespace vornax;

namespace
{
constexpr int kFloatsPerPair = 2;
constexpr std::int32_t kLinePairs = 196608;
static_assert(kLinePairs <= DelayMemory::kSceneDelayPairs, "the tape line fits the Scene FX delay memory");
constexpr std::int32_t kShortestDelay = 32;
/** The glide covers the remaining distance over 9,600 samples: a 200 ms time constant. */
constexpr float kGlideShare = 0.00010416667f;
constexpr float kRampStep = 1.0f / 160.0f;

constexpr float kHp60[5] = {0.99446177f, -1.9889235f, 0.99446177f, -1.9888929f, 0.98895425f};

// Knob laws.
constexpr int kKnobBase = 4;
constexpr int kKnee = 125;
// The two laws meet at the knee: m = 125 gives 1 - 0.006 * 125 = 0.25 beat, and from there the
// delay falls to 0.25 - 0.22 = 0.03 beat at m = 251.
constexpr float kContinuousSlope = 0.75f * 0.008f;
constexpr float kContinuousTailSlope = -0.22f * 0.007936507f;
constexpr float kQuarter = 0.25f;
constexpr float kSteppedShortest = 0.03f;
// Rises from 0.03 beat at m = 0 to 0.03 + 125 * 0.00176 = 0.25 beat at the knee.
constexpr float kSteppedSlope = 0.00176f;
struct Step
{
    int fromM;
    float beats;
};
// Keep the thresholds falling, since the first match wins: m = 210 fails 238 and takes 0.75 beat.
// The last is kKnee + 1, so every m past the knee finds a step.
constexpr Step kSteps[] = {{238, 1.0f}, {200, 0.75f}, {161, 0.5f}, {126, 1.0f / 3.0f}};

constexpr float kFeedbackOpen = 0.93f;
constexpr float kFeedbackLow = 0.8f;
constexpr float kFeedSlope = 0.02f;
constexpr int kFeedKnee = 39;
constexpr float kFeedMax = 0.8f;
constexpr float kStartFeedSlope = 0.2f;
constexpr float kStartFeedOffset = 0.8f;
constexpr float kDryScale = 0.003984064f;
constexpr float kDryFloor = 0.6f;
constexpr float kDrySlope = 0.8f;
constexpr float kWetStart = 0.55f;
constexpr float kWetGain = 0.5f;

constexpr std::int16_t kStartFrames = 48;
constexpr std::int32_t kReadOffset = 3456;

int KnobM(int k) { return k >= kKnobBase ? k - kKnobBase : 0; }

/** Delay in samples of number n at knob k and beat beatMs, within 32 samples and one beat. */
float DelayTarget(int n, int k, std::int16_t beatMs)
{
    const float beat = static_cast<float>(beatMs) * DelayMemory::kPairsPerMs;
    const int m = k - kKnobBase;
    float d = 0.0f;
    if (n == SCENE_FX_SPIRAL_UP_TYPE2)
    {
        if (k <= 3)
            d = beat;
        else if (m <= kKnee)
            d = beat * (1.0f - kContinuousSlope * static_cast<float>(m));
        else
            d = beat * (static_cast<float>(m - kKnee) * kContinuousTailSlope + kQuarter);
    }
    else if (k <= 3)
        d = beat * kSteppedShortest;
    else if (m <= kKnee)
        d = (static_cast<float>(m) * kSteppedSlope + kSteppedShortest) * beat;
    else
        for (const Step& s : kSteps)
            if (m >= s.fromM)
            {
                d = beat * s.beats;
                break;
            }
    const float longest = std::min(beat, static_cast<float>(kLinePairs - 2));
    // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
    // requires: a beat of 0 ms gives a delay of 32.
    return std::clamp(d, static_cast<float>(kShortestDelay), std::max(longest, static_cast<float>(kShortestDelay)));
}

float FeedTarget(int k)
{
    const int m = KnobM(k);
    if (k <= kKnobBase)
        return 0.0f;
    return m <= kFeedKnee ? kFeedSlope * static_cast<float>(m) : kFeedMax;
}

// Input gain for a start with the knob already turned: 0 up to m = 4, 0.2 at 5, 0.8 at 8, full
// from 9. It holds until the knob moves; FeedTarget then takes over, with a ceiling of 0.8.
float FeedAtStart(int k)
{
    const int m = KnobM(k);
    if (m < 4)
        return 0.0f;
    return m <= 8 ? kStartFeedSlope * static_cast<float>(m) - kStartFeedOffset : 1.0f;
}

// The continuous number falls to 1 - 0.8 * 125 / 251 = 0.60 at m = 125, which meets the floor used
// from 126 on; the stepped one loses its dry signal entirely at m = 251.
float DryLaw(int n, int k)
{
    const float y = static_cast<float>(KnobM(k)) * kDryScale;
    if (n == SCENE_FX_SPIRAL_UP_TYPE2)
    {
        if (y > 0.5f)
            return kDryFloor;
        return k > kKnobBase ? 1.0f - kDrySlope * y : 1.0f;
    }
    return k <= kKnobBase ? 1.0f : 1.0f - y;
}

bool IsUp(int n) { return n == SCENE_FX_SPIRAL_UP_TYPE2; }
} // namespace

void PluginBase::StartScnfxTapeEcho()
{
    TapeEchoState& t = tape;
    const std::int16_t k = SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]);
    // 1-2.
    t.line.Place(delayMemory.sceneDelayMemory, kLinePairs);
    t.tapeFillCount = 0;
    t.tapeSpeed = 0.0f;
    t.tapeFade = 0.0f;
    sceneKnobSlew = k;
    t.tapeFeed.Set(FeedAtStart(k));
    // 3.
    const float feedback = k <= 3 ? kFeedbackLow : kFeedbackOpen;
    t.tapeFeedback[0] = t.tapeFeedback[1] = feedback;
    t.tapeFeedback[2] = 0.0f;
    t.tapeDelayTarget = DelayTarget(sceneRunningFx, k, cmdWords.beatMsScene);
    // Starting on the target itself means that the first frame has no glide.
    t.tapeDelayInt = static_cast<std::int32_t>(t.tapeDelayTarget);
    t.tapeDelayFrac = t.tapeDelayTarget - static_cast<float>(t.tapeDelayInt);
    // 4-6.
    sceneWetGain = SceneRamp{kWetStart, kWetStart, 0.0f};
    StartShiftStage(kStartFrames, kReadOffset, 0);
    std::copy(std::begin(kHp60), std::end(kHp60), t.tapeHp60);
    std::fill(std::begin(t.tapeHpState), std::end(t.tapeHpState), 0.0f);
    modKnobLfo.resetFlag = 1;
    std::fill(std::begin(sceneModBuf), std::end(sceneModBuf), 0.0f);
    sceneFxStartFlag = 0;
    // ScnfxTapeEcho tests this flag after the start, so the mix takes up the request in the same
    // frame.
    sceneRequestChanged = 1;
}

void PluginBase::TapeEchoRead(float e, float* readL, float* readR)
{
    TapeEchoState& t = tape;
    const std::int32_t pairs = t.line.Pairs();
    const auto writeIndex = static_cast<std::int32_t>((t.line.write - t.line.start) / kFloatsPerPair);
    float f = t.tapeDelayFrac;
    for (int j = 0; j < kFrameSize; ++j)
    {
        // The delay is at least 32 samples, so every read lies behind the writer.
        std::int32_t p = (writeIndex + j - t.tapeDelayInt) % pairs;
        if (p < 0)
            p += pairs;
        const float* newer = t.line.start + kFloatsPerPair * p;
        const float* older = p == 0 ? t.line.end - kFloatsPerPair : newer - kFloatsPerPair;
        t.tapeFade = std::clamp(t.tapeFade + e, 0.0f, 1.0f);
        readL[j] = LerpOlder(newer[0], older[0], f) * t.tapeFade;
        readR[j] = LerpOlder(newer[1], older[1], f) * t.tapeFade;
        f += t.tapeSpeed;
        if (f >= 1.0f)
        {
            const auto whole = static_cast<std::int32_t>(f);
            t.tapeDelayInt += whole;
            f -= static_cast<float>(whole);
        }
        else if (f < 0.0f)
        {
            // The cast rounds toward zero, so one more is taken off to make the fraction positive
            // again: f = -0.25 gives whole = -1 and f = 0.75.
            const std::int32_t whole = static_cast<std::int32_t>(f) - 1;
            t.tapeDelayInt += whole;
            f -= static_cast<float>(whole);
        }
    }
    const auto target = static_cast<std::int32_t>(t.tapeDelayTarget);
    // Dropping the fraction on arrival stops the remainder of a target such as 4800.5 from adding
    // up over the frames.
    t.tapeDelayFrac = t.tapeDelayInt == target ? 0.0f : f;
    sceneKnobMoved = t.tapeDelayInt == target || t.tapeDelayInt == target - 1 ? 0 : 1;
}

void PluginBase::ScnfxTapeEcho(float* inL, float* inR)
{
    TapeEchoState& t = tape;
    if (sceneFxStartFlag == 1)
        StartScnfxTapeEcho();
    // 1.
    if (sceneRequestChanged == 1)
        SceneMixRequestChange();

    const int n = sceneRunningFx;
    const bool tail = sceneFxState == SCENE_FX_STATE_TAIL;
    const std::int16_t k = SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]);
    // 2-3.
    t.tapeDelayTarget = DelayTarget(n, k, cmdWords.beatMsScene);
    float* feedback = t.tapeFeedback;
    // A ringing tail uses the lower feedback whatever the knob says, so it dies away sooner.
    feedback[1] = k >= 4 && !tail ? kFeedbackOpen : kFeedbackLow;
    feedback[2] = (feedback[1] - feedback[0]) / static_cast<float>(kFrameSize);
    // Held for the whole frame. With 4,800 samples to go the delay grows by 0.5 per sample, so the
    // read advances at half speed, an octave down; a negative distance raises the pitch.
    t.tapeSpeed = ((t.tapeDelayTarget - t.tapeDelayFrac) - static_cast<float>(t.tapeDelayInt)) * kGlideShare;

    // 4-5.
    if (sceneKnobSlew != k)
    {
        t.tapeFeed.Start(FeedTarget(k));
        sceneKnobSlew = k;
    }
    SceneMixTargets(tail ? 1.0f : DryLaw(n, k), kWetGain);

    // 6. The read stays closed, and the feedback off, until the line holds one delay.
    float e = kRampStep;
    if (t.tapeFillCount < static_cast<std::uint32_t>(kLinePairs))
    {
        // Until then the read would reach memory not written since the start. A knob move to a
        // delay beyond the filled part closes the read again.
        if (static_cast<std::int64_t>(t.tapeFillCount) < t.tapeDelayInt)
        {
            e = -kRampStep;
            feedback[0] = feedback[1] = feedback[2] = 0.0f;
        }
        t.tapeFillCount += kFrameSize;
    }

    // 7-10.
    float* dL = sceneScratch[0];
    float* dR = sceneScratch[1];
    TapeEchoRead(e, dL, dR);
    for (int j = 0; j < kFrameSize; ++j)
    {
        feedback[0] += feedback[2];
        const float gain = t.tapeFeed.Tick();
        // A non-finite sample must not enter the loop, where the feedback and the filter state
        // would keep it going.
        sceneWetL[j] = dL[j] * feedback[0] + FiniteOrSilent(inL[j]) * gain;
        sceneWetR[j] = dR[j] * feedback[0] + FiniteOrSilent(inR[j]) * gain;
    }
    feedback[0] = feedback[1];
    t.tapeFeed.EndFrame();

    // 11-13. The loop signal goes back into the line; the heard wet is it times the wet gain.
    DSPF_sp_biquad2_sa(sceneWetL, t.tapeHp60, t.tapeHp60 + 3, sceneWetL, sceneWetR, t.tapeHp60, t.tapeHp60 + 3,
                       sceneWetR, t.tapeHpState, kFrameSize);
    t.line.WriteSides(blockCopyParams, sceneWetL, sceneWetR, kFrameSize);
    SceneMixDryCurve();
    SceneMixWet(sceneWetL, sceneWetR, sceneWetL, sceneWetR);
    SceneMixFrameEnd();

    // 14-15.
    ShiftStageFrame(IsUp(n));
}
