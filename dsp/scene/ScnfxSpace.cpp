/*
 * Each frame ScnfxSpace starts the effect if asked, moves the knob slew, derives feedback and
 * band-pass settings from it, and then runs the audio through SpaceDiffuse and SpaceFeedbackDelay.
 * The six lines share one write position, which moves on just once, after the last line has been
 * written. spacePrimeStage decides which lines are read, and it rises at the end of a frame, so a
 * line opens in the frame after its threshold is met. ScnfxSpace keeps its signals in scratch
 * buffers 0 to 2, while the two line helpers overwrite 3 and 4.
 */
#include "ResonantDesign.h"
#include "SceneFxTypes.h"

#include "core/FiniteSample.h"
#include "core/PluginBase.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The space Scene FX (up: number 15, down: number 20). The mono sum runs through four diffusion
// stages on short lines; the diffused signal less the direct input feeds two damped feedback
// delays (198 ms left, 315 ms right), whose outputs pass a swept band-pass with output feedback.
// After a start the lines are primed in turn, each read only once it holds a full delay.

using namespace vornax;

namespace
{
constexpr int kFrame = PluginBase::kFrameSize;
// Wrapping with & works only while kSpaceLineLength is a power of two.
constexpr std::int32_t kLineMask = kSpaceLineLength - 1;
constexpr float kKnobScaleDown = 0.003984064f; // 1/251
constexpr float kDiffusion = 0.8f;
constexpr float kLeftLoopFloor = 0.25504982f;
constexpr float kRightLoopFloor = 0.11365636f;
constexpr int kLeftDelayLine = 4;
constexpr int kRightDelayLine = 5;
constexpr float kBandModDepth = 100.0f;
constexpr int kFirstBandPosition = 4;
constexpr double kBandSteps = 252.0;

// The settings that differ between the two directions. In both sets dampInput and dampState add up
// to 1, so the damping passes a steady signal unchanged. A side's scale plus its loop floor stays
// below 1, at most about 0.934 (0.255 + 0.679, up, left), which is what makes the repeats die
// away.
struct SpaceVariant
{
    std::uint32_t taps[kSpaceLines];
    float knobScale;
    float leftScale;
    float rightScale;
    float dampInput;
    float dampState;
    float wetGain;
    bool dryFalls;
};
constexpr SpaceVariant kUp{{1196, 1835, 3173, 1641, 9494, 15110},
                           kSceneKnobScale,
                           0.6789166f,
                           0.78331727f,
                           0.81438357f,
                           0.18561645f,
                           1.2307045f,
                           false};
constexpr SpaceVariant kDown{
    {1331, 2041, 3533, 1827, 9494, 15110}, kKnobScaleDown, 0.6631011f, 0.759264f, 0.6787671f, 0.3212329f, 1.0f, true};

/** Priming: the level each counter raises spacePrimeStage to, and its threshold in samples. */
constexpr int kPrimeLevels[kSpacePrimeCounters] = {2, 3, 4, 5, 6};
constexpr std::uint32_t kPrimeThreshold[kSpacePrimeCounters] = {1344, 2064, 3552, 9504, 15120};
/** The level from which each line is read. */
constexpr int kLineActiveLevel[kSpaceLines] = {2, 3, 4, 4, 5, 6};

bool IsUp(std::int16_t number) { return number == SCENE_FX_REVERB_UP_TYPE2; }
const SpaceVariant& Variant(std::int16_t number) { return IsUp(number) ? kUp : kDown; }

// The input is fully open from a quarter of the range; 0.1 gives 0.4.
float InputLevel(float v) { return v > 0.25f ? 1.0f : 4.0f * v; }

float* Line(PluginBase& e, int line) { return e.delayMemory.sceneDelayMemory + line * kSpaceLineLength; }
} // namespace

