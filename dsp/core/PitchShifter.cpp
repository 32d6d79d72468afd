#include "PluginBase.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace
{
using vornax::kPitchBlock;

constexpr int kFloatsPerPair = 2;
constexpr int kHistoryChannelA = 0;
constexpr int kHistoryChannelB = 1;
constexpr int kAuxChannel = 3;
constexpr int kRateChannel = 4;

constexpr std::int16_t kDirectionFast = 0;
constexpr std::int16_t kDirectionSlow = 1;

/** Channels 0 and 1: sign-and-magnitude words, 32736 per octave up or per full slow-down. */
constexpr std::uint16_t kSlowBit = 0x8000;
constexpr std::uint16_t kMagnitudeMask = 0x7FFF;
constexpr float kHistoryWordScale = 3.0547409e-5f;
/** Channels 2, 3 and 5: the word over 32767 is the rate. */
constexpr float kLinearWordScale = 3.0518509e-5f;

/** A slow head may at most stand still; a fast one must stay below 4 times real time, which the
    long window covers. Beyond these the interpolation weights leave [0, 1] or the reads leave
    the window. */
constexpr float kMaxSlowRate = 1.0f;
constexpr float kMaxFastRate = 2.9999998f;

/** How a channel's heads move in this frame. */
struct Motion
{
    float rate;
    float phase;
    bool slow;
};

struct HeadRun
{
    float phase;
    /** Pairs the head moved over the block. */
    int advance;
    /** Highest pitchFetch pair index read. */
    int lastRead;
};

std::ptrdiff_t RingPairs(const PitchChannel& c) { return c.pitchRingSize / kFloatsPerPair; }

std::ptrdiff_t PairIndex(const PitchChannel& c, const float* position)
{
    // An owner's position outside the ring is wrapped back into it rather than read beyond it.
    const std::ptrdiff_t n = RingPairs(c);
    const std::ptrdiff_t index = ((position - c.pitchRingStart) / kFloatsPerPair) % n;
    return index < 0 ? index + n : index;
}

float* Advance(const PitchChannel& c, float* position, std::ptrdiff_t pairs)
{
    const std::ptrdiff_t n = RingPairs(c);
    std::ptrdiff_t index = (PairIndex(c, position) + pairs) % n;
    if (index < 0)
        index += n;
    return c.pitchRingStart + index * kFloatsPerPair;
}

/** Pairs from the read head up to the writer; a full ring when they meet. */
std::ptrdiff_t DistanceToWriter(const PitchChannel& c)
{
    std::ptrdiff_t d = (c.pitchWritePos - c.pitchReadPos) / kFloatsPerPair;
    if (c.pitchReadPos >= c.pitchWritePos)
        d += RingPairs(c);
    return d;
}

std::ptrdiff_t PairBefore(const PitchChannel& c, const float* position)
{
    const std::ptrdiff_t p = PairIndex(c, position);
    return p == 0 ? RingPairs(c) - 1 : p - 1;
}

/** A window starts at the 32-pair block (counted from the ring start) that holds the pair
    before the head, so the head sits at index 1..32 of it. */
std::ptrdiff_t WindowStart(const PitchChannel& c, const float* position)
{
    const std::ptrdiff_t before = PairBefore(c, position);
    return before - before % kPitchBlock;
}

int WindowIndex(const PitchChannel& c, const float* position)
{
    return static_cast<int>(PairBefore(c, position) % kPitchBlock) + 1;
}

void RefreshRingEnd(PitchChannel& c) { c.pitchRingEnd = c.pitchRingStart + c.pitchRingSize; }

float LimitRate(float rate, bool slow)
{
    const float highest = slow ? kMaxSlowRate : kMaxFastRate;
    if (!(rate >= 0.0f))
        return 0.0f;
    return rate > highest ? highest : rate;
}

/** Rate and mode from the channel's setting; sets the shared direction where the shifter owns
    it (channels 0, 1 and 4, and every channel at unity). */
Motion ChooseMotion(int channel, const PitchChannel& c, std::int16_t& direction, float rate4)
{
    const auto word = static_cast<std::uint16_t>(c.pitchWord);
    float rate = 0.0f;
    bool unity = word == 0;
    if (channel == kHistoryChannelA || channel == kHistoryChannelB)
    {
        const bool slow = (word & kSlowBit) != 0;
        const float magnitude = static_cast<float>(word & kMagnitudeMask) * kHistoryWordScale;
        rate = slow ? magnitude : std::exp2(magnitude) - 1.0f;
        direction = slow ? kDirectionSlow : kDirectionFast;
        unity = (word & kMagnitudeMask) == 0;
    }
    else if (channel == kRateChannel)
    {
        const bool fast = rate4 > 0.0f || c.pitchKeepUp == 1;
        rate = fast ? rate4 : -rate4;
        direction = fast ? kDirectionFast : kDirectionSlow;
    }
    else
    {
        rate = static_cast<float>(c.pitchWord) * kLinearWordScale;
    }

    float phase = c.pitchPhase;
    if (unity)
    {
        rate = 0.0f;
        phase = 0.0f;
        if (!(channel == kRateChannel && c.pitchKeepUp == 1))
            direction = kDirectionSlow;
    }
    const bool slow = direction != kDirectionFast;
    return {LimitRate(rate, slow), phase, slow};
}

/** Slow head: interpolates towards the previous pair and stays put whenever the phase wraps. */
HeadRun RunSlowHead(const float* window, int head, float t, float rate, float* outL, float* outR)
{
    int i = head;
    int lastRead = head;
    for (int n = 0; n < kPitchBlock; ++n)
    {
        const float* cur = window + i * kFloatsPerPair;
        const float* prev = cur - kFloatsPerPair;
        outL[n] = (1.0f - t) * cur[0] + t * prev[0];
        outR[n] = (1.0f - t) * cur[1] + t * prev[1];
        lastRead = i;
        t += rate;
        if (t >= 1.0f)
            t -= 1.0f;
        else
            ++i;
    }
    return {t, i - head, lastRead};
}

/** Fast head: interpolates towards the next pair and skips one more pair whenever the phase
    wraps. */
HeadRun RunFastHead(const float* window, int head, float t, float rate, float* outL, float* outR)
{
    int i = head;
    int lastRead = head + 1;
    for (int n = 0; n < kPitchBlock; ++n)
    {
        const float* cur = window + i * kFloatsPerPair;
        const float* next = cur + kFloatsPerPair;
        outL[n] = (1.0f - t) * cur[0] + t * next[0];
        outR[n] = (1.0f - t) * cur[1] + t * next[1];
        lastRead = i + 1;
        ++i;
        t += rate;
        while (t >= 1.0f)
        {
            t -= 1.0f;
            ++i;
        }
    }
    return {t, i - head, lastRead};
}

HeadRun RunHead(const Motion& m, const float* window, int head, float* outL, float* outR)
{
    return m.slow ? RunSlowHead(window, head, m.phase, m.rate, outL, outR)
                  : RunFastHead(window, head, m.phase, m.rate, outL, outR);
}

/** Equal-power-like crossfade: gains 1/0 at the start, 0.75/0.75 halfway, 0/1 at the end. */
float MixHeads(float* mainL, float* mainR, const float* secondL, const float* secondR, float x, float step)
{
    for (int n = 0; n < kPitchBlock; ++n)
    {
        const float g = x * (1.0f - x) + 0.5f;
        const float gainMain = 2.0f * (1.0f - x) * g;
        const float gainSecond = 2.0f * x * g;
        mainL[n] = mainL[n] * gainMain + secondL[n] * gainSecond;
        mainR[n] = mainR[n] * gainMain + secondR[n] * gainSecond;
        x += step;
    }
    return x;
}

/** Copies pairs pairs of the channel's ring, from the window start around position on, into
    pitchFetch, continuing at the ring start when the ring end is reached. */
void FetchWindow(PluginBase& e, unsigned short channel, const float* position, int pairs)
{
    if (channel >= vornax::kPitchChannelCount)
        return;
    PitchChannel& c = e.pitchChannels[channel];
    RefreshRingEnd(c);
    const std::ptrdiff_t ringPairs = RingPairs(c);
    std::ptrdiff_t from = WindowStart(c, position);
    int filled = 0;
    while (filled < pairs)
    {
        const auto run = static_cast<int>(std::min<std::ptrdiff_t>(pairs - filled, ringPairs - from));
        vornax::SetBlockCopy(e.blockCopyParams, c.pitchRingStart + from * kFloatsPerPair,
                             e.pitchFetch + filled * kFloatsPerPair, static_cast<std::uint32_t>(run * kFloatsPerPair));
        BlockCopy(e.blockCopyParams);
        filled += run;
        from = 0;
    }
    e.pitchFetchCount = pairs;
}

void CheckWindow(PluginBase& e, int lastRead)
{
    if (lastRead >= e.pitchFetchCount)
        ++e.pitchWindowFaults;
}
} // namespace

