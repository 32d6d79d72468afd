#include "core/PluginBase.h"

using namespace vornax;

// InitBuffer has zeroed every member; only the non-zero start values are set here.
void PluginBase::InitRytmfxEffectsGVariable()
{
    roll.firstCall = 1;
    trans.gateLast = 100;
    RampHold(trans.transGateGain, 1.0f);
    RampHold(rhythmFxDry, 1.0f);
    rhythmDelay.rhythmDelayFade = 1.0f;
}
