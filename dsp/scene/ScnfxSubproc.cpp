#include "SceneFxTypes.h"

#include "core/GainRamp.h"
#include "core/PluginBase.h"

#include <algorithm>
#include <iterator>

// The Scene FX section: a history of its input, the selection of the running effect with a send
// (input) ramp and a return (output) ramp, tails for the effects that ring on, and the mix of
// dry, wet and tail back into the main path.

using namespace vornax;

namespace
{
constexpr int kHistoryFloatsPerFrame = 2 * PluginBase::kFrameSize;
constexpr std::int16_t kPulseOn = 1;
/** Second-order Butterworth high-pass at 284 Hz: the Add FX echo's input filter. */
constexpr float kAddEchoHighPassB[3] = {0.9740554f, -1.9481108f, 0.9740554f};
constexpr float kAddEchoHighPassA[2] = {-1.9474375f, 0.948784f};
} // namespace

void PluginBase::ScnfxSubproc()
{
    // 1. The interleaved copy, faded by a section-order change while the main path is not.
    CaptureSectionInput();

    // 2. The history slot of this frame, written once the send ramp has run.
    float* historySlot = sceneHistoryPointers.write;
    std::fill(std::begin(sceneTailL), std::end(sceneTailL), 0.0f);
    std::fill(std::begin(sceneTailR), std::end(sceneTailR), 0.0f);
    sceneHistoryPointers.write += kHistoryFloatsPerFrame;
    if (sceneHistoryPointers.write >= sceneHistoryPointers.end)
        sceneHistoryPointers.write = sceneHistoryPointers.wrap;

    const std::int16_t request = cmdWords.value[CMD_SCENE_FX];
    sceneTailRequested = SceneFxTailFlag(request);

    // 3-4. A release-end pulse is a one-frame delivery; keep it until the state machine may run,
    // so that one arriving during a section-order change still ends a ringing tail.
    if (cmdWords.value[CMD_RELEASE_END] == kPulseOn)
    {
        sceneReleasePulse = kPulseOn;
        cmdWords.value[CMD_RELEASE_END] = 0;
    }
    if ((request != sceneLastRequest || sceneReleasePulse == kPulseOn) && flowFade.countdown == 0)
        SceneSelect(request);

    // 5. Send ramp into the effect's input.
    RampFrame<kFrameSize>(sceneSendGain.current, sceneSendGain.step,
                          [this](int i, float gain)
                          {
                              sceneFxInL[i] = workBufL[i] * gain;
                              sceneFxInR[i] = workBufR[i] * gain;
                          });

    // 6. The ring holds this frame before the effect reads it.
    SetBlockCopy(blockCopyParams, sectionInput, historySlot, kHistoryFloatsPerFrame);
    BlockCopy(blockCopyParams);

    // 7.
    SceneDispatch();

    // 8. Return ramp on the effect's output.
    const float tailGain = sceneTailGain.gain;
    RampFrame<kFrameSize>(sceneRetGain.current, sceneRetGain.step,
                          [this, tailGain](int i, float gain)
                          {
                              sceneWetL[i] *= gain;
                              sceneWetR[i] *= gain;
                              const float tail = gain * tailGain;
                              sceneTailL[i] *= tail;
                              sceneTailR[i] *= tail;
                          });

    // 9. End of the ramps.
    const float e = rampStepUp;
    if (sceneRetGain.current < e)
    {
        sceneRetGain.current = sceneRetGain.target;
        sceneRetGain.step = 0.0f;
        sceneRunningFx = 0;
        sceneLastRequest = 0; // a waiting request starts its effect on the next frame
        sceneTailRunning = sceneTailRequested;
        sceneTailGain.gain = sceneTailGain.pending;
        if (request == 0)
            sceneActive = 0;
    }
    if (sceneSendGain.current < e)
    {
        sceneSendGain.current = sceneSendGain.target;
        sceneSendGain.step = 0.0f;
        sceneActive = 0;
    }
    else if (sceneSendGain.current > 1.0f - e)
    {
        sceneSendGain.current = sceneSendGain.target;
        sceneSendGain.step = 0.0f;
    }

    // 10-11.
    AddEcho(sceneWetL, sceneWetR);
    for (int i = 0; i < kFrameSize; ++i)
    {
        workBufL[i] = sceneTailL[i] + (sceneWetL[i] + workBufL[i] * sceneDryCurve[i]);
        workBufR[i] = sceneTailR[i] + (sceneWetR[i] + workBufR[i] * sceneDryCurve[i]);
    }

    // 12.
    if (sceneRunningFx != 0)
        sceneLastRunningFx = sceneRunningFx;
}

