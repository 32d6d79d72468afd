#include "PluginBase.h"

// The Rhythm FX and Scene FX sections pass the work buffers through and report
// themselves inactive. The Rhythm FX and Scene FX frames already make the recording copy that
// the section-order crossfade fades, so a change of order behaves as it will with the effects.

void PluginBase::CaptureSectionInput()
{
    for (int i = 0; i < kFrameSize; ++i)
    {
        sectionInput[2 * i] = workBufL[i];
        sectionInput[2 * i + 1] = workBufR[i];
    }
    SignalFlowChange(4, sectionInput, sectionInput);
}

void PluginBase::RytmfxSubproc()
{
    CaptureSectionInput();
    rhythmActive = 0;
}

void PluginBase::ScnfxSubproc()
{
    CaptureSectionInput();
    sceneActive = 0;
}

// Section resets: InitBuffer has zeroed every member; each section sets its own start values.
void PluginBase::InitRytmfxSubprocGVariable() {}
void PluginBase::InitRytmfxLibraryGVariable() {}
void PluginBase::InitScnfxSubprocGVariable() {}
void PluginBase::InitScnfxEchoGVariable() {}
void PluginBase::InitScnfxReverbGVariable() {}
