#include "AudioChecks.h"
#include "ProcessorHarness.h"
#include "RecordingEditor.h"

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

struct Stereo
{
    std::vector<float> left, right;
};

/** Runs two different channels through the processor in blocks of the given sizes (cycled). */
Stereo ProcessStereo(PluginProcessor& p, const Stereo& in, const std::vector<int>& sizes)
{
    Stereo out{std::vector<float>(in.left.size()), std::vector<float>(in.left.size())};
    juce::AudioBuffer<float> block(2, 1);
    juce::MidiBuffer midi;
    size_t pos = 0;
    for (size_t b = 0; pos < in.left.size(); ++b)
    {
        const int n =
            static_cast<int>(std::min<size_t>(static_cast<size_t>(sizes[b % sizes.size()]), in.left.size() - pos));
        block.setSize(2, n, false, false, true);
        block.copyFrom(0, 0, in.left.data() + pos, n);
        block.copyFrom(1, 0, in.right.data() + pos, n);
        p.processBlock(block, midi);
        std::copy(block.getReadPointer(0), block.getReadPointer(0) + n, out.left.begin() + static_cast<long>(pos));
        std::copy(block.getReadPointer(1), block.getReadPointer(1) + n, out.right.begin() + static_cast<long>(pos));
        pos += static_cast<size_t>(n);
    }
    return out;
}

/** Gain at frequency f of a converter built from the windowed-sinc design (29 taps, Hann window
    reaching zero 15 input samples away, cutoff = cutoffShare x half the lower rate, every phase
    normalised by phase 0's sum), averaged over the phases of one 1/100 s cycle. */
double ConverterGain(int inRate, int outRate, double cutoffShare, double f)
{
    const double fc = std::min(inRate, outRate) * 0.5 * cutoffShare;
    const int phases = outRate / 100;
    double norm = 0.0, sum = 0.0;
    for (int i = 0; i < phases; ++i)
    {
        const double T = static_cast<double>(i) / outRate;
        const long F = static_cast<long>(T * inRate + 0.5);
        double re = 0.0, im = 0.0, dc = 0.0;
        for (int k = 0; k < 29; ++k)
        {
            const double t = static_cast<double>(F - 14 + k) / inRate - T;
            const double w = 0.5 * (1.0 + std::cos(kPi * t * inRate / 15.0));
            const double h = t == 0.0 ? 2.0 * w * fc / outRate : w * std::sin(2.0 * kPi * fc * t) / (kPi * t * outRate);
            dc += h;
            re += h * std::cos(2.0 * kPi * f * t);
            im -= h * std::sin(2.0 * kPi * f * t);
        }
        if (i == 0)
            norm = dc;
        sum += std::sqrt(re * re + im * im);
    }
    return sum / phases / norm;
}
} // namespace

TEST_F(AudioPath, PrimingRepeatsEachChannelsOwnLastSample)
{
    auto p = MakeProcessor();
    p->prepareToPlay(48000.0, 64);
    Stereo in{IndexRamp(8000), IndexRamp(8000)};
    for (auto& v : in.right)
        v = -v; // the channels differ in every sample
    const auto out = ProcessStereo(*p, in, {64});
    ExpectPrimingPattern(in.left, out.left);
    ExpectPrimingPattern(in.right, out.right);
    EXPECT_EQ(p->getInputChannelName(0), "1");
    EXPECT_EQ(p->getInputChannelName(1), "2");
    EXPECT_EQ(p->getOutputChannelName(0), "1");
    EXPECT_EQ(p->getOutputChannelName(1), "2");
}

TEST_F(AudioPath, EveryConverterPassesNineTenthsOfTheLowerNyquistRate)
{
    // 18 kHz lies between 0.8 and 0.9 of 22.05 kHz: a narrower cutoff on any of the four
    // converters takes most of it away on its channel.
    const double f = 18000.0;
    const double rate = 44100.0;
    const double gain = ConverterGain(44100, 48000, 0.9, f) * ConverterGain(48000, 44100, 0.9, f);
    auto p = MakeProcessor();
    p->prepareToPlay(rate, 512);
    const size_t length = 44100;
    const Stereo in{Sine(f, rate, length, 0.5), Sine(f, rate, length, 0.25)};
    const auto out = ProcessStereo(*p, in, {512});
    const size_t begin = length / 2;
    EXPECT_NEAR(FitSine(out.left, f, rate, begin, length).amplitude, 0.5 * gain, 0.005);
    EXPECT_NEAR(FitSine(out.right, f, rate, begin, length).amplitude, 0.25 * gain, 0.0025);
}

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