void PluginBase::SceneSelect(std::int16_t request)
{
    sceneRequestChanged = 1;
    sceneActive = 1;
    const std::int16_t running = sceneRunningFx;

    if (request == 0)
    {
        if (sceneReleasePulse == kPulseOn)
        {
            // The release ends a ringing tail and the Add FX echo.
            sceneFxState = SCENE_FX_STATE_PLAYING;
            sceneRetGain.target = 0.0f;
            addEchoFadeRequest = 1;
            sceneTailGain.pending = 0.0f;
        }
        else if (sceneTailRunning != 0)
        {
            sceneFxState = SCENE_FX_STATE_TAIL;
            sceneRetGain.target = 1.0f;
            sceneSendGain.target = 0.0f;
        }
        else
        {
            sceneFxState = SCENE_FX_STATE_PLAYING;
            sceneRetGain.target = 0.0f;
            sceneTailGain.pending = 0.0f;
        }
    }
    else if (running == 0)
    {
        // Start: full return at once, the input fades in.
        sceneRunningFx = request;
        sceneTailRunning = sceneTailRequested;
        sceneFxState = SCENE_FX_STATE_PLAYING;
        sceneRetGain.target = 1.0f;
        sceneRetGain.current = 1.0f;
        sceneSendGain.target = 1.0f;
        sceneSendGain.current = 0.0f;
        if (IsBeatEcho(request))
        {
            sceneTailGain.gain = 1.0f;
            sceneTailGain.pending = 1.0f;
        }
        sceneFxStartFlag = 1;
        if (sceneLastRunningFx != request)
            addEchoFadeRequest = 1;
    }
    else if (running == request)
    {
        // Re-selected while its tail rang: the input opens again, the effect goes on.
        sceneFxState = SCENE_FX_STATE_PLAYING;
        sceneSendGain.target = 1.0f;
    }
    else
    {
        // Switch: the old effect fades out; the request starts once it has ended.
        sceneFxState = SCENE_FX_STATE_PLAYING;
        sceneRetGain.target = 0.0f;
        sceneTailGain.pending = IsBeatEcho(request) ? 1.0f : 0.0f;
        addEchoFadeRequest = 1;
    }
    // With a request the pulse is consumed and the request is served as without it (when the
    // request is unchanged that keeps a playing effect as it is).
    sceneReleasePulse = 0;

    const float rampSamples = static_cast<float>(kRampFrames * kFrameSize);
    sceneRetGain.step = (sceneRetGain.target - sceneRetGain.current) / rampSamples;
    sceneSendGain.step = (sceneSendGain.target - sceneSendGain.current) / rampSamples;
    sceneLastRequest = request;
}

void PluginBase::InitScnfxSubprocGVariable()
{
    // InitBuffer has zeroed every member; these are the non-zero start values.
    std::fill(std::begin(sceneDryCurve), std::end(sceneDryCurve), 1.0f);
    sceneDryGain = SceneRamp{1.0f, 1.0f, 0.0f};
    sceneDryAmp = SceneRamp{1.0f, 1.0f, 0.0f};
    sceneRetGain = SceneRamp{0.0f, 0.0f, 0.0f};
    sceneSendGain = SceneRamp{1.0f, 1.0f, 0.0f};
    sceneTailGain = SceneTailGain{0.0f, 0.0f};
    sceneTailRequested = 0;
    sceneTailRunning = 0;

    float* history = delayMemory.sceneInputHistory;
    sceneHistoryPointers =
        SceneHistoryPointers{history, history, history + 2 * DelayMemory::kSceneInputHistoryPairs, history};

    sceneFxStartFlag = 1;
    sceneFxState = SCENE_FX_STATE_PLAYING;
    sceneRequestChanged = 0;
    sceneDryRampCount = 0;
    sceneDryRampMode = 0;
    sceneDryAmpCount = 0;
    sceneReleasePulse = 0;
    sceneLastRunningFx = sceneRunningFx;
    sceneLastRequest = cmdWords.value[CMD_SCENE_FX];
    sceneKnobSlew = cmdWords.value[CMD_SCN_KNOB_ROT];
    addEchoMixMode = ADD_ECHO_MIX_MODE_KEEP;
    sceneDispatchTable = SceneFxDispatchTable();

    addEchoReinit = 1;
    std::copy(std::begin(kAddEchoHighPassB), std::end(kAddEchoHighPassB), addEchoInputFilter.b);
    std::copy(std::begin(kAddEchoHighPassA), std::end(kAddEchoHighPassA), addEchoInputFilter.a);

    InitModKnobLfo();
    crushLimiter = CrushLimiter{0.0f, 0.0f, 1.0f};
}
