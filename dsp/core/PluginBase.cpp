#include "PluginBase.h"

#include <algorithm>
#include <iterator>

void PluginBase::InitBuffer()
{
    std::fill(std::begin(workBufL), std::end(workBufL), 0.0f);
    std::fill(std::begin(workBufR), std::end(workBufR), 0.0f);
    std::fill(std::begin(outBufL), std::end(outBufL), 0.0f);
    std::fill(std::begin(outBufR), std::end(outBufR), 0.0f);
    std::fill(std::begin(dspCommand), std::end(dspCommand), static_cast<unsigned short>(0));
    inputMeterValue = 0.0f;
    outputMeterValue = 0.0f;
    sampleCopyPending = true;
    sceneFxFirst = false;
}

void PluginBase::ClearBuffer()
{
    std::fill(std::begin(outBufL), std::end(outBufL), 0.0f);
    std::fill(std::begin(outBufR), std::end(outBufR), 0.0f);
}

void PluginBase::CommandRead() { dspCommand[vornax::kCommandReadyWord] = vornax::kCommandNotReady; }

void PluginBase::SignalFlowChange(int) {}
void PluginBase::ScnfxSubproc() {}
void PluginBase::RytmfxSubproc() {}
void PluginBase::RelfxSubproc() {}

void PluginBase::SelectOutData()
{
    std::copy(std::begin(workBufL), std::end(workBufL), outBufL);
    std::copy(std::begin(workBufR), std::end(workBufR), outBufR);
}

void PluginBase::MasterLimiter() {}
void PluginBase::ClipOutputBuf() {}
