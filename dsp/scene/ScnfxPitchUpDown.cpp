#include "ResonantDesign.h"
#include "SceneFxTypes.h"

#include "core/PluginBase.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The pitch Scene FX: the Scene FX input history re-read through a pitch channel, slowed by the
// knob (number 8, channel 0) or sped up to an octave (number 18, channel 1, with a band-pass that
// narrows and rises with the knob, a gain and a limiter that holds the result to the recent peak
// of the shifted signal). The shifted signal replaces the dry one once the knob leaves its rest.

using namespace vornax;

namespace
{
constexpr int kDownChannel = 0;
constexpr int kUpChannel = 1;
constexpr std::int16_t kReadFasterThanRealTime = 0;
constexpr std::int16_t kReadSlowerThanRealTime = 1;
/** The head starts this far behind the writer. */
constexpr std::int32_t kStartLagPairs = 2176;

// Pitch down: slower by 130 / 32736 per knob step above 7, at most 32226 / 32736.
constexpr float kDownModDepth = 50.0f;
constexpr int kDownUnshiftedTo = 7;
constexpr int kDownWordStep = 130;
constexpr int kDownWordMax = 32226;
constexpr std::uint16_t kSlowBit = 0x8000;

// Pitch up: 132 / 32736 octave per knob step above 7, an octave at 255.
constexpr float kUpModDepth = 120.0f;
constexpr float kModSmoothingStep = 1.0f;
constexpr int kUpUnshiftedBelow = 8;
constexpr int kUpWordStep = 132;
constexpr float kPeakDecay = 0.99933356f;
constexpr double kBandLowHz = 100.0;
constexpr double kBandSweepHz = 900.0;
constexpr double kWidthTop = 100.0;
constexpr double kWidthFloor = 0.1;
constexpr double kWidthSteps = 248.0;
constexpr float kGainRise = 9.0f;
constexpr float kLimiterFall = 0.97938216f;
constexpr float kLimiterRise = 1.0002084f;

std::int16_t DownWord(int c)
{
    if (c <= kDownUnshiftedTo)
        return 0;
    const int magnitude = std::min(kDownWordStep * (c - kDownUnshiftedTo), kDownWordMax);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(kSlowBit | magnitude));
}

std::int16_t UpWord(int c)
{
    return c < kUpUnshiftedBelow ? std::int16_t{0} : static_cast<std::int16_t>(kUpWordStep * (c - 7));
}

float MoveTowards(float value, float goal, float step)
{
    if (goal > value)
        return std::min(goal, value + step);
    return std::max(goal, value - step);
}
} // namespace

void PluginBase::StartScnfxPitch(int channel)
{
    PitchChannel& c = pitchChannels[channel];
    float* history = sceneHistoryPointers.start;
    c.pitchRingStart = history;
    c.pitchRingSize = kPitchHistoryRingFloats;
    c.pitchRingEnd = history + kPitchHistoryRingFloats;
    c.pitchWritePos = sceneHistoryPointers.write;
    float* read = sceneHistoryPointers.write - 2 * kStartLagPairs;
    c.pitchReadPos = read < history ? read + kPitchHistoryRingFloats : read;
    c.pitchNextReadPos = c.pitchReadPos;
    c.pitchPhase = 0.0f;
    c.pitchXfadePos = 0.0f;
    c.pitchXfadeFrame = 0;
    std::fill(std::begin(c.pitchFilterState), std::end(c.pitchFilterState), 0.0f);
    pitchDirection = channel == kDownChannel ? kReadSlowerThanRealTime : kReadFasterThanRealTime;

    PitchUpDownState& s = pitchUpDownState;
    sceneKnobSlew = SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]);
    s.wet.Set(0.0f);
    std::fill(std::begin(s.bandPassState), std::end(s.bandPassState), 0.0f);
    s.peak = 0.0f;
    s.limiterGain = 1.0f;
    modKnobLfo.resetFlag = 1;
    std::fill(std::begin(sceneModBuf), std::end(sceneModBuf), 0.0f);
    sceneFxStartFlag = 0;
}

