#include "SceneFxTypes.h"

#include "core/PluginBase.h"

#include <algorithm>
#include <iterator>
#include <limits>

// The Add FX echo on the Scene FX output: its loudness follows the scene knob through the mix law
// of the running effect, its input is shaped per group of effects, its delay changes only while
// silent, and for the beat echoes the knob push pitch-shifts its feedback through channel 3.

using namespace vornax;

namespace
{
constexpr std::int16_t kMinDelayMs = 1;
/** The longest delay the ring holds: 98,304 pairs. */
constexpr std::int16_t kMaxDelayMs = DelayMemory::kAddEchoPairs / DelayMemory::kPairsPerMs;
constexpr int kPitchChannel = 3;
constexpr std::int32_t kFollowerHoldFrames = 31;
/** Frames of writes that fill the echo ring; the pitch ring is far shorter. */
constexpr std::int32_t kRingFrames = DelayMemory::kAddEchoPairs / PluginBase::kFrameSize;
static_assert(DelayMemory::kPitchRingAuxPairs <= DelayMemory::kAddEchoPairs, "the pitch ring fills first");

constexpr int kKnobFull = 192;
constexpr float kLinScale = 0.005291005f; // 1 / 189
constexpr float kReducedLevel = 0.7f;

/** A row of the level follower: floor and level targets, its id and the decay rate. */
struct AddEchoFollowerRow
{
    float floor;
    float level;
    std::int16_t rowId;
    float decay;
};

constexpr AddEchoFollowerRow kUnreadRow{0.0f, 1.313724f, 1, 0.005f};
/** add_echo_fx_param_t: rows for the numbers 3..20. */
constexpr AddEchoFollowerRow add_echo_fx_param_t[18] = {
    {0.7f, 1.0f, 9, 0.005f},       // 3
    {0.0f, 1.313724f, 1, 0.005f},  // 4
    {0.0f, 1.313724f, 2, 0.0025f}, // 5
    kUnreadRow,                    // 6
    kUnreadRow,                    // 7
    kUnreadRow,                    // 8
    {0.0f, 1.113724f, 3, 0.01f},   // 9
    {0.0f, 1.043724f, 4, 0.0025f}, // 10
    kUnreadRow,                    // 11
    kUnreadRow,                    // 12
    kUnreadRow,                    // 13
    {0.0f, 1.413724f, 5, 0.005f},  // 14
    {0.0f, 1.2f, 6, 0.005f},       // 15
    kUnreadRow,                    // 16
    kUnreadRow,                    // 17
    kUnreadRow,                    // 18
    {0.0f, 1.113724f, 7, 0.01f},   // 19
    {0.0f, 1.2f, 8, 0.005f},       // 20
};
constexpr int kFirstRowNumber = 3;
/** The noise dist and the cymbal loops. */
constexpr AddEchoFollowerRow kFixedRow{0.7f, 1.0f, 10, 0.005f};

enum class InputGroup
{
    Sustained,
    Short,
    Unfiltered,
    None,
};

InputGroup GroupOf(int r)
{
    switch (r)
    {
        case 3:
        case 4:
        case 5:
        case 9:
        case 10:
        case 13:
        case 14:
        case 15:
        case 19:
        case 20:
        case 23:
        case 33: return InputGroup::Sustained;
        case 1:
        case 2:
        case 6:
        case 7:
        case 8:
        case 11:
        case 16:
        case 17:
        case 18: return InputGroup::Short;
        case SCENE_FX_ECHO_TYPE2: return InputGroup::Unfiltered;
        default: return InputGroup::None;
    }
}

const AddEchoFollowerRow& RowOf(int r)
{
    if (r == SCENE_FX_NOISE_TYPE2 || r == SCENE_FX_NOISE_TYPE3 || r == SCENE_FX_NOISE_TYPE4)
        return kFixedRow;
    return add_echo_fx_param_t[r - kFirstRowNumber];
}

/** One sample of a gate: at most 1, and 0 once below one step. */
float StepGate(float& gain, float step)
{
    gain = std::min(1.0f, gain + step);
    if (gain < kSceneRampStep)
        gain = 0.0f;
    return gain;
}

std::int16_t DelayWord(std::int16_t word) { return std::clamp(word, kMinDelayMs, kMaxDelayMs); }
} // namespace

float PluginBase::AddEchoMixLaw(int mode, int knob)
{
    if (mode == ADD_ECHO_MIX_MODE_FULL)
        return 1.0f;
    if (knob <= kSceneKnobRest)
        return 0.0f;
    const bool full = knob >= kKnobFull;
    const float lin = static_cast<float>(knob - kSceneKnobRest) * kLinScale;
    switch (mode)
    {
        case ADD_ECHO_MIX_MODE_CURVED:
        {
            const float rest = 1.0f - lin;
            return full ? 1.0f : 1.0f - rest * rest * rest * rest;
        }
        case ADD_ECHO_MIX_MODE_REDUCED: return full ? kReducedLevel : kReducedLevel * lin;
        default: return full ? 1.0f : lin;
    }
}

