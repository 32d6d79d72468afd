#include "ReferenceBiquad.h"
#include "core/PluginBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kBlock = 32;
constexpr double kRate = 48000.0;

/** The rules of the head switch, as the channels are documented to follow them. */
constexpr long kLagLimit = 1088, kJumpAhead = 512, kLeadLimit = 512, kJumpBack = 1024, kXfadeFrames = 14;

const float* PostB() { return vornax::kPitchPostB; }
const float* PostA() { return vornax::kPitchPostA; }

/** Plays the owner of a channel: keeps rings and positions, writes frames, runs the shifter. */
class PitchShifterTest : public ::testing::Test
{
protected:
    void SetUp() override { engine->InitPitchShifter(ringDefault.data(), ringAux.data(), history.data()); }

    PitchChannel& Ch(int c) { return engine->pitchChannels[c]; }
    long RingPairs(int c) { return Ch(c).pitchRingSize / 2; }
    long PairOf(int c, const float* p) { return static_cast<long>(p - Ch(c).pitchRingStart) / 2; }
    float* PairAt(int c, long pair)
    {
        const long n = RingPairs(c);
        return Ch(c).pitchRingStart + 2 * (((pair % n) + n) % n);
    }

    /** Pairs from the read head up to the writer, a full ring when they meet. */
    long Distance(int c)
    {
        const long d = PairOf(c, Ch(c).pitchWritePos) - PairOf(c, Ch(c).pitchReadPos);
        return d > 0 ? d : d + RingPairs(c);
    }

    /** Puts the channel's writer at a pair and its head d pairs behind, with a fresh phase. */
    void Place(int c, long writePair, long d)
    {
        Ch(c).pitchWritePos = PairAt(c, writePair);
        Ch(c).pitchReadPos = PairAt(c, writePair - d);
        Ch(c).pitchPhase = 0.0f;
        Ch(c).pitchXfadePos = 0.0f;
        Ch(c).pitchXfadeFrame = 0;
    }

    void Write(int c, const float* left, const float* right)
    {
        const long w = PairOf(c, Ch(c).pitchWritePos);
        for (int j = 0; j < kBlock; ++j)
        {
            float* pair = PairAt(c, w + j);
            pair[0] = left[j];
            pair[1] = right[j];
        }
        AdvanceWriter(c);
    }

    void AdvanceWriter(int c) { Ch(c).pitchWritePos = PairAt(c, PairOf(c, Ch(c).pitchWritePos) + kBlock); }

    /** Channels 0 and 1 take the short fetch, the others the long one. */
    void Run(int c, bool shortFetch)
    {
        auto channel = static_cast<unsigned short>(c);
        if (shortFetch)
            engine->PitchSdRead2(channel, Ch(c).pitchReadPos);
        else
            engine->PitchSdRead(channel, Ch(c).pitchReadPos);
        engine->Pitch1Fx(static_cast<short>(c));
    }

    std::unique_ptr<PluginBase> engine = std::make_unique<PluginBase>();
    std::vector<float> ringDefault = std::vector<float>(vornax::kPitchRingFloats);
    std::vector<float> ringAux = std::vector<float>(vornax::kPitchRingFloats);
    std::vector<float> history = std::vector<float>(vornax::kPitchHistoryRingFloats);
};

TEST_F(PitchShifterTest, ResetPlacesEveryChannelOnItsRing)
{
    for (int c = 0; c < vornax::kPitchChannelCount; ++c)
    {
        const float* ring = c <= 1 ? history.data() : c == 3 ? ringAux.data() : ringDefault.data();
        const int size = c <= 1 ? 393216 : 8192;
        EXPECT_EQ(Ch(c).pitchRingStart, ring) << c;
        EXPECT_EQ(Ch(c).pitchRingSize, size) << c;
        EXPECT_EQ(Ch(c).pitchRingEnd, ring + size) << c;
        EXPECT_EQ(Ch(c).pitchWritePos, ring) << c;
        EXPECT_EQ(Ch(c).pitchReadPos, ring) << c;
        EXPECT_EQ(Ch(c).pitchXfadeFrame, 0) << c;
    }
    EXPECT_EQ(engine->pitchDirection, 0);
    EXPECT_EQ(engine->pitchSwitch.pitchLagLimit, kLagLimit);
    EXPECT_EQ(engine->pitchSwitch.pitchLeadLimit, kLeadLimit);
    EXPECT_EQ(engine->pitchSwitch.pitchJumpAhead, kJumpAhead);
    EXPECT_EQ(engine->pitchSwitch.pitchJumpBack, kJumpBack);
    EXPECT_EQ(engine->pitchSwitch.pitchXfadeFrames, kXfadeFrames);
}

