#include "SceneFxTypes.h"

#include "core/PluginBase.h"

#include <algorithm>
#include <iterator>

// The beat echo Scene FX: five lines at 1/8, 1/4, 1/2, 3/4 and 1 beat, the scene knob crossfading
// two neighbouring taps at a time, the knob push pitch-shifting the selected taps' feedback
// through pitch channels 2 (A) and 5 (B). The echoes go to the tail output, so they ring on after
// the effect is switched off; with the Add FX on the input closes and the dry signal moves to the
// wet output for the Add FX echo to take over.

using namespace vornax;

namespace
{
constexpr float kTapFraction[kBeatEchoTapCount] = {0.125f, 0.25f, 0.5f, 0.75f, 1.0f};
/** Line lengths in pairs: 0.2, 0.4, 0.8, 1.2 and 1.6 s, laid out one after the other. */
constexpr std::int32_t kTapPairs[kBeatEchoTapCount] = {9600, 19200, 38400, 57600, 76800};
constexpr std::int32_t kLinesPairs = 9600 + 19200 + 38400 + 57600 + 76800;
/** The rings of pitch channels 2 and 5 follow the lines. */
constexpr int kChannelA = 2;
constexpr int kChannelB = 5;
constexpr std::int32_t kPitchRingPairs = kPitchRingFloats / 2;
static_assert(kLinesPairs + 2 * kPitchRingPairs <= DelayMemory::kSceneDelayPairs,
              "the beat echo's lines and pitch rings fit the Scene FX delay memory");
constexpr std::int16_t kResetDelayMs = 500;

constexpr float kLevelType1 = 1.0f;
constexpr float kLevelType2 = 0.7f;

/** A knob band: the tap fading out (or none), the tap fading in and the taps sent to A and B. */
struct EchoBand
{
    std::int16_t start;
    std::int8_t fadingOut;
    std::int8_t fadingIn;
    std::int8_t sendA;
    std::int8_t sendB;
};
constexpr std::int8_t kNone = -1;
constexpr EchoBand kBands[] = {
    {5, kNone, 0, 0, kNone}, {55, 0, 1, 0, 1}, {105, 1, 2, 2, 1}, {155, 2, 3, 2, 3}, {205, 3, 4, 4, 3},
};
constexpr float kBandSlope = 0.02f;

void ClearSum(float* s) { std::fill(s, s + kSceneFrame, 0.0f); }
} // namespace

void PluginBase::InitScnfxEchoGVariable()
{
    EchoControl& c = echoControl;
    c.inputGain = 1.0f;
    c.pitch.feedback.Set(0.7f);
    for (EchoTap& t : echoTaps)
    {
        t.fraction = 1.0f;
        t.line.Place(delayMemory.sceneDelayMemory, DelayMemory::kSceneDelayPairs);
        t.delay.delayTarget = kResetDelayMs;
        t.delay.delayInUse = kResetDelayMs;
    }
}

void PluginBase::StartScnfxEcho()
{
    EchoControl& c = echoControl;
    c.inputGain = cmdWords.value[CMD_ADD_FX_ON] == 0 ? 1.0f : 0.0f;
    c.inputStep = 0.0f;
    std::fill(std::begin(c.inputFilterState), std::end(c.inputFilterState), 0.0f);
    float* area = delayMemory.sceneDelayMemory;
    for (int k = 0; k < kBeatEchoTapCount; ++k)
    {
        EchoTap& t = echoTaps[k];
        t = EchoTap{};
        t.fraction = kTapFraction[k];
        t.line.Place(area, kTapPairs[k]);
        t.delay.delayTarget = kResetDelayMs;
        area += 2 * kTapPairs[k];
    }
    c.lastKnob = 0;
    c.pitch.Reset();
    StartPitchRingChannel(kChannelA, area, PitchFeedback::kReadOffsetPairs);
    StartPitchRingChannel(kChannelB, area + kPitchRingFloats, PitchFeedback::kReadOffsetPairs);
    sceneFxStartFlag = 0;
}

