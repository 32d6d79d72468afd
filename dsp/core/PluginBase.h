#pragma once

#include "BlockCopy.h"
#include "CommandBlock.h"
#include "DelayMemory.h"
#include "NoiseGenerator.h"
#include "PitchShifter.h"
#include "rhythm/RhythmFxEffects.h"
#include "scene/EchoState.h"
#include "scene/JetPhaserState.h"
#include "scene/NoiseFxState.h"
#include "scene/PitchCymbalState.h"
#include "scene/ReverbState.h"
#include "scene/SceneShared.h"
#include "scene/SpaceState.h"
#include "scene/SpiralTapeState.h"

#include <cstdint>
#include <type_traits>

/**
    The effect engine as one flat object: every buffer, ramp, decoded command value, delay line
    and meter is a plain member. It runs on frames of 32 stereo samples at 48 kHz on the audio
    thread; no member function allocates, locks or calls the system.

    There is no constructor: InitBuffer() resets the whole object, and every member that a
    section adds is zeroed by it before the section's own reset runs. Keep every member trivial
    (no default member initialisers, no virtual functions) so that this holds.
*/
class PluginBase
{
public:
    static constexpr int kFrameSize = 32;
    static constexpr int kEngineRate = 48000;
    static constexpr int kRampFrames = 5;
    static constexpr int kRhythmBusCount = 6;

    // --- Frame steps, in the order the processor calls them -----------------------------------

    /** Resets the whole object; the next frame only loads the stored samples. */
    void InitBuffer();
    /** First call of every frame: zeroes the work and output buffers. */
    void ClearBuffer();
    /** Decodes the command block that the processor has just written into cmdBlock. */
    void CommandRead();
    /** Loads the stored cymbal recordings; runs instead of the rest of the frame after a reset. */
    void OscDataCopy();

    /** Section-order change: steps 1, 2, 3 and 15 on the work buffers, step 4 on a section's
        interleaved recording copy (left and right both point to it). Omitted buffers default to
        the work buffers, and to sectionInput for step 4. */
    void SignalFlowChange(short step, float* left = nullptr, float* right = nullptr);
    void RytmfxSubproc();
    void ScnfxSubproc();
    void RelfxSubproc();
    void SelectOutData();
    void MasterLimiter();
    void ClipOutputBuf();

    // --- Section resets called by InitBuffer ----------------------------------------------------

    void InitRytmfxSubprocGVariable();
    void InitRytmfxLibraryGVariable();
    void InitScnfxSubprocGVariable();
    void InitScnfxEchoGVariable();
    void InitScnfxReverbGVariable();
    void InitScnfxModGVariable();
    void InitScnfxSpiralGVariable();
    void InitRelfxGVariable();

    // --- Shared DSP primitives (dsp/core/BlockCopy, Biquad, PitchShifter) -----------------------

    /** Two channels of transposed direct form II biquad in double precision: b points to b0, b1,
        b2, a to a1, a2; state to four floats (channel 1 then channel 2). y may equal x. */
    static void DSPF_sp_biquad2_sa(const float* x1, const float* b1, const float* a1, float* y1, const float* x2,
                                   const float* b2, const float* a2, float* y2, float* state, int n);
    /** Two channels of first-order filter (b0 + b1 z^-1) / (1 + a1 z^-1) in double precision with
        one coefficient set (b0 = b[0], b1 = b[1], a1 = a[0]; b2 and a2 are not read); state: one
        float per channel. y may equal x. A block below 1e-37 on both channels decays the state,
        flushing it to 0 once below that. */
    static void DSPF_sp_1st_order_sa(const float* xL, const float* b, const float* a, float* yL, const float* xR,
                                     const float* b2, const float* a2, float* yR, float* state, int count);
    /** Puts every pitch channel on its reset ring (channels 0 and 1 on the history ring, 3 on
        the auxiliary ring, the others on the default ring) and clears all pitch state. */
    void InitPitchShifter(float* ringDefault, float* ringAux, float* historyRing);
    /** Fills pitchFetch with the long (PitchSdRead) or short (PitchSdRead2) window around a
        position of the channel's ring. */
    void PitchSdRead(unsigned short channel, float* position);
    void PitchSdRead2(unsigned short channel, float* position);
    /** Shifts one frame of the channel into pitchOutL and pitchOutR. */
    void Pitch1Fx(short channel);
    /** True when a frame at pitch word 0 would only move the channel's writer and head on by the
        frame (no crossfade running or due, phase and filter at 0); the caller knows the ring holds
        only zeros. PitchRestFrame moves them so, as that frame would. */
    bool PitchChannelRests(int channel) const;
    void PitchRestFrame(int channel);

    // --- Release FX (dsp/core/Relfx*.cpp) -------------------------------------------------------

    /** Values of CMD_RELEASE_FX_TYPE and of releaseType. */
    enum ReleaseFxType_t : std::int16_t
    {
        RELEASE_FX_NONE = 0,
        RELEASE_FX_ECHO = 1,
        RELEASE_FX_VINYL_BRAKE = 2,
        RELEASE_FX_BACKSPIN = 3,
    };
    static constexpr int kReleaseLengthCount = 9;
    static constexpr std::int16_t kReleaseControlOn = 2;