void PluginBase::SetAddEchoMixRatio(unsigned short mode)
{
    AddEchoMixCurve& m = addEchoMixCurve;
    if (addEchoReinit == 1)
    {
        std::fill(std::begin(m.curve), std::end(m.curve), 0.0f);
        m.gain = CountedRamp{};
        sceneKnobMoved = 0;
    }
    bool modeChanged = false;
    if (mode != ADD_ECHO_MIX_MODE_KEEP && mode != static_cast<unsigned short>(addEchoMixMode))
    {
        m.gain.count = 0;
        modeChanged = true;
        addEchoMixMode = static_cast<std::int16_t>(mode);
    }
    if (m.gain.Idle())
    {
        // Whenever no ramp runs the gain follows its law: a knob moved during the last ramp, or
        // a law that differs after a re-initialisation, starts a new ramp.
        const float target = AddEchoMixLaw(addEchoMixMode, SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]));
        if (modeChanged || target != m.gain.current)
            m.gain.Start(target);
    }
    for (float& g : m.curve)
        g = m.gain.Tick();
    m.gain.EndFrame();
}

void PluginBase::AddEchoReinitialise()
{
    addEchoRing.Place(delayMemory.addEchoMemory, DelayMemory::kAddEchoPairs);
    addEchoDelay = DelayFade{};
    addEchoDelay.delayInUse = DelayWord(cmdWords.value[CMD_ADD_FX_DELAY_MS]);
    addEchoGains = AddEchoGains{};
    std::fill(std::begin(addEchoInputFilter.state), std::end(addEchoInputFilter.state), 0.0f);
    addEchoFollower = AddEchoFollower{};
    addEchoFollower.level.Set(1.0f);
    addEchoFollower.floor.Set(0.0f);
    StartPitchRingChannel(kPitchChannel, delayMemory.pitchRingAux, PitchFeedback::kReadOffsetPairs);
    addEchoFeedback.Reset();
    addEchoSilentFrames = 0;
    addEchoReinit = 0;
}

bool PluginBase::AddEchoRests(std::int16_t delayWord) const
{
    // A frame of a resting echo reads zeros, adds zeros and writes zeros; it only moves its rings
    // on. It rests when its rings hold only zeros, no input reaches it, and every gate, fade and
    // ramp stands where one more frame would leave it.
    const AddEchoGains& g = addEchoGains;
    const PitchFeedback& fb = addEchoFeedback;
    const DelayFade& d = addEchoDelay;
    const bool ringsZero = addEchoSilentFrames >= kRingFrames;
    const bool noInput = GroupOf(sceneRunningFx) == InputGroup::None &&
                         AllZero(addEchoInputFilter.state, static_cast<int>(std::size(addEchoInputFilter.state)));
    const bool gatesStill = g.onGain == (g.onStep > 0.0f ? 1.0f : 0.0f) && g.fxFade == 1.0f && g.fxFadeStep > 0.0f;
    const bool delayStill = d.delayInUse == delayWord && d.delayTarget == delayWord && d.fade == 1.0f &&
                            d.muteCount == std::numeric_limits<std::int32_t>::max();
    const bool feedbackStill = fb.lastPush == 0 && fb.shiftMix.Idle() && fb.feedback.Idle() &&
                               fb.start.countdown == 0 && fb.start.shifted == 1.0f && fb.start.plain == 0.0f;
    return runSettledWork == 0 && ringsZero && noInput && gatesStill && delayStill && feedbackStill &&
           PitchChannelRests(kPitchChannel);
}

void PluginBase::AddEchoFollow(float* left, float* right)
{
    AddEchoFollower& f = addEchoFollower;
    const AddEchoFollowerRow& row = RowOf(sceneRunningFx);
    if (row.rowId != f.lastRowId)
    {
        f.level.Start(row.level);
        f.floor.Start(row.floor);
        f.lastRowId = row.rowId;
    }
    if (sceneKnobMoved == 1)
    {
        f.step = kSceneRampStep;
        f.counter = 1;
    }
    else
    {
        if (f.counter < std::numeric_limits<std::int32_t>::max())
            ++f.counter;
        if (f.counter >= kFollowerHoldFrames)
            f.step = -row.decay * kSceneRampStep;
    }
    for (int i = 0; i < kFrameSize; ++i)
    {
        f.gain += f.step;
        const float level = f.level.Tick();
        const float floor = f.floor.Tick();
        f.gain = std::clamp(f.gain, floor, std::max(floor, level));
        left[i] *= f.gain;
        right[i] *= f.gain;
    }
    f.level.EndFrame();
    f.floor.EndFrame();
}

