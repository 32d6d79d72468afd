// The rhythm section's buttons: which rhythm effect or drum voice is engaged, the overdub
// states and the release-armed mark.
#include "ParamManager.h"

#include <cstdio>

namespace
{
constexpr int kFirstRhythmSlot = RHYTHM_SECTION_MODE_RYTM_ROLL;
constexpr int kLastEffectSlot = RHYTHM_SECTION_MODE_RYTM_OFFSET;
constexpr int kLastRhythmSlot = RHYTHM_SECTION_MODE_RYTM_CYMBAL;
constexpr int kOverdubSlot = RHYTHM_SECTION_MODE_OVERDUB;
// RhythmButtonPress adds this offset to compare an index with a control, so slots and controls
// must run in the same order: index 3 matches control 10.
constexpr int kControlOfSlot = CTRL_ROLL - RHYTHM_SECTION_MODE_RYTM_ROLL; // control = slot + 7

bool IsDrumVoiceControl(int control) { return control >= CTRL_KICK && control <= CTRL_CYMBAL; }
} // namespace

// Scans the effect and drum slots but not the overdub slot, so overdub with no button engaged
// returns false.
bool ParamManager::IsOnAnyRhythmFx() const
{
    for (int s = kFirstRhythmSlot; s <= kLastRhythmSlot; ++s)
        if (GetRhythmModeState(s) == 1)
            return true;
    return false;
}

void ParamManager::PostReleaseArmedLamp(int control, bool on)
{
    PostMessageToGui(control, on ? 1 : 0, GUI_MSG_ILLUMINATION, kReleaseArmedLamp);
}

// A keep value outside first..last spares nothing; OverdubModeProc passes 0 to clear the whole
// range.
void ParamManager::ClearRhythmSlotsExcept(int first, int last, int keep)
{
    for (int s = first; s <= last; ++s)
        if (s != keep)
            rhythmModeState[static_cast<size_t>(s)].store(0);
}

void ParamManager::RhythmAllModeProc(VornaxController_t control, RhythmSectionMode_t mode, bool pressed)
{
    const bool held = GetHostParamInt(HOST_PARAM_RLS_ON) == 1;
    if (mode == RHYTHM_SECTION_MODE_OVERDUB)
    {
        OverdubModeProc(control, pressed, held);
        return;
    }
    // The mode becomes an array index below, so values outside the button range stop here.
    if (mode < kFirstRhythmSlot || mode > kLastRhythmSlot)
        return;

    if (GetRhythmModeState(kOverdubSlot) != 0)
    {
        // While overdubbing the buttons are momentary: they play while held.
        rhythmModeState[static_cast<size_t>(mode)].store(pressed ? 1 : 0);
        // Effects exclude one another here, while drum voices may sound together and alongside an
        // effect: pressing a drum voice clears no other slot.
        if (pressed && mode <= kLastEffectSlot)
            ClearRhythmSlotsExcept(kFirstRhythmSlot, kLastEffectSlot, mode);
        return;
    }
    // Outside overdub the buttons latch, so letting go changes nothing.
    if (pressed)
        RhythmButtonPress(control, mode, held);
}

void ParamManager::RhythmButtonPress(VornaxController_t control, int slot, bool held)
{
    auto& state = rhythmModeState[static_cast<size_t>(slot)];
    if (held)
    {
        // With the release control held a press arms the button: it stays on after the release.
        const bool isOn = GetRhythmFxIndexSetToOn() + kControlOfSlot == control;
        // A second press on the armed button disarms it and switches it off. The early return
        // skips the arming below.
        if (rhythmReleaseArmed.load() && isOn)
        {
            rhythmReleaseArmed.store(false);
            PostReleaseArmedLamp(control, false);
            state.store(0);
            return;
        }
        // The button is on but not armed: its lamp messages are reset first, then the code goes on
        // to arm it, so the "on" message must come last.
        if (!rhythmReleaseArmed.load() && isOn)
        {
            PostReleaseArmedLamp(control, false);
            if (IsDrumVoiceControl(control))
            {
                // Relies on the custom type parameters having the same order as the drum controls:
                // CTRL_KICK + 2 reads INTERNAL_PARAM_RYTM_KICK_CUSTOM + 2.
                const auto type =
                    static_cast<InternalParamIndex_t>(INTERNAL_PARAM_RYTM_KICK_CUSTOM + control - CTRL_KICK);
                char typeText[GuiQueueEntry::kTextCapacity];
                std::snprintf(typeText, sizeof(typeText), "TYPE%d", GetInternalParamInt(type));
                PostMessageToGui(control, 0, GUI_MSG_ILLUMINATION, typeText);
            }
        }
        rhythmReleaseArmed.store(true);
        PostReleaseArmedLamp(control, true);
        state.store(1);
    }
    else if (state.load() == 1)
    {
        state.store(0);
        return;
    }
    else
        state.store(1);

    // Reached when the button was switched on; both switch-off paths have returned. It leaves one
    // button engaged.
    ClearRhythmSlotsExcept(kFirstRhythmSlot, kLastRhythmSlot, slot);
}

// Splits the state into a base (0 off, 1 or 2 running) and the delete bit, works out the next base
// in d and the next bit in keep, then joins them again.
void ParamManager::OverdubModeProc(VornaxController_t control, bool pressed, bool held)
{
    const int o = GetRhythmModeState(kOverdubSlot);
    const int b = o & ~kOverdubDeleteBit;
    int d = b;
    bool keep = true;
    bool exitPressed = false;

    if ((o & kOverdubDeleteBit) != 0)
    {
        // Delete runs while DELETE is held; OVERDUB and EXIT wait for it.
        keep = control == CTRL_DELETE ? pressed : true;
    }
    else
    {
        keep = control == CTRL_DELETE && pressed;
        if (pressed && control == CTRL_EXIT)
        {
            d = 0;
            exitPressed = true;
            if (held)
                rhythmReleaseArmed.store(false);
        }
        else if (pressed && control == CTRL_OVERDUB)
        {
            if (b == 0)
            {
                d = 1;
                if (held)
                {
                    rhythmReleaseArmed.store(true);
                    PostReleaseArmedLamp(CTRL_OVERDUB, true);
                }
            }
            else if (held)
            {
                // With the release control held OVERDUB only arms and disarms.
                const bool armed = !rhythmReleaseArmed.load();
                rhythmReleaseArmed.store(armed);
                PostReleaseArmedLamp(CTRL_OVERDUB, armed);
            }
            else
                d = b == 1 ? 2 : 1;
        }
    }

    // The bit is added only to a running base, so DELETE does nothing while overdub is off. From
    // 1, pressing DELETE gives 1 + kOverdubDeleteBit and letting go gives 1 again.
    const int next = d != 0 && keep ? d + kOverdubDeleteBit : d;
    rhythmModeState[kOverdubSlot].store(next);
    // A change of state drops the engaged buttons, since they latch outside overdub and are
    // momentary inside it. EXIT clears them even when overdub was already off.
    if (next != o || exitPressed)
        ClearRhythmSlotsExcept(kFirstRhythmSlot, kLastRhythmSlot, 0);
}

// Clears the overdub slot along with the buttons unless something is armed. ControlRelatedParams
// resets the armed flag when the release control reaches its minimum, so a call after that would
// drop an armed button too.
void ParamManager::ReleaseRhythmSceneModeProc()
{
    if (rhythmReleaseArmed.load())
        return;
    for (auto& slot : rhythmModeState)
        slot.store(0);
}