    /** Appends the frame, interleaved, to the release history ring. */
    void SmothRelfxRevCpy(const float* left, const float* right);
    /** The effects: each reads the frame's signal and writes releaseOutL/R (dry while silent). */
    void RelfxEcho(const float* left, const float* right);
    void RelfxEchoSettled(const float* left, const float* right, float lengthSlope, float captureSlope, float gate,
                          int lengthMs);
    void RelfxEchoRun(const float* left, const float* right, const float* readPos, float delayedOn, float onSlope,
                      float lengthSlope, float captureSlope, float gate, int lengthMs);
    void RelfxTurntable(const float* left, const float* right);
    void RelfxBackspin(const float* left, const float* right);
    /** The brake's and the backspin's speed-dependent two-stage low-pass, in place on one frame;
        speed[i] sets the coefficients of sample i. */
    static void RelfxLowpass(float* left, float* right, const float* speed, float* state);

    // --- Scene FX and Add FX (dsp/scene/) --------------------------------------------------------

    /** The effects of the Scene FX dispatch table. Each one follows the effect contract: on
        sceneFxStartFlag it initialises itself and clears the flag, on a request change it restarts
        its dry ramp, and every frame it writes all 32 samples of sceneWetL/R and sceneDryCurve. */
    void ScnfxJet(float* inL, float* inR);
    void ScnfxPhaser(float* inL, float* inR);
    void ScnfxEcho(float* inL, float* inR);
    void ScnfxNoise();
    void ScnfxNoiseDist();
    void ScnfxSpiral(float* inL, float* inR);
    void ScnfxTapeEcho(float* inL, float* inR);
    void ScnfxReverb(float* inL, float* inR);
    void ScnfxSpace(float* inL, float* inR);
    void ScnfxHpf(float* inL, float* inR);
    void ScnfxLpf(float* inL, float* inR);
    void ScnfxPitchUpDown();
    void ScnfxCrush(float* inL, float* inR);
    void ScnfxCrushLpf(float* inL, float* inR);
    void ScnfxRevCymbal();

    /** Add FX echo on the Scene FX output: the mix law of the running effect before it, the echo
        into the wet buffers after the return ramp. */
    void SetAddEchoMixRatio(unsigned short mode);
    void AddEcho(float* wetL, float* wetR);

    /** Fills sceneModBuf with this frame's beat-synced knob modulation of the given envelope shape. */
    void CalcModKnobLfo(unsigned short shape);

    /** Biquad whose input receives its own output, first-order filtered, times a resonance gain;
        32 samples of both channels, set 0 of each array for samples 0..15 and set 1 for 16..31.
        state: x1, x2, y1, y2, fb per channel. Input and output may be the same buffers. */
    void ScnfxIirFilter21Fb11(float (*biquad)[5], float (*feedback)[3], float* gain, float* state, float* inL,
                              float* inR, float* dstL, float* dstR);
    /** Band-pass whose input receives its own last output times a gain; 32 samples of both
        channels, set 0 of coefs and gain for samples 0..15 and set 1 for 16..31. state: x1, x2,
        y1, y2 per channel. */
    void ScnfxFbBpf(float (*coefs)[5], float* gain, float* state, float* inL, float* inR, float* dstL, float* dstR);

