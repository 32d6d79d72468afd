// Key events into key modes and key masks, and the overdub mode changes.
#include "RhythmBase.h"

namespace
{
constexpr std::uint32_t kDeleteBit = 0x4;
constexpr std::uint32_t kOverdubEventRecord = 1;
constexpr std::uint32_t kOverdubEventPlay = 2;
constexpr std::uint32_t kKeyEventPressed = 1;
} // namespace

void RhythmBase::TranslateRhythmMode()
{
    // Saved before the overdub event is taken, so that RhythmKeyProc can see a mode change made in
    // this frame.
    previousOverdubMode = overdubMode;
    TakeOverdubEvent();
    for (int k = 0; k < kRhythmKeyCount; ++k)
        TakeKeyEvent(k);
}

void RhythmBase::TakeOverdubEvent()
{
    unsigned e = 0;
    if (!shared.keyQueue[kOverdubKey].Pop(e) || e == keyState[kOverdubKey])
        return;
    keyState[kOverdubKey] = e;
    // Delete is a separate bit beside the mode: an event of 6 means Delete held with overdub play,
    // and 4 means Delete held with the overdub off. A value of 3 in the mode bits leaves the mode
    // as it was.
    deleteHeld = (e & kDeleteBit) != 0 ? 1 : 0;
    switch (e & ~kDeleteBit)
    {
        case kOverdubEventPlay: overdubMode = OVERDUB_MODE_PLAY; break;
        case kOverdubEventRecord: overdubMode = OVERDUB_MODE_RECORD; break;
        case 0: overdubMode = OVERDUB_MODE_OFF; break;
        default: break;
    }
}

void RhythmBase::TakeKeyEvent(int k)
{
    const auto bit = KeyBit(k);
    // A new-press bit lives for one frame: it is dropped here before this frame's event can set it
    // again.
    recordNewKeys &= static_cast<std::uint16_t>(~bit);
    playNewKeys &= static_cast<std::uint16_t>(~bit);

    auto& state = keyState[static_cast<std::size_t>(k + 1)];
    bool pressed = state == kKeyEventPressed;
    bool changed = false;
    unsigned e = 0;
    if (shared.keyQueue[static_cast<std::size_t>(k + 1)].Pop(e) && e != state)
    {
        state = e;
        changed = true;
        pressed = e == kKeyEventPressed;
    }

    auto& mode = keyMode[static_cast<std::size_t>(k)];
    if (deleteHeld != 0 || overdubMode != OVERDUB_MODE_OFF)
    {
        // Pressed and released last one frame, the one that took the event; without a new event
        // they turn into held and up.
        if (changed)
            mode = pressed ? KEY_MODE_PRESSED : KEY_MODE_RELEASED;
        else
            mode = pressed ? KEY_MODE_HELD : KEY_MODE_UP;
        return;
    }

    // Live play: the mask is replaced, so of several pressed keys the highest index wins.
    mode = KEY_MODE_UP;
    if (pressed)
    {
        // Set on every frame the key is down, so when key 5 is released while key 2 is still down,
        // key 2 gets the mask back, but not as a new press.
        playHeldKeys = bit;
        if (changed)
            playNewKeys = bit;
    }
    else
        playHeldKeys &= static_cast<std::uint16_t>(~bit);
}

void RhythmBase::RhythmKeyProc()
{
    if (releaseResetPending != 0)
    {
        overdubMode = OVERDUB_MODE_OFF;
        releaseResetPending = 0;
        deleteHeld = 0;
        ClearTracks();
        ClearMasks();
    }
    else if (overdubMode != previousOverdubMode)
    {
        // Entering or leaving the overdub erases the loop; switching record and play keeps it.
        const bool betweenRecordAndPlay = previousOverdubMode != OVERDUB_MODE_OFF && overdubMode != OVERDUB_MODE_OFF;
        if (!betweenRecordAndPlay)
            ClearTracks();
        // This also sets the key modes to up, so a key already down is seen as held from the next
        // frame and not as pressed. A voice key then rejoins the held mask, while an effect key
        // needs a new press.
        ClearMasks();
    }

    for (int k = 0; k < kRhythmKeyCount; ++k)
        UpdateKeyMasks(k);
}

void RhythmBase::UpdateKeyMasks(int k)
{
    const auto bit = KeyBit(k);
    const auto notBit = static_cast<std::uint16_t>(~bit);
    const auto mode = keyMode[static_cast<std::size_t>(k)];

    if (deleteHeld != 0)
    {
        recordHeldKeys = recordNewKeys = playHeldKeys = playNewKeys = 0;
        if (mode == KEY_MODE_PRESSED)
        {
            deleteHoldKeys |= bit;
            // A second press under Delete takes the mark off again.
            tracks[static_cast<std::size_t>(k)].deleteMark ^= 1;
        }
    }
    // A key pressed under Delete is ignored until it has been released.
    if ((deleteHoldKeys & bit) != 0)
    {
        // The release frame still counts as down; the bit is dropped on the next frame, when the
        // mode is up.
        if (mode != KEY_MODE_UP)
            return;
        deleteHoldKeys &= notBit;
    }
    if (deleteHeld != 0)
        return;

    std::uint16_t* held = nullptr;
    std::uint16_t* fresh = nullptr;
    if (overdubMode == OVERDUB_MODE_PLAY)
    {
        held = &playHeldKeys;
        fresh = &playNewKeys;
    }
    else if (overdubMode == OVERDUB_MODE_RECORD)
    {
        held = &recordHeldKeys;
        fresh = &recordNewKeys;
    }
    else
        return;

    if (mode == KEY_MODE_UP || mode == KEY_MODE_RELEASED)
    {
        *held &= notBit;
        // The new-press bit needs no clearing here, as TakeKeyEvent already dropped it this frame.
        return;
    }
    if (!IsEffectKey(k))
    {
        *held |= bit;
        if (mode == KEY_MODE_PRESSED)
            *fresh |= bit;
        return;
    }
    // At most one effect key is held: a new press replaces the others; staying held changes
    // nothing.
    if (mode == KEY_MODE_PRESSED)
    {
        // The voice bits are kept: with effect key 1 and voice key 6 held, pressing effect key 3
        // leaves 3 and 6. Key 1 does not come back when 3 is released, even if it is still down.
        const auto others = static_cast<std::uint16_t>(~kEffectKeyBits);
        *held = static_cast<std::uint16_t>((*held & others) | bit);
        *fresh = static_cast<std::uint16_t>((*fresh & others) | bit);
    }
}

void RhythmBase::ClearTracks()
{
    tracks.fill(KeyTrack{});
    for (auto& key : hits)
        key.onTimePress = 0;
    // With the recorded lengths at zero, CheckVoiceGate falls back on its minimum gate.
    for (auto& gate : gates)
        for (auto& beat : gate.gateTable)
            beat.fill(0);
}

void RhythmBase::ClearMasks()
{
    keyMode.fill(KEY_MODE_UP);
    recordHeldKeys = recordNewKeys = playHeldKeys = playNewKeys = 0;
}
