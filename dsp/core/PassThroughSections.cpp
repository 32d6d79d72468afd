#include "PluginBase.h"

// The Scene FX and Release FX sections pass the work buffers through and report themselves
// inactive. The Scene FX frame already makes the recording copy that the section-order crossfade
// fades, so a change of order behaves as it will with the effects. The Rhythm FX frame
// (dsp/rhythm/) makes the same copy with CaptureSectionInput.

void PluginBase::CaptureSectionInput()
{
    for (int i = 0; i < kFrameSize; ++i)
    {
        sectionInput[2 * i] = workBufL[i];
        sectionInput[2 * i + 1] = workBufR[i];
    }
    SignalFlowChange(4, sectionInput, sectionInput);
}

void PluginBase::ScnfxSubproc()
{
    CaptureSectionInput();
    sceneActive = 0;
}

void PluginBase::RelfxSubproc() { releaseActive = 0; }

// Section resets: InitBuffer has zeroed every member; each section sets its own start values.
void PluginBase::InitScnfxSubprocGVariable() {}
void PluginBase::InitScnfxEchoGVariable() {}
void PluginBase::InitScnfxReverbGVariable() {}
void PluginBase::InitRelfxGVariable() {}