    /** Selection state machine of the Scene FX frame for request n (runs only when it may). */
    void SceneSelect(std::int16_t request);
    /** One row of the Scene FX dispatch: the effect of a number (null for none) and the Add FX
        mix mode that goes with it. */
    struct SceneFxRow
    {
        void (*run)(PluginBase& engine);
        unsigned short mixMode;
    };
    /** The engine's dispatch table, rows for the numbers 1..33. */
    static const SceneFxRow* SceneFxDispatchTable();
    /** Runs the dispatch row of the running number: its Add FX mix mode, then its effect. */
    void SceneDispatch();
    /** Reset values of the knob modulation. */
    void InitModKnobLfo();
    /** The frame's branch when no effect serves the running number. */
    void SceneIdle();
    /** Effect contract, request change: the dry amplitude jumps to a, the dry gain ramps to a^2
        over 5 frames. */
    void SceneStartDryRamp(float amplitude);
    /** The start of a filter or crush effect: mix amplitudes at the dry share, filter state and
        knob modulation reset, the start flag taken. */
    void StartSceneFilterEffect(float dryShare);
    /** Fills sceneDryCurve from the shared dry ramps; amplitudeTarget is this frame's dry law. */
    void SceneDryCurveFrame(float amplitudeTarget);
    /** Placeholder of an effect that is not built yet: silent wet, unity dry. */
    void ScnfxSilence();
    /** One step of sceneKnobSlew towards the knob. */
    void StepSceneKnobSlew();
    /** Knob c after subtracting depth x sceneModBuf[16 j], clamped to 0..255. */
    std::int16_t SceneModulatedKnob(std::int16_t knob, float depth, int set) const;
    /** Scales the filter outputs by the wet share 1 - p^2, p moving to target within the frame. */
    void SceneApplyWetShare(float target, float* dstL, float* dstR);
    /** The crush effects' sample-and-hold with the hold length from the raw knob. */
    void CrushSampleHold(const float* inL, const float* inR, float* dstL, float* dstR);
    /** HPF and LPF: one frame of the swept resonant filter. */
    void ScnfxSweptFilter(float* inL, float* inR, bool lowPass);
    /** Add FX echo steps: the re-initialisation, the echo input of the running effect into
        left/right, and the gain law of a mix mode at a knob. */
    void AddEchoReinitialise();
    void AddEchoInput(const float* wetL, const float* wetR, float* left, float* right);
    void AddEchoFollow(float* left, float* right);
    bool AddEchoRests(std::int16_t delayWord) const;
    static float AddEchoMixLaw(int mode, int knob);
    /** Beat echo steps: the start, the knob bands, one tap's read and sends, the pitch-shifted
        sums and one tap's return, feedback and tail. */
    void StartScnfxEcho();
    void BeatEchoBands(std::int16_t knob);
    void BeatEchoReadTap(int k, std::int16_t beatMs);
    void BeatEchoPitch();
    /** Reverb steps: the start, the input stage into the scratch pair, the size glide, the
        lines' lengths and gains over the frame, one feedback pair, one all-pass stage of a channel and the priming
       writes. */
    void StartScnfxReverb();
    void ReverbInput(const float* inL, const float* inR, float* feedL, float* feedR);
    void ReverbGlide(std::int16_t knob);
    void ReverbRunLines(vornax::ReverbLineRun& run);
    void ReverbPair(int pair, const vornax::ReverbLineRun& run, const float* feedL, const float* feedR);
    void ReverbAllpass(int bank, int region, std::uint32_t delay, float* wet);
    void ReverbPrime(const float* feedL, const float* feedR);
    /** Space steps: the start, the band-pass design of a knob position, one diffusion stage and
        one damped feedback delay. */
    void StartScnfxSpace();
    void SpaceBandPass(std::int16_t position);
    void SpaceDiffuse(int line, bool active, const float* in, float* out);
    void SpaceFeedbackDelay(int line, int side, bool active, float* signal);
    vornax::CountedRamp BeatEchoFeedTap(int k, vornax::CountedRamp feedback, const float* inL, const float* inR,
                                        float level);
    /** Spiral steps: the start, the glide and read positions, the wobble of the read, the quiet
        detector and output mean. Tape echo steps: the start and the gliding line read. */
    void StartScnfxSpiral();
    void SpiralGlide(std::int32_t target, bool up);
    void SpiralWobble();
    void SpiralQuietAndMean();
    void StartScnfxTapeEcho();
    void TapeEchoRead(float e, float* readL, float* readR);
    /** The pitch output stage of the spiral and the tape echo on channel 4: the start countdown
        of frames with the channel's head readOffsetPairs after its ring start, and one frame on
        sceneWetL/R, the push raising (up) or lowering the pitch. */
    void StartShiftStage(std::int16_t frames, std::int32_t readOffsetPairs, std::int16_t keepUp);
    float ShiftStageRate(bool up, float m0) const;
    void ShiftStageFrame(bool up);

    /** Noise steps: the frame of either type, the start with the type's level factor, and the
        quarter-beat echo that adds itself to the frame's noise into the wet output. */
    void ScnfxNoiseFrame(bool clipped);
    void StartScnfxNoise(float levelFactor);
    void NoiseEcho(const float* noiseL, const float* noiseR);
    /** Jet and phaser steps: their common frame and the processing of each. */
    void ScnfxModFrame(float* inL, float* inR, bool phaser);
    void JetProcess(const float* inL, const float* inR, float* dstL, float* dstR);
    void PhaserProcess(const float* inL, const float* inR, float* dstL, float* dstR);
    /** Pitch steps: the start of a channel on the input history, and pitch up's band-pass, gain
        and limiter at effective knob c, in place. */
    void StartScnfxPitch(int channel);
    void PitchUpOutput(int c, float* left, float* right);

    /** Dry policy of the effects that move dry and wet gains together (sceneDryGain and
        sceneWetGain): after a request change the next targets are reached over 5 frames,
        otherwise within the frame. RequestChange on a start or request change; Targets sets new
        targets when no ramp runs; DryCurve and Wet run the frame's samples; FrameEnd counts down. */
    void SceneMixRequestChange();
    void SceneMixTargets(float dryTarget);
    void SceneMixTargets(float dryTarget, float wetTarget);
    void SceneMixDryCurve();
    /** dst := src x the wet gain, per sample (dst may be src). */
    void SceneMixWet(const float* srcL, const float* srcR, float* dstL, float* dstR);
    void SceneMixFrameEnd();
    /** Dry policy of the effects whose dry gain ramps over 5 frames to its target whenever no ramp
        runs: RequestChange on a start or request change, TargetDryFrame every frame. */
    void SceneTargetRequestChange();
    void SceneTargetDryFrame(float target);

    /** A pitch channel that owns an 8,192-float ring: StartPitchRingChannel puts its ring at ring,
        the writer at the ring start and the head readOffsetPairs after it, and clears the ring, its phase,
        crossfade and filter. PitchRingFrame writes the frame into the ring, restores the head-switch
        values and the ring size, fetches and shifts into pitchOutL/R (pitchWord and the rate set by
        the caller). PitchFeedbackFrame does the same at the given word, reading faster than real
        time, as the pitch-shifted feedback paths do. */
    void StartPitchRingChannel(int channel, float* ring, std::int32_t readOffsetPairs);
    void PitchRingFrame(int channel, const float* left, const float* right);
    void PitchFeedbackFrame(int channel, const float* left, const float* right, std::int16_t word);