/** Word 0 reads the ring unchanged: the output is the input, delayed by the head's distance to
    the writer, through the post-filter, to the last bit. */
TEST_F(PitchShifterTest, UnityIsTheRingThroughThePostFilterAtAConstantDelay)
{
    constexpr long kDelay = 640;
    Place(3, 0, kDelay);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> inL, inR;
    float refState[4] = {};
    for (int frame = 0; frame < 300; ++frame)
    {
        float l[kBlock], r[kBlock];
        for (int j = 0; j < kBlock; ++j)
        {
            inL.push_back(l[j] = noise(rng));
            inR.push_back(r[j] = noise(rng));
        }
        Write(3, l, r);
        Ch(3).pitchWord = 0;
        engine->pitchDirection = 0;
        Run(3, false);

        float preL[kBlock], preR[kBlock], expL[kBlock], expR[kBlock];
        for (int j = 0; j < kBlock; ++j)
        {
            const long i = frame * kBlock + j - kDelay;
            preL[j] = i >= 0 ? inL[i] : 0.0f;
            preR[j] = i >= 0 ? inR[i] : 0.0f;
        }
        vornax_test::ReferenceBiquad2(preL, PostB(), PostA(), expL, preR, PostB(), PostA(), expR, refState, kBlock);
        for (int j = 0; j < kBlock; ++j)
        {
            ASSERT_EQ(engine->pitchOutL[j], expL[j]) << "frame " << frame << " sample " << j;
            ASSERT_EQ(engine->pitchOutR[j], expR[j]) << "frame " << frame << " sample " << j;
        }
        ASSERT_EQ(Distance(3), kDelay) << frame;
        ASSERT_EQ(Ch(3).pitchXfadeFrame, 0) << frame;
        ASSERT_EQ(engine->pitchDirection, 1) << "unity reads in slow mode";
    }
}

struct ThresholdCase
{
    const char* name;
    short direction, word;
    long distance;
    bool switches;
};

void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }

class PitchSwitchThreshold : public PitchShifterTest, public ::testing::WithParamInterface<ThresholdCase>
{
};

/** The switch looks at the distance after this frame's reads: a unity or slow head beyond 1,088
    pairs, a fast head under 512 pairs. Word 32767 on channel 3 gains 32 pairs per frame. */
