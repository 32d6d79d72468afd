#pragma once

/** Peak of a stereo frame as the meters measure it: the largest and the smallest value, each
    starting from 0, decide; the positive side wins a tie. NaN never counts. */
inline float FramePeak(const float* left, const float* right, int count)
{
    float largest = 0.0f;
    float smallest = 0.0f;
    auto take = [&](float x)
    {
        if (x > largest)
            largest = x;
        if (x < smallest)
            smallest = x;
    };
    for (int i = 0; i < count; ++i)
    {
        take(left[i]);
        take(right[i]);
    }
    return largest + smallest >= 0.0f ? largest : -smallest;
}
