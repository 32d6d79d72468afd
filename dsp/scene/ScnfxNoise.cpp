#include "ResonantDesign.h"
#include "SceneFxTypes.h"

#include "core/PluginBase.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The noise Scene FX: white noise through a band-pass with output feedback that the knob sweeps
// upwards (the knob push moving the band both ways), shaped in loudness by the knob, set in level
// by the noise level word, with a quiet quarter-beat echo of itself. Added to the dry signal,
// which stays at unity. The second type clips the band-passed noise.

using namespace vornax;

namespace
{
/** The generator's seed, the 64-bit word EFCDAB89 67452301: low word a, high word b. */
constexpr std::uint32_t kSeedA = 0x67452301u;
constexpr std::uint32_t kSeedB = 0xEFCDAB89u;

// The band: 80 Hz at knob 4 rising to 4 kHz at 255, its upper edge at 3.55 times the lower one
// and narrowing above 233.
constexpr double kBaseHz = 80.0;
constexpr double kFrequencyRatio = 1.0157079;
constexpr double kWidth = 0.89215684;
constexpr double kWidthRatio = 0.9917689;
constexpr int kNarrowFrom = 234;
constexpr int kFirstSwept = 4;
constexpr float kRestFeedback = 0.7f;
/** Bipolar modulation, added to the knob: c = slew + int(50 m). */
constexpr float kNoiseModDepth = -50.0f;

constexpr float kLevelLow = 0.12589253f; // -18 dB
constexpr float kLevelHigh = 1.9952623f; // +6 dB

// Loudness by slewed knob.
constexpr float kRiseScale = 1.0f / 470.0f;
constexpr float kMidSlope = 0.005134844f;
constexpr float kMidBase = 0.53812295f;
constexpr float kTopScale = 0.005521043f;

// The echo: a quarter beat (12 pairs per ms of the beat) with feedback 0.5, over the first
// 4.096 s of the Scene FX delay memory.
constexpr std::int32_t kEchoPairs = 196608;
constexpr std::int32_t kEchoPairsPerBeatMs = 12;
constexpr std::uint32_t kMuteFloatsPerFrame = 64;
constexpr std::uint32_t kMuteCountLimit = 1572864;
constexpr float kEchoFeedback = 0.5f;
constexpr float kEchoLevel = 0.05f;

struct NoiseVariant
{
    float levelFactor;
    float feedbackBase;
    float feedbackRise;
    bool clip;
    float decaySlope;
};
constexpr NoiseVariant kClean{0.39810717f, 0.7f, 0.1f, false, 0.001948052f};
constexpr NoiseVariant kClipped{0.2818383f, 0.9f, 0.2f, true, 0.0012987013f};
constexpr float kClipLimit = 0.2f;
constexpr float kClipGain = 1.5f;

float Loudness(int s, float decaySlope)
{
    if (s <= 3)
        return 0.0f;
    if (s <= 50)
    {
        const float a = static_cast<float>(51 - s) * kRiseScale;
        return 2.0f * (0.8f - 80.0f * a * a);
    }
    if (s <= 101)
        return 2.0f * (static_cast<float>(102 - s) * kMidSlope + kMidBase);
    const float b = 1.0f - static_cast<float>(s - 101) * decaySlope;
    const float b2 = b * b;
    const float b4 = b2 * b2;
    return 2.0f * b4 * b4 * static_cast<float>(s - 3) * kTopScale;
}

/** The band of knob position c into coefficient set biquad with its feedback gain. */
void DesignNoiseBand(int c, const NoiseVariant& variant, float* biquad, float& gain)
{
    double f = kBaseHz;
    double q = kWidth;
    gain = kRestFeedback;
    if (c >= kFirstSwept)
    {
        f = kBaseHz * std::pow(kFrequencyRatio, c - kFirstSwept);
        if (c >= kNarrowFrom)
            q *= std::pow(kWidthRatio, c - kNarrowFrom);
        gain = static_cast<float>(variant.feedbackBase + variant.feedbackRise * std::pow((c - 3) / 252.0, 16.0));
    }
    DesignEdgeBandPass(f, f * (0.5 + q) / (q - 0.5), biquad);
}
} // namespace

float vornax::SceneNoiseLevel(int v, float factor)
{
    const float low = kLevelLow * factor;
    const float high = kLevelHigh * factor;
    const float range = high - low;
    if (v <= 3)
        return low;
    if (v <= 123)
        return low + range * static_cast<float>(v - 3) / 242.0f;
    if (v <= 131)
        return low + range * 0.5f;
    if (v <= 251)
        return low + range * static_cast<float>(v - 10) / 242.0f;
    return high;
}

void PluginBase::ScnfxNoise() { ScnfxNoiseFrame(false); }

void PluginBase::ScnfxNoiseDist() { ScnfxNoiseFrame(true); }

