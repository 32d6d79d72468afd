#pragma once

#include <array>
#include <cstdint>

class BeatManager;
class RhythmManager;

/** What the per-frame rhythm driver takes from the parameter model each frame. */
struct RhythmFrameContext
{
    /** The working tempo in BPM. */
    double bpm = 120.0;
    /** The current values of the host parameters RytmKnobRot and RytmKnobPush (0..255). */
    unsigned short knobRot = 0;
    unsigned short knobPush = 0;
    /** The overdub button is lit: the overdub is on and no release is held, or a release of
        the rhythm section is armed while the overdub is on. */
    bool overdubLampLit = false;
};

/** A rhythm button's lamp that differs from what the editor took: key 0..9 and its lamp code. */
struct RhythmLampChange
{
    int key = 0;
    int lamp = 0;
};

/** The sequencer's command words of one frame and what the lamps show. */
struct RhythmCommandOutput
{
    static constexpr int kVoices = 5;
    static constexpr int kKeys = 10;
    /** Overdub lamp codes: on every 4-beat boundary, on every other beat. */
    static constexpr int kOverdubLampBar = 4;
    static constexpr int kOverdubLampBeat = 1;

    std::uint16_t audioFxType = 0;
    std::uint16_t transMix = 0;
    std::uint16_t rollCommand = 0;
    std::uint16_t transGate = 0;
    std::array<std::uint8_t, kVoices> voiceTriggers{};
    std::array<std::uint8_t, kVoices> hitLevels{};
    std::array<RhythmLampChange, kKeys> lampChanges{};
    int lampChangeCount = 0;
    /** 0 when the overdub lamp is not posted this frame. */
    int overdubLamp = 0;
};

/**
    Once per frame on the audio thread: advances the beat clock, turns its tick and the nudge
    into the sequencer's beat count, runs the sequencer's procedures in their fixed order and
    gathers their results as command words and lamp changes.
    A nudge change never lands on the frame of an ordinary tick: it waits two frames after one,
    and lands at once between ticks or on a 4-beat boundary once that wait has run out.
*/
class RhythmDriver
{
public:
    RhythmDriver(BeatManager& clock, RhythmManager& sequencer) : beatManager(clock), rhythmManager(sequencer) {}

    void RunFrame(const RhythmFrameContext& context);
    /** The results of the last frame. */
    const RhythmCommandOutput& GetOutput() const { return output; }

    /** The editor took key's lamp: it is listed again only when it changes. */
    void MarkLampPosted(int key, int lamp) { postedLamps[static_cast<std::size_t>(key)] = lamp; }
    /** The editor shows no lamp (a new one attached): every lamp is listed on the next frame. */
    void ForgetPostedLamps() { postedLamps.fill(kLampNotShown); }

    /** The nudge offset in ticks currently applied, 0..767. */
    int GetNudgeOffsetTicks() const { return nudgeOffsetTicks; }
    int GetNudgeHoldFrames() const { return nudgeHoldFrames; }

private:
    /** Steps the clock and returns the nudged beat count, 0..767. */
    unsigned short AdvanceClock(double bpm);
    void ApplyNudge();
    void GatherOutput(const RhythmFrameContext& context);

    BeatManager& beatManager;
    RhythmManager& rhythmManager;
    int nudgeOffsetTicks = 0;
    int nudgeHoldFrames = 0;
    RhythmCommandOutput output;
    /** No lamp code: the editor shows nothing known. */
    static constexpr int kLampNotShown = -1;
    /** The lamp codes the editor took; a lamp is listed while it differs. */
    std::array<int, RhythmCommandOutput::kKeys> postedLamps{};
};
