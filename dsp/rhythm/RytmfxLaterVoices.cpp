#include "core/PluginBase.h"

// Dispatch entries of the voices that do not sound yet: they take the trigger, stay idle and
// leave their bus silent, so the frame stops calling them after the strike.

namespace
{
constexpr unsigned short kCymbalFunctionSlot = 1;

void SilentVoice(PluginBase& dsp, int slot)
{
    PluginBase::VoiceSlot& v = dsp.voiceSlots[slot];
    v.voiceTrigger = 0;
    v.voiceSounding = 0;
}

int HihatFunctionSlot(unsigned short slot)
{
    return slot == kCymbalFunctionSlot ? PluginBase::kCymbalSlot : PluginBase::kHihatSlot;
}
} // namespace

void PluginBase::RytmfxSnare() { SilentVoice(*this, kSnareSlot); }
void PluginBase::RytmfxSnare808() { SilentVoice(*this, kSnareSlot); }
void PluginBase::RytmfxClap() { SilentVoice(*this, kClapSlot); }
void PluginBase::RytmfxHihat(unsigned short slot) { SilentVoice(*this, HihatFunctionSlot(slot)); }
void PluginBase::RytmfxHihat808(unsigned short slot) { SilentVoice(*this, HihatFunctionSlot(slot)); }
void PluginBase::RytmfxCymbal() { SilentVoice(*this, kCymbalSlot); }
void PluginBase::RytmfxCowbell808() { SilentVoice(*this, kCymbalSlot); }