void PluginBase::InitPitchShifter(float* ringDefault, float* ringAux, float* historyRing)
{
    for (int channel = 0; channel < vornax::kPitchChannelCount; ++channel)
    {
        PitchChannel& c = pitchChannels[channel];
        c = PitchChannel{};
        const bool history = channel == kHistoryChannelA || channel == kHistoryChannelB;
        c.pitchRingStart = history ? historyRing : channel == kAuxChannel ? ringAux : ringDefault;
        c.pitchRingSize = history ? vornax::kPitchHistoryRingFloats : vornax::kPitchRingFloats;
        RefreshRingEnd(c);
        c.pitchWritePos = c.pitchReadPos = c.pitchNextReadPos = c.pitchRingStart;
    }
    pitchDirection = kDirectionFast;
    pitchRate4 = 0.0f;
    pitchSwitch = kDefaultPitchSwitch;
    std::fill(std::begin(pitchFetch), std::end(pitchFetch), 0.0f);
    pitchFetchCount = 0;
    pitchWindowFaults = 0;
    std::fill(std::begin(pitchOutL), std::end(pitchOutL), 0.0f);
    std::fill(std::begin(pitchOutR), std::end(pitchOutR), 0.0f);
}

bool PluginBase::PitchChannelRests(int channel) const
{
    const PitchChannel& c = pitchChannels[channel];
    const bool filterAtZero = std::all_of(std::begin(c.pitchFilterState), std::end(c.pitchFilterState),
                                          [](float s)
                                          {
                                              return s == 0.0f;
                                          });
    return c.pitchRingSize == vornax::kPitchRingFloats && c.pitchXfadeFrame == 0 && c.pitchPhase == 0.0f &&
           filterAtZero && DistanceToWriter(c) <= kDefaultPitchSwitch.pitchLagLimit;
}

