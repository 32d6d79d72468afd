#include "PluginBase.h"

// A change of section order fades down over 5 frames, switches at the end of the fifth and fades
// up over 5 more. While any section is producing an effect the main path itself is faded (at the
// input of each section and the output of the second, with the same ramp values); otherwise the
// main path is left untouched and only the copies the sections record are faded, so their delay
// lines never record the jump.

void PluginBase::SignalFlowChange(short step, float* left, float* right)
{
    // Steps 1-3 default to the work buffers, step 4 to the sections' interleaved recording copy.
    float* l = left != nullptr ? left : (step == 4 ? sectionInput : workBufL);
    float* r = right != nullptr ? right : workBufR;
    FlowFade& f = flowFade;

    switch (step)
    {
        case 1:
            if (f.countdown == 0 && f.requestedOrder != f.currentOrder)
            {
                f.pendingOrder = f.requestedOrder;
                f.fadeAudio = (rhythmActive != 0 || sceneActive != 0 || releaseActive != 0) ? 1 : 0;
                f.target = 0.0f;
                f.step = rampStepDown;
                f.countdown = kRampFrames;
            }
            [[fallthrough]];
        case 2:
            if (f.fadeAudio == 1)
                for (int i = 0; i < kFrameSize; ++i)
                {
                    const float g = f.gain + static_cast<float>(i + 1) * f.step;
                    l[i] *= g;
                    r[i] *= g;
                }
            break;
        case 3:
            if (f.fadeAudio == 1)
                for (int i = 0; i < kFrameSize; ++i)
                {
                    f.gain += f.step;
                    l[i] *= f.gain;
                    r[i] *= f.gain;
                }
            else
                f.gain += static_cast<float>(kFrameSize) * f.step;
            break;
        case 4:
            // With no change under way the copies' gain is exactly 1.
            if (f.fadeAudio == 0 && (f.gain != 1.0f || f.step != 0.0f || runSettledWork != 0))
                for (int i = 0; i < kFrameSize; ++i)
                {
                    const float g = f.gain + static_cast<float>(i + 1) * f.step;
                    l[2 * i] *= g;
                    l[2 * i + 1] *= g;
                }
            break;
        case 15:
            if (f.countdown != 0 && --f.countdown == 0)
            {
                f.gain = f.target;
                if (f.currentOrder != f.pendingOrder)
                {
                    f.target = 1.0f;
                    f.step = rampStepUp;
                    f.countdown = kRampFrames;
                }
                else
                    f.step = 0.0f;
                f.currentOrder = f.pendingOrder;
            }
            break;
        default: break;
    }
}
