#pragma once

#include "BlockCopy.h"
#include "CommandBlock.h"
#include "DelayMemory.h"
#include "PitchShifter.h"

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
    void InitRelfxGVariable();

    // --- Shared DSP primitives (dsp/core/BlockCopy, Biquad, PitchShifter) -----------------------

    /** Two channels of transposed direct form II biquad in double precision: b points to b0, b1,
        b2, a to a1, a2; state to four floats (channel 1 then channel 2). y may equal x. */
    static void DSPF_sp_biquad2_sa(const float* x1, const float* b1, const float* a1, float* y1, const float* x2,
                                   const float* b2, const float* a2, float* y2, float* state, int n);
    /** Puts every pitch channel on its reset ring (channels 0 and 1 on the history ring, 3 on
        the auxiliary ring, the others on the default ring) and clears all pitch state. */
    void InitPitchShifter(float* ringDefault, float* ringAux, float* historyRing);
    /** Fills pitchFetch with the long (PitchSdRead) or short (PitchSdRead2) window around a
        position of the channel's ring. */
    void PitchSdRead(unsigned short channel, float* position);
    void PitchSdRead2(unsigned short channel, float* position);
    /** Shifts one frame of the channel into pitchOutL and pitchOutR. */
    void Pitch1Fx(short channel);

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
    void RelfxTurntable(const float* left, const float* right);
    void RelfxBackspin(const float* left, const float* right);
    /** The brake's and the backspin's speed-dependent two-stage low-pass, in place on one frame;
        speed[i] sets the coefficients of sample i. */
    static void RelfxLowpass(float* left, float* right, const float* speed, float* state);

    // --- Scene FX and Add FX (dsp/scene/) --------------------------------------------------------

    // --- Rhythm FX (dsp/rhythm/) ----------------------------------------------------------------

    // --- Member groups, in their order in the object --------------------------------------------

    /** The main signal path: the frame's input, then input and output of every section. */
    float workBufL[kFrameSize];
    float workBufR[kFrameSize];

    /** Per-sample steps of the standard 5-frame ramp (160 samples from 0 to 1). */
    float rampStepUp;
    float rampStepDown;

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

    // --- Rhythm FX state ------------------------------------------------------------------------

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