    // --- Rhythm FX (dsp/rhythm/) ----------------------------------------------------------------

    /** Zeroes rhythm bus `slot` (both channels). */
    void ClearFxcueSlot(short slot);

    /** Drum voices, called by RytmfxSubproc for a slot that is struck or still sounding. Each
        reads its slot's voiceTrigger, voiceType and hit level, writes its slot's bus and keeps
        voiceSounding. The hi-hat functions play the hi-hat slot (0) or the cymbal slot (1). */
    void RytmfxKick();
    void RytmfxKick808();
    void RytmfxSnare();
    void RytmfxSnare808();
    void RytmfxClap();
    void RytmfxHihat(unsigned short slot);
    void RytmfxHihat808(unsigned short slot);
    void RytmfxCymbal();
    void RytmfxCowbell808();

    /** Rhythm audio effects: given the work buffers (input plus drums), each leaves its effect
        signal on bus 0. */
    void RhythmfxDelayQuantize();
    void RythmfxRoll(float* left, float* right);
    void RythmfxTrans(float* left, float* right);
    void RythmfxDelay(float* left, float* right);
    /** Reset state of the roll, the trans and the rhythm delay. */
    void InitRytmfxEffectsGVariable();
    /** Steps of the roll (dsp/rhythm/RythmfxRoll.cpp). */
    void RollRestart();
    void RollFadeOut();
    void RollTakePending();
    void RollRecord();
    void RollPlay();
    /** Steps of the rhythm delay (dsp/rhythm/RythmfxDelay.cpp). */
    void RhythmDelayRestart();
    void RhythmDelayMix();
    void RhythmDelayTaps();
    void RhythmDelayFadeFrame();

    /** Frame steps of RytmfxSubproc (dsp/rhythm/RytmfxSubproc.cpp). */
    void RytmfxEffectTypeRequest();
    void RytmfxEffectTypeCountdown();
    void RytmfxSlotTypeRequest();
    void RytmfxSlotTypeCountdown();
    void RytmfxPlayVoice(int slot);
    void RytmfxSlotGains();
    void RytmfxRecord();
    void RytmfxEffectCrossfade();

    /** Shared voice machinery (dsp/rhythm/RytmfxVoiceLibrary.cpp). The hit and stop state machine
        of a slot, run at the start of every voice call; false when the voice stays silent in this
        call (a stop on an idle voice). */
    bool RytmfxVoiceStateMachine(int slot);
    /** The slot's hit level index, clamped to the level table. */
    int RytmfxHitLevelIndex(int slot) const;
    /** Reset state of the two kick voices. */
    void InitRytmfxKickVoices();
    /** Reset state of the snare, the clap and the two hi-hat copies. */
    void InitRytmfxSnareVoice();
    void InitRytmfxClapVoice();
    void InitRytmfxHihatVoices();

    // --- Member groups, in their order in the object --------------------------------------------

    /** The main signal path: the frame's input, then input and output of every section. */
    float workBufL[kFrameSize];
    float workBufR[kFrameSize];

    /** Per-sample steps of the standard 5-frame ramp (160 samples from 0 to 1). */
    float rampStepUp;
    float rampStepDown;

    /** 1: every pass runs in full, even where its result is known (a gain of exactly 1, a silent
        slot); the reference that the frame with those passes skipped must equal. For tests. */
    std::int16_t runSettledWork;

    /** Crossfade of a section-order change. Order 0 runs Rhythm FX first, 1 Scene FX first. */
    struct FlowFade
    {
        float gain;
        float target;
        float step;
        std::int16_t countdown;
        std::int16_t fadeAudio;
        std::int16_t requestedOrder;
        std::int16_t pendingOrder;
        std::int16_t currentOrder;
    };
    FlowFade flowFade;

    /** 1 while the section produces an effect; read when a section-order change starts. */
    std::int16_t rhythmActive;
    std::int16_t sceneActive;
    std::int16_t releaseActive;

    /** Decoded command values. value[w] holds the decoded word w; words the engine does not use
        stay 0, and words 36-48 are the rhythm delay's working words, which decoding never
        overwrites. The derived members are second copies and per-frame flags. */
    struct CmdWords
    {
        std::int16_t value[vornax::kCommandWordCount];
        /** Second copy of CMD_BEAT_MS that a Scene FX may rewrite between deliveries. */
        std::int16_t beatMsScene;
        /** CMD_SCN_KNOB_PUSH: value[] is the knob-modulation copy; these are the echo-type and the
            filter/crush/noise copies. */
        std::int16_t scnKnobPushEcho;
        std::int16_t scnKnobPushFilter;
        /** Beat ticks of this frame only. */
        std::int16_t halfBeatFlag;
        std::int16_t quarterBeatFlag;
        std::int16_t sixteenthBeatFlag;
        /** Every-frame copy of CMD_TRANS_MIX for the roll. */
        std::int16_t rollMixCopy;
    };
    CmdWords cmdWords;

    /** Scene FX and Add FX state. sectionInput is the interleaved copy of the work buffers that
        the Rhythm FX and Scene FX frames record into their rings. */
    float sectionInput[2 * kFrameSize];

    /** Rhythm buses: 0 the rhythm audio effect, 1-5 the kick, snare, clap, hi-hat and cymbal. */
    struct RhythmBus
    {
        float left[kFrameSize];
        float right[kFrameSize];
    };
    RhythmBus rhythmBus[kRhythmBusCount];