TEST_P(PitchSwitchThreshold, StartsOnlyPastTheLimit)
{
    const ThresholdCase c = GetParam();
    Place(3, 100, c.distance);
    AdvanceWriter(3);
    Ch(3).pitchWord = c.word;
    engine->pitchDirection = c.direction;
    Run(3, false);
    EXPECT_EQ(Ch(3).pitchXfadeFrame, c.switches ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, PitchSwitchThreshold,
                         ::testing::Values(ThresholdCase{"UnityAtLagLimit", 0, 0, 1088, false},
                                           ThresholdCase{"UnityPastLagLimit", 0, 0, 1089, true},
                                           ThresholdCase{"FastAtLeadLimit", 0, 32767, 512 + 32, false},
                                           ThresholdCase{"FastPastLeadLimit", 0, 32767, 511 + 32, true},
                                           ThresholdCase{"FastFarBehindNeverJumpsAhead", 0, 32767, 3000, false},
                                           ThresholdCase{"SlowNearNeverJumpsBack", 1, 100, 100, false}),
                         [](const ::testing::TestParamInfo<ThresholdCase>& p)
                         {
                             return std::string(p.param.name);
                         });

struct MotionCase
{
    const char* name;
    int channel;
    short word;
    float rate4;
    short keepUp, ownerDirection;
    /** Pairs the head moves in one frame and the mode the shifter runs in. */
    long advance;
    short direction;
};

void PrintTo(const MotionCase& c, std::ostream* os) { *os << c.name; }

class PitchMotion : public PitchShifterTest, public ::testing::WithParamInterface<MotionCase>
{
};

TEST_P(PitchMotion, RateAndModeFollowTheChannelsEncoding)
{
    const MotionCase c = GetParam();
    Place(c.channel, 4000, 800);
    AdvanceWriter(c.channel);
    Ch(c.channel).pitchWord = c.word;
    Ch(c.channel).pitchKeepUp = c.keepUp;
    engine->pitchRate4 = c.rate4;
    engine->pitchDirection = c.ownerDirection;
    const long before = PairOf(c.channel, Ch(c.channel).pitchReadPos);
    Run(c.channel, c.channel <= 1);
    EXPECT_EQ(PairOf(c.channel, Ch(c.channel).pitchReadPos) - before, c.advance);
    EXPECT_EQ(engine->pitchDirection, c.direction);
    EXPECT_EQ(Ch(c.channel).pitchXfadeFrame, 0);
}

// Channels 0 and 1: 2^(w/32736) times real time, or with bit 15 1 - (w & 0x7FFF)/32736.
// Channels 2, 3, 5: w/32767 faster or slower as the owner says. Channel 4: pitchRate4.
INSTANTIATE_TEST_SUITE_P(
    Encodings, PitchMotion,
    ::testing::Values(
        MotionCase{"HistoryOctaveUp", 0, 32736, 0.0f, 0, 1, 64, 0},
        MotionCase{"HistoryHalfSpeed", 1, static_cast<short>(0x8000 | 16368), 0.0f, 0, 0, 16, 1},
        MotionCase{"HistorySignBitAloneIsUnity", 1, static_cast<short>(0x8000), 0.0f, 0, 0, 32, 1},
        MotionCase{"LinearFaster", 5, 16384, 0.0f, 0, 0, 48, 0},
        MotionCase{"LinearSlower", 2, 16384, 0.0f, 0, 1, 16, 1},
        MotionCase{"LinearUnityIsSlowMode", 3, 0, 0.0f, 0, 0, 32, 1}, MotionCase{"RateUp", 4, 255, 0.5f, 0, 1, 48, 0},
        MotionCase{"RateDown", 4, 255, -0.5f, 0, 0, 16, 1}, MotionCase{"RateKeptUpAtZero", 4, 255, 0.0f, 1, 1, 32, 0},
        MotionCase{"RateUnity", 4, 0, 0.5f, 0, 0, 32, 1}, MotionCase{"RateUnityKeptUp", 4, 0, 0.5f, 1, 1, 32, 0}),
    [](const ::testing::TestParamInfo<MotionCase>& p)
    {
        return std::string(p.param.name);
    });

struct TrajectoryCase
{
    const char* name;
    short word;
    long startDistance;
    /** Change of the distance per frame: the writer's 32 pairs minus the head's. */
    long perFrame;
    bool slow;
};

void PrintTo(const TrajectoryCase& c, std::ostream* os) { *os << c.name; }

class HistoryTrajectory : public PitchShifterTest, public ::testing::WithParamInterface<TrajectoryCase>
{
};

/** Channel 0 as the Scene FX pitch effect drives it: the writer is the history ring's, the head
    starts some pairs behind it. The distance follows the documented switch rules frame by frame. */
TEST_P(HistoryTrajectory, DistanceAndSwitchFrames)
{
    const TrajectoryCase c = GetParam();
    const long n = RingPairs(0);
    long historyWrite = 100; // the head starts behind the ring start and wraps over its end
    Place(0, historyWrite, c.startDistance);

    long d = c.startDistance;
    int fading = 0;
    std::vector<int> switchFrames, expectedSwitchFrames;
    for (int frame = 1; frame <= 400; ++frame)
    {
        historyWrite = (historyWrite + kBlock) % n;
        Ch(0).pitchWritePos = PairAt(0, historyWrite);
        Ch(0).pitchRingSize = vornax::kPitchHistoryRingFloats;
        Ch(0).pitchWord = c.word;
        Run(0, true);
        if (Ch(0).pitchXfadeFrame == 1)
            switchFrames.push_back(frame);

        d += c.perFrame;
        if (fading == 0 && (c.slow ? d > kLagLimit : d < kLeadLimit))
        {
            expectedSwitchFrames.push_back(frame);
            fading = 1;
        }
        else if (fading != 0)
            ++fading;
        if (fading == kXfadeFrames)
        {
            // The second head started from the head's position after the first frame's reads and
            // then read that frame itself, so it takes over one frame's advance further on.
            const long advance = kBlock - c.perFrame;
            d += (c.slow ? -kJumpAhead : kJumpBack) - advance;
            fading = 0;
        }
        ASSERT_EQ(Distance(0), d) << "frame " << frame;
        ASSERT_EQ(Ch(0).pitchXfadeFrame, fading) << "frame " << frame;
        ASSERT_EQ(engine->pitchDirection, c.slow ? 1 : 0);
    }
    EXPECT_EQ(switchFrames, expectedSwitchFrames);

    // The first switch in closed form: the first frame past the limit.
    const long first = c.slow ? std::max(1L, (kLagLimit - c.startDistance) / c.perFrame + 1)
                              : (c.startDistance - kLeadLimit) / -c.perFrame + 1;
    ASSERT_FALSE(switchFrames.empty());
    EXPECT_EQ(switchFrames.front(), first);
}

INSTANTIATE_TEST_SUITE_P(
    Channel0, HistoryTrajectory,
    ::testing::Values(TrajectoryCase{"TwiceRealTime", 32736, 2176, -32, false},
                      TrajectoryCase{"HalfSpeedFromEffectStart", static_cast<short>(0x8000 | 16368), 2176, 16, true},
                      TrajectoryCase{"HalfSpeedFromNear", static_cast<short>(0x8000 | 16368), 640, 16, true}),
    [](const ::testing::TestParamInfo<TrajectoryCase>& p)
    {
        return std::string(p.param.name);
    });

/** Inverts the post-filter (from its equations) to recover what went into it. */
std::vector<double> Unfilter(const std::vector<float>& y)
{
    const double b0 = PostB()[0], b1 = PostB()[1], b2 = PostB()[2], a1 = PostA()[0], a2 = PostA()[1];
    std::vector<double> x(y.size());
    double s0 = 0.0, s1 = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        x[i] = (y[i] - s0) / b0;
        s0 = b1 * x[i] - a1 * y[i] + s1;
        s1 = b2 * x[i] - a2 * y[i];
    }
    return x;
}

