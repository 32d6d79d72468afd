/*
 * Turns musical time into the millisecond and percent words that RythmfxDelay plays.
 * RhythmfxDelayQuantize updates the shared tick counters first, because the reverse quantiser
 * reads them, then packs the frame's inputs into a Beat and passes it to one quantiser chosen by
 * effect type. In each quantiser the zone sets the tap spacing and the push picks a row of tap
 * levels. What must survive between frames sits in delayQuantizer; the reverse and the offset
 * share its startedFlag and positionCount, and effects other than the three delays clear
 * startedFlag so that the next one aligns itself afresh.
 */
#include "core/PluginBase.h"

#include <algorithm>

using namespace vornax;

// The rhythm delay's beat quantiser: every frame it turns the tempo, the beat ticks and the
// rhythm knob into the delay's working words (event, six tap delays in ms, six tap levels in
// percent, the reverse start in 1/2 ms). Its counters run whatever the effect.

namespace
{
constexpr int kTaps = kRhythmDelayTapCount;
constexpr int kZones = 5;
// Converts milliseconds to sample pairs; the position counters count pairs, so both sides of a
// comparison must use this rate.
constexpr int kSamplesPerMs = 48;
constexpr std::uint32_t kFramePairs = PluginBase::kFrameSize;
constexpr std::uint16_t kLastSixteenth = 7;
constexpr std::uint16_t kLateAfterSixteenth = 3;
constexpr std::uint16_t kPatternSteps = 16;
constexpr std::uint32_t kReversePositionLimit = 59999;
// Also the upper limit of the push clamp, so a change here affects the level bands as well as the
// rotation test.
constexpr int kFullRotation = 255;
// The word holds half milliseconds: 2 * 16383 = 32766 still fits 16 bits.
constexpr long kLongestReverseStartMs = 16383;

/** Quantiser inputs of the frame. */
struct Beat
{
    int ms;   // b
    int zone; // z, 0-4
    int push; // p, 0-255
    bool half;
    bool quarter;
};

/** Tap times of the Add, in 1/32 beat, by zone. */
constexpr int kAddTaps[kZones][kTaps] = {
    {0, 0, 0, 0, 0, 0}, {16, 8, 24, 0, 0, 0}, {8, 16, 4, 12, 20, 24}, {4, 8, 2, 6, 10, 12}, {2, 4, 1, 3, 5, 6}};

/** Tap levels (percent) in bands of the push: {highest push of the band, levels}. */
struct LevelBand
{
    // Inclusive. Bands must be in ascending order and end at 255, since the first match wins.
    int upTo;
    std::int16_t level[kTaps];
};
constexpr LevelBand kAddZone1Levels[] = {
    {86, {80, 0, 0, 0, 0, 0}}, {254, {67, 67, 0, 0, 0, 0}}, {255, {65, 65, 65, 0, 0, 0}}};
constexpr LevelBand kAddZone2To4Levels[] = {{86, {67, 67, 0, 0, 0, 0}},
                                            {171, {65, 65, 65, 0, 0, 0}},
                                            {254, {60, 60, 60, 60, 0, 0}},
                                            {255, {55, 55, 55, 55, 55, 55}}};
constexpr LevelBand kReverseLevels[] = {{86, {100, 0, 0, 0, 0, 0}},
                                        {171, {100, 88, 0, 0, 0, 0}},
                                        {254, {100, 61, 61, 0, 0, 0}},
                                        {255, {100, 55, 55, 55, 0, 0}}};
// The first band ends at 85, not 86 as in the other tables: a push of 86 sounds one tap in the
// reverse delay but two in the offset.
constexpr LevelBand kOffsetLevels[] = {{85, {100, 0, 0, 0, 0, 0}},
                                       {171, {100, 86, 0, 0, 0, 0}},
                                       {254, {100, 60, 60, 0, 0, 0}},
                                       {255, {100, 49, 49, 49, 49, 49}}};

/** Offset taps 1-5 after the base delay, in 1/32 beat: zones 0-3, zone 4. */
constexpr int kOffsetTaps[kTaps - 1] = {8, 4, 2, 6, 10};
constexpr int kOffsetTapsZone4[kTaps - 1] = {4, 2, 1, 3, 5};
/** Offset base delay of zone 4 in quarter beats, by step. */
constexpr int kOffsetZone4Quarters[kPatternSteps] = {0, 1, 2, 3, 0, 1, 6, 7, 0, 1, 10, 11, 0, 1, 6, 7};
constexpr int kOffsetZone4LastQuarters = 7;

// Copies the first band that reaches the push, for example a push of 100 in kReverseLevels takes
// the 171 band, 100 and 88 percent. If no band matched, the old level words would stay; the clamp
// of the push to 0-255 rules that out.
template <std::size_t N> void WriteLevels(std::int16_t* word, const LevelBand (&bands)[N], int push)
{
    for (const LevelBand& band : bands)
        if (push <= band.upTo)
        {
            std::copy(band.level, band.level + kTaps, word + kRhythmDelayLevelWord);
            return;
        }
}

// Multiplies before dividing to keep precision, then truncates: 500 ms and 2/32 give 31 ms.
std::int16_t BeatPart(int ms, int thirtySeconds) { return static_cast<std::int16_t>(ms * thirtySeconds / 32); }

void QuantizeAdd(std::int16_t* word, const Beat& beat)
{
    for (int t = 0; t < kTaps; ++t)
        word[kRhythmDelayTapWord + t] = BeatPart(beat.ms, kAddTaps[beat.zone][t]);
    if (beat.zone == 0)
        std::fill_n(word + kRhythmDelayLevelWord, kTaps, static_cast<std::int16_t>(0));
    else if (beat.zone == 1)
        WriteLevels(word, kAddZone1Levels, beat.push);
    else
        WriteLevels(word, kAddZone2To4Levels, beat.push);
}

/** Zones 3 and 4: the counter alternates between 0 and 1 on the half-beat ticks. */
std::int16_t Toggled(std::int16_t c) { return c > 0 ? 0 : static_cast<std::int16_t>(c + 1); }

// Zones 1 to 4 raise an event on beat ticks, spaced to match the reversed length, and reversePhase
// counts half-beat ticks between events. The first frame outside zone 0 also raises one, carrying
// a start position that aligns the playback with the beat.
void QuantizeReverse(std::int16_t* word, RhythmDelayQuantizer& q, const Beat& beat)
{
    const auto b = static_cast<std::uint32_t>(beat.ms);
    bool event = false;
    std::int16_t& c = q.reversePhase;
    switch (beat.zone)
    {
        case 0:
            q.reverseLength = 2 * b;
            // An event in every frame keeps restarting the fade-out in RythmfxDelay, so the wet
            // signal stays silent in this zone.
            event = true;
            q.startedFlag = 0;
            // A phase of 3 makes zones 1 and 2 fire on their very next half-beat tick if the knob
            // is turned up late.
            c = q.lateFlag != 0 ? 3 : 0;
            break;
        case 1:
            if (beat.half)
            {
                q.reverseLength = 2 * b;
                // Fires on every fourth half-beat tick, which is two beats, the same as the length
                // 2 * b.
                if (c < 3)
                    ++c;
                else
                {
                    event = true;
                    c = 0;
                }
            }
            break;
        case 2:
            if (beat.half)
            {
                q.reverseLength = b;
                // From 0 this fires on every second tick, one beat apart. A 2 left by zone 1 goes
                // to 3 first, then fires.
                if (c == 1 || c >= 3)
                {
                    event = true;
                    c = 0;
                }
                else
                    ++c;
            }
            break;
        case 3:
            if (beat.half)
            {
                q.reverseLength = b / 2;
                event = true;
                c = Toggled(c);
            }
            break;
        default:
            if (beat.quarter)
            {
                q.reverseLength = b / 4;
                event = true;
            }
            // Events follow the quarter ticks, but the phase still follows the half-beat ticks, so
            // zones 1 and 2 can pick it up as 0 or 1.
            if (beat.half)
                c = Toggled(c);
            break;
    }

    // Zones 1 to 4 set the length only on a tick, so after a zone change the old length holds
    // until then. Taps 4 and 5 get no delay here; their level is 0 in every reverse band.
    const std::uint32_t length = q.reverseLength;
    word[kRhythmDelayTapWord] = 0;
    word[kRhythmDelayTapWord + 1] = static_cast<std::int16_t>(length / 2);
    word[kRhythmDelayTapWord + 2] = static_cast<std::int16_t>(length / 4);
    word[kRhythmDelayTapWord + 3] = static_cast<std::int16_t>(3 * length / 4);
    if (q.positionCount <= kReversePositionLimit)
        q.positionCount += kFramePairs;

    if (q.startedFlag != 0)
        word[kRhythmDelayReverseStartWord] = 0;
    else
    {
        // Twice the time since the last half-beat tick, so that the reversed playback mirrors
        // the signal around that tick.
        const std::uint32_t span = kSamplesPerMs * length;
        if (q.halfBeatPos > span)
            q.halfBeatPos -= span;
        // For example, 4800 pairs after the tick is 100 ms, giving 200 ms and a word of 400. If
        // late, with a 500 ms beat and a length of 1000 ms, it is 2000 - 500 + 200 = 1700 ms, a
        // word of 3400.
        const auto sinceTickMs = static_cast<long>(2 * q.halfBeatPos / kSamplesPerMs);
        const long start =
            q.lateFlag != 0 ? std::max(0L, 2 * static_cast<long>(length) - beat.ms + sinceTickMs) : sinceTickMs;
        // Without beat ticks the position only grows: keep the word in range.
        word[kRhythmDelayReverseStartWord] = static_cast<std::int16_t>(2 * std::min(start, kLongestReverseStartMs));
        if (beat.zone != 0)
        {
            // The computed start is offered only in this frame, as later frames write 0; the event
            // makes RythmfxDelay take it.
            q.startedFlag = 1;
            event = true;
        }
    }

    WriteLevels(word, kReverseLevels, beat.push);
    if (event)
        word[kRhythmDelayEventWord] = kRhythmDelayEvent;
}

// Steps are quarter beats, so the step minus the delay is the step being heard. Zone 3 delays step
// 6 by 3/2 beats, or 6 quarters, and so replays step 0; zone 4 delays step 14 by 6 quarters and
// replays step 8.
std::int16_t OffsetBase(const std::int16_t* word, const Beat& beat, std::uint16_t s)
{
    const int b = beat.ms;
    const bool secondHalfOfBeat = (s / 2) % 2 == 1; // steps 2-3, 6-7, 10-11, 14-15
    switch (beat.zone)
    {
        case 1: return (s == 2 || s == 3 || s == 10 || s == 11) ? static_cast<std::int16_t>(b / 2) : 0;
        case 2: return (secondHalfOfBeat && s < 12) ? static_cast<std::int16_t>(b / 2) : 0;
        case 3:
            if (s >= kPatternSteps)
                return word[kRhythmDelayTapWord];
            return secondHalfOfBeat ? static_cast<std::int16_t>(b * (2 * (s / 4) + 1) / 2) : 0;
        case 4:
        {
            const int quarters = s < kPatternSteps ? kOffsetZone4Quarters[s] : kOffsetZone4LastQuarters;
            return static_cast<std::int16_t>(b * quarters / 4);
        }
        default: return 0;
    }
}

// Advances the 16-step pattern and, until it has started, waits for a tick to align it. At full
// rotation a quarter or half-beat tick will do; otherwise only a half-beat tick.
void OffsetSteps(RhythmDelayQuantizer& q, const Beat& beat, int rotation)
{
    std::uint16_t& s = q.stepCount;
    std::uint32_t& w = q.positionCount;
    const std::uint32_t beatSamples = kSamplesPerMs * static_cast<std::uint32_t>(beat.ms); // B
    if (beat.quarter)
        ++s;
    if (q.startedFlag != 0)
    {
        if (s >= kPatternSteps)
            s = 0;
        return;
    }
    // The pattern starts on the next tick, aligned by where the tick falls in the beat.
    if (rotation == kFullRotation && (beat.half || beat.quarter))
    {
        q.startedFlag = 1;
        // The limits lie 1/32 beat short of the nominal half and quarter. With a 500 ms beat
        // (24000 pairs), a half-beat tick at 11250 pairs or later counts as step 2; an earlier one
        // restarts the pattern at 0.
        const bool pastHalf = beat.half ? 32 * w >= 15 * beatSamples : 32 * w >= 7 * beatSamples;
        if (pastHalf)
            s = beat.half ? 2 : 1;
        else
        {
            w = 0;
            s = 0;
        }
    }
    else if (rotation != kFullRotation && beat.half)
    {
        q.startedFlag = 1;
        if (32 * w < 15 * beatSamples)
        {
            w = 0;
            s = 0;
        }
        else
        {
            w = beatSamples / 2;
            s = 2;
        }
    }
    else if (s >= kPatternSteps)
        s = 0;
}

void QuantizeOffset(std::int16_t* word, RhythmDelayQuantizer& q, const Beat& beat, int rotation)
{
    if (beat.zone == 0)
    {
        q.startedFlag = 0;
        q.positionCount = 0;
        q.stepCount = 0;
    }
    // Read before OffsetSteps advances the count, so a new step changes the delays one frame
    // later.
    const std::int16_t base = OffsetBase(word, beat, q.stepCount);
    const int* taps = beat.zone == 4 ? kOffsetTapsZone4 : kOffsetTaps;
    word[kRhythmDelayTapWord] = base;
    for (int t = 1; t < kTaps; ++t)
        word[kRhythmDelayTapWord + t] = static_cast<std::int16_t>(base + BeatPart(beat.ms, taps[t - 1]));

    OffsetSteps(q, beat, rotation);

    const std::uint32_t beatSamples = kSamplesPerMs * static_cast<std::uint32_t>(beat.ms);
    // The pattern lasts four beats; 3.9 leaves room for a tick that comes slightly early. At 500
    // ms the limit is 93600 of 96000 pairs.
    if (beat.half && 10 * static_cast<std::uint64_t>(q.positionCount) > 39 * static_cast<std::uint64_t>(beatSamples))
        q.positionCount = 0;
    q.positionCount += kFramePairs;

    WriteLevels(word, kOffsetLevels, beat.push);
}
} // namespace

