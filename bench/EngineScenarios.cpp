#include "EngineScenarios.h"

#include <algorithm>
#include <cmath>

namespace vornax::bench
{
namespace
{
constexpr int kFrame = test::EngineHarness::kFrame;

void NoPreparation(test::EngineHarness&) {}

/** A 1 kHz sine at the given peak level, continuous across frames. */
void Sine(long frame, float peak, float* inL, float* inR)
{
    constexpr double kStep = 2.0 * 3.14159265358979323846 * 1000.0 / 48000.0;
    for (int i = 0; i < kFrame; ++i)
    {
        const auto x = static_cast<float>(peak * std::sin(kStep * static_cast<double>(frame * kFrame + i)));
        inL[i] = x;
        inR[i] = -x;
    }
}

void Idle(test::EngineHarness&, long frame, float* inL, float* inR) { Sine(frame, 0.5f, inL, inR); }

void FlowToggle(test::EngineHarness& engine, long frame, float* inL, float* inR)
{
    if (frame % 10 == 0)
        engine.words[CMD_SIGNAL_FLOW] = static_cast<unsigned short>((frame / 10) % 2);
    Sine(frame, 0.5f, inL, inR);
}

void LimiterDriven(test::EngineHarness&, long frame, float* inL, float* inR)
{
    Sine(frame, 3.981f, inL, inR); // +12 dB over full scale
}

/** Every drum slot struck on every 1/16 beat at 999.99 BPM (a beat of 60 ms: 180 samples, so a
    strike every 5 or 6 frames); the kick is in its retrigger fade or restarting all the time. */
void DrumsEverySixteenth(test::EngineHarness& engine, long frame, float* inL, float* inR)
{
    constexpr long kSixteenthSamples = 60 * 48 / 16;
    const bool strike = (frame * kFrame) / kSixteenthSamples != ((frame + 1) * kFrame) / kSixteenthSamples;
    engine.words[CMD_BEAT_MS] = 60;
    for (int k = 0; k < kVoiceSlotCount; ++k)
    {
        engine.words[static_cast<size_t>(CMD_VOICE_HIT_LEVEL + k)] = 255;
        engine.words[static_cast<size_t>(CMD_VOICE_TRIGGER + k)] = strike ? kVoiceTriggerHit : 0;
    }
    Sine(frame, 0.25f, inL, inR);
}

/** A Scene FX running with the knob held, or sweeping up and down every 510 frames with the push
    modulation on and a half-beat tick every 375 frames (120 BPM). */
template <int Number, bool Sweep> void SceneFx(test::EngineHarness& engine, long frame, float* inL, float* inR)
{
    engine.words[CMD_SCENE_FX] = Number;
    if (Sweep)
    {
        const long phase = frame % 510;
        engine.words[CMD_SCN_KNOB_ROT] = static_cast<unsigned short>(phase < 255 ? phase : 510 - phase);
        engine.words[CMD_SCN_KNOB_PUSH] = 120;
        if (frame % 375 == 0)
            engine.words[CMD_BEAT_TICKS] = kBeatTickHalf;
    }
    else
        engine.words[CMD_SCN_KNOB_ROT] = 160;
    Sine(frame, 0.5f, inL, inR);
}

/** A Scene FX held at knob 255 (the longest jet delay, the highest band, the octave up, the loudest
    cymbal), the noise level at its top. */
template <int Number> void SceneFxFull(test::EngineHarness& engine, long frame, float* inL, float* inR)
{
    engine.words[CMD_SCENE_FX] = Number;
    engine.words[CMD_SCN_KNOB_ROT] = 255;
    engine.words[CMD_SCN_NOISE_VOL] = 255;
    Sine(frame, 0.5f, inL, inR);
}

/** An echo-type Scene FX with the push at 255 and the Add FX on, the knob at 255 or sweeping up
    and down every 510 frames. Beat echo type 2: pitch channels 2, 5 and 3 all shifting, the sweep
    crossing the bands. Spiral and tape echo: channels 4 and 3 shifting, the sweep keeping the
    delay gliding. */
template <int Number, bool Sweep> void PushedWithAddFx(test::EngineHarness& engine, long frame, float* inL, float* inR)
{
    engine.words[CMD_SCENE_FX] = Number;
    engine.words[CMD_SCN_KNOB_PUSH] = 255;
    engine.words[CMD_ADD_FX_ON] = 1;
    const long phase = frame % 510;
    engine.words[CMD_SCN_KNOB_ROT] = static_cast<unsigned short>(!Sweep ? 255 : phase < 255 ? phase : 510 - phase);
    Sine(frame, 0.5f, inL, inR);
}

/** The reverb down at 255 for 2 s of a full-scale sine, then switched off into its tail and 60 s
    of silence: the frames measured are those of the silent tail. */
void ReverbAfterSilence(test::EngineHarness& engine)
{
    constexpr long kLoudFrames = 3000;
    constexpr long kSilentFrames = 90000;
    float in[kFrame], out[kFrame];
    for (long f = 0; f < kLoudFrames + kSilentFrames; ++f)
    {
        engine.words[CMD_SCENE_FX] = f < kLoudFrames ? 10 : 0;
        engine.words[CMD_SCN_KNOB_ROT] = 255;
        if (f < kLoudFrames)
            Sine(f, 1.0f, in, in);
        else
            std::fill(in, in + kFrame, 0.0f);
        engine.RunFrame(in, in, out, out);
    }
}
void Silence(test::EngineHarness&, long, float* inL, float* inR)
{
    std::fill(inL, inL + kFrame, 0.0f);
    std::fill(inR, inR + kFrame, 0.0f);
}

void HoldRelease(test::EngineHarness& engine, int type, int length, int beatMs)
{
    engine.words[CMD_RELEASE_FX_TYPE] = static_cast<unsigned short>(type);
    engine.words[CMD_RELEASE_CUSTOM] = static_cast<unsigned short>(length);
    engine.words[CMD_RELEASE_BEAT_MS] = static_cast<unsigned short>(beatMs);
    engine.words[CMD_RELEASE_ON] = 1;
}

/** The longest echo: 8 beats at 40 BPM, its ring read 12 s behind the writer. */
void EchoLongest(test::EngineHarness& engine) { HoldRelease(engine, PluginBase::RELEASE_FX_ECHO, 8, 1500); }
void BrakeHeld(test::EngineHarness& engine) { HoldRelease(engine, PluginBase::RELEASE_FX_VINYL_BRAKE, 8, 1500); }
void BackspinHeld(test::EngineHarness& engine) { HoldRelease(engine, PluginBase::RELEASE_FX_BACKSPIN, 3, 500); }

/** Pressed again every 620 frames, so the spin area is always being filled (615 frames). */
void BackspinFilling(test::EngineHarness& engine, long frame, float* inL, float* inR)
{
    constexpr long kRefillFrames = 620;
    engine.words[CMD_RELEASE_ON] = frame % kRefillFrames == kRefillFrames - 1 ? 0 : 1;
    Sine(frame, 0.5f, inL, inR);
}
/** A rhythm audio effect at its heaviest setting over DrumsEverySixteenth: zone 4 with full push
    (all six taps sounding, a reverse event on every quarter beat), the beat ticks of 999.99 BPM,
    the roll re-positioned and the trans gate stepped on every 1/16 beat. */
template <int Type> void RhythmEffect(test::EngineHarness& engine, long frame, float* inL, float* inR)
{
    constexpr long kBeatSamples = 60 * 48;
    const auto crosses = [frame](long samples)
    {
        return ((frame + 1) * kFrame - 1 + samples) / samples != (frame * kFrame - 1 + samples) / samples;
    };
    const bool sixteenth = crosses(kBeatSamples / 16);
    engine.words[CMD_BEAT_TICKS] = static_cast<unsigned short>((crosses(kBeatSamples / 2) ? kBeatTickHalf : 0) |
                                                               (crosses(kBeatSamples / 4) ? kBeatTickQuarter : 0) |
                                                               (sixteenth ? kBeatTickSixteenth : 0));
    engine.words[CMD_RHYTHM_AUDIO_FX] = Type;
    engine.words[CMD_RYTM_KNOB_ZONE] = 4;
    engine.words[CMD_RYTM_KNOB_ROT] = 255;
    engine.words[CMD_RYTM_KNOB_PUSH] = 255;
    engine.words[CMD_TRANS_MIX] = 255;
    engine.words[CMD_TRANS_GATE_LEVEL] = sixteenth && frame % 2 == 0 ? 0 : 100;
    engine.words[CMD_ROLL_COMMAND] = Type != 1 ? 85 : sixteenth ? (frame < 20 ? 69 : 68) : 0;
    DrumsEverySixteenth(engine, frame, inL, inR);
}
} // namespace

const std::vector<EngineScenario>& EngineScenarios()
{
    static const std::vector<EngineScenario> scenarios = {
        {"idle", NoPreparation, Idle},
        {"flow_toggle_every_10_frames", NoPreparation, FlowToggle},
        {"limiter_plus_12dB", NoPreparation, LimiterDriven},
        {"drums_every_sixteenth_999bpm", NoPreparation, DrumsEverySixteenth},
        {"scene_hpf_knob_static", NoPreparation, SceneFx<6, false>},
        {"scene_hpf_knob_sweep", NoPreparation, SceneFx<6, true>},
        {"scene_lpf_knob_static", NoPreparation, SceneFx<7, false>},
        {"scene_lpf_knob_sweep", NoPreparation, SceneFx<7, true>},
        {"scene_crush_knob_static", NoPreparation, SceneFx<16, false>},
        {"scene_crush_knob_sweep", NoPreparation, SceneFx<16, true>},
        {"scene_crush_lpf_knob_static", NoPreparation, SceneFx<17, false>},
        {"scene_crush_lpf_knob_sweep", NoPreparation, SceneFx<17, true>},
        {"scene_jet_knob255", NoPreparation, SceneFxFull<1>},
        {"scene_jet_knob_sweep", NoPreparation, SceneFx<1, true>},
        {"scene_phaser_knob255", NoPreparation, SceneFxFull<11>},
        {"scene_phaser_knob_sweep", NoPreparation, SceneFx<11, true>},
        {"scene_noise_knob255", NoPreparation, SceneFxFull<3>},
        {"scene_noise_knob_sweep", NoPreparation, SceneFx<3, true>},
        {"scene_noise_dist_knob255", NoPreparation, SceneFxFull<13>},
        {"scene_noise_dist_knob_sweep", NoPreparation, SceneFx<13, true>},
        {"scene_pitch_down_knob255", NoPreparation, SceneFxFull<8>},
        {"scene_pitch_down_knob_sweep", NoPreparation, SceneFx<8, true>},
        {"scene_pitch_up_knob255", NoPreparation, SceneFxFull<18>},
        {"scene_pitch_up_knob_sweep", NoPreparation, SceneFx<18, true>},
        {"scene_ride_loop_knob255", NoPreparation, SceneFxFull<23>},
        {"scene_ride_loop_knob_sweep", NoPreparation, SceneFx<23, true>},
        {"scene_crash_loop_knob255", NoPreparation, SceneFxFull<33>},
        {"scene_crash_loop_knob_sweep", NoPreparation, SceneFx<33, true>},
        {"scene_reverb_up_knob255", NoPreparation, SceneFxFull<5>},
        {"scene_reverb_up_knob_sweep", NoPreparation, SceneFx<5, true>},
        {"scene_reverb_down_knob255", NoPreparation, SceneFxFull<10>},
        {"scene_reverb_down_knob_sweep", NoPreparation, SceneFx<10, true>},
        {"scene_space_up_knob255", NoPreparation, SceneFxFull<15>},
        {"scene_space_up_knob_sweep", NoPreparation, SceneFx<15, true>},
        {"scene_space_down_knob255", NoPreparation, SceneFxFull<20>},
        {"scene_space_down_knob_sweep", NoPreparation, SceneFx<20, true>},
        {"scene_reverb_tail_after_60s_silence", ReverbAfterSilence, Silence},
        {"scene_echo2_push255_addfx_on", NoPreparation, PushedWithAddFx<12, false>},
        {"scene_echo2_push255_addfx_on_knob_sweep", NoPreparation, PushedWithAddFx<12, true>},
        {"scene_spiral_up_push255_addfx_on", NoPreparation, PushedWithAddFx<4, false>},
        {"scene_spiral_up_push255_addfx_on_knob_sweep", NoPreparation, PushedWithAddFx<4, true>},
        {"scene_spiral_down_push255_addfx_on_knob_sweep", NoPreparation, PushedWithAddFx<9, true>},
        {"scene_tape_push255_addfx_on", NoPreparation, PushedWithAddFx<14, false>},
        {"scene_tape_push255_addfx_on_knob_sweep", NoPreparation, PushedWithAddFx<14, true>},
        {"scene_tape_stepped_push255_addfx_on_knob_sweep", NoPreparation, PushedWithAddFx<19, true>},
        {"release_echo_40bpm_length8_held", EchoLongest, Idle},
        {"release_vinyl_brake_held", BrakeHeld, Idle},
        {"release_backspin_filling", BackspinHeld, BackspinFilling},
        {"rhythm_roll_repositions_drums_999bpm", NoPreparation, RhythmEffect<1>},
        {"rhythm_trans_gate_steps_drums_999bpm", NoPreparation, RhythmEffect<2>},
        {"rhythm_add_zone4_push255_drums_999bpm", NoPreparation, RhythmEffect<3>},
        {"rhythm_rev_delay_zone4_push255_drums_999bpm", NoPreparation, RhythmEffect<4>},
        {"rhythm_offset_zone4_push255_drums_999bpm", NoPreparation, RhythmEffect<5>},
    };
    return scenarios;
}
} // namespace vornax::bench