/** Main head over a ring part of (1, 0) pairs, second head over (0, 1): what enters the
    post-filter is the two head gains. */
TEST_F(PitchShifterTest, CrossfadeGainsRunFromMainToSecondHead)
{
    constexpr long kHead = 1000;
    for (long p = 0; p < RingPairs(3); ++p)
    {
        const bool mainPart = p < kHead + 520;
        PairAt(3, p)[0] = mainPart ? 1.0f : 0.0f;
        PairAt(3, p)[1] = mainPart ? 0.0f : 1.0f;
    }
    Place(3, kHead + 1200, 1200); // unity, more than 1,088 behind after the first frame
    std::vector<float> outL, outR;
    for (int frame = 1; frame <= 20; ++frame)
    {
        Ch(3).pitchWord = 0;
        Run(3, false);
        outL.insert(outL.end(), engine->pitchOutL, engine->pitchOutL + kBlock);
        outR.insert(outR.end(), engine->pitchOutR, engine->pitchOutR + kBlock);
        EXPECT_EQ(Ch(3).pitchXfadeFrame, frame < kXfadeFrames ? frame : 0) << frame;
        if (frame == 1)
        {
            // Started 512 pairs past the already advanced head, then advanced itself.
            EXPECT_EQ(PairOf(3, Ch(3).pitchNextReadPos), kHead + 32 + 512 + 32);
        }
    }
    const std::vector<double> mainGain = Unfilter(outL), secondGain = Unfilter(outR);
    const int length = kXfadeFrames * kBlock;
    for (int i = 0; i < static_cast<int>(mainGain.size()); ++i)
    {
        const double x = std::min(1.0, double(i) / length);
        const double g = x * (1.0 - x) + 0.5;
        ASSERT_NEAR(mainGain[i], 2.0 * (1.0 - x) * g, 1e-4) << i;
        ASSERT_NEAR(secondGain[i], 2.0 * x * g, 1e-4) << i;
    }
    EXPECT_NEAR(mainGain[0], 1.0, 1e-4);
    EXPECT_NEAR(secondGain[0], 0.0, 1e-4);
    EXPECT_NEAR(mainGain[length / 2], 0.75, 1e-4);
    EXPECT_NEAR(secondGain[length / 2], 0.75, 1e-4);
    EXPECT_NEAR(mainGain[length], 0.0, 1e-4);
    EXPECT_NEAR(secondGain[length], 1.0, 1e-4);
}