// The delay memory is not cleared here. Old samples stay unheard because stage 1 is below every
// level in kLineActiveLevel. The knob slew and the feed gain jump straight to the current knob, so
// the first frame does not ramp from values of an earlier run.
void PluginBase::StartScnfxSpace()
{
    SpaceState& s = space;
    const std::int16_t k = SceneKnobWord(static_cast<std::int16_t>(cmdWords.value[CMD_SCN_KNOB_ROT]));
    s.spaceWritePos = 0;
    s.spacePrimeStage = 1;
    std::fill(std::begin(s.spacePrimeCount), std::end(s.spacePrimeCount), 0u);
    sceneKnobSlew = k;
    s.spaceFeedGain = InputLevel(SceneKnobNormalised(k));
    const SpaceVariant& v = Variant(sceneRunningFx);
    std::copy(std::begin(v.taps), std::end(v.taps), s.spaceTapLength);
    std::fill(std::begin(s.spaceDampState), std::end(s.spaceDampState), 0.0f);
    std::fill(std::begin(sceneFilterState), std::end(sceneFilterState), 0.0f);
    modKnobLfo.resetFlag = 1;
    std::fill(std::begin(sceneModBuf), std::end(sceneModBuf), 0.0f);
    sceneFxStartFlag = 0;
}

// Places the band from the modulated knob position. Going up, the lower frequency climbs from 80
// at position 4 to about 3000 at 255; going down it makes the reverse trip. Positions below 4 use
// the fixed values set first.
void PluginBase::SpaceBandPass(std::int16_t position)
{
    const bool up = IsUp(sceneRunningFx);
    double f = up ? 80.0 : 3000.0;
    double q = up ? 0.7 : 0.65;
    double g = 0.25;
    if (position >= kFirstBandPosition)
    {
        const int steps = position - kFirstBandPosition;
        const double t = (position - 3) / kBandSteps;
        if (up)
        {
            f = 80.0 * std::pow(1.0145444, steps);
            // Over the last steps q shrinks from 0.7 to about 0.65 at position 255, which widens
            // the band.
            q = position <= 233 ? 0.7 : 0.7 * std::pow(0.99647725, position - 234);
            g = 0.25 + 0.1 * std::pow(t, 16.0);
        }
        else
        {
            f = 3000.0 * std::pow(0.98566413, steps);
            q = position <= 25 ? 0.65 * std::pow(1.0035352, steps) : 0.7;
            g = 0.25 + 0.1 * std::pow(1.0 - t, 16.0);
        }
    }
    SceneFilterCoefs& c = sceneFilterCoefs;
    // The ratio of the two frequencies depends on q alone: 0.7 gives 1.2 / 0.2 = 6, so 80 is
    // paired with 480. q has to stay above 0.5, or the divisor reaches zero.
    DesignEdgeBandPass(f, f * (q + 0.5) / (q - 0.5), c.biquad[0]);
    std::copy(std::begin(c.biquad[0]), std::end(c.biquad[0]), c.biquad[1]);
    c.gain[0] = c.gain[1] = static_cast<float>(g);
}

// With a single 1 as input, the output is 1 at once, 0.2 after one tap and -0.16 after two. in and
// out may be the same buffer, since in[i] is read before out[i] is written. A closed stage passes
// its input through but still records it, so the line is full when it opens.
void PluginBase::SpaceDiffuse(int line, bool active, const float* in, float* out)
{
    float* ring = Line(*this, line);
    float* d = sceneScratch[3];
    float* w = sceneScratch[4];
    if (active)
    {
        ReadMonoRing(ring, kSpaceLineLength,
                     space.spaceWritePos - static_cast<std::int32_t>(space.spaceTapLength[line]), d, kFrame);
        for (int i = 0; i < kFrame; ++i)
        {
            w[i] = in[i] - kDiffusion * d[i];
            out[i] = w[i] + d[i];
        }
    }
    else
    {
        std::copy(in, in + kFrame, w);
        std::copy(in, in + kFrame, out);
    }
    WriteMonoRing(ring, space.spaceWritePos, w, kFrame);
}

// The damped sum is both the output and what goes back into the line, so each repeat loses more
// treble than the last. The damping also runs while the line is closed, which keeps its state
// continuous when the feedback joins in.
void PluginBase::SpaceFeedbackDelay(int line, int side, bool active, float* signal)
{
    const SpaceVariant& v = Variant(sceneRunningFx);
    float* ring = Line(*this, line);
    float* d = sceneScratch[3];
    float s = space.spaceDampState[side];
    if (active)
    {
        const float feedback = space.spaceFeedback[side];
        ReadMonoRing(ring, kSpaceLineLength,
                     space.spaceWritePos - static_cast<std::int32_t>(space.spaceTapLength[line]), d, kFrame);
        for (int i = 0; i < kFrame; ++i)
            signal[i] = s = v.dampState * s + v.dampInput * (feedback * d[i] + signal[i]);
    }
    else
    {
        for (int i = 0; i < kFrame; ++i)
            signal[i] = s = v.dampState * s + v.dampInput * signal[i];
    }
    space.spaceDampState[side] = s;
    WriteMonoRing(ring, space.spaceWritePos, signal, kFrame);
}