void PluginBase::PitchRestFrame(int channel)
{
    // At unity a slow head reads one pair per sample, as the writer writes.
    PitchChannel& c = pitchChannels[channel];
    c.pitchWord = 0;
    c.pitchWritePos = Advance(c, c.pitchWritePos, kPitchBlock);
    c.pitchReadPos = Advance(c, c.pitchReadPos, kPitchBlock);
    pitchSwitch = kDefaultPitchSwitch;
    pitchDirection = kDirectionSlow;
}

void PluginBase::PitchSdRead(unsigned short channel, float* position)
{
    FetchWindow(*this, channel, position, vornax::kPitchFetchPairs);
}

void PluginBase::PitchSdRead2(unsigned short channel, float* position)
{
    FetchWindow(*this, channel, position, vornax::kPitchFetchPairsShort);
}

void PluginBase::Pitch1Fx(short channel)
{
    if (channel < 0 || channel >= vornax::kPitchChannelCount)
        return;
    PitchChannel& c = pitchChannels[channel];
    RefreshRingEnd(c);
    const Motion m = ChooseMotion(channel, c, pitchDirection, pitchRate4);

    const HeadRun main = RunHead(m, pitchFetch, WindowIndex(c, c.pitchReadPos), pitchOutL, pitchOutR);
    CheckWindow(*this, main.lastRead);
    c.pitchReadPos = Advance(c, c.pitchReadPos, main.advance);

    bool crossfading = c.pitchXfadeFrame != 0;
    if (!crossfading)
    {
        const std::ptrdiff_t d = DistanceToWriter(c);
        if (m.slow && d > pitchSwitch.pitchLagLimit)
        {
            c.pitchNextReadPos = Advance(c, c.pitchReadPos, pitchSwitch.pitchJumpAhead);
            crossfading = true;
        }
        else if (!m.slow && d < pitchSwitch.pitchLeadLimit)
        {
            c.pitchNextReadPos = Advance(c, c.pitchReadPos, -pitchSwitch.pitchJumpBack);
            crossfading = true;
        }
    }

    if (crossfading)
    {
        if (m.slow)
            PitchSdRead2(static_cast<unsigned short>(channel), c.pitchNextReadPos);
        else
            PitchSdRead(static_cast<unsigned short>(channel), c.pitchNextReadPos);
        float secondL[kPitchBlock];
        float secondR[kPitchBlock];
        const HeadRun second = RunHead(m, pitchFetch, WindowIndex(c, c.pitchNextReadPos), secondL, secondR);
        CheckWindow(*this, second.lastRead);
        c.pitchNextReadPos = Advance(c, c.pitchNextReadPos, second.advance);
        c.pitchXfadePos = MixHeads(pitchOutL, pitchOutR, secondL, secondR, c.pitchXfadePos, pitchSwitch.pitchXfadeStep);
        if (++c.pitchXfadeFrame >= pitchSwitch.pitchXfadeFrames)
        {
            c.pitchXfadePos = 0.0f;
            c.pitchXfadeFrame = 0;
            c.pitchReadPos = c.pitchNextReadPos;
        }
    }

    DSPF_sp_biquad2_sa(pitchOutL, vornax::kPitchPostB, vornax::kPitchPostA, pitchOutL, pitchOutR, vornax::kPitchPostB,
                       vornax::kPitchPostA, pitchOutR, c.pitchFilterState, kPitchBlock);
    c.pitchPhase = main.phase;
}
