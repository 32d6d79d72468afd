#include "RytmfxLevelTable.h"
#include "core/GainRamp.h"
#include "core/PluginBase.h"

#include <algorithm>
#include <iterator>

using namespace vornax;

// The Rhythm FX section: five drum-voice slots summed into the signal, the result recorded into
// the rhythm rings, and the selected rhythm audio effect on bus 0 crossfaded into the signal. A
// change of effect type or of a slot's voice type fades out over 5 frames, switches at the end
// of the fifth, and fades in (the effect) or waits for the next strike (the slot).

namespace
{
constexpr std::int16_t kFxPhaseIdle = 0;
constexpr std::int16_t kFxPhaseSwitched = 1;
constexpr std::int16_t kFxPhaseFadingIn = 2;

constexpr std::int16_t kSlotPhaseIdle = 0;
constexpr std::int16_t kSlotPhaseFadedOut = 1;

constexpr float kCommonLevelFull = 255.0f;
/** +15 dB and +6 dB: a slot at volume 255 and full common level plays at +21 dB. */
constexpr float kSlotGainBoost = 5.623413f;
constexpr float kSlotGainDouble = 2.0f;

constexpr float kVoiceGainTable[PluginBase::kVoiceGainTableSize] = {1.4125375f, 1.2589254f, 1.1220185f, 1.0f,
                                                                    0.8912509f, 0.7943282f, 0.70794576f};

/** Type codes at which a slot's voice function changes (see RytmfxPlayVoice). */
constexpr unsigned kLastKickCode = 2;
constexpr unsigned kLastSnareCode = 2;
constexpr unsigned kLastHihatCode = 1;
constexpr unsigned kLastCymbalCode = 1;
constexpr unsigned kCymbalHihatCode = 2;
constexpr unsigned kLastCymbalHihat808Code = 4;

constexpr unsigned short kHihatFunctionSlot = 0;
constexpr unsigned short kCymbalFunctionSlot = 1;

void CopyToBus(PluginBase::RhythmBus& bus, const float* left, const float* right)
{
    std::copy(left, left + PluginBase::kFrameSize, bus.left);
    std::copy(right, right + PluginBase::kFrameSize, bus.right);
}

/** True when every sample of the bus is zero (of either sign). */
bool IsSilent(const PluginBase::RhythmBus& bus)
{
    bool silent = true;
    for (int i = 0; i < PluginBase::kFrameSize; ++i)
        silent &= (bus.left[i] == 0.0f) & (bus.right[i] == 0.0f);
    return silent;
}

/** The slot's gain ramps over one frame, sample by sample as the gain pass runs them. */
void AdvanceSlotGains(PluginBase::VoiceSlot& v)
{
    if (v.voiceVolStep == 0.0f && v.voiceFadeStep == 0.0f)
        return;
    for (int i = 0; i < PluginBase::kFrameSize; ++i)
    {
        v.voiceVolGain += v.voiceVolStep;
        v.voiceFadeGain += v.voiceFadeStep;
    }
}

/** Copies the frame's 32 interleaved pairs into a ring and advances its write position. */
void RecordPairs(BlockCopyParams& params, const float* pairs, float* ring, std::int32_t ringPairs,
                 std::int32_t& writePos)
{
    vornax::SetBlockCopy(params, pairs, ring + 2 * writePos, 2 * PluginBase::kFrameSize);
    BlockCopy(params);
    writePos += PluginBase::kFrameSize;
    if (writePos >= ringPairs)
        writePos = 0;
}
} // namespace

void PluginBase::RytmfxSubproc()
{
    CaptureSectionInput();
    for (short bus = 0; bus < kRhythmBusCount; ++bus)
        if (rhythmBusSilent[bus] == 0 || runSettledWork != 0)
            ClearFxcueSlot(bus);

    if (rhythmFxCountdown == 0 && flowFade.countdown == 0)
        RytmfxEffectTypeRequest();
    RytmfxSlotTypeRequest();

    for (int k = 0; k < kVoiceSlotCount; ++k)
    {
        voiceSlots[k].voiceTrigger = cmdWords.value[CMD_VOICE_TRIGGER + k];
        cmdWords.value[CMD_VOICE_TRIGGER + k] = 0;
    }
    for (int k = 0; k < kVoiceSlotCount; ++k)
        if (voiceSlots[k].voiceTrigger != 0 || voiceSlots[k].voiceSounding != 0)
        {
            RytmfxPlayVoice(k);
            // A voice writes its own slot's bus; whichever it wrote, none is known silent now.
            std::fill(std::begin(rhythmBusSilent), std::end(rhythmBusSilent), std::int16_t{0});
        }

    RytmfxSlotGains();
    RytmfxRecord();
    RytmfxSlotTypeCountdown();

    RhythmfxDelayQuantize();
    RythmfxRoll(workBufL, workBufR);
    switch (rhythmFxType)
    {
        case AUDIO_RHYTHM_FX_NONE: CopyToBus(rhythmBus[kRhythmEffectBus], workBufL, workBufR); break;
        case AUDIO_RHYTHM_FX_ROLL: break; // the roll has written bus 0
        case AUDIO_RHYTHM_FX_TRANS: RythmfxTrans(workBufL, workBufR); break;
        case AUDIO_RHYTHM_FX_ADD:
        case AUDIO_RHYTHM_FX_REV_DELAY:
        case AUDIO_RHYTHM_FX_OFFSET: RythmfxDelay(workBufL, workBufR); break;
        default: break; // never sent: bus 0 keeps what the roll left
    }
    RytmfxEffectCrossfade();
    RytmfxEffectTypeCountdown();
}

