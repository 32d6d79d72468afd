/*
 * Builds the wet signal of two frame-based effects in scratch buffers, scales it by the wet share
 * and leaves it in sceneWetL and sceneWetR, while the dry share goes to the dry curve. A frame
 * that finds the start flag set first resets the hold, filter and modulation state. The modulation
 * is then computed before the filter coefficients, which are chosen for each half frame. Both
 * effects share CrushSampleHold and its state in crushHold, which carries a hold across frame
 * boundaries.
 */
#include "ResonantDesign.h"
#include "SceneFxTypes.h"

#include "core/PluginDSP.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The crush Scene FX: a sample-and-hold whose hold length follows the raw knob, then a resonant
// high-pass from the crush tables (ScnfxCrush); or the swept resonant low-pass, then the
// sample-and-hold and a level follower that keeps the result no louder than its input
// (ScnfxCrushLpf).

using namespace vornax;

namespace
{
constexpr std::int16_t kHoldFactor = 24;
constexpr float kCrushModDepth = 80.0f;
constexpr int kBiquadRow = 5;
constexpr int kFeedbackRow = 3;
constexpr float kPeakDecay = 0.99995834f;
constexpr float kGainRise = 1.0000417f;
// Ten times the step of the rise, so the gain backs off faster than it recovers: halving it takes
// about 1,660 samples.
constexpr float kGainFall = 0.9995834f;
// The gain changes only by multiplication, so a floor above 0 is what lets it rise again.
constexpr float kMinFollowerGain = 0.0001f;
} // namespace

// Fractional hold lengths come from alternating whole ones. With r = 2.5, samples 0, 2, 5, 7 and
// 10 are taken: every second hold brings the carried fraction to 1 and lasts a sample longer. With
// r = 0 every sample is taken. Input and output may be the same buffers, because each index is
// read before it is written.
void PluginBase::CrushSampleHold(const float* inL, const float* inR, float* dstL, float* dstR)
{
    CrushHold& h = crushHold;
    const float r = static_cast<float>(SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]) * h.holdFactor) / 255.0f;
    for (int i = 0; i < kFrameSize; ++i)
    {
        bool take = false;
        if (static_cast<float>(h.counter) > r)
        {
            // The fraction of r carried over decides whether this hold lasts one sample longer.
            // Clamped at 0: below a hold of one sample it would otherwise fall without bound.
            h.accumulator = std::max(0.0f, h.accumulator + r + 1.0f - static_cast<float>(h.counter));
            h.counter = 1;
            if (h.accumulator < 1.0f)
                take = true;
            else
            {
                h.accumulator -= 1.0f;
                // The old pair stays for this sample; the increment below brings the counter to 1,
                // which triggers the take on the next one when r is at least 1.
                h.counter = 0;
            }
        }
        else if (h.counter == 1)
            take = true;
        if (take)
        {
            h.heldL = inL[i];
            h.heldR = inR[i];
        }
        dstL[i] = h.heldL;
        dstR[i] = h.heldR;
        ++h.counter;
    }
}

