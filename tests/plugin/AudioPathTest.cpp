#include "AudioChecks.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <random>

using namespace vornax::test;

namespace
{
class AudioPath : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

void ExpectPrimingPattern(const std::vector<float>& in, const std::vector<float>& out, size_t from = 0)
{
    for (size_t j = from; j < out.size(); ++j)
        ASSERT_EQ(out[j], in[static_cast<size_t>(ExpectedSourceIndex(static_cast<long>(j)))]) << "sample " << j;
}
} // namespace

TEST_F(AudioPath, At48kOneFrameOfDelayAfterThePrimingPattern)
{
    for (int block : {64, 32, 96, 128, 512})
    {
        SCOPED_TRACE(block);
        auto p = MakeProcessor();
        p->prepareToPlay(48000.0, block);
        const auto in = IndexRamp(48000);
        ExpectPrimingPattern(in, ProcessMono(*p, in, {block}));
    }
}

TEST_F(AudioPath, FortySampleBlocksLeaveTheirTailsUndrainedWhilePriming)
{
    auto p = MakeProcessor();
    p->prepareToPlay(48000.0, 40);
    const auto in = IndexRamp(40 * 3);
    const auto out = ProcessMono(*p, in, {40});
    for (size_t b = 0; b < 3; ++b)
        for (size_t k = 32; k < 40; ++k)
            EXPECT_EQ(out[b * 40 + k], in[b * 40 + k]) << "block " << b << " position " << k;
}

TEST_F(AudioPath, ShortFirstBlockReturnsItsInputAndOneSampleBlocksMoveThrough)
{
    auto p = MakeProcessor();
    p->prepareToPlay(48000.0, 64);
    const auto in = IndexRamp(31);
    EXPECT_EQ(ProcessMono(*p, in, {31}), in);

    auto q = MakeProcessor();
    q->prepareToPlay(48000.0, 64);
    const auto ramp = IndexRamp(4000);
    // Prime with whole frames, then go on one sample at a time: still one frame of delay.
    std::vector<int> sizes(2000, 1);
    sizes.insert(sizes.begin(), 32 * 33);
    const auto out = ProcessMono(*q, ramp, sizes);
    for (size_t j = 2000; j < out.size(); ++j)
        ASSERT_EQ(out[j], ramp[j - 32]) << j;
}

TEST_F(AudioPath, MonoLayoutMatchesTheLeftChannelOfStereo)
{
    auto mono = MakeProcessor(1);
    auto stereo = MakeProcessor(2);
    mono->prepareToPlay(44100.0, 256);
    stereo->prepareToPlay(44100.0, 256);
    const auto in = Sine(440.0, 44100.0, 20000, 0.5);
    EXPECT_EQ(ProcessMono(*mono, in, {256}, 1), ProcessMono(*stereo, in, {256}, 2));
}

TEST_F(AudioPath, At44k1RandomBlocksKeepAConstantDelayAndLevel)
{
    auto p = MakeProcessor();
    p->prepareToPlay(44100.0, 4096);
    std::mt19937 random(7);
    std::vector<int> sizes(400);
    for (auto& s : sizes)
        s = std::uniform_int_distribution<int>(1, 4096)(random);
    const double f = 250.0;
    const auto in = Sine(f, 44100.0, 44100 * 6, 0.5);
    const auto out = ProcessMono(*p, in, sizes);

    // Once the surplus that priming built up is used up, the delay is one frame at 48 kHz plus
    // the two converters' 14-sample filters, in every window.
    const double nominal = 14.0 + 14.0 * 44100.0 / 48000.0 + 32.0 * 44100.0 / 48000.0;
    const size_t window = 44100 / 2;
    for (size_t begin = 3 * window; begin + window <= out.size(); begin += window)
    {
        EXPECT_NEAR(SineDelay(in, out, f, 44100.0, begin, begin + window), nominal, 0.01) << begin;
        EXPECT_NEAR(FitSine(out, f, 44100.0, begin, begin + window).amplitude, 0.5, 0.005);
        EXPECT_LT(SineResidual(out, f, 44100.0, begin, begin + window), 0.002) << begin;
    }
}

TEST_F(AudioPath, RefusedRatesAndUnpreparedProcessingPassThrough)
{
    const auto in = IndexRamp(5000);
    {
        auto p = MakeProcessor();
        EXPECT_EQ(ProcessMono(*p, in, {512}), in) << "before prepareToPlay";
    }
    for (double rate : {22050.0, 11025.0, 1000100.0})
    {
        auto p = MakeProcessor();
        p->prepareToPlay(rate, 512);
        EXPECT_EQ(ProcessMono(*p, in, {512, 7, 1000}), in) << rate;
    }
    // A refused rate after a valid one does not run the stale converters.
    auto p = MakeProcessor();
    p->prepareToPlay(44100.0, 512);
    ProcessMono(*p, in, {512});
    p->releaseResources();
    p->prepareToPlay(22050.0, 512);
    EXPECT_EQ(ProcessMono(*p, in, {512}), in);
}