    float releaseOutL[kFrameSize];
    float releaseOutR[kFrameSize];

    /** Final output of the frame. */
    float outL[kFrameSize];
    float outR[kFrameSize];

    /** Peaks since the last publication, and the published meters (0..1). */
    float inputPeak;
    float inputMeter;
    float outputPeak;
    float outputMeter;

    struct LimiterState
    {
        float gain;
        float step;
        float target;
        float threshold;
    };
    LimiterState limiterState;

    // Control words.
    std::int16_t limiterPhase; // 0 idle or attacking, 1 releasing
    std::int16_t limiterCountdown;
    std::int16_t meterCount;
    std::int16_t sampleCopyRequest;
    /** The engine's command block (inside sharedArea); the processor writes it every frame. */
    unsigned short* cmdBlock;

    /** Constant tables the sections read through the object, set by every reset. */
    struct TablePointers
    {
        const float* g_rytmfx_osc_level_t;
        const float* scene_rvb_bpf_in_t;
        const float* scene_rvb_lpf_t;
        const float* scene_rvb_hpf_t;
        const float* scene_rvb_bpf_t;
        const float* scene_crush_hpf_iir2_t;
        const float* scene_crush_hpffb_iir1_t;
    };
    TablePointers tablePointers;
    /** The engine's own constant tables. */
    static TablePointers EngineTables();

    // --- Shared DSP primitives state ----------------------------------------------------------

    PitchChannel pitchChannels[vornax::kPitchChannelCount];
    /** 0: the head reads faster than real time; 1: at or slower than real time. */
    std::int16_t pitchDirection;
    /** Channel 4's signed rate, written by its owner before each call. */
    float pitchRate4;
    PitchSwitchParams pitchSwitch;
    float pitchFetch[2 * vornax::kPitchFetchPairs];
    /** Pairs of pitchFetch filled by the last fetch, and the reads that fell outside them. */
    int pitchFetchCount;
    std::uint32_t pitchWindowFaults;
    float pitchOutL[vornax::kPitchBlock];
    float pitchOutR[vornax::kPitchBlock];
    BlockCopyParams blockCopyParams;

    // --- Release FX state ------------------------------------------------------------------------

    std::int16_t releaseType;
    /** The length type in force (index of the effects' factor tables). */
    std::int16_t releaseLength;
    /** kReleaseControlOn while the control is on, 0 otherwise; frozen during an order change. */
    std::int16_t releaseControlState;
    /** 1 when the effect in force must start from its reset state; the effect clears it. */
    std::int16_t releaseRestart;
    /** Section gain; the fade state is 0 none, 1 fading out for a switch, 2 fading in. */
    float releaseGain;
    float releaseGainStep;
    std::int16_t releaseFadeState;
    /** Frames that releaseActive still holds after the control was released. */
    std::int16_t releaseHoldCount;
    float* releaseHistoryWrite;
    float* releaseHistoryStart;
    float* releaseHistoryEnd;

    /** What the three effects share (one runs at a time): output gains, the wet frame, the
        length factors loaded at reset, the running state, the speed-dependent level and the
        low-pass state of the brake and the backspin. */
    struct RelfxVoice
    {
        float dryGain;
        float wetGain;
        float wetL[kFrameSize];
        float wetR[kFrameSize];
        float lengthFactor[kReleaseLengthCount];
        std::int16_t state; // 0 idle, 2 running
        float level;
        float lowpass[4];
    };
    RelfxVoice releaseVoice;

    struct RelfxEchoState
    {
        float* ringStart;
        float* ringEnd;
        float* writePos;
        float echoDelayMs;
        /** Floats written since the press, and samples since the press. */
        std::uint32_t fillCount;
        std::uint32_t sampleCount;
        std::uint32_t captureLimit;
        float echoCapture;
        float captureGate;
        float onGain;
        float lengthGain;
        float echoFeedback;
        float feedbackTarget;
        float gatedL[kFrameSize];
        float gatedR[kFrameSize];
        float delayed[2 * kFrameSize];
        float line[2 * kFrameSize];
    };
    RelfxEchoState relfxEcho;

    struct RelfxBrakeState
    {
        float* recordStart;
        float* recordEnd;
        float* recordWrite;
        std::int16_t recording;
        float* playPos;
        float brakeSpeed;
        float fraction;
        float decrement;
    };
    RelfxBrakeState relfxBrake;

    struct RelfxSpinState
    {
        float* spinStart;
        /** One pair past the spin area: where the reverse playback starts and returns to. */
        float* mark;
        float* backCopyPos;
        float* backWritePos;
        float* forwardCopyPos;
        float* forwardWritePos;
        std::int16_t spinCopy;
        float* playPos;
        float spinSpeed;
        float peak;
        float slope;
        float fraction;
        /** Output gain at the two-beat limit: 0 or 1 at frame boundaries. */
        float outputGain;
        float* limitPos;
    };
    RelfxSpinState relfxSpin;

    // --- Scene FX and Add FX state ----------------------------------------------------------------

    /** A linear ramp: its goal, where it is and its per-sample step. */
    struct SceneRamp
    {
        float target;
        float current;
        float step;
    };

