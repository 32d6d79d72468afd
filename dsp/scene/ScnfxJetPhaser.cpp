#include "SceneFxTypes.h"

#include "core/PluginBase.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The mod button's Scene FX: the jet, a flanger whose delay of 0 to 250 samples follows the knob,
// and the phaser, six all-pass stages per channel swept from 300 Hz to 8.9 kHz with low-passed
// feedback. Both take the decaying knob-push modulation, fade their own input in at the start
// and move dry and wet together: over 5 frames after a selection, within a frame on the knob.

using namespace vornax;

namespace
{
constexpr float kModDepth = 50.0f;
constexpr int kHalf = PluginBase::kFrameSize / 2;
constexpr float kQuarterKnob = 0.25f;

constexpr float kJetMaxDelay = 250.0f;
constexpr float kJetFeedback = 0.678f;
constexpr int kJetRingFloats = 2 * kJetRingPairs;

constexpr float kTwoPi = 6.28318530718f;
constexpr float kPhaserLowHz = 300.0f;
constexpr float kPhaserSweepHz = 8600.0f;
constexpr float kPhaserRate = 48000.0f;
/** The coefficient at 300 Hz, where the phaser rests after a reset. */
constexpr float kPhaserRestCoef = -0.96148628f;
constexpr float kPhaserFeedback = 0.7f;
constexpr float kFeedbackNew = 0.7299092f;
constexpr float kFeedbackOld = 0.27009085f;
constexpr float kPhaserGainTop = 0.7f;
constexpr float kPhaserGainFall = 0.4f;

struct MixLaw
{
    float dry;
    float wet;
};

MixLaw JetLaw(float x) { return x < kQuarterKnob ? MixLaw{1.0f - 1.2f * x, 2.8f * x} : MixLaw{0.7f, 0.7f}; }
MixLaw PhaserLaw(float x) { return x < kQuarterKnob ? MixLaw{1.0f - 4.0f * x, 4.0f * x} : MixLaw{0.0f, 1.0f}; }

/** The six stages of one channel: t := v - a s, v := a t + s, s := t. */
float AllPassChain(float* s, float a, float v)
{
    for (int k = 0; k < kPhaserStages; ++k)
    {
        const float t = v - a * s[k];
        v = a * t + s[k];
        s[k] = t;
    }
    return v;
}
} // namespace

void PluginBase::InitScnfxModGVariable() { phaserState.coef = kPhaserRestCoef; }

void PluginBase::ScnfxJet(float* inL, float* inR) { ScnfxModFrame(inL, inR, false); }

void PluginBase::ScnfxPhaser(float* inL, float* inR) { ScnfxModFrame(inL, inR, true); }

void PluginBase::ScnfxModFrame(float* inL, float* inR, bool phaser)
{
    auto law = [phaser](int knob)
    {
        return (phaser ? PhaserLaw : JetLaw)(SceneKnobNormalised(knob));
    };
    // 1.
    if (sceneFxStartFlag == 1)
    {
        sceneKnobSlew = SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]);
        sceneWetGain = SceneRamp{law(sceneKnobSlew).wet, law(sceneKnobSlew).wet, 0.0f};
        if (phaser)
        {
            PhaserState& ph = phaserState;
            const float coef = ph.coef; // moves on from where it was
            ph = PhaserState{};
            ph.coef = coef;
        }
        else
            jetState = JetState{};
        sceneInputFade.Set(0.0f);
        sceneInputFade.Start(1.0f);
        modKnobLfo.resetFlag = 1;
        std::fill(std::begin(sceneModBuf), std::end(sceneModBuf), 0.0f);
        sceneFxStartFlag = 0;
        sceneRequestChanged = 1;
    }
    if (sceneRequestChanged == 1)
        SceneMixRequestChange();

    // 2-3. The parameter of each half frame.
    CalcModKnobLfo(MOD_LFO_SHAPE_DECAY);
    for (int j = 0; j < 2; ++j)
    {
        StepSceneKnobSlew();
        const float xc = SceneKnobNormalised(SceneModulatedKnob(sceneKnobSlew, kModDepth, j));
        if (phaser)
        {
            const float w = kTwoPi * (kPhaserLowHz + kPhaserSweepHz * xc * xc * xc) / kPhaserRate;
            phaserState.coefTarget[j] = (w - 2.0f) / (w + 2.0f);
            phaserState.outputGain[j] = kPhaserGainTop - kPhaserGainFall * xc;
        }
        else
            jetState.delay[j] = kJetMaxDelay * xc;
    }

    // 4.
    const MixLaw targets = law(sceneKnobSlew);
    SceneMixTargets(targets.dry, targets.wet);

    // 5-6.
    float* procL = sceneScratch[0];
    float* procR = sceneScratch[1];
    if (phaser)
        PhaserProcess(inL, inR, procL, procR);
    else
        JetProcess(inL, inR, procL, procR);
    sceneInputFade.EndFrame();

    // 7.
    SceneMixWet(procL, procR, sceneWetL, sceneWetR);
    SceneMixDryCurve();
    SceneMixFrameEnd();
}

void PluginBase::JetProcess(const float* inL, const float* inR, float* procL, float* procR)
{
    JetState& jet = jetState;
    for (int i = 0; i < kFrameSize; ++i)
    {
        const float gain = sceneInputFade.Tick();
        const int p = jet.write;
        jet.ring[p] = (kJetFeedback * jet.lastL + inL[i]) * gain;
        jet.ring[p + 1] = (kJetFeedback * jet.lastR + inR[i]) * gain;
        // Delay 0 reads the pair just written.
        const StereoSample y = ReadFractionalDelay(jet.ring, kJetRingPairs, p / 2, jet.delay[i / kHalf]);
        jet.lastL = procL[i] = y.left;
        jet.lastR = procR[i] = y.right;
        jet.write = static_cast<std::int16_t>((p + 2) % kJetRingFloats);
    }
}

void PluginBase::PhaserProcess(const float* inL, const float* inR, float* procL, float* procR)
{
    PhaserState& ph = phaserState;
    const float* in[2] = {inL, inR};
    float* out[2] = {procL, procR};
    for (int j = 0; j < 2; ++j)
    {
        // The shared coefficient moves linearly to the half's value, one step per sample.
        const float coefStep = (ph.coefTarget[j] - ph.coef) / static_cast<float>(kHalf);
        for (int i = j * kHalf; i < (j + 1) * kHalf; ++i)
        {
            const float gain = sceneInputFade.Tick();
            ph.coef += coefStep;
            for (int ch = 0; ch < 2; ++ch)
            {
                ph.lowPass[ch] = ph.lowPass[ch] * kFeedbackOld + ph.last[ch] * kFeedbackNew;
                const float v =
                    AllPassChain(ph.stage[ch], ph.coef, (kPhaserFeedback * ph.lowPass[ch] + in[ch][i]) * gain);
                ph.last[ch] = v;
                out[ch][i] = (in[ch][i] + v) * ph.outputGain[j];
            }
        }
    }
}
