#include "core/PluginBase.h"

// Dispatch entries whose effects are not built yet: each follows the effect contract with a
// silent wet signal and the dry signal at unity, so selecting one passes the input through.

void PluginBase::ScnfxJet(float*, float*) { ScnfxSilence(); }
void PluginBase::ScnfxPhaser(float*, float*) { ScnfxSilence(); }
void PluginBase::ScnfxNoise() { ScnfxSilence(); }
void PluginBase::ScnfxNoiseDist() { ScnfxSilence(); }
void PluginBase::ScnfxReverb(float*, float*) { ScnfxSilence(); }
void PluginBase::ScnfxSpace(float*, float*) { ScnfxSilence(); }
void PluginBase::ScnfxPitchUpDown() { ScnfxSilence(); }
void PluginBase::ScnfxRevCymbal() { ScnfxSilence(); }
