#pragma once

#include <cstdint>

/** Numbers, states and modes shared by the Scene FX frame and its effects. */
namespace vornax
{
/** Scene button 1..10 plus ten times (type - 1); 0 for none. */
enum SceneFxNumber_t : std::int16_t
{
    SCENE_FX_NONE = 0,
    SCENE_FX_MOD_TYPE1 = 1,
    SCENE_FX_ECHO_TYPE1 = 2,
    SCENE_FX_NOISE_TYPE1 = 3,
    SCENE_FX_SPIRAL_UP_TYPE1 = 4,
    SCENE_FX_REVERB_UP_TYPE1 = 5,
    SCENE_FX_HPF_TYPE1 = 6,
    SCENE_FX_LPF_TYPE1 = 7,
    SCENE_FX_ZIP_TYPE1 = 8,
    SCENE_FX_SPIRAL_DOWN_TYPE1 = 9,
    SCENE_FX_REVERB_DOWN_TYPE1 = 10,
    SCENE_FX_MOD_TYPE2 = 11,
    SCENE_FX_ECHO_TYPE2 = 12,
    SCENE_FX_NOISE_TYPE2 = 13,
    SCENE_FX_SPIRAL_UP_TYPE2 = 14,
    SCENE_FX_REVERB_UP_TYPE2 = 15,
    SCENE_FX_HPF_TYPE2 = 16,
    SCENE_FX_LPF_TYPE2 = 17,
    SCENE_FX_ZIP_TYPE2 = 18,
    SCENE_FX_SPIRAL_DOWN_TYPE2 = 19,
    SCENE_FX_REVERB_DOWN_TYPE2 = 20,
    SCENE_FX_NOISE_TYPE3 = 23,
    SCENE_FX_NOISE_TYPE4 = 33,
};
constexpr int kSceneFxDispatchCount = 33;

enum SceneFxState_t : std::int16_t
{
    SCENE_FX_STATE_PLAYING = 1,
    /** Switched off: the return stays up while the send falls; tail effects keep ringing. */
    SCENE_FX_STATE_TAIL = 2,
};

enum ModKnobLfoShape_t : unsigned short
{
    MOD_LFO_SHAPE_BIPOLAR = 0,
    MOD_LFO_SHAPE_DECAY = 1,
    MOD_LFO_SHAPE_TRIANGLE = 2,
    MOD_LFO_SHAPE_RISE = 3,
    MOD_LFO_SHAPE_HOLD = 4,
};

enum ModKnobLfoRate_t : std::int16_t
{
    MOD_LFO_RATE_OFF = 0,
    MOD_LFO_RATE_1_BEAT = 1,
    MOD_LFO_RATE_1_2_BEAT = 2,
    MOD_LFO_RATE_1_4_BEAT = 3,
};

enum AddEchoMixMode_t : unsigned short
{
    ADD_ECHO_MIX_MODE_LINEAR = 0,
    ADD_ECHO_MIX_MODE_FULL = 1,
    ADD_ECHO_MIX_MODE_CURVED = 2,
    ADD_ECHO_MIX_MODE_REDUCED = 3,
    ADD_ECHO_MIX_MODE_KEEP = 255,
};

/** Tail flag of a Scene FX number: 1 when its effect keeps ringing after it is switched off. */
std::int16_t SceneFxTailFlag(int number);

/** The two beat echoes: their echoes ring in the tail, and the Add FX echo pitch-shifts its
    feedback by the knob push while one runs. */
inline bool IsBeatEcho(int number) { return number == SCENE_FX_ECHO_TYPE1 || number == SCENE_FX_ECHO_TYPE2; }

/** A knob word (rotation or push) as the effects read it: the parameter model writes 0..255,
    and a stray word must not push a resonance or a feedback gain past its stable range. */
inline std::int16_t SceneKnobWord(std::int16_t word)
{
    return word < 0 ? std::int16_t{0} : (word > 255 ? std::int16_t{255} : word);
}

/** The knob is off from 0 to its rest, 3. */
constexpr int kSceneKnobRest = 3;
/** 1/252 as a single-precision constant: the share of one knob step in the travel above the rest. */
constexpr float kSceneKnobScale = 0.003968254f;

/** Normalised knob (k - 3) / 252 for k above 3, else 0. */
inline float SceneKnobNormalised(int knob)
{
    return knob > kSceneKnobRest ? static_cast<float>(knob - kSceneKnobRest) * kSceneKnobScale : 0.0f;
}
/** Dry amplitude of the filter effects: 1 at the knob's start, 0 from a quarter of its travel. */
inline float SceneFilterDryLaw(int knob)
{
    const float x = SceneKnobNormalised(knob);
    return x < 0.25f ? 1.0f - 4.0f * x : 0.0f;
}

/** Dry amplitude of the crush: 0 from half the knob's travel. */
inline float SceneCrushDryLaw(int knob)
{
    const float x = SceneKnobNormalised(knob);
    return x < 0.5f ? 1.0f - 2.0f * x : 0.0f;
}
} // namespace vornax
