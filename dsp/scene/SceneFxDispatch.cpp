#include "SceneFxTypes.h"

#include "core/PluginBase.h"

#include <algorithm>
#include <iterator>

// The dispatch table: one row per Scene FX number 1..33. A row names the effect (called with the
// Scene FX input buffers, or without for the effects that take their signal elsewhere) and the
// Add FX mix mode of that effect. Rows without an effect run the idle branch.

using namespace vornax;

namespace
{
using SceneFxRow = PluginBase::SceneFxRow;

template <void (PluginBase::*Effect)(float*, float*)> void WithInputs(PluginBase& engine)
{
    (engine.*Effect)(engine.sceneFxInL, engine.sceneFxInR);
}

template <void (PluginBase::*Effect)()> void Alone(PluginBase& engine) { (engine.*Effect)(); }

constexpr SceneFxRow kNoEffect{nullptr, ADD_ECHO_MIX_MODE_KEEP};

constexpr SceneFxRow kDispatch[kSceneFxDispatchCount] = {
    {WithInputs<&PluginBase::ScnfxJet>, 2},      // 1
    {WithInputs<&PluginBase::ScnfxEcho>, 0},     // 2
    {Alone<&PluginBase::ScnfxNoise>, 1},         // 3
    {WithInputs<&PluginBase::ScnfxSpiral>, 1},   // 4
    {WithInputs<&PluginBase::ScnfxReverb>, 1},   // 5
    {WithInputs<&PluginBase::ScnfxHpf>, 2},      // 6
    {WithInputs<&PluginBase::ScnfxLpf>, 2},      // 7
    {Alone<&PluginBase::ScnfxPitchUpDown>, 2},   // 8
    {WithInputs<&PluginBase::ScnfxSpiral>, 1},   // 9
    {WithInputs<&PluginBase::ScnfxReverb>, 1},   // 10
    {WithInputs<&PluginBase::ScnfxPhaser>, 2},   // 11
    {WithInputs<&PluginBase::ScnfxEcho>, 3},     // 12
    {Alone<&PluginBase::ScnfxNoiseDist>, 1},     // 13
    {WithInputs<&PluginBase::ScnfxTapeEcho>, 1}, // 14
    {WithInputs<&PluginBase::ScnfxSpace>, 1},    // 15
    {WithInputs<&PluginBase::ScnfxCrush>, 2},    // 16
    {WithInputs<&PluginBase::ScnfxCrushLpf>, 2}, // 17
    {Alone<&PluginBase::ScnfxPitchUpDown>, 2},   // 18
    {WithInputs<&PluginBase::ScnfxTapeEcho>, 1}, // 19
    {WithInputs<&PluginBase::ScnfxSpace>, 1},    // 20
    kNoEffect,                                   // 21
    kNoEffect,                                   // 22
    {Alone<&PluginBase::ScnfxRevCymbal>, 1},     // 23
    kNoEffect,                                   // 24
    kNoEffect,                                   // 25
    kNoEffect,                                   // 26
    kNoEffect,                                   // 27
    kNoEffect,                                   // 28
    kNoEffect,                                   // 29
    kNoEffect,                                   // 30
    kNoEffect,                                   // 31
    kNoEffect,                                   // 32
    {Alone<&PluginBase::ScnfxRevCymbal>, 1},     // 33
};

/** scene_fx_tail_t, indexed by number - 1; every other number counts as having a tail. */
constexpr std::int16_t scene_fx_tail_t[18] = {0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 0};
constexpr int kTailFlagCount = static_cast<int>(std::size(scene_fx_tail_t));
} // namespace

std::int16_t vornax::SceneFxTailFlag(int number)
{
    return number >= 1 && number <= kTailFlagCount ? scene_fx_tail_t[number - 1] : 1;
}

const PluginBase::SceneFxRow* PluginBase::SceneFxDispatchTable() { return kDispatch; }

void PluginBase::SceneDispatch()
{
    const int r = sceneRunningFx;
    const SceneFxRow& row = r >= 1 && r <= kSceneFxDispatchCount ? sceneDispatchTable[r - 1] : kNoEffect;
    if (row.run == nullptr)
    {
        SceneIdle();
        return;
    }
    SetAddEchoMixRatio(row.mixMode);
    row.run(*this);
}

void PluginBase::SceneIdle()
{
    SetAddEchoMixRatio(ADD_ECHO_MIX_MODE_KEEP);
    sceneRunningFx = 0;
    // A number without an effect may have been started with full return: nothing stale may sound.
    std::fill(std::begin(sceneWetL), std::end(sceneWetL), 0.0f);
    std::fill(std::begin(sceneWetR), std::end(sceneWetR), 0.0f);

    if (sceneFxStartFlag == 1)
    {
        sceneFxStartFlag = 0;
        sceneDryRampCount = 0;
        sceneDryRampMode = 0;
    }
    SceneTargetDryFrame(1.0f);
}