TEST_F(AudioPath, BlocksLargerThanAnnouncedAreProcessedLikeSmallOnes)
{
    const auto in = IndexRamp(48000);
    auto announced = MakeProcessor();
    announced->prepareToPlay(48000.0, 64);
    auto large = MakeProcessor();
    large->prepareToPlay(48000.0, 4096);
    // After priming the framing is independent of the block size.
    const auto a =
        ProcessMono(*announced, in, {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 1000});
    const auto b = ProcessMono(*large, in, {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 1000});
    EXPECT_EQ(a, b);
    ExpectPrimingPattern(in, a);
}

TEST_F(AudioPath, ShortBlocksAt44k1NeverOutputStaleSamples)
{
    auto p = MakeProcessor();
    p->prepareToPlay(44100.0, 8);
    const auto in = std::vector<float>(20000, 0.25f);
    const auto out = ProcessMono(*p, in, {1, 2, 3, 1, 1, 5});
    // Silence until the delayed DC arrives, then the DC level: no garbage in between.
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v) && v > -0.05f && v < 0.3f) << v;
    EXPECT_NEAR(out.back(), 0.25f, 1e-3f);
}

TEST_F(AudioPath, ReleaseResourcesRearmsPriming)
{
    auto p = MakeProcessor();
    p->prepareToPlay(48000.0, 64);
    const auto in = IndexRamp(20000);
    ProcessMono(*p, in, {64});
    p->releaseResources();
    p->prepareToPlay(48000.0, 64);
    ExpectPrimingPattern(in, ProcessMono(*p, in, {64}));
}

TEST_F(AudioPath, HostAnswers)
{
    PluginProcessor p;
    EXPECT_EQ(p.getName(), "VORNAX Plug-in");
    EXPECT_EQ(p.getNumPrograms(), 0);
    EXPECT_EQ(p.getTailLengthSeconds(), 30.0);
    EXPECT_EQ(p.getLatencySamples(), 0);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_TRUE(p.hasEditor());
    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add(juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_FALSE(p.checkBusesLayoutSupported(monoToStereo));

    juce::PluginDescription d;
    p.fillInPluginDescription(d);
    EXPECT_EQ(d.name, "VORNAX Plug-in");
    EXPECT_EQ(d.manufacturerName, "Brindle Corporation");
    EXPECT_EQ(d.version, "1.1.0");
    EXPECT_EQ(d.uniqueId, 0x62673367);
    EXPECT_EQ(d.deprecatedUid, 0x62673367);
    EXPECT_EQ(d.numInputChannels, 2);
    EXPECT_FALSE(d.isInstrument);
}

namespace
{
constexpr int kMeterPeriod = 91; // engine frames between two publications of the meters
constexpr int kMeterLevels = 20;

/** Runs one engine frame (32 samples at 48 kHz) of a constant-amplitude square wave. */
void RunFrame(PluginProcessor& p, float amplitude)
{
    juce::AudioBuffer<float> block(2, PluginProcessor::kFrameSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < PluginProcessor::kFrameSize; ++i)
            block.setSample(c, i, i % 2 == 0 ? amplitude : -amplitude);
    juce::MidiBuffer midi;
    p.processBlock(block, midi);
}
} // namespace

TEST_F(AudioPath, TheMetersArePublishedEvery91FramesAndOnlyUpwards)
{
    auto p = MakeProcessor();
    p->prepareToPlay(48000.0, PluginProcessor::kFrameSize);
    auto& model = p->GetParamManager();
    const auto meter = INTERNAL_PARAM_INPUT_PEAK_METER;
    const float amplitude = 0.5f;
    const int level = static_cast<int>(amplitude * kMeterLevels + 0.5f);

    // Each publication is noticed and taken back to 0, so the next one shows when it comes.
    std::vector<int> published;
    for (int frame = 0; frame < 40 + 5 * kMeterPeriod; ++frame)
    {
        RunFrame(*p, amplitude);
        if (const int v = model.GetInternalParamInt(meter); v != 0)
        {
            EXPECT_EQ(v, level);
            published.push_back(frame);
            model.SetInternalParamInt(meter, 0, false);
        }
    }
    ASSERT_GE(published.size(), 4u);
    for (size_t k = 1; k < published.size(); ++k)
        EXPECT_EQ(published[k] - published[k - 1], kMeterPeriod);

    // A higher level standing is not lowered; silence writes nothing at all.
    model.SetInternalParamInt(meter, level + 5, false);
    for (int frame = 0; frame < 2 * kMeterPeriod; ++frame)
        RunFrame(*p, amplitude);
    EXPECT_EQ(model.GetInternalParamInt(meter), level + 5);
    model.SetInternalParamInt(meter, 3, false);
    for (int frame = 0; frame < 3 * kMeterPeriod; ++frame)
        RunFrame(*p, 0.0f);
    EXPECT_EQ(model.GetInternalParamInt(meter), 3);
}
