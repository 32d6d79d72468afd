#include "PluginBase.h"

// The Rhythm FX and Release FX sections pass the work buffers through and report themselves
// inactive. The Rhythm FX frame already makes the recording copy that the section-order
// crossfade fades (the Scene FX frame makes its own with the same helper), so a change of order
// behaves as it will with the effects.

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

void PluginBase::RelfxSubproc() { releaseActive = 0; }

// Section resets: InitBuffer has zeroed every member; each section sets its own start values.
void PluginBase::InitRytmfxSubprocGVariable() {}
void PluginBase::InitRytmfxLibraryGVariable() {}
void PluginBase::InitScnfxEchoGVariable() {}
void PluginBase::InitScnfxReverbGVariable() {}
void PluginBase::InitRelfxGVariable() {}
