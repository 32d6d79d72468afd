#include "PluginBase.h"

// The Release FX section passes the work buffers through and reports itself inactive. The
// Rhythm FX and Scene FX frames (dsp/rhythm/, dsp/scene/) make the recording copy that the
// section-order crossfade fades with CaptureSectionInput.

void PluginBase::CaptureSectionInput()
{
    for (int i = 0; i < kFrameSize; ++i)
    {
        sectionInput[2 * i] = workBufL[i];
        sectionInput[2 * i + 1] = workBufR[i];
    }
    SignalFlowChange(4, sectionInput, sectionInput);
}

void PluginBase::RelfxSubproc() { releaseActive = 0; }

// Section resets: InitBuffer has zeroed every member; each section sets its own start values.
void PluginBase::InitScnfxEchoGVariable() {}
void PluginBase::InitScnfxReverbGVariable() {}
void PluginBase::InitRelfxGVariable() {}
