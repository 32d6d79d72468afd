#include "core/PluginBase.h"

#include <algorithm>

// The dry gain of the running effect: a 5-frame gain ramp after each request change, then an
// amplitude that follows the effect's dry law within every frame, its square being the gain.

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
        for (float& g : sceneDryCurve)
        {
            sceneDryGain.current += sceneDryGain.step;
            g = sceneDryGain.current;
        }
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
