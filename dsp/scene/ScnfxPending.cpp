#include "core/PluginBase.h"

// Dispatch entries whose effects are not built yet: each follows the effect contract with a
// silent wet signal and the dry signal at unity, so selecting one passes the input through.

void PluginBase::ScnfxSpiral(float*, float*) { ScnfxSilence(); }
void PluginBase::ScnfxTapeEcho(float*, float*) { ScnfxSilence(); }
