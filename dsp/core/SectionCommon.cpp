#include "PluginBase.h"

// The recording copy that the Rhythm FX and Scene FX frames make at their start, faded by the
// section-order crossfade.

void PluginBase::CaptureSectionInput()
{
    for (int i = 0; i < kFrameSize; ++i)
    {
        sectionInput[2 * i] = workBufL[i];
        sectionInput[2 * i + 1] = workBufR[i];
    }
    SignalFlowChange(4, sectionInput, sectionInput);
}
