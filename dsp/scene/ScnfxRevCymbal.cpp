#include "NoiseFxState.h"
#include "ResonantDesign.h"
#include "SceneFxTypes.h"

#include "core/PluginBase.h"

#include <algorithm>
#include <iterator>

// The cymbal-loop Scene FX (third and fourth noise types): the stored ride (23) or crash (33)
// recording looped forever through a resonant low-pass whose corner the triangle knob-push
// modulation pulls down from 20 kHz to 4 kHz. The knob sets the level; the dry signal stays.

using namespace vornax;

namespace
{
constexpr float kRideFactor = 0.30578321f;
constexpr float kCrashFactor = 0.34330839f;
/** The noise level law at the clipped noise's -11 dB. */
constexpr float kLevelFactor = 0.2818383f;
constexpr float kSampleScale = 1.0f / 32768.0f;

constexpr int kKnobOffset = 4;
constexpr int kLevelSteps = 251;
constexpr int kSilentUpTo = 3;
constexpr float kLevelFloor = 0.01f;
constexpr float kLevelRise = 0.99f;

constexpr double kOpenHz = 20000.0;
constexpr double kModRangeHz = 16000.0;

float LevelOfKnob(int knob)
{
    const int kk = std::clamp(knob - kKnobOffset, 0, kLevelSteps);
    if (kk <= kSilentUpTo)
        return 0.0f;
    const float x = static_cast<float>(kk) / static_cast<float>(kLevelSteps);
    return kLevelFloor + kLevelRise * x * x;
}
} // namespace

void PluginBase::ScnfxRevCymbal()
{
    CymbalLoopState& cy = cymbalLoop;
    const bool ride = sceneRunningFx == SCENE_FX_NOISE_TYPE3;
    // 1. From the recording's first sample, silent, the dry gain ramping to 1.
    if (sceneFxStartFlag == 1)
    {
        cy.loopStart = cy.read = ride ? kCymbalRideBodyOffset : kCymbalCrashBodyOffset;
        cy.loopEnd = cy.loopStart + kCymbalBodyLength;
        cy.level = cy.levelTarget = 0.0f;
        cy.z1 = cy.z2 = 0.0f;
        modKnobLfo.resetFlag = 1;
        std::fill(std::begin(sceneModBuf), std::end(sceneModBuf), 0.0f);
        sceneFxStartFlag = 0;
        sceneRequestChanged = 1;
    }
    if (sceneRequestChanged == 1)
        SceneTargetRequestChange();

    // 2-4.
    CalcModKnobLfo(MOD_LFO_SHAPE_TRIANGLE);
    cy.outputGain =
        2.0f * (ride ? kRideFactor : kCrashFactor) * SceneNoiseLevel(cmdWords.value[CMD_SCN_NOISE_VOL], kLevelFactor);
    if (sceneFxState == SCENE_FX_STATE_TAIL)
        cy.levelTarget = 0.0f;
    else if (sceneRunningFx == cmdWords.value[CMD_SCENE_FX])
        cy.levelTarget = LevelOfKnob(SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]));

    // 5. The dry gain: one 5-frame ramp to 1 from the start, its step computed once.
    SceneTargetDryFrame(1.0f);

    // 6-7.
    const float levelStep = (cy.levelTarget - cy.level) / static_cast<float>(kFrameSize);
    const std::int16_t* samples = delayMemory.sampleMemory;
    float lowPass[5];
    for (int i = 0; i < kFrameSize; ++i)
    {
        cy.level += levelStep;
        const float s = static_cast<float>(samples[cy.read]) * kSampleScale * cy.level * cy.outputGain;
        const double rest = 1.0 - sceneModBuf[i];
        DesignBilinearLowPass(kOpenHz - kModRangeHz * (1.0 - rest * rest), lowPass);
        const float v = s - lowPass[3] * cy.z1 - lowPass[4] * cy.z2;
        const float y = lowPass[0] * (v + 2.0f * cy.z1 + cy.z2);
        cy.z2 = cy.z1;
        cy.z1 = v;
        sceneWetL[i] = sceneWetR[i] = y;
        if (++cy.read >= cy.loopEnd)
            cy.read = cy.loopStart;
    }
    cy.level = cy.levelTarget;
}