void PluginBase::RhythmfxDelayQuantize()
{
    std::int16_t* word = cmdWords.value;
    RhythmDelayQuantizer& q = delayQuantizer;
    const std::int16_t type = rhythmFxType;
    const bool delayType =
        type == AUDIO_RHYTHM_FX_ADD || type == AUDIO_RHYTHM_FX_REV_DELAY || type == AUDIO_RHYTHM_FX_OFFSET;

    word[kRhythmDelayEventWord] = 0;
    // RythmfxTrans stores its own push in this latch at a restart, so other types must leave it
    // alone.
    if (delayType)
        rhythmKnobPushLatch = word[CMD_RYTM_KNOB_PUSH];

    if (cmdWords.sixteenthBeatFlag != 0)
        ++q.sixteenthCount;
    // Eight sixteenth ticks make up a half beat, so the count also restarts the position when the
    // half-beat flag does not come. Counts 4 to 7, its second half, are late.
    if (q.sixteenthCount > kLastSixteenth || cmdWords.halfBeatFlag != 0)
    {
        q.sixteenthCount = 0;
        q.halfBeatPos = 0;
        q.lateFlag = 0;
    }
    else
    {
        q.halfBeatPos += kFramePairs;
        q.lateFlag = q.sixteenthCount > kLateAfterSixteenth ? 1 : 0;
    }

    // A zone outside 0-4 plays as zone 0 (silent); the push is a knob value 0-255.
    const int zone = word[CMD_RYTM_KNOB_ZONE];
    const Beat beat{word[CMD_BEAT_MS], zone >= 0 && zone < kZones ? zone : 0,
                    std::clamp<int>(rhythmKnobPushLatch, 0, kFullRotation), cmdWords.halfBeatFlag != 0,
                    cmdWords.quarterBeatFlag != 0};
    switch (type)
    {
        case AUDIO_RHYTHM_FX_ADD: QuantizeAdd(word, beat); break;
        case AUDIO_RHYTHM_FX_REV_DELAY: QuantizeReverse(word, q, beat); break;
        case AUDIO_RHYTHM_FX_OFFSET: QuantizeOffset(word, q, beat, word[CMD_RYTM_KNOB_ROT]); break;
        default:
            q.positionCount = beat.half ? 0 : q.positionCount + kFramePairs;
            // Entering the reverse delay late starts at phase 1, so zone 2 fires on the first
            // half-beat tick instead of the second.
            q.reversePhase = q.lateFlag;
            q.startedFlag = 0;
            q.stepCount = 0;
            break;
    }
}
