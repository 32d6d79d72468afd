#include "PluginBase.h"

// A one-pole low-pass whose corner follows the playback speed: at speed 1 and above it passes
// the signal unchanged, towards 0 it closes. Each channel runs two identical stages.

namespace
{
constexpr float kStateLimit = 2.0f;

struct Coefs
{
    float b;
    float c;
};

Coefs CoefsForSpeed(float v)
{
    if (v == 0.0f)
        return {-1.0f, 0.0f};
    if (v > 0.0f && v < 1.0f)
        return {2.0f * v - 1.0f, v};
    return {1.0f, 1.0f};
}

/** At small speeds the stage is nearly an integrator, so its state is bounded. */
float Limited(float e)
{
    if (e > kStateLimit)
        return kStateLimit;
    if (e < -kStateLimit)
        return -kStateLimit;
    return e;
}

float Stage(float x, Coefs k, float& s)
{
    const float e = x - k.b * s;
    const float y = k.c * (e + s);
    s = Limited(e);
    return y;
}
} // namespace

void PluginBase::RelfxLowpass(float* left, float* right, const float* speed, float* state)
{
    for (int i = 0; i < kFrameSize; ++i)
    {
        const Coefs k = CoefsForSpeed(speed[i]);
        left[i] = Stage(Stage(left[i], k, state[0]), k, state[1]);
        right[i] = Stage(Stage(right[i], k, state[2]), k, state[3]);
    }
}