    float sceneFxInL[kFrameSize];
    float sceneFxInR[kFrameSize];
    float sceneWetL[kFrameSize];
    float sceneWetR[kFrameSize];
    /** Intermediate signals of the running effect. */
    float sceneScratch[6][kFrameSize];
    /** Scratch of the Add FX echo and the echo-type effects. */
    float sceneScratchArea[128];
    float sceneModBuf[kFrameSize];
    /** Per-sample dry gain of this frame. */
    float sceneDryCurve[kFrameSize];
    SceneRamp sceneDryGain;
    /** The dry amplitude, whose square is the dry gain while an effect follows its knob. */
    SceneRamp sceneDryAmp;
    /** The input-history ring in sceneInputHistory. */
    struct SceneHistoryPointers
    {
        float* start;
        float* write;
        float* end;
        float* wrap;
    };
    SceneHistoryPointers sceneHistoryPointers;
    std::int16_t sceneFxStartFlag;
    std::int16_t sceneFxState; // 1 playing, 2 tail
    std::int16_t sceneKnobSlew;
    std::int16_t sceneRequestChanged;
    std::int16_t sceneDryRampCount;
    std::int16_t sceneDryRampMode; // 1 while the 5-frame gain ramp runs
    std::int16_t sceneDryAmpCount;
    std::int16_t sceneLastRunningFx;
    std::int16_t sceneLastRequest;
    /** The running Scene FX number (the request is cmdWords.value[CMD_SCENE_FX]). */
    std::int16_t sceneRunningFx;
    /** Release-end pulse kept until the selection state machine has run. */
    std::int16_t sceneReleasePulse;
    SceneRamp sceneRetGain;
    SceneRamp sceneSendGain;
    struct SceneTailGain
    {
        float pending;
        float gain;
    };
    SceneTailGain sceneTailGain;
    /** The wet gain shared in turn by the effects that ramp dry and wet together. */
    SceneRamp sceneWetGain;
    /** An effect's own input fade at its start, independent of the send ramp. */
    vornax::CountedRamp sceneInputFade;
    /** 1 in a frame in which the running effect's knob moved (read by the Add FX echo). */
    std::int16_t sceneKnobMoved;
    /** The 284 Hz high-pass of the Add FX input, whose coefficients the beat echo shares. */
    struct AddEchoInputFilter
    {
        float b[3];
        float a[2];
        float state[4];
    };
    AddEchoInputFilter addEchoInputFilter;
    std::int16_t sceneTailRequested;
    std::int16_t sceneTailRunning;
    float sceneTailL[kFrameSize];
    float sceneTailR[kFrameSize];
    std::int16_t addEchoFadeRequest;
    /** The dispatch table in use (33 rows); the engine's own from every reset. */
    const SceneFxRow* sceneDispatchTable;
    /** Mix mode last handed to SetAddEchoMixRatio, the kept one for ADD_ECHO_MIX_MODE_KEEP. */
    std::int16_t addEchoMixMode;

    /** The Add FX echo: its output gain curve, its ring in addEchoMemory with the delay that
        switches while silent (and mutes one beat after a re-initialisation), its gates, input
        follower and pitch-shifted feedback on channel 3. */
    vornax::AddEchoMixCurve addEchoMixCurve;
    std::int16_t addEchoReinit;
    vornax::SceneRing addEchoRing;
    vornax::DelayFade addEchoDelay;
    vornax::AddEchoGains addEchoGains;
    vornax::AddEchoFollower addEchoFollower;
    vornax::PitchFeedback addEchoFeedback;
    /** Frames in a row, since the last re-initialisation, in which the echo wrote only zeros into
        its ring and its pitch ring; once they cover the ring both hold nothing else. */
    std::int32_t addEchoSilentFrames;

    /** The beat echo: five lines in sceneDelayMemory, their frame, the sums through pitch
        channels 2 and 5, and its input and pitch control. */
    vornax::EchoTap echoTaps[vornax::kBeatEchoTapCount];
    vornax::EchoTapBuf echoTapBuf[vornax::kBeatEchoTapCount];
    vornax::EchoPitchSum echoPitchSum;
    vornax::EchoControl echoControl;

    /** The reverb (two banks of rings over sceneDelayMemory) and the space effect (six lines
        over the same memory). */
    vornax::ReverbState reverb;
    vornax::SpaceState space;
    /** The spiral and the tape echo (each owning sceneDelayMemory while it runs) and the start
        countdown and crossfade of their pitch output stage. */
    vornax::SpiralState spiral;
    vornax::TapeEchoState tape;
    vornax::PitchStartXfade shiftStage;

    /** Beat-synced envelope generator of the knob push: channels of 1, 1/2 and 1/4 beat. */
    struct ModKnobLfo
    {
        float value[3];
        /** Value at the last retrigger; the hold counter of the hold shape. */
        float saved[3];
        std::int16_t phase[3]; // segment of the shape, 15 once it has ended
        std::int16_t retrigger[3];
        float weight[3];
        float weightTarget[3];
        float weightStep[3];
        float period[3]; // ms
        std::int16_t crossfadeCount;
        std::int16_t rateIndex;
        std::int16_t lastRateIndex;
        std::int16_t halfBeatCount;
        std::int16_t resetFlag;
        float depth;
        float scratch[kFrameSize];
    };
    ModKnobLfo modKnobLfo;