namespace
{
/** The frames of a run on which the editor was told a meter value, with the values. */
struct MeterNotes
{
    std::vector<int> frames, values;
};

void NoteMeter(RecordingEditor& editor, InternalParamIndex_t meter, int frame, MeterNotes& notes)
{
    for (const auto& e : editor.Drain())
        if (e.id == GUI_MSG_INTERNAL_PARAM && e.index == meter)
        {
            notes.frames.push_back(frame);
            notes.values.push_back(e.value);
        }
}
} // namespace

TEST_F(AudioPath, EveryPublicationWritesTheRoundedLevelAndPrepareRestartsTheCadence)
{
    auto p = MakeProcessor();
    RecordingEditor editor;
    auto& model = p->GetParamManager();
    model.SetGuiEditor(&editor);
    p->prepareToPlay(48000.0, PluginProcessor::kFrameSize);
    const float amplitude = 0.49f; // 9.8 steps: rounded, not truncated
    const int level = static_cast<int>(amplitude * kMeterLevels + 0.5f);
    ASSERT_EQ(level, 10);

    // The level stays the same, and each publication is still written and shown.
    MeterNotes notes;
    for (int frame = 0; frame < 40 + 4 * kMeterPeriod; ++frame)
    {
        RunFrame(*p, amplitude);
        NoteMeter(editor, INTERNAL_PARAM_INPUT_PEAK_METER, frame, notes);
    }
    ASSERT_EQ(notes.frames.size(), 4u);
    for (size_t k = 0; k < notes.frames.size(); ++k)
    {
        EXPECT_EQ(notes.values[k], level);
        if (k > 0)
            EXPECT_EQ(notes.frames[k] - notes.frames[k - 1], kMeterPeriod);
    }
    EXPECT_EQ(model.GetInternalParamInt(INTERNAL_PARAM_OUTPUT_PEAK_METER), level);

    // Halfway to the next publication the host prepares again: the count starts over.
    for (int frame = 0; frame < kMeterPeriod / 2; ++frame)
        RunFrame(*p, amplitude);
    editor.Drain();
    p->prepareToPlay(48000.0, PluginProcessor::kFrameSize);
    MeterNotes restarted;
    for (int frame = 1; frame <= kMeterPeriod; ++frame)
    {
        RunFrame(*p, amplitude);
        NoteMeter(editor, INTERNAL_PARAM_INPUT_PEAK_METER, frame, restarted);
    }
    EXPECT_EQ(restarted.frames, std::vector<int>{kMeterPeriod});
    model.SetGuiEditor(nullptr);
}

TEST_F(AudioPath, TheOutputMeterShowsTheOutputAndTheInputMeterTheInput)
{
    auto p = MakeProcessor();
    auto& model = p->GetParamManager();
    p->prepareToPlay(48000.0, PluginProcessor::kFrameSize);
    // Noise on silence: something leaves, nothing comes in.
    auto& params = p->getParameters();
    params[HOST_PARAM_SCN_KNOB_ROT]->setValue(1.0f);
    params[HOST_PARAM_SCN_NOISE]->setValue(1.0f);
    for (int frame = 0; frame < 40 + 2 * kMeterPeriod; ++frame)
        RunFrame(*p, 0.0f);
    EXPECT_EQ(model.GetInternalParamInt(INTERNAL_PARAM_INPUT_PEAK_METER), 0);
    EXPECT_GT(model.GetInternalParamInt(INTERNAL_PARAM_OUTPUT_PEAK_METER), 0);
}

TEST_F(AudioPath, AShortOutputRepeatsTheLastSampleWritten)
{
    // Above 48 kHz half the host samples bring no 48 kHz sample with them, so small blocks
    // come back short at the start; below 48 kHz the converters always keep up.
    for (double rate : {88200.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        auto p = MakeProcessor();
        p->prepareToPlay(rate, 8);
        std::vector<float> in(4096);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<float>(0.5 * std::cos(2.0 * kPi * 50.0 * static_cast<double>(i) / rate));
        const auto out = ProcessMono(*p, in, {1, 2, 3, 1, 1, 5});
        // No two converted samples of a moving cosine are equal: a repeat is a padded position.
        int repeats = 0;
        for (size_t j = 1; j < out.size(); ++j)
        {
            ASSERT_NE(out[j], 0.0f) << j;
            repeats += out[j] == out[j - 1] ? 1 : 0;
        }
        EXPECT_GE(repeats, 1);
    }
}