void PluginBase::BeatEchoBands(std::int16_t knob)
{
    float tapTarget[kBeatEchoTapCount] = {};
    int sendA = kNone;
    int sendB = kNone;
    for (const EchoBand& band : kBands)
    {
        if (knob < band.start)
            break;
        const float f = kBandSlope * static_cast<float>(knob - band.start);
        std::fill(std::begin(tapTarget), std::end(tapTarget), 0.0f);
        if (band.fadingOut != kNone)
            tapTarget[band.fadingOut] = 1.0f - f;
        tapTarget[band.fadingIn] = f;
        sendA = band.sendA;
        sendB = band.sendB;
    }
    for (int k = 0; k < kBeatEchoTapCount; ++k)
    {
        EchoTap& t = echoTaps[k];
        t.tapGain.target = tapTarget[k];
        const float a = k == sendA ? 1.0f : 0.0f;
        const float b = k == sendB ? 1.0f : 0.0f;
        t.sendA.target = t.returnA.target = a;
        t.sendB.target = t.returnB.target = b;
        if (knob != echoControl.lastKnob)
            t.tapGain.count = t.sendA.count = t.sendB.count = t.returnA.count = t.returnB.count = 0;
    }
    echoControl.lastKnob = knob;
}

void PluginBase::BeatEchoReadTap(int k, std::int16_t beatMs)
{
    EchoTap& t = echoTaps[k];
    // 1-3. The delay of the tap's share of the beat, changed only while the tap is faded out.
    const auto target = static_cast<std::int16_t>(std::max(1, static_cast<int>(beatMs * t.fraction)));
    if (t.delay.delayInUse == 0)
    {
        t.delay.delayInUse = target;
        t.tapGain.Set(t.tapGain.target);
    }
    const float* readPos = t.line.Behind(t.delay.delayInUse * DelayMemory::kPairsPerMs);
    float* pairs = sceneScratchArea;
    t.line.Read(blockCopyParams, readPos, pairs, kFrameSize);
    t.delay.Prepare(target, target * DelayMemory::kPairsPerMs, false);

    // 4. Gains without a running ramp start a new 5-frame ramp to their targets.
    for (CountedRamp* r : {&t.tapGain, &t.sendA, &t.sendB, &t.returnA, &t.returnB})
        if (r->Idle())
            r->Start(r->target);

    // 5-6.
    t.delay.Apply(pairs, kFrameSize);
    EchoTapBuf& buf = echoTapBuf[k];
    EchoPitchSum& sum = echoPitchSum;
    for (int i = 0; i < kFrameSize; ++i)
    {
        buf.left[i] = pairs[2 * i];
        buf.right[i] = pairs[2 * i + 1];
        const float a = t.sendA.Tick();
        const float b = t.sendB.Tick();
        sum.aL[i] += a * buf.left[i];
        sum.aR[i] += a * buf.right[i];
        sum.bL[i] += b * buf.left[i];
        sum.bR[i] += b * buf.right[i];
    }
}

void PluginBase::BeatEchoPitch()
{
    PitchFeedback& p = echoControl.pitch;
    const std::int16_t push = SceneKnobWord(cmdWords.scnKnobPushEcho);
    const std::int16_t word = p.Word(push);
    p.FollowPush(push);
    EchoPitchSum& sum = echoPitchSum;
    // Both channels run the same start crossfade and shifted-amount sequence of this frame.
    PitchStartXfade reached = p.start;
    CountedRamp shiftMix = p.shiftMix;
    struct Path
    {
        int channel;
        float* left;
        float* right;
    };
    for (const Path& path : {Path{kChannelA, sum.aL, sum.aR}, Path{kChannelB, sum.bL, sum.bR}})
    {
        PitchFeedbackFrame(path.channel, path.left, path.right, word);
        reached = p.start.Blend(path.left, path.right, pitchOutL, pitchOutR);
        shiftMix = MixShifted(p.shiftMix, path.left, path.right, pitchOutL, pitchOutR);
    }
    p.start.EndFrame(reached);
    p.shiftMix = shiftMix;
}