    /** Two coefficient sets per frame of the resonant filter core, set j for samples 16 j..16 j + 15. */
    struct SceneFilterCoefs
    {
        float biquad[2][5];   // b0, b1, b2, a1, a2
        float feedback[2][3]; // c0, c1, c2
        float gain[2];
    };
    SceneFilterCoefs sceneFilterCoefs;
    float sceneFilterState[10];
    /** Dry amplitude p of the filter effects: wet share 1 - p^2. */
    struct SceneMixAmp
    {
        float current;
        float target;
    };
    SceneMixAmp sceneMixAmp;
    struct CrushHold
    {
        std::int16_t counter;
        float accumulator;
        float heldL;
        float heldR;
        std::int16_t holdFactor;
        /** Rows indexed by knob position, taken from the table pointers at the effect's start. */
        const float* hpfTable;   // b0, b1, b2, a1, a2
        const float* hpffbTable; // c0, c1, c2
    };
    CrushHold crushHold;
    /** Level follower of the crush with low-pass: keeps the output no louder than the input. */
    struct CrushLimiter
    {
        float inputPeak;
        float outputPeak;
        float gain;
    };
    CrushLimiter crushLimiter;
    /** The noise effects (3, 13), the jet (1) and phaser (11), the pitch effects (8, 18) and the
        cymbal loops (23, 33). */
    vornax::NoiseFxState noiseFx;
    vornax::JetState jetState;
    vornax::PhaserState phaserState;
    vornax::PitchUpDownState pitchUpDownState;
    vornax::CymbalLoopState cymbalLoop;

    // --- Rhythm FX state ------------------------------------------------------------------------

    static constexpr int kVoiceSlotCount = vornax::kVoiceSlotCount;
    /** Slot indices (bus = index + 1). */
    static constexpr int kKickSlot = 0;
    static constexpr int kSnareSlot = 1;
    static constexpr int kClapSlot = 2;
    static constexpr int kHihatSlot = 3;
    static constexpr int kCymbalSlot = 4;
    static constexpr int kLevelTableSize = 256;
    static constexpr int kVoiceGainTableSize = 7;
    static constexpr int kVoiceScratchSize = 288;

    /** Rhythm audio effect: the type being played and the gain of bus 0 against the dry signal.
        Phase 0 idle, 1 faded out and switched, 2 fading in. */
    std::int16_t rhythmFxType;
    float rhythmFxGain;
    /** 1 where a drum bus is known to hold only zeros: no voice has written it since its gain
        pass found it silent, so neither its clearing nor its gain pass has anything to do. */
    std::int16_t rhythmBusSilent[kRhythmBusCount];
    float rhythmFxGainStep;
    float rhythmFxGainTarget;
    std::int16_t rhythmFxCountdown;
    std::int16_t rhythmFxPhase;
    /** 1 after a switch until the new effect has restarted its state. */
    std::int16_t rhythmFxRestart;

    /** One drum-voice slot: the frame's type fade and volume ramp, and the voice's own hit fade. */
    struct VoiceSlot
    {
        std::int16_t voiceType;
        std::int16_t voiceTrigger;
        /** Owned by the voice: 0 idle, 1 sounding, 2..7 retrigger fade, 0x12..0x17 stop fade. */
        std::int16_t voiceSounding;
        float voiceFadeGain;
        float voiceFadeStep;
        float voiceFadeTarget;
        std::int16_t fadeCountdown;
        /** 0 idle, 1 faded out for a type change (silent until the next strike). */
        std::int16_t typePhase;
        float voiceVolGain;
        float voiceVolStep;
        float voiceVolTarget;
        std::int16_t volCountdown;
        std::int16_t volIndex;
        float voiceHitFade;
        float voiceHitFadeStep;
        /** The hit's level times the type's gain, fixed at the hit. */
        float voiceHitGain;
        std::int16_t newHit;
    };
    VoiceSlot voiceSlots[kVoiceSlotCount];
    /** The common level last applied to the slot gains. */
    std::int16_t voiceCommonLevel;
    const float* voiceLevelTable;
    /** +3 dB to -3 dB in 1 dB steps; the voices read the unity entry. */
    float voiceGainTable[kVoiceGainTableSize];
    /** Write positions (in pairs) of the rhythm rings. */
    std::int32_t rhythmHistoryWrite;
    std::int32_t rhythmDelayWrite;

    /** Rhythm audio effects (dsp/rhythm/Rythmfx*.cpp, RhythmfxDelayQuantize.cpp). rhythmFxWet and
        rhythmFxDry are the mix of the trans and the rhythm delay; the knob push is latched for the
        delay quantiser. */
    vornax::RollState roll;
    vornax::TransState trans;
    vornax::FrameRamp rhythmFxWet;
    vornax::FrameRamp rhythmFxDry;
    std::int16_t rhythmKnobPushLatch;
    vornax::RhythmDelayQuantizer delayQuantizer;
    vornax::RhythmDelayState rhythmDelay;

