// The engine's frame in its one fixed order, shared by the processor and the engine tests.
#include "PluginDSP.h"

bool PluginDSP::ProcessFrame(FrameCommandSource& commands, const float* frameInL, const float* frameInR,
                             float* frameOutL, float* frameOutR)
{
    ClearBuffer();
    commands.WriteFrameCommands(cmdBlock);
    CommandRead();

    // The first frame after a reset only loads the stored samples; the caller keeps its previous
    // output frame.
    if (sampleCopyRequest != 0)
    {
        OscDataCopy();
        return false;
    }

    CopyInputBuf(frameInL, frameInR);
    SignalFlowChange(1);
    if (flowFade.currentOrder == 1)
    {
        ScnfxSubproc();
        SignalFlowChange(2);
        RytmfxSubproc();
    }
    else
    {
        RytmfxSubproc();
        SignalFlowChange(2);
        ScnfxSubproc();
    }
    SignalFlowChange(3);
    RelfxSubproc();
    SignalFlowChange(15);
    SelectOutData();
    MasterLimiter();
    ClipOutputBuf();
    CopyOutputBuf(frameOutL, frameOutR);
    EtcSetLevelMeter();
    return true;
}