TEST_F(PitchShifterTest, HeadAtTheRingStartTakesTheLastPairAsPrevious)
{
    const long n = RingPairs(3);
    for (long p = 0; p < n; ++p)
    {
        PairAt(3, p)[0] = float(p);
        PairAt(3, p)[1] = -float(p);
    }
    engine->PitchSdRead(3, Ch(3).pitchRingStart);
    EXPECT_EQ(engine->pitchFetch[2 * 32], 0.0f);
    EXPECT_EQ(engine->pitchFetch[2 * 31], float(n - 1));
    EXPECT_EQ(engine->pitchFetch[0], float(n - 32));
    EXPECT_EQ(engine->pitchFetch[2 * 159], float(127));

    Place(3, 640, 640);
    Ch(3).pitchPhase = 0.5f;
    Ch(3).pitchWord = 16384;
    engine->pitchDirection = 1;
    Run(3, false);
    const double first = 0.5 * 0.0 + 0.5 * double(n - 1);
    EXPECT_FLOAT_EQ(engine->pitchOutL[0], float(PostB()[0] * first));
    EXPECT_FLOAT_EQ(engine->pitchOutR[0], float(-PostB()[0] * first));
}

TEST_F(PitchShifterTest, ShortFetchWrapsAtTheRingEnd)
{
    const long n = RingPairs(0);
    for (long p = n - 40; p < n + 80; ++p)
        PairAt(0, p)[0] = float(p % n) + 0.5f;
    engine->PitchSdRead2(0, PairAt(0, n - 6));
    const long start = n - 32; // the block of the pair before the head
    for (int i = 0; i < vornax::kPitchFetchPairsShort; ++i)
        ASSERT_EQ(engine->pitchFetch[2 * i], float((start + i) % n) + 0.5f) << i;
}

struct ToneCase
{
    const char* name;
    short direction, word;
};

void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }

class PitchTone : public PitchShifterTest, public ::testing::WithParamInterface<ToneCase>
{
};

/** Frequency from the rising zero crossings of a stretch of signal. */
double Frequency(const std::vector<float>& y, size_t from, size_t to, int& periods)
{
    std::vector<double> crossings;
    for (size_t i = from; i + 1 < to; ++i)
        if (y[i] < 0.0f && y[i + 1] >= 0.0f)
            crossings.push_back(double(i) + y[i] / (double(y[i]) - y[i + 1]));
    periods = static_cast<int>(crossings.size()) - 1;
    if (periods < 1)
        return 0.0;
    return periods * kRate / (crossings.back() - crossings.front());
}

/** Channel 3 as the echoes drive it; a 1 kHz tone comes out at 1 kHz times the head's speed,
    measured between head crossfades. */