    /** The voices' noise generator, seeded at every hit. */
    using NoiseState = vornax::NoiseState;
    /** An envelope evaluated once per 16 samples: a linear attack to 1, then a linear decay. */
    struct BlockEnvelope
    {
        std::int16_t attackFlag;
        std::int16_t decayFlag;
        float value;
        float attackPhase;
        float attackTime;
        float decayTime;
    };
    /** Triangle kick: amplitude (A), pitch (B) and noise (C) envelopes, two oscillators, a
        tracking band-pass and a fixed high-pass (four floats of state each). */
    struct KickVoice
    {
        BlockEnvelope ampEnv;
        BlockEnvelope pitchEnv;
        BlockEnvelope noiseEnv;
        float osc1Phase;
        float osc2Phase;
        float bandPassState[4];
        float highPassState[4];
        std::int16_t variant;
        NoiseState noise;
    };
    KickVoice kickVoice;
    /** Sine kick: phase, decaying pitch sweep, base step, hold-then-decay envelope. */
    struct Kick808Voice
    {
        float phase;
        float sweep;
        float baseStep;
        float env;
        float envDecay;
    };
    Kick808Voice kick808Voice;
    /** Biquad coefficients b0, b1, b2, a1, a2 (a0 = 1). */
    struct BiquadCoeffs
    {
        float b0, b1, b2, a1, a2;
    };
    /** First-order filter y = b0 x + b1 x1 - a1 y1 and its state. */
    struct OnePole
    {
        float b0, b1, a1;
        float x1, y1;
    };
    /** Per-sample envelope: a 1 ms ramp r, then e (held at 1 while above it) decaying by the
        factor of its zone: high at or above 0.5, mid down to midFloor, low below. */
    struct RampEnvelope
    {
        float e, r;
        float high, mid, low, midFloor;
    };
    /** Triangle snare: noise (A), tone (B) and pitch (C) envelopes, two oscillators, a tracking
        band-pass on the tone, and noise filters (two one-poles and a fixed low-pass). */
    struct SnareVoice
    {
        BlockEnvelope noiseEnv;
        BlockEnvelope toneEnv;
        BlockEnvelope pitchEnv;
        float osc1Phase;
        float osc2Phase;
        float bandPassState[4];
        float noiseLowPassState[4];
        OnePole noiseLowPass;
        OnePole noiseHighPass;
        std::int16_t variant;
    };
    SnareVoice snareVoice;
    /** Sine snare: two held polynomial sines and filtered noise under a decaying envelope. */
    struct Snare808Voice
    {
        float phase1, phase2;
        float hold1, hold2;
        float noiseEnv, noiseDecay;
        float ramp;
        float highPassState[2];
        float lowPassState[2];
    };
    Snare808Voice snare808Voice;
    /** Clap: band-passed noise, a burst of sawtooth-shaped pulses, then a tail from A and B. */
    struct ClapVoice
    {
        BlockEnvelope envA;
        BlockEnvelope envB;
        std::int16_t variant;
        float pulseStep;
        float sawtooth;
        std::int32_t pulseCounter;
        std::int32_t burstSamples;
        float bandPassState[4];
        float highPassState[4];
        OnePole lowPass;
    };
    ClapVoice clapVoice;
    /** Pulse hi-hat, one copy per slot it plays in: noise (A) and tone (B) envelopes. */
    struct HihatVoice
    {
        float phase[4];
        std::int16_t variant;
        std::int16_t firstBlock;
        BlockEnvelope envA;
        BlockEnvelope envB;
        float highPass1State[4];
        float highPass2State[4];
    };
    HihatVoice hihatVoice[2];
    /** Square hi-hat, one copy per slot: six squares and noise, a doubled high-pass, a low-pass. */
    struct Hihat808Voice
    {
        float phase[6];
        BiquadCoeffs highPass;
        float noiseGain;
        float outputGain;
        float highPass1State[2];
        float highPass2State[2];
        OnePole lowPass;
        RampEnvelope env;
    };
    Hihat808Voice hihat808Voice[2];
    /** Ride and crash from the stored recordings; positions are offsets into sampleMemory. */
    struct CymbalVoice
    {
        std::int16_t variant;
        std::int32_t bodyStart, bodyEnd, bodyRead, attackRead;
        std::int32_t crossfade;
        RampEnvelope env;
        float typeGain;
        std::int16_t body[kFrameSize];
        std::int16_t attack[kFrameSize];
    };
    CymbalVoice cymbalVoice;
    /** Two narrow pulses through a resonant band-pass. */
    struct Cowbell808Voice
    {
        float phase1, phase2;
        float bandPassState[2];
        RampEnvelope env;
    };
    Cowbell808Voice cowbell808Voice;
    /** Noise of the snare, clap, hi-hat and cymbal slots (the kick keeps its own); the two voice
        functions of a slot share their slot's. */
    NoiseState slotNoise[kVoiceSlotCount];
    /** The voices' 32-sample work arrays. */
    float voiceScratch[kVoiceScratchSize];

    DelayMemory delayMemory;

    struct SharedArea
    {
        unsigned short cmdBlock[vornax::kCommandWordCount];
        unsigned char reserved[4096 - sizeof(unsigned short) * vornax::kCommandWordCount];
    };
    SharedArea sharedArea;

private:
    void CaptureSectionInput();
    void StartLimiterAttack(float goal);
};

static_assert(std::is_trivial<PluginBase>::value && std::is_standard_layout<PluginBase>::value,
              "InitBuffer resets the engine with one memset: keep its members trivial");
static_assert(sizeof(PluginBase::SharedArea) == 4096, "the shared area is 4 KiB");
static_assert(vornax::kRhythmFxFramePairs == PluginBase::kFrameSize, "the rhythm effects work on engine frames");