void PluginBase::StartScnfxNoise(float levelFactor)
{
    NoiseFxState& n = noiseFx;
    sceneKnobSlew = SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]);
    const float p = SceneFilterDryLaw(sceneKnobSlew);
    sceneMixAmp = SceneMixAmp{p, p};
    SeedNoise(n.generator, kSeedA, kSeedB);
    n.lastLevelWord = cmdWords.value[CMD_SCN_NOISE_VOL];
    n.level.Set(SceneNoiseLevel(n.lastLevelWord, levelFactor));
    n.echoDelay = DelayFade{};
    n.echoDelay.delayInUse = cmdWords.value[CMD_BEAT_MS];
    n.echoRing.Place(delayMemory.sceneDelayMemory, kEchoPairs);
    n.muteFade = 0.0f;
    n.muteCount = 0;
    std::fill(std::begin(n.filterState), std::end(n.filterState), 0.0f);
    modKnobLfo.resetFlag = 1;
    std::fill(std::begin(sceneModBuf), std::end(sceneModBuf), 0.0f);
    sceneFxStartFlag = 0;
}

void PluginBase::ScnfxNoiseFrame(bool clipped)
{
    const NoiseVariant& variant = clipped ? kClipped : kClean;
    NoiseFxState& n = noiseFx;
    // 1.
    if (sceneFxStartFlag == 1)
    {
        StartScnfxNoise(variant.levelFactor);
        sceneRequestChanged = 1;
    }
    if (sceneRequestChanged == 1)
        SceneTargetRequestChange();

    // 2-3.
    float* noiseL = sceneScratch[0];
    float* noiseR = sceneScratch[1];
    NoiseBlock(n.generator, noiseL, kFrameSize);
    NoiseBlock(n.generator, noiseR, kFrameSize);
    const std::int16_t levelWord = cmdWords.value[CMD_SCN_NOISE_VOL];
    if (levelWord != n.lastLevelWord)
    {
        n.level.Start(SceneNoiseLevel(levelWord, variant.levelFactor));
        n.lastLevelWord = levelWord;
    }

    // 4-6. The band of each half frame.
    CalcModKnobLfo(MOD_LFO_SHAPE_BIPOLAR);
    sceneKnobMoved = 0;
    SceneFilterCoefs& k = sceneFilterCoefs;
    for (int j = 0; j < 2; ++j)
    {
        const std::int16_t before = sceneKnobSlew;
        StepSceneKnobSlew();
        if (sceneKnobSlew != before)
            sceneKnobMoved = 1;
        DesignNoiseBand(SceneModulatedKnob(sceneKnobSlew, kNoiseModDepth, j), variant, k.biquad[j], k.gain[j]);
    }
    float* bandL = sceneScratch[2];
    float* bandR = sceneScratch[3];
    ScnfxFbBpf(k.biquad, k.gain, n.filterState, noiseL, noiseR, bandL, bandR);
    if (variant.clip)
        for (float* side : {bandL, bandR})
            for (int i = 0; i < kFrameSize; ++i)
                side[i] = std::clamp(side[i], -kClipLimit, kClipLimit) * kClipGain;

    // 7-8. Loudness, level and the knob's dry share.
    const float loudness = Loudness(sceneKnobSlew, variant.decaySlope);
    for (int i = 0; i < kFrameSize; ++i)
    {
        const float g = loudness * n.level.Tick();
        bandL[i] *= g;
        bandR[i] *= g;
    }
    n.level.EndFrame();
    SceneApplyWetShare(SceneFilterDryLaw(sceneKnobSlew), bandL, bandR);

    // 9-11.
    NoiseEcho(bandL, bandR);

    // 12.
    SceneTargetDryFrame(1.0f);
}

void PluginBase::NoiseEcho(const float* noiseL, const float* noiseR)
{
    NoiseFxState& n = noiseFx;
    const std::int16_t beatMs = cmdWords.value[CMD_BEAT_MS];
    const float* readPos = n.echoRing.Behind(n.echoDelay.delayInUse * kEchoPairsPerBeatMs);
    const float muteStep =
        n.muteCount < static_cast<std::uint32_t>(std::max(0, n.echoDelay.delayInUse * 2 * kEchoPairsPerBeatMs))
            ? -kSceneRampStep
            : kSceneRampStep;
    if (n.muteCount < kMuteCountLimit)
        n.muteCount += kMuteFloatsPerFrame;
    n.echoDelay.Prepare(beatMs, 0, false);

    // The read is split exactly at the ring's end, wherever the delay puts it.
    float* pairs = sceneScratchArea;
    n.echoRing.Read(blockCopyParams, readPos, pairs, kFrameSize);
    n.echoDelay.Apply(pairs, kFrameSize);
    float* echoL = sceneScratch[4];
    float* echoR = sceneScratch[5];
    float* backL = sceneScratch[0];
    float* backR = sceneScratch[1];
    for (int i = 0; i < kFrameSize; ++i)
    {
        n.muteFade = std::clamp(n.muteFade + muteStep, 0.0f, 1.0f);
        echoL[i] = pairs[2 * i] * n.muteFade;
        echoR[i] = pairs[2 * i + 1] * n.muteFade;
        backL[i] = echoL[i] * kEchoFeedback + noiseL[i];
        backR[i] = echoR[i] * kEchoFeedback + noiseR[i];
        sceneWetL[i] = noiseL[i] + kEchoLevel * echoL[i];
        sceneWetR[i] = noiseR[i] + kEchoLevel * echoR[i];
    }
    n.echoRing.WriteSides(blockCopyParams, backL, backR, kFrameSize);
}