void PluginBase::RytmfxEffectTypeRequest()
{
    const std::int16_t request = cmdWords.value[CMD_RHYTHM_AUDIO_FX];
    const auto fadeTo = [this](float target)
    {
        rhythmFxGainTarget = target;
        rhythmFxGainStep = (target - rhythmFxGain) * rampStepUp;
        rhythmFxCountdown = kRampFrames;
    };

    if (rhythmFxType != request)
    {
        rhythmActive = 1;
        if (rhythmFxPhase == kFxPhaseIdle)
        {
            fadeTo(0.0f);
            rhythmFxPhase = kFxPhaseSwitched;
        }
        else if (rhythmFxPhase == kFxPhaseSwitched)
        {
            // The request changed right after the switch (or while a section-order change held
            // the switch back): take it at once rather than waiting, silent, for the old one.
            rhythmFxType = request;
            rhythmFxRestart = 1;
            fadeTo(1.0f);
            rhythmFxPhase = kFxPhaseFadingIn;
        }
    }
    else if (rhythmFxPhase == kFxPhaseSwitched)
    {
        fadeTo(1.0f);
        rhythmFxPhase = kFxPhaseFadingIn;
    }
}

void PluginBase::RytmfxEffectTypeCountdown()
{
    if (rhythmFxCountdown == 0 || --rhythmFxCountdown != 0)
        return;
    rhythmFxGainStep = 0.0f;
    rhythmFxGain = rhythmFxGainTarget;
    if (rhythmFxPhase == kFxPhaseFadingIn)
    {
        rhythmFxPhase = kFxPhaseIdle;
        if (rhythmFxType == AUDIO_RHYTHM_FX_NONE)
            rhythmActive = 0;
    }
    else if (rhythmFxPhase == kFxPhaseSwitched)
    {
        rhythmFxType = cmdWords.value[CMD_RHYTHM_AUDIO_FX];
        rhythmFxRestart = 1;
    }
}

void PluginBase::RytmfxSlotTypeRequest()
{
    for (int k = 0; k < kVoiceSlotCount; ++k)
    {
        VoiceSlot& v = voiceSlots[k];
        if (v.fadeCountdown != 0)
            continue;
        const std::int16_t requested = cmdWords.value[CMD_VOICE_TYPE + k];
        std::int16_t& trigger = cmdWords.value[CMD_VOICE_TRIGGER + k];
        const std::int16_t phase = v.typePhase;
        if (requested != v.voiceType)
        {
            if (phase != kSlotPhaseIdle)
                v.voiceType = requested;
            else
            {
                v.voiceFadeTarget = 0.0f;
                v.voiceFadeStep = (0.0f - v.voiceFadeGain) * rampStepUp;
                v.fadeCountdown = kRampFrames;
                v.typePhase = kSlotPhaseFadedOut;
                trigger = static_cast<std::int16_t>(kVoiceTriggerStop); // the playing voice stops
            }
        }
        if (phase == kSlotPhaseFadedOut && trigger == static_cast<std::int16_t>(kVoiceTriggerHit))
        {
            // The new type starts at full gain with its first strike.
            v.voiceFadeGain = 1.0f;
            v.voiceFadeTarget = 1.0f;
            v.voiceFadeStep = 0.0f;
            v.typePhase = kSlotPhaseIdle;
        }
    }
}

void PluginBase::RytmfxSlotTypeCountdown()
{
    for (int k = 0; k < kVoiceSlotCount; ++k)
    {
        VoiceSlot& v = voiceSlots[k];
        if (v.fadeCountdown == 0 || --v.fadeCountdown != 0)
            continue;
        v.voiceFadeStep = 0.0f;
        v.voiceFadeGain = v.voiceFadeTarget;
        v.voiceType = cmdWords.value[CMD_VOICE_TYPE + k];
        // The old voice has faded out with the slot; the new voice function must not inherit its
        // state (it would otherwise be called once more to finish the old voice's stop).
        v.voiceSounding = 0;
    }
}