void PluginBase::ScnfxCrush(float* inL, float* inR)
{
    const std::int16_t knob = SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]);
    // Kept in a local because StartSceneFilterEffect clears the flag and the dry ramp below still
    // needs it.
    const bool start = sceneFxStartFlag == 1;
    if (start)
    {
        const float p = SceneCrushDryLaw(knob);
        StartSceneFilterEffect(p);
        crushHold.counter = 1;
        crushHold.accumulator = crushHold.heldL = crushHold.heldR = 0.0f;
        const TablePointers& tables = tablePointers;
        crushHold.hpfTable = tables.scene_crush_hpf_iir2_t;
        crushHold.hpffbTable = tables.scene_crush_hpffb_iir1_t;
    }
    const bool tail = sceneFxState == SCENE_FX_STATE_TAIL;
    if (start || sceneRequestChanged == 1)
        SceneStartDryRamp(tail ? 1.0f : SceneCrushDryLaw(knob));

    float* inCopyL = sceneScratch[0];
    float* inCopyR = sceneScratch[1];
    float* dstL = sceneScratch[2];
    float* dstR = sceneScratch[3];
    std::copy(inL, inL + kFrameSize, inCopyL);
    std::copy(inR, inR + kFrameSize, inCopyR);
    crushHold.holdFactor = kHoldFactor;
    CalcModKnobLfo(MOD_LFO_SHAPE_HOLD);
    CrushSampleHold(inCopyL, inCopyR, dstL, dstR);

    SceneFilterCoefs& k = sceneFilterCoefs;
    // The resonance follows the raw knob, while the table rows follow the modulated one. The
    // argument falls from 251/252 at knob 4 to 0 at knob 255; up to knob 3 a gain of 0 cuts the
    // feedback path.
    const float gain = knob > 3 ? ResonanceGain((255 - knob) / 252.0, kHighPassResonance) : 0.0f;
    for (int j = 0; j < 2; ++j)
    {
        const int c = SceneModulatedKnob(knob, kCrushModDepth, j);
        std::copy_n(crushHold.hpfTable + c * kBiquadRow, kBiquadRow, k.biquad[j]);
        std::copy_n(crushHold.hpffbTable + c * kFeedbackRow, kFeedbackRow, k.feedback[j]);
        k.gain[j] = gain;
    }
    ScnfxIirFilter21Fb11(k.biquad, k.feedback, k.gain, sceneFilterState, dstL, dstR, dstL, dstR);

    const float p = SceneCrushDryLaw(knob);
    SceneApplyWetShare(p, dstL, dstR);
    std::copy(dstL, dstL + kFrameSize, sceneWetL);
    std::copy(dstR, dstR + kFrameSize, sceneWetR);
    SceneDryCurveFrame(tail ? 1.0f : p);
}

void PluginBase::ScnfxCrushLpf(float* inL, float* inR)
{
    const bool start = sceneFxStartFlag == 1;
    if (start)
    {
        sceneKnobSlew = SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]);
        const float p = SceneFilterDryLaw(sceneKnobSlew);
        StartSceneFilterEffect(p);
        crushHold.counter = 1;
        crushHold.accumulator = crushHold.heldL = crushHold.heldR = 0.0f;
    }
    const bool tail = sceneFxState == SCENE_FX_STATE_TAIL;
    if (start || sceneRequestChanged == 1)
        SceneStartDryRamp(tail ? 1.0f : SceneFilterDryLaw(sceneKnobSlew));

    float* inCopyL = sceneScratch[0];
    float* inCopyR = sceneScratch[1];
    float* dstL = sceneScratch[2];
    float* dstR = sceneScratch[3];
    std::copy(inL, inL + kFrameSize, inCopyL);
    std::copy(inR, inR + kFrameSize, inCopyR);
    CalcModKnobLfo(MOD_LFO_SHAPE_HOLD);

    SceneFilterCoefs& k = sceneFilterCoefs;
    for (int j = 0; j < 2; ++j)
    {
        StepSceneKnobSlew();
        DesignSweptLowPass(SceneModulatedKnob(sceneKnobSlew, kCrushModDepth, j), k.biquad[j], k.feedback[j], k.gain[j]);
    }
    ScnfxIirFilter21Fb11(k.biquad, k.feedback, k.gain, sceneFilterState, inCopyL, inCopyR, dstL, dstR);

    crushHold.holdFactor = kHoldFactor;
    // The hold length reads the raw knob, so it does not share the slew of the filter.
    CrushSampleHold(dstL, dstR, dstL, dstR);

    CrushLimiter& f = crushLimiter;
    for (int i = 0; i < kFrameSize; ++i)
    {
        f.inputPeak = std::max({f.inputPeak * kPeakDecay, std::fabs(inL[i]), std::fabs(inR[i])});
        f.outputPeak = std::max({f.outputPeak * kPeakDecay, std::fabs(dstL[i]), std::fabs(dstR[i])});
        // outputPeak is measured before the gain, so their product estimates the scaled level.
        // With steady peaks of 0.4 in and 0.8 out, the gain settles near 0.5.
        if (f.gain * f.outputPeak <= f.inputPeak)
            f.gain = std::min(f.gain * kGainRise, 1.0f);
        else
            f.gain = std::max(f.gain * kGainFall, kMinFollowerGain);
        dstL[i] *= f.gain;
        dstR[i] *= f.gain;
    }

    const float p = SceneFilterDryLaw(sceneKnobSlew);
    SceneApplyWetShare(p, dstL, dstR);
    std::copy(dstL, dstL + kFrameSize, sceneWetL);
    std::copy(dstR, dstR + kFrameSize, sceneWetR);
    SceneDryCurveFrame(tail ? 1.0f : p);
}
