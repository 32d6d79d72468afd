#include "PluginBase.h"

#include <algorithm>

using namespace vornax;

namespace
{
// A beat from 40 to 999.99 BPM; the clamp keeps a stray word from stalling or flooding the
// beat-locked delays.
constexpr int kMinBeatMs = 60;
constexpr int kMaxBeatMs = 1500;
constexpr int kMaxReleaseLength = 8;

// Words copied into their member unchanged.
constexpr int kPlainWords[] = {
    CMD_SCENE_FX,           CMD_SCN_KNOB_ROT,   CMD_ADD_FX_ON,    CMD_ADD_FX_DELAY_MS, CMD_SCN_NOISE_VOL,
    CMD_RELEASE_FX_TYPE,    CMD_RELEASE_ON,     CMD_RELEASE_END,  CMD_RYTM_KNOB_ZONE,  CMD_RHYTHM_AUDIO_FX,
    CMD_RYTM_KNOB_ROT,      CMD_RYTM_KNOB_PUSH, CMD_ROLL_COMMAND, CMD_TRANS_MIX,       CMD_TRANS_GATE_LEVEL,
    CMD_RHYTHM_DELAY, // the event word; words 36-48 belong to the rhythm delay
    CMD_RYTM_COMM_INST_VOL,
};

// Deliveries consumed once: cleared in the block after decoding.
constexpr int kOneShotWords[] = {CMD_BEAT_TICKS, CMD_SPARE, CMD_RELEASE_END, CMD_ROLL_COMMAND, CMD_RHYTHM_DELAY};

// Per-slot groups of five words, copied unchanged.
constexpr int kSlotGroups[] = {CMD_VOICE_TYPE, CMD_VOICE_TRIGGER, CMD_VOICE_HIT_LEVEL, CMD_VOICE_VOLUME};

std::int16_t Clamped(unsigned short word, int low, int high)
{
    return static_cast<std::int16_t>(std::clamp(static_cast<int>(word), low, high));
}
} // namespace

void PluginBase::CommandRead()
{
    unsigned short* block = cmdBlock;
    std::int16_t* value = cmdWords.value;

    if (block[CMD_READY] == kCommandReady)
    {
        for (int w : kPlainWords)
            value[w] = static_cast<std::int16_t>(block[w]);
        for (int first : kSlotGroups)
            for (int k = 0; k < kVoiceSlotCount; ++k)
                value[first + k] = static_cast<std::int16_t>(block[first + k]);

        value[CMD_BEAT_TICKS] = static_cast<std::int16_t>(block[CMD_BEAT_TICKS]);
        value[CMD_BEAT_MS] = Clamped(block[CMD_BEAT_MS], kMinBeatMs, kMaxBeatMs);
        cmdWords.beatMsScene = value[CMD_BEAT_MS];
        flowFade.requestedOrder = static_cast<std::int16_t>(block[CMD_SIGNAL_FLOW] & 1u);
        value[CMD_SCN_KNOB_PUSH] = static_cast<std::int16_t>(block[CMD_SCN_KNOB_PUSH]);
        cmdWords.scnKnobPushEcho = value[CMD_SCN_KNOB_PUSH];
        cmdWords.scnKnobPushFilter = value[CMD_SCN_KNOB_PUSH];
        value[CMD_RELEASE_BEAT_MS] = Clamped(block[CMD_RELEASE_BEAT_MS], kMinBeatMs, kMaxBeatMs);
        value[CMD_RELEASE_CUSTOM] = Clamped(block[CMD_RELEASE_CUSTOM], 0, kMaxReleaseLength);

        for (int w : kOneShotWords)
            block[w] = 0;
        std::fill_n(block + CMD_VOICE_TRIGGER, kVoiceSlotCount, static_cast<unsigned short>(0));
        block[CMD_READY] = kCommandNotReady;
    }

    // Every frame: the beat ticks live for this frame only.
    const unsigned ticks = static_cast<unsigned short>(value[CMD_BEAT_TICKS]);
    cmdWords.halfBeatFlag = (ticks & kBeatTickHalf) != 0 ? 1 : 0;
    cmdWords.quarterBeatFlag = (ticks & kBeatTickQuarter) != 0 ? 1 : 0;
    cmdWords.sixteenthBeatFlag = (ticks & kBeatTickSixteenth) != 0 ? 1 : 0;
    value[CMD_BEAT_TICKS] = 0;
    cmdWords.rollMixCopy = value[CMD_TRANS_MIX];
}