void PluginBase::ScnfxSpace(float* inL, float* inR)
{
    SpaceState& s = space;
    const SpaceVariant& v = Variant(sceneRunningFx);
    if (sceneFxStartFlag == 1)
    {
        StartScnfxSpace();
        SceneMixRequestChange();
    }
    else if (sceneRequestChanged == 1)
    {
        SceneMixRequestChange();
    }

    const std::int16_t k = SceneKnobWord(static_cast<std::int16_t>(cmdWords.value[CMD_SCN_KNOB_ROT]));
    sceneKnobMoved = sceneKnobSlew != k ? 1 : 0;
    StepSceneKnobSlew();
    CalcModKnobLfo(1);

    const std::int16_t u = sceneKnobSlew;
    float levelTarget = 0.0f;
    s.spaceFeedback[0] = kLeftLoopFloor;
    s.spaceFeedback[1] = kRightLoopFloor;
    if (u > kSceneKnobRest)
    {
        levelTarget = InputLevel(static_cast<float>(u - kSceneKnobRest) * v.knobScale);
        // Feedback rises fast at first and flattens towards the top: at u = 130, y is about 0.498
        // and t about 0.752, giving the up variant's left loop about 0.766.
        const float y = static_cast<float>(255 - u) * kKnobScaleDown;
        const float t = 1.0f - y * y;
        s.spaceFeedback[0] += v.leftScale * t;
        s.spaceFeedback[1] += v.rightScale * t;
    }
    SpaceBandPass(SceneModulatedKnob(u, kBandModDepth, 0));

    float* mono = sceneScratch[0];
    float* left = sceneScratch[1];
    float* right = sceneScratch[2];
    // Counting from i + 1 makes the last sample land exactly on levelTarget, where the next frame
    // starts.
    const float step = (levelTarget - s.spaceFeedGain) / static_cast<float>(kFrame);
    for (int i = 0; i < kFrame; ++i)
    {
        const float x = (inL[i] + inR[i]) * (s.spaceFeedGain + static_cast<float>(i + 1) * step) * 0.5f;
        mono[i] = FiniteOrSilent(x);
    }
    s.spaceFeedGain = levelTarget;

    const float x = SceneKnobNormalised(u);
    const float dry = sceneFxState == SCENE_FX_STATE_TAIL || !v.dryFalls || x <= 0.5f ? 1.0f : 2.0f - 2.0f * x;
    SceneMixTargets(dry, v.wetGain);

    auto active = [&](int line)
    {
        return s.spacePrimeStage >= kLineActiveLevel[line];
    };
    SpaceDiffuse(0, active(0), mono, left);
    SpaceDiffuse(1, active(1), left, left);
    SpaceDiffuse(2, active(2), left, left);
    // The right side must be taken here, before stage 3 overwrites left. Subtracting mono leaves
    // just the echoes, and while no stage is open the difference is exactly zero, so nothing
    // enters the feedback delays.
    for (int i = 0; i < kFrame; ++i)
        right[i] = left[i] - mono[i];
    SpaceDiffuse(3, active(3), left, left);
    for (int i = 0; i < kFrame; ++i)
        left[i] -= mono[i];
    SpaceFeedbackDelay(kLeftDelayLine, 0, active(kLeftDelayLine), left);
    SpaceFeedbackDelay(kRightDelayLine, 1, active(kRightDelayLine), right);
    ScnfxFbBpf(sceneFilterCoefs.biquad, sceneFilterCoefs.gain, sceneFilterState, left, right, left, right);

    SceneMixWet(left, right, sceneWetL, sceneWetR);
    SceneMixDryCurve();
    SceneMixFrameEnd();

    // All counters run side by side from the start, and each stops once the stage has reached its
    // level, so none can overflow.
    for (int c = 0; c < kSpacePrimeCounters; ++c)
    {
        if (s.spacePrimeStage >= kPrimeLevels[c])
            continue;
        s.spacePrimeCount[c] += kFrame;
        if (s.spacePrimeCount[c] >= kPrimeThreshold[c])
            s.spacePrimeStage = static_cast<std::int16_t>(std::max<int>(s.spacePrimeStage, kPrimeLevels[c]));
    }
    s.spaceWritePos = (s.spaceWritePos + kFrame) & kLineMask;
}
