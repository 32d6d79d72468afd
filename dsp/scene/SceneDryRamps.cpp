#include "core/GainRamp.h"
#include "core/PluginBase.h"

#include <algorithm>

// The dry gain of the running effect. The amplitude policy: a 5-frame gain ramp after each
// request change, then an amplitude that follows the effect's dry law within every frame, its
// square being the gain. The mix policy: dry and wet gains ramp together, over 5 frames after a
// request change and within one frame otherwise. The target policy: 5-frame ramps to the target.

void PluginBase::SceneStartDryRamp(float amplitude)
{
    sceneDryAmp = SceneRamp{amplitude, amplitude, 0.0f};
    const float gain = amplitude * amplitude;
    sceneDryGain.target = gain;
    sceneDryGain.step = (gain - sceneDryGain.current) / static_cast<float>(kRampFrames * kFrameSize);
    sceneDryRampCount = kRampFrames;
    sceneDryRampMode = 1;
    sceneRequestChanged = 0;
    sceneDryAmpCount = 0;
}

void PluginBase::SceneDryCurveFrame(float amplitudeTarget)
{
    if (sceneDryRampMode == 1)
    {
        SceneMixDryCurve();
        if (--sceneDryRampCount == 0)
        {
            sceneDryGain.current = sceneDryGain.target;
            sceneDryGain.step = 0.0f;
            sceneDryRampMode = 0;
        }
        return;
    }

    SceneRamp& a = sceneDryAmp;
    a.target = amplitudeTarget;
    if (sceneDryAmpCount == 0)
    {
        a.step = (amplitudeTarget - a.current) / static_cast<float>(kFrameSize);
        sceneDryAmpCount = 1;
    }
    for (float& g : sceneDryCurve)
    {
        a.current += a.step;
        g = a.current * a.current;
    }
    // The ramp spans one frame: it ends on its target.
    sceneDryAmpCount = 0;
    a.current = a.target;
    a.step = 0.0f;
    sceneDryGain.current = a.current * a.current;
}

void PluginBase::ScnfxSilence()
{
    if (sceneFxStartFlag == 1)
    {
        sceneFxStartFlag = 0;
        sceneRequestChanged = 1;
    }
    if (sceneRequestChanged == 1)
        SceneStartDryRamp(1.0f);
    std::fill(sceneWetL, sceneWetL + kFrameSize, 0.0f);
    std::fill(sceneWetR, sceneWetR + kFrameSize, 0.0f);
    SceneDryCurveFrame(1.0f);
}

namespace
{
constexpr float kRampSamples = static_cast<float>(PluginBase::kRampFrames * PluginBase::kFrameSize);

/** The step towards target over the ramp the mix policy runs: 5 frames or one. */
void AimMixRamp(PluginBase::SceneRamp& r, float target, bool fiveFrames)
{
    r.target = target;
    r.step = (target - r.current) / (fiveFrames ? kRampSamples : static_cast<float>(PluginBase::kFrameSize));
}
} // namespace

void PluginBase::SceneMixRequestChange()
{
    sceneDryRampMode = 1;
    sceneRequestChanged = 0;
    sceneDryRampCount = 0;
}

void PluginBase::SceneMixTargets(float dryTarget)
{
    if (sceneDryRampCount != 0)
        return;
    const bool fiveFrames = sceneDryRampMode == 1;
    AimMixRamp(sceneDryGain, dryTarget, fiveFrames);
    sceneDryRampCount = fiveFrames ? kRampFrames : 1;
}

void PluginBase::SceneMixTargets(float dryTarget, float wetTarget)
{
    if (sceneDryRampCount == 0)
        AimMixRamp(sceneWetGain, wetTarget, sceneDryRampMode == 1);
    SceneMixTargets(dryTarget);
}

void PluginBase::SceneMixDryCurve()
{
    RampFrame<kFrameSize>(sceneDryGain.current, sceneDryGain.step,
                          [this](int i, float gain)
                          {
                              sceneDryCurve[i] = gain;
                          });
}

void PluginBase::SceneMixWet(const float* srcL, const float* srcR, float* dstL, float* dstR)
{
    float wet = sceneWetGain.current;
    for (int i = 0; i < kFrameSize; ++i)
    {
        wet += sceneWetGain.step;
        dstL[i] = srcL[i] * wet;
        dstR[i] = srcR[i] * wet;
    }
    sceneWetGain.current = wet;
}

void PluginBase::SceneMixFrameEnd()
{
    if (sceneDryRampCount == 0 || --sceneDryRampCount != 0)
        return;
    for (SceneRamp* r : {&sceneDryGain, &sceneWetGain})
    {
        r->current = r->target;
        r->step = 0.0f;
    }
    sceneDryRampMode = 0;
}

void PluginBase::SceneTargetRequestChange()
{
    sceneRequestChanged = 0;
    sceneDryRampMode = 0;
    sceneDryRampCount = 0;
}

void PluginBase::SceneTargetDryFrame(float target)
{
    if (sceneDryRampCount == 0)
    {
        sceneDryGain.target = target;
        sceneDryGain.step = (target - sceneDryGain.current) / kRampSamples;
        sceneDryRampCount = kRampFrames;
    }
    SceneMixDryCurve();
    if (--sceneDryRampCount == 0)
    {
        sceneDryGain.current = sceneDryGain.target;
        sceneDryGain.step = 0.0f;
    }
}