TEST_P(PitchTone, ToneMovesByTheRate)
{
    const ToneCase c = GetParam();
    Place(3, 0, 640);
    std::vector<float> out;
    std::vector<bool> fading;
    long sample = 0;
    for (int frame = 0; frame < 1200; ++frame)
    {
        float l[kBlock], r[kBlock];
        for (int j = 0; j < kBlock; ++j, ++sample)
        {
            l[j] = float(0.5 * std::sin(2.0 * kPi * 1000.0 * double(sample) / kRate));
            r[j] = float(0.5 * std::cos(2.0 * kPi * 1000.0 * double(sample) / kRate));
        }
        Write(3, l, r);
        Ch(3).pitchWord = c.word;
        engine->pitchDirection = c.direction;
        const bool before = Ch(3).pitchXfadeFrame != 0;
        Run(3, false);
        fading.push_back(before || Ch(3).pitchXfadeFrame != 0);
        out.insert(out.end(), engine->pitchOutL, engine->pitchOutL + kBlock);
    }
    const double speed = 1.0 + (c.direction == 0 ? 1.0 : -1.0) * c.word / 32767.0;
    const double expected = 1000.0 * speed;
    int measured = 0;
    for (size_t f = 4; f < fading.size();)
    {
        size_t end = f;
        while (end < fading.size() && !fading[end])
            ++end;
        const size_t settle = 2;
        if (end > f + settle)
        {
            int periods = 0;
            const double hz = Frequency(out, (f + settle) * kBlock, end * kBlock, periods);
            if (periods >= 4)
            {
                EXPECT_NEAR(hz, expected, 0.005 * expected) << "frames " << f << ".." << end;
                ++measured;
            }
        }
        f = end + 1;
    }
    EXPECT_GE(measured, 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, PitchTone,
                         ::testing::Values(ToneCase{"Up3Percent", 0, 1000}, ToneCase{"UpFifth", 0, 6296},
                                           ToneCase{"UpHalf", 0, 16384}, ToneCase{"UpOctave", 0, 32767},
                                           ToneCase{"Down10Percent", 1, 3277}, ToneCase{"DownQuarter", 1, 8192},
                                           ToneCase{"DownHalf", 1, 16384}),
                         [](const ::testing::TestParamInfo<ToneCase>& p)
                         {
                             return std::string(p.param.name);
                         });

/** The post-filter as the channels apply it: a unity channel carrying a steady tone. */
class PostFilterResponse : public PitchShifterTest, public ::testing::WithParamInterface<std::pair<double, double>>
{
protected:
    double GainDb(double hz)
    {
        Place(3, 0, 640);
        constexpr int kFrames = 3000; // 2 s: 1 s to settle, 1 s measured
        constexpr size_t kSettle = 48000;
        std::vector<double> y;
        long sample = 0;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            float l[kBlock];
            for (int j = 0; j < kBlock; ++j, ++sample)
                l[j] = float(0.5 * std::sin(2.0 * kPi * hz * double(sample) / kRate));
            Write(3, l, l);
            Ch(3).pitchWord = 0;
            Run(3, false);
            y.insert(y.end(), engine->pitchOutL, engine->pitchOutL + kBlock);
        }
        double s = 0.0, co = 0.0;
        for (size_t i = kSettle; i < y.size(); ++i)
        {
            const double phase = 2.0 * kPi * hz * double(i) / kRate;
            s += y[i] * std::sin(phase);
            co += y[i] * std::cos(phase);
        }
        const double amplitude = 2.0 * std::hypot(s, co) / double(y.size() - kSettle);
        return 20.0 * std::log10(amplitude / 0.5);
    }
};

