#include "core/PluginBase.h"

#include <algorithm>
#include <iterator>

// A second-order section whose input receives its own output, first-order filtered, times a
// resonance gain. Both channels share the coefficients and keep their own state.

namespace
{
constexpr int kSetLength = PluginBase::kFrameSize / 2;
constexpr int kStatePerChannel = 5;

void FilterChannel(float (*biquad)[5], float (*feedback)[3], const float* gain, float* state, const float* in,
                   float* out)
{
    float x1 = state[0], x2 = state[1], y1 = state[2], y2 = state[3], fb = state[4];
    for (int j = 0; j < 2; ++j)
    {
        const float* b = biquad[j];
        const float* c = feedback[j];
        const float g = gain[j];
        for (int i = j * kSetLength; i < (j + 1) * kSetLength; ++i)
        {
            const float x = in[i] + g * fb;
            const float y = b[0] * x + b[1] * x1 + b[2] * x2 - b[3] * y1 - b[4] * y2;
            fb = c[0] * y + c[1] * y1 - c[2] * fb;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
    }
    state[0] = x1;
    state[1] = x2;
    state[2] = y1;
    state[3] = y2;
    state[4] = fb;
}
} // namespace

void PluginBase::ScnfxIirFilter21Fb11(float (*biquad)[5], float (*feedback)[3], float* gain, float* state, float* inL,
                                      float* inR, float* dstL, float* dstR)
{
    FilterChannel(biquad, feedback, gain, state, inL, dstL);
    FilterChannel(biquad, feedback, gain, state + kStatePerChannel, inR, dstR);
}

namespace
{
constexpr int kFbBpfStatePerChannel = 4;

void FbBpfChannel(float (*coefs)[5], const float* gain, float* state, const float* in, float* out)
{
    float x1 = state[0], x2 = state[1], y1 = state[2], y2 = state[3];
    for (int j = 0; j < 2; ++j)
    {
        const float* b = coefs[j];
        const float g = gain[j];
        for (int i = j * kSetLength; i < (j + 1) * kSetLength; ++i)
        {
            const float x = in[i] + g * y1;
            const float y = b[0] * x + b[1] * x1 + b[2] * x2 - b[3] * y1 - b[4] * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
    }
    state[0] = x1;
    state[1] = x2;
    state[2] = y1;
    state[3] = y2;
}
} // namespace

void PluginBase::ScnfxFbBpf(float (*coefs)[5], float* gain, float* state, float* inL, float* inR, float* dstL,
                            float* dstR)
{
    FbBpfChannel(coefs, gain, state, inL, dstL);
    FbBpfChannel(coefs, gain, state + kFbBpfStatePerChannel, inR, dstR);
}

void PluginBase::StartSceneFilterEffect(float dryShare)
{
    sceneMixAmp = SceneMixAmp{dryShare, dryShare};
    std::fill(std::begin(sceneFilterState), std::end(sceneFilterState), 0.0f);
    modKnobLfo.resetFlag = 1;
    std::fill(std::begin(sceneModBuf), std::end(sceneModBuf), 0.0f);
    sceneFxStartFlag = 0;
}