void PluginBase::ScnfxPitchUpDown()
{
    const bool up = sceneRunningFx == SCENE_FX_ZIP_TYPE2;
    const int channel = up ? kUpChannel : kDownChannel;
    PitchUpDownState& s = pitchUpDownState;
    // 1.
    if (sceneFxStartFlag == 1)
    {
        StartScnfxPitch(channel);
        sceneRequestChanged = 1;
    }
    if (sceneRequestChanged == 1)
        SceneTargetRequestChange();

    // 2-5. The knob, less the decaying modulation, sets the pitch word.
    CalcModKnobLfo(MOD_LFO_SHAPE_DECAY);
    StepSceneKnobSlew();
    const float m = sceneModBuf[0] * (up ? kUpModDepth : kDownModDepth);
    s.smoothedMod = MoveTowards(s.smoothedMod, m, kModSmoothingStep);
    const int c = std::clamp(sceneKnobSlew - static_cast<int>(up ? s.smoothedMod : m), 0, 255);
    PitchChannel& ch = pitchChannels[channel];
    ch.pitchWord = up ? UpWord(c) : DownWord(c);
    ch.pitchWritePos = sceneHistoryPointers.write;
    ch.pitchRingSize = kPitchHistoryRingFloats;
    pitchSwitch = kDefaultPitchSwitch;
    PitchSdRead2(static_cast<unsigned short>(channel), ch.pitchReadPos);
    Pitch1Fx(static_cast<short>(channel));
    float* procL = sceneScratch[0];
    float* procR = sceneScratch[1];
    std::copy(std::begin(pitchOutL), std::end(pitchOutL), procL);
    std::copy(std::begin(pitchOutR), std::end(pitchOutR), procR);
    if (up)
        PitchUpOutput(c, procL, procR);

    // 6. Dry and wet in 5-frame ramps: the shifted signal replaces the dry one off the knob's rest.
    const float dryTarget = SceneKnobWord(cmdWords.value[CMD_SCN_KNOB_ROT]) <= kSceneKnobRest ? 1.0f : 0.0f;
    if (sceneDryRampCount == 0)
        s.wet.Start(1.0f - dryTarget);
    SceneTargetDryFrame(dryTarget);
    for (int i = 0; i < kFrameSize; ++i)
    {
        const float wet = s.wet.Tick();
        sceneWetL[i] = wet * procL[i];
        sceneWetR[i] = wet * procR[i];
    }
    s.wet.EndFrame();
}

void PluginBase::PitchUpOutput(int c, float* left, float* right)
{
    PitchUpDownState& s = pitchUpDownState;
    // 1. The recent peak of the shifted signal.
    float largest = 0.0f;
    for (int i = 0; i < kFrameSize; ++i)
        largest = std::max({largest, std::fabs(left[i]), std::fabs(right[i])});
    s.peak = std::max(s.peak * kPeakDecay, largest);

    // 2. The band-pass at 100 Hz to 1 kHz, narrowing with the knob.
    const double rest = (kWidthSteps - std::max(0, c - 7)) / kWidthSteps;
    const double width = kWidthTop * rest * rest * rest * rest + kWidthFloor;
    DesignBilinearBandPass(kBandLowHz + kBandSweepHz * c / 255.0, width, s.bandPass);
    DSPF_sp_biquad2_sa(left, s.bandPass, s.bandPass + 3, left, right, s.bandPass, s.bandPass + 3, right,
                       s.bandPassState, kFrameSize);

    // 3-4. Gain up to 10, then the limiter, which compares what it lets through with the peak.
    const float k = static_cast<float>(c) / 255.0f;
    const float k3 = k * k * k;
    const float gain = 1.0f + kGainRise * k3 * k3;
    for (int i = 0; i < kFrameSize; ++i)
    {
        left[i] *= gain * s.limiterGain;
        right[i] *= gain * s.limiterGain;
        if (std::fabs(left[i]) > s.peak || std::fabs(right[i]) > s.peak)
            s.limiterGain *= kLimiterFall;
        else
            s.limiterGain = std::min(1.0f, s.limiterGain * kLimiterRise);
    }
}