void PluginBase::RytmfxPlayVoice(int slot)
{
    // Codes above a slot's last row play the last row's function (a negative word reads as large).
    const auto code = static_cast<unsigned short>(voiceSlots[slot].voiceType);
    switch (slot)
    {
        case kKickSlot: code <= kLastKickCode ? RytmfxKick() : RytmfxKick808(); break;
        case kSnareSlot: code <= kLastSnareCode ? RytmfxSnare() : RytmfxSnare808(); break;
        case kClapSlot: RytmfxClap(); break;
        case kHihatSlot:
            code <= kLastHihatCode ? RytmfxHihat(kHihatFunctionSlot) : RytmfxHihat808(kHihatFunctionSlot);
            break;
        case kCymbalSlot:
            if (code <= kLastCymbalCode)
                RytmfxCymbal();
            else if (code == kCymbalHihatCode)
                RytmfxHihat(kCymbalFunctionSlot);
            else if (code <= kLastCymbalHihat808Code)
                RytmfxHihat808(kCymbalFunctionSlot);
            else
                RytmfxCowbell808();
            break;
        default: break;
    }
}

void PluginBase::RytmfxSlotGains()
{
    const std::int16_t common = cmdWords.value[CMD_RYTM_COMM_INST_VOL];
    const bool commonChanged = common != voiceCommonLevel;
    const float c = static_cast<float>(common) / kCommonLevelFull;

    for (int k = 0; k < kVoiceSlotCount; ++k)
    {
        VoiceSlot& v = voiceSlots[k];
        // A restored volume may lie outside the table.
        const auto index = static_cast<std::int16_t>(
            std::clamp(static_cast<int>(cmdWords.value[CMD_VOICE_VOLUME + k]), 0, kLevelTableSize - 1));
        if (commonChanged || index != v.volIndex)
        {
            v.voiceVolTarget = voiceLevelTable[index] * c * kSlotGainBoost * kSlotGainDouble;
            v.voiceVolStep = (v.voiceVolTarget - v.voiceVolGain) * rampStepUp;
            v.volCountdown = kRampFrames;
            v.volIndex = index;
        }

        RhythmBus& bus = rhythmBus[k + 1];
        const bool silent = runSettledWork == 0 && (rhythmBusSilent[k + 1] != 0 || IsSilent(bus));
        rhythmBusSilent[k + 1] = silent ? 1 : 0;
        if (silent)
            AdvanceSlotGains(v); // the slot would add only zeros
        else
            for (int i = 0; i < kFrameSize; ++i)
            {
                v.voiceVolGain += v.voiceVolStep;
                v.voiceFadeGain += v.voiceFadeStep;
                const float g = v.voiceFadeGain * v.voiceVolGain;
                bus.left[i] *= g;
                bus.right[i] *= g;
                sectionInput[2 * i] += bus.left[i];
                sectionInput[2 * i + 1] += bus.right[i];
                workBufL[i] += bus.left[i];
                workBufR[i] += bus.right[i];
            }
        if (v.volCountdown != 0 && --v.volCountdown == 0)
        {
            v.voiceVolStep = 0.0f;
            v.voiceVolGain = v.voiceVolTarget;
        }
    }
    voiceCommonLevel = common;
}

void PluginBase::RytmfxRecord()
{
    RecordPairs(blockCopyParams, sectionInput, delayMemory.rhythmHistory, DelayMemory::kRhythmHistoryPairs,
                rhythmHistoryWrite);
    RecordPairs(blockCopyParams, sectionInput, delayMemory.rhythmDelayMemory, DelayMemory::kRhythmDelayPairs,
                rhythmDelayWrite);
}

void PluginBase::RytmfxEffectCrossfade()
{
    const RhythmBus& bus = rhythmBus[kRhythmEffectBus];
    RampFrame<kFrameSize>(rhythmFxGain, rhythmFxGainStep,
                          [this, &bus](int i, float gain)
                          {
                              workBufL[i] = workBufL[i] * (1.0f - gain) + bus.left[i] * gain;
                              workBufR[i] = workBufR[i] * (1.0f - gain) + bus.right[i] * gain;
                          });
}

void PluginBase::ClearFxcueSlot(short slot)
{
    std::fill(std::begin(rhythmBus[slot].left), std::end(rhythmBus[slot].left), 0.0f);
    std::fill(std::begin(rhythmBus[slot].right), std::end(rhythmBus[slot].right), 0.0f);
}

// InitBuffer has zeroed every member; only the non-zero start values are set here.
void PluginBase::InitRytmfxSubprocGVariable()
{
    rhythmFxGain = 1.0f;
    rhythmFxGainTarget = 1.0f;
    rhythmFxRestart = 1;
    for (VoiceSlot& v : voiceSlots)
    {
        v.voiceFadeGain = 1.0f;
        v.voiceFadeTarget = 1.0f;
    }
    voiceLevelTable = g_rytmfx_osc_level_t.data();
    std::copy(std::begin(kVoiceGainTable), std::end(kVoiceGainTable), voiceGainTable);
    InitRytmfxEffectsGVariable();
}