CountedRamp PluginBase::BeatEchoFeedTap(int k, CountedRamp feedback, const float* inL, const float* inR, float level)
{
    EchoTap& t = echoTaps[k];
    EchoTapBuf& buf = echoTapBuf[k];
    const EchoPitchSum& sum = echoPitchSum;
    float* backL = sceneScratch[2];
    float* backR = sceneScratch[3];
    for (int i = 0; i < kFrameSize; ++i)
    {
        // The tap selected for a channel is replaced by its pitch-processed sum.
        const float a = t.returnA.Tick();
        const float b = t.returnB.Tick();
        buf.left[i] = a * sum.aL[i] + b * sum.bL[i] + (1.0f - a - b) * buf.left[i];
        buf.right[i] = a * sum.aR[i] + b * sum.bR[i] + (1.0f - a - b) * buf.right[i];
        const float g = feedback.Tick();
        backL[i] = (buf.left[i] + inL[i]) * g;
        backR[i] = (buf.right[i] + inR[i]) * g;
        const float tap = t.tapGain.Tick() * level;
        sceneTailL[i] += tap * buf.left[i];
        sceneTailR[i] += tap * buf.right[i];
    }
    t.line.WriteSides(blockCopyParams, backL, backR, kFrameSize);
    for (CountedRamp* r : {&t.tapGain, &t.sendA, &t.sendB, &t.returnA, &t.returnB})
        r->EndFrame();
    return feedback;
}

void PluginBase::ScnfxEcho(float* inL, float* inR)
{
    // 1.
    if (sceneFxStartFlag == 1)
    {
        StartScnfxEcho();
        sceneRequestChanged = 1;
    }
    if (sceneRequestChanged == 1)
        SceneTargetRequestChange();

    // 2. The input, high-passed for type 1; closed while the Add FX is on.
    EchoControl& c = echoControl;
    float* echoInL = sceneScratch[0];
    float* echoInR = sceneScratch[1];
    const bool type1 = sceneRunningFx == SCENE_FX_ECHO_TYPE1;
    if (type1)
    {
        const AddEchoInputFilter& hp = addEchoInputFilter;
        DSPF_sp_biquad2_sa(inL, hp.b, hp.a, echoInL, inR, hp.b, hp.a, echoInR, c.inputFilterState, kFrameSize);
    }
    else
    {
        std::copy(inL, inL + kFrameSize, echoInL);
        std::copy(inR, inR + kFrameSize, echoInR);
    }
    float dryTarget = 1.0f;
    if (cmdWords.value[CMD_ADD_FX_ON] == 0)
        c.inputStep = kSceneRampStep;
    else
    {
        c.inputStep = -kSceneRampStep;
        dryTarget = sceneFxState == SCENE_FX_STATE_TAIL ? 1.0f : 0.0f;
    }
    for (int i = 0; i < kFrameSize; ++i)
    {
        c.inputGain = std::clamp(c.inputGain + c.inputStep, 0.0f, 1.0f);
        echoInL[i] *= c.inputGain;
        echoInR[i] *= c.inputGain;
    }

    // 3-4.
    BeatEchoBands(SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]));
    EchoPitchSum& sum = echoPitchSum;
    for (float* s : {sum.aL, sum.aR, sum.bL, sum.bR})
        ClearSum(s);
    const std::int16_t beatMs = cmdWords.value[CMD_BEAT_MS];
    for (int k = 0; k < kBeatEchoTapCount; ++k)
        BeatEchoReadTap(k, beatMs);

    // 5-7. Every tap runs the same feedback-gain sequence of this frame.
    BeatEchoPitch();
    const float level = type1 ? kLevelType1 : kLevelType2;
    CountedRamp feedback = c.pitch.feedback;
    for (int k = 0; k < kBeatEchoTapCount; ++k)
        feedback = BeatEchoFeedTap(k, c.pitch.feedback, echoInL, echoInR, level);
    c.pitch.feedback = feedback;
    c.pitch.feedback.EndFrame();
    c.pitch.shiftMix.EndFrame();

    // 8. The dry signal, or with the Add FX on the wet output, which the Add FX echo takes.
    SceneTargetDryFrame(dryTarget);
    for (int i = 0; i < kFrameSize; ++i)
    {
        sceneWetL[i] = inL[i] * (1.0f - sceneDryCurve[i]);
        sceneWetR[i] = inR[i] * (1.0f - sceneDryCurve[i]);
    }
}
