#include "core/PluginBase.h"

#include <algorithm>
#include <iterator>

// A second-order section whose input receives its own output, first-order filtered, times a
// resonance gain; and a band-pass whose input receives its own last output times a gain. Both
// channels share the coefficients and keep their own state.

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

void PluginBase::ScnfxFbBpf(float (*coefs)[5], float* gain, float* state, float* inL, float* inR, float* dstL,
                            float* dstR)
{
    // The core with a feedback path that passes the last output on unfiltered (fb = y1).
    constexpr int kBandPassStatePerChannel = 4;
    float unfiltered[2][3] = {{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    const float* in[2] = {inL, inR};
    float* dst[2] = {dstL, dstR};
    for (int ch = 0; ch < 2; ++ch)
    {
        float* s = state + ch * kBandPassStatePerChannel;
        float core[kStatePerChannel] = {s[0], s[1], s[2], s[3], s[2]};
        FilterChannel(coefs, unfiltered, gain, core, in[ch], dst[ch]);
        std::copy_n(core, kBandPassStatePerChannel, s);
    }
}

void PluginBase::StartSceneFilterEffect(float dryShare)
{
    sceneMixAmp = SceneMixAmp{dryShare, dryShare};
    std::fill(std::begin(sceneFilterState), std::end(sceneFilterState), 0.0f);
    modKnobLfo.resetFlag = 1;
    std::fill(std::begin(sceneModBuf), std::end(sceneModBuf), 0.0f);
    sceneFxStartFlag = 0;
}
