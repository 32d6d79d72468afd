/*
 * Runs one frame of a swept filter for both entry points, which differ only in the coefficient
 * design they select. The slew advances and the coefficients are designed once per half frame,
 * then ScnfxIirFilter21Fb11 applies each set to its half. SceneApplyWetShare scales the result,
 * keeping its ramp position in sceneMixAmp between frames.
 */
#include "ResonantDesign.h"
#include "SceneFxTypes.h"

#include "core/PluginBase.h"

#include <algorithm>
#include <iterator>

// The resonant high-pass and low-pass Scene FX: the slewed knob sweeps the corner frequency and
// the resonance, the knob push subtracts a decaying beat envelope from the position, and the dry
// signal gives way to the filtered one over the first quarter of the knob.

using namespace vornax;

namespace
{
constexpr float kFilterModDepth = 100.0f;
} // namespace

void PluginBase::ScnfxHpf(float* inL, float* inR) { ScnfxSweptFilter(inL, inR, false); }

void PluginBase::ScnfxLpf(float* inL, float* inR) { ScnfxSweptFilter(inL, inR, true); }

void PluginBase::ScnfxSweptFilter(float* inL, float* inR, bool lowPass)
{
    const bool start = sceneFxStartFlag == 1;
    if (start)
    {
        // Jumping the slew to the knob avoids a glide from an earlier position; it must come
        // before the dry law, which reads it.
        sceneKnobSlew = SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]);
        const float p = SceneFilterDryLaw(sceneKnobSlew);
        StartSceneFilterEffect(p);
    }
    const bool tail = sceneFxState == SCENE_FX_STATE_TAIL;
    if (start || sceneRequestChanged == 1)
        SceneStartDryRamp(tail ? 1.0f : SceneFilterDryLaw(sceneKnobSlew));

    float* inCopyL = sceneScratch[0];
    float* inCopyR = sceneScratch[1];
    float* outFilterL = sceneScratch[2];
    float* outFilterR = sceneScratch[3];
    std::copy(inL, inL + kFrameSize, inCopyL);
    std::copy(inR, inR + kFrameSize, inCopyR);
    CalcModKnobLfo(MOD_LFO_SHAPE_DECAY);

    SceneFilterCoefs& k = sceneFilterCoefs;
    for (int j = 0; j < 2; ++j)
    {
        StepSceneKnobSlew();
        const int c = SceneModulatedKnob(sceneKnobSlew, kFilterModDepth, j);
        if (lowPass)
            DesignSweptLowPass(c, k.biquad[j], k.feedback[j], k.gain[j]);
        else
            DesignSweptHighPass(c, k.biquad[j], k.feedback[j], k.gain[j]);
    }
    ScnfxIirFilter21Fb11(k.biquad, k.feedback, k.gain, sceneFilterState, inCopyL, inCopyR, outFilterL, outFilterR);

    const float p = SceneFilterDryLaw(sceneKnobSlew);
    SceneApplyWetShare(p, outFilterL, outFilterR);
    std::copy(outFilterL, outFilterL + kFrameSize, sceneWetL);
    std::copy(outFilterR, outFilterR + kFrameSize, sceneWetR);
    // In the tail the dry target is full level, while the wet share still follows the knob.
    SceneDryCurveFrame(tail ? 1.0f : p);
}

// Moves the dry share linearly across the frame and scales by one minus its square: from 1 to 0.5,
// the wet gain climbs from near 0 to 0.75.
void PluginBase::SceneApplyWetShare(float target, float* dstL, float* dstR)
{
    SceneMixAmp& p = sceneMixAmp;
    p.target = target;
    const float step = (target - p.current) / static_cast<float>(kFrameSize);
    for (int i = 0; i < kFrameSize; ++i)
    {
        p.current += step;
        const float wet = 1.0f - p.current * p.current;
        dstL[i] *= wet;
        dstR[i] *= wet;
    }
    // Storing the exact target drops the rounding error of the summed steps before the next
    // frame's ramp.
    p.current = target;
}