void PluginBase::AddEchoInput(const float* wetL, const float* wetR, float* left, float* right)
{
    const InputGroup group = GroupOf(sceneRunningFx);
    AddEchoInputFilter& hp = addEchoInputFilter;
    switch (group)
    {
        case InputGroup::Sustained:
        case InputGroup::Short:
            DSPF_sp_biquad2_sa(wetL, hp.b, hp.a, left, wetR, hp.b, hp.a, right, hp.state, kFrameSize);
            if (group == InputGroup::Sustained)
                AddEchoFollow(left, right);
            return;
        case InputGroup::Unfiltered:
            std::copy(wetL, wetL + kFrameSize, left);
            std::copy(wetR, wetR + kFrameSize, right);
            break;
        case InputGroup::None:
            std::fill(left, left + kFrameSize, 0.0f);
            std::fill(right, right + kFrameSize, 0.0f);
            break;
    }
    std::fill(std::begin(hp.state), std::end(hp.state), 0.0f);
}

void PluginBase::AddEcho(float* wetL, float* wetR)
{
    // 1-3.
    if (addEchoReinit == 1)
        AddEchoReinitialise();
    const float* readPos = addEchoRing.Behind(addEchoDelay.delayInUse * DelayMemory::kPairsPerMs);
    const bool on = cmdWords.value[CMD_ADD_FX_ON] == 1;
    AddEchoGains& g = addEchoGains;
    g.onStep = on && sceneRunningFx == cmdWords.value[CMD_SCENE_FX] ? kSceneRampStep : -kSceneRampStep;
    if (on && g.fxFade < kSceneRampStep)
        addEchoFadeRequest = 0;
    g.fxFadeStep = addEchoFadeRequest == 1 ? -kSceneRampStep : kSceneRampStep;

    const std::int16_t delayWord = DelayWord(cmdWords.value[CMD_ADD_FX_DELAY_MS]);
    if (AddEchoRests(delayWord))
    {
        addEchoRing.write = addEchoRing.Advanced(addEchoRing.write, kFrameSize);
        PitchRestFrame(kPitchChannel);
        return;
    }

    // 4-5. The input, closed while the Add FX is off.
    float* inL = sceneScratch[0];
    float* inR = sceneScratch[1];
    AddEchoInput(wetL, wetR, inL, inR);
    for (int i = 0; i < kFrameSize; ++i)
    {
        const float gain = StepGate(g.onGain, g.onStep);
        inL[i] *= gain;
        inR[i] *= gain;
    }
    if (g.onGain == 0.0f)
        std::fill(std::begin(addEchoInputFilter.state), std::end(addEchoInputFilter.state), 0.0f);

    // 6-8. The echo read, silent for one beat after a re-initialisation and while its delay
    // changes.
    addEchoDelay.Prepare(delayWord, cmdWords.value[CMD_BEAT_MS] * DelayMemory::kPairsPerMs, true);
    float* pairs = sceneScratchArea;
    addEchoRing.Read(blockCopyParams, readPos, pairs, kFrameSize);
    addEchoDelay.Apply(pairs, kFrameSize);
    float* echoL = sceneScratch[2];
    float* echoR = sceneScratch[3];
    for (int i = 0; i < kFrameSize; ++i)
    {
        echoL[i] = pairs[2 * i];
        echoR[i] = pairs[2 * i + 1];
    }
    bool wroteZeros = AllZero(pairs, 2 * kFrameSize);

    // 9-14. Pitch-shifted feedback for the beat echoes.
    PitchFeedback& fb = addEchoFeedback;
    const std::int16_t push = IsBeatEcho(sceneRunningFx) ? SceneKnobWord(cmdWords.scnKnobPushEcho) : std::int16_t{0};
    PitchFeedbackFrame(kPitchChannel, echoL, echoR, fb.Word(push));
    fb.FollowPush(push);
    fb.start.EndFrame(fb.start.Blend(echoL, echoR, pitchOutL, pitchOutR));
    fb.shiftMix = MixShifted(fb.shiftMix, echoL, echoR, pitchOutL, pitchOutR);

    // 15-16.
    float* backL = sceneScratch[4];
    float* backR = sceneScratch[5];
    for (int i = 0; i < kFrameSize; ++i)
    {
        const float gain = fb.feedback.Tick();
        backL[i] = (echoL[i] + inL[i]) * gain;
        backR[i] = (echoR[i] + inR[i]) * gain;
    }
    fb.feedback.EndFrame();
    fb.shiftMix.EndFrame();
    addEchoRing.WriteSides(blockCopyParams, backL, backR, kFrameSize);
    wroteZeros = wroteZeros && AllZero(backL, kFrameSize) && AllZero(backR, kFrameSize);
    if (!wroteZeros)
        addEchoSilentFrames = 0;
    else if (addEchoSilentFrames < kRingFrames)
        ++addEchoSilentFrames;

    // 17. Output; once faded out after a Scene FX change the echo starts afresh.
    for (int i = 0; i < kFrameSize; ++i)
    {
        const float fade = StepGate(g.fxFade, g.fxFadeStep);
        if (fade == 0.0f && g.fxFadeStep < 0.0f)
            addEchoReinit = 1;
        const float gain = fade * addEchoMixCurve.curve[i];
        wetL[i] += echoL[i] * gain;
        wetR[i] += echoR[i] * gain;
    }
}