TEST_P(PostFilterResponse, GainAtFrequency)
{
    const auto [hz, db] = GetParam();
    EXPECT_NEAR(GainDb(hz), db, 0.05) << hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(BandEdges, PostFilterResponse,
                         ::testing::Values(std::make_pair(20.0, -3.01), std::make_pair(1000.0, 0.0),
                                           std::make_pair(20000.0, -3.01)));

struct WindowCase
{
    const char* name;
    int channel;
    bool shortFetch;
    short direction, keepUp;
    /** Range of words (channels 0-3, 5) or of pitchRate4 (channel 4). */
    double low, high;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class PitchWindow : public PitchShifterTest, public ::testing::WithParamInterface<WindowCase>
{
};

constexpr int kWindowCases = 6;
constexpr int kWindowFrames = 1000000 / kWindowCases;

/** Every rate of the channel's range, the extremes often, over about 10^6 frames in all, with
    the head switches they cause: no head ever reads past the pairs fetched for it. */
TEST_P(PitchWindow, ReadsStayInsideTheFetch)
{
    const WindowCase c = GetParam();
    Place(c.channel, 0, 640);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> pick(c.low, c.high);
    std::bernoulli_distribution extreme(0.25);
    double value = c.high;
    int switches = 0;
    for (int frame = 0; frame < kWindowFrames; ++frame)
    {
        if (frame % 16 == 0)
            value = extreme(rng) ? c.high : pick(rng);
        AdvanceWriter(c.channel);
        if (c.channel == 4)
        {
            Ch(4).pitchWord = 255;
            engine->pitchRate4 = float(value);
            Ch(4).pitchKeepUp = c.keepUp;
        }
        else
        {
            const int magnitude = static_cast<int>(value);
            Ch(c.channel).pitchWord =
                static_cast<short>(c.channel <= 1 && c.direction == 1 ? 0x8000 | magnitude : magnitude);
        }
        engine->pitchDirection = c.direction;
        Run(c.channel, c.shortFetch);
        switches += Ch(c.channel).pitchXfadeFrame == 1;
        ASSERT_TRUE(Ch(c.channel).pitchPhase >= 0.0f && Ch(c.channel).pitchPhase < 1.0f) << frame;
    }
    EXPECT_EQ(engine->pitchWindowFaults, 0u);
    EXPECT_GT(switches, 100);
}

INSTANTIATE_TEST_SUITE_P(Ranges, PitchWindow,
                         ::testing::Values(WindowCase{"HistoryUp", 0, true, 0, 0, 0.0, 32767.0},
                                           WindowCase{"HistoryDown", 1, true, 1, 0, 0.0, 32736.0},
                                           WindowCase{"LinearUp", 2, false, 0, 0, 0.0, 32767.0},
                                           WindowCase{"LinearDown", 5, false, 1, 0, 0.0, 32767.0},
                                           WindowCase{"RateKeptUp", 4, false, 0, 1, 0.0, 2.9999998},
                                           WindowCase{"RateBothWays", 4, false, 0, 0, -1.0, 2.9999998}),
                         [](const ::testing::TestParamInfo<WindowCase>& p)
                         {
                             return std::string(p.param.name);
                         });

#ifdef NDEBUG
constexpr bool kAssertsOn = false;
#else
constexpr bool kAssertsOn = true;
#endif

/** The check itself: a fast channel 4 run from the short window does read past it. */
TEST_F(PitchShifterTest, WindowCheckSeesAReadPastTheFetch)
{
    if (kAssertsOn)
        GTEST_SKIP() << "the check stops debug builds";
    Place(4, 0, 3000);
    Ch(4).pitchWord = 255;
    engine->pitchRate4 = 2.5f;
    AdvanceWriter(4);
    Run(4, true);
    EXPECT_GT(engine->pitchWindowFaults, 0u);
}

/** Rates beyond the range are limited to it (debug builds stop on them instead). */
TEST_F(PitchShifterTest, SlowRateAboveOneActsAsStandingStill)
{
    if (kAssertsOn)
        GTEST_SKIP() << "out-of-range rates stop debug builds";
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (float& v : history)
        v = noise(rng);
    // Channel 0 with the largest slow word, channel 1 with a rate of exactly 1 (word 32736).
    Place(0, 5000, 900);
    Place(1, 5000, 900);
    for (int frame = 0; frame < 60; ++frame)
    {
        for (int c = 0; c < 2; ++c)
        {
            AdvanceWriter(c);
            Ch(c).pitchWord = static_cast<short>(c == 0 ? 0xFFFF : 0x8000 | 32736);
            Run(c, true);
        }
        ASSERT_EQ(Ch(0).pitchPhase, Ch(1).pitchPhase) << frame;
        ASSERT_LT(Ch(0).pitchPhase, 1.0f) << frame;
        ASSERT_EQ(PairOf(0, Ch(0).pitchReadPos), PairOf(1, Ch(1).pitchReadPos)) << frame;
    }
}

TEST_F(PitchShifterTest, NegativeOrHugeFastRatesAreLimited)
{
    if (kAssertsOn)
        GTEST_SKIP() << "out-of-range rates stop debug builds";
    // A negative word on a fast linear channel acts as rate 0: one pair per sample, phase kept.
    Place(3, 2000, 900);
    Ch(3).pitchPhase = 0.25f;
    for (int frame = 0; frame < 10; ++frame)
    {
        AdvanceWriter(3);
        const long before = PairOf(3, Ch(3).pitchReadPos);
        Ch(3).pitchWord = -5000;
        engine->pitchDirection = 0;
        Run(3, false);
        ASSERT_EQ(PairOf(3, Ch(3).pitchReadPos) - before, 32);
        ASSERT_EQ(Ch(3).pitchPhase, 0.25f);
    }
    // Rate 5 on channel 4 stays below 4 times real time and inside the long window.
    Place(4, 0, 3000);
    for (int frame = 0; frame < 10; ++frame)
    {
        AdvanceWriter(4);
        const long before = PairOf(4, Ch(4).pitchReadPos);
        Ch(4).pitchWord = 255;
        engine->pitchRate4 = 5.0f;
        Run(4, false);
        const long moved = (PairOf(4, Ch(4).pitchReadPos) - before + RingPairs(4)) % RingPairs(4);
        ASSERT_LE(moved, 128);
        ASSERT_GE(moved, 127);
    }
    EXPECT_EQ(engine->pitchWindowFaults, 0u);
}
} // namespace
