#pragma once

/** The engine's command interface: a block of unsigned 16-bit words written by the parameter
    model and copied into the engine once per frame. Word 0 is the ready word of the engine's
    copy: 0 while words 1..76 are rewritten, 1 when complete. */
namespace vornax
{
constexpr int kCommandWordCount = 77;
constexpr int kCommandReadyWord = 0;
constexpr unsigned short kCommandReady = 1;
constexpr unsigned short kCommandNotReady = 0;

/** Word numbers of the block. Groups of per-voice words name their first word. */
enum CommandWord_t : int
{
    CMD_READY = 0,
    CMD_SYSTEM = 1,
    CMD_OUTPUT_LEVEL = 2,
    CMD_BEAT_TICKS = 3,
    CMD_SPARE = 4,
    CMD_BEAT_MS = 5,
    CMD_SIGNAL_FLOW = 6,
    CMD_SCENE_FX = 8,
    CMD_SCN_KNOB_ROT = 9,
    CMD_SCN_KNOB_PUSH = 10,
    CMD_ADD_FX_ON = 11,
    CMD_ADD_FX_DELAY_MS = 12,
    CMD_SCN_NOISE_VOL = 13,
    CMD_RELEASE_FX_TYPE = 16,
    CMD_RELEASE_ON = 17,
    CMD_RELEASE_BEAT_MS = 18,
    CMD_RELEASE_END = 19,
    CMD_RELEASE_CUSTOM = 20,
    CMD_RYTM_KNOB_ZONE = 23,
    CMD_RHYTHM_AUDIO_FX = 24,
    CMD_RYTM_KNOB_ROT = 25,
    CMD_RYTM_KNOB_PUSH = 26,
    CMD_ROLL_COMMAND = 27,
    CMD_ROLL_ARGS = 28,
    CMD_TRANS_MIX = 30,
    CMD_TRANS_GATE_LEVEL = 32,
    CMD_RHYTHM_DELAY = 35,
    CMD_RYTM_COMM_INST_VOL = 51,
    CMD_VOICE_TYPE = 52,
    CMD_VOICE_TRIGGER = 57,
    CMD_VOICE_SPARE = 62,
    CMD_VOICE_HIT_LEVEL = 67,
    CMD_VOICE_VOLUME = 72,
};

constexpr int kVoiceSlotCount = 5;
constexpr int kRhythmDelayWordCount = 14;

/** Bits of CMD_BEAT_TICKS: the beat divisions that start in this frame. */
constexpr unsigned kBeatTickHalf = 0x80;
constexpr unsigned kBeatTickQuarter = 0x04;
constexpr unsigned kBeatTickEighth = 0x02;
constexpr unsigned kBeatTickSixteenth = 0x01;

/** Values of a CMD_VOICE_TRIGGER word. */
constexpr unsigned short kVoiceTriggerHit = 1;
constexpr unsigned short kVoiceTriggerStop = 85;
} // namespace vornax
