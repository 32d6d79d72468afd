#pragma once

/** One frame of a gain that moves by step per sample: apply(i, gain) with the gain after each
    step, and current left at the last one. With a step of zero (of either sign) every sample's
    gain is current + step, so the loop runs without its chain of additions and can be vectorised,
    to the same bits. */
template <int N, class Apply> inline void RampFrame(float& current, float step, Apply&& apply)
{
    if (step == 0.0f)
    {
        const float gain = current + step;
        for (int i = 0; i < N; ++i)
            apply(i, gain);
        current = gain;
        return;
    }
    for (int i = 0; i < N; ++i)
    {
        current += step;
        apply(i, current);
    }
}
