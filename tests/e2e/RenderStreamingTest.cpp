// The command-line host streams: a render of minutes takes no more memory than one of seconds,
// gives the samples of a render in one piece, and an interrupted render leaves no file behind and
// a FIFO as it was.

#include "PluginHost.h"
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vornax::test;

namespace
{
// Runs the signal generator and the render tool as child processes in a temporary directory, then
// judges the output files, the memory used and what is left behind. The first test renders a short
// and a long input, compares their largest resident sizes, and renders the long one again inside
// this process to compare samples. The other two hand a callback through Render to RunTool; it
// gets the child's pid while the tool runs and sends SIGINT as soon as output shows up.
constexpr int kRate = 48000;
constexpr int kShortSeconds = 10;
constexpr int kLongSeconds = 180; // its stereo float copy alone would take 69 MB
// Separates the two cases clearly: holding 180 s as stereo floats takes 69 MB and 10 s takes under
// 4 MB, so a tool that kept the whole signal would grow by about 65 MB.
constexpr long kMaxGrowthKb = 24 * 1024;
// These indices have to denote the parameters that Render sets by name, or the in-process render
// gets other changes than the tool.
constexpr int kScnHpf = 21;
constexpr int kScnKnobRot = 26;
constexpr float kKnob = 0.4f;
/** One step of the 24-bit output. */
constexpr float kOutputStep = 1.0f / 8388607.0f;

class RenderStreaming : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = OwnTemporary("vornax-stream");
        ASSERT_TRUE(dir.createDirectory());
    }

    // Googletest calls this even after a failed assertion in SetUp or in the test body, so the
    // large WAV files go in that case too.
    void TearDown() override { dir.deleteRecursively(); }

    bool MakeSignal(const juce::String& name, int seconds)
    {
        return RunTool(VORNAX_TESTSIGNAL_TOOL, {name, juce::String(kRate), juce::String(seconds)}, dir).status == 0;
    }

    /** The HPF switched on after a second with the knob at kKnob. */
    ToolResult Render(const juce::String& in, const juce::String& out, const std::function<bool(pid_t)>& watch = {})
    {
        // The position counts samples: the tool gets 48000:ScnHpf=1 and 48000:ScnKnobRot=0.4, both
        // at one second.
        const auto at = juce::String(kRate) + ":";
        return RunTool(VORNAX_RENDER_TOOL,
                       {"--plugin", VORNAX_VST3_BUNDLE, "--in", in, "--out", out, "--at", at + "ScnHpf=1", "--at",
                        at + "ScnKnobRot=" + juce::String(kKnob)},
                       dir, watch);
    }

    juce::AudioBuffer<float> ReadAll(const juce::String& name) const
    {
        juce::WavAudioFormat wav;
        // The reader takes over the released stream; the true makes JUCE delete the stream when no
        // reader can be made of it.
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(dir.getChildFile(name).createInputStream().release(), true));
        juce::AudioBuffer<float> audio;
        // A file that is no WAV gives a buffer of no samples, which the length assertions of the
        // callers catch.
        if (reader == nullptr)
            return audio;
        audio.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
        reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    juce::File dir;
};
} // namespace

TEST_F(RenderStreaming, MinutesTakeTheMemoryOfSecondsAndGiveTheSamplesOfOnePiece)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer resident memory holds its shadow and quarantine, not the tool's";
#endif
    ASSERT_TRUE(MakeSignal("short.wav", kShortSeconds));
    ASSERT_TRUE(MakeSignal("long.wav", kLongSeconds));
    const auto shortRun = Render("short.wav", "short-out.wav");
    const auto longRun = Render("long.wav", "long-out.wav");
    ASSERT_EQ(shortRun.status, 0) << shortRun.err;
    ASSERT_EQ(longRun.status, 0) << longRun.err;
    EXPECT_LT(longRun.maxResidentKb - shortRun.maxResidentKb, kMaxGrowthKb)
        << shortRun.maxResidentKb << " kB for " << kShortSeconds << " s, " << longRun.maxResidentKb << " kB for "
        << kLongSeconds << " s";

    // The same render in one piece, in this process.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    auto plugin = vornax::host::LoadPlugin(juce::File(VORNAX_VST3_BUNDLE), kRate, 512, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->prepareToPlay(kRate, 512);
    // Holds the input at first; Render works in place, so from then on it is the expected output.
    // The input is therefore read afresh further down.
    auto expected = ReadAll("long.wav");
    ASSERT_EQ(expected.getNumSamples(), kLongSeconds * kRate);
    vornax::host::RenderOptions options;
    // Must mirror the two --at options of Render: the same sample, 48000, and the same values.
    options.changes = {{kRate, kScnHpf, 1.0f}, {kRate, kScnKnobRot, kKnob}};
    vornax::host::Render(*plugin, expected, options);

    const auto streamed = ReadAll("long-out.wav");
    ASSERT_EQ(streamed.getNumSamples(), expected.getNumSamples());
    ASSERT_EQ(streamed.getNumChannels(), 2);
    for (int c = 0; c < 2; ++c)
    {
        int mismatches = 0;
        // The tool's samples went through a 24-bit file while the expected ones are still floats,
        // so a rounding difference of up to one step, about 1.2e-7, is allowed.
        for (int j = 0; j < streamed.getNumSamples(); ++j)
            if (std::abs(streamed.getSample(c, j) - expected.getSample(c, j)) > kOutputStep)
                ++mismatches;
        EXPECT_EQ(mismatches, 0) << "channel " << c;
    }
    const auto input = ReadAll("long.wav");
    double difference = 0.0;
    // Guards against two renders that agree because the HPF stayed off in both. Second 2 to 3 lies
    // after the change, and the input is read 32 samples back, from index 95968 on.
    for (int j = 2 * kRate; j < 3 * kRate; ++j)
        difference += std::abs(streamed.getSample(0, j) - input.getSample(0, j - 32));
    EXPECT_GT(difference, 1.0) << "the HPF plays";
}

TEST_F(RenderStreaming, AnInterruptedRenderLeavesNoFileBehind)
{
    ASSERT_TRUE(MakeSignal("long.wav", kLongSeconds));
    auto made = [&]
    {
        return dir.findChildFiles(juce::File::findFiles, false, "*").size();
    };
    // Counted after the input is made, so that a higher count means a file of the render.
    const int before = made();
    bool signalled = false;
    const auto result = Render("long.wav", "out.wav",
                               [&](pid_t pid)
                               {
                                   if (made() > before) // the temporary output is open
                                   {
                                       kill(pid, SIGINT);
                                       signalled = true;
                                       return false;
                                   }
                                   return true;
                               });
    ASSERT_TRUE(signalled) << "the render ended before it wrote anything";
    // 128 plus 2, the number of SIGINT: the shell's way of telling an interrupted program.
    EXPECT_EQ(result.status, 130) << result.err;
    EXPECT_TRUE(result.err.contains("interrupted, nothing written")) << result.err;
    EXPECT_EQ(made(), before) << "no output and no temporary file";
}

TEST_F(RenderStreaming, AnInterruptedRenderIntoAFifoLeavesTheFifo)
{
    ASSERT_TRUE(MakeSignal("long.wav", kLongSeconds));
    const auto fifo = dir.getChildFile("fifo");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // Opened before the tool starts, since opening a FIFO for writing normally waits for a reader.
    FifoReader reader(fifo);
    ASSERT_TRUE(reader.IsOpen());
    bool signalled = false;
    const auto result = Render("long.wav", "fifo",
                               [&](pid_t pid)
                               {
                                   // Goes on after the signal as well: a pipe holds little, and a
                                   // tool blocked in a write to a full one could not finish.
                                   reader.Drain();
                                   if (!signalled && reader.bytes.getSize() > 0) // the render is under way
                                   {
                                       kill(pid, SIGINT);
                                       signalled = true;
                                   }
                                   return true;
                               });
    ASSERT_TRUE(signalled) << "the render ended before it wrote anything: " << result.err;
    EXPECT_EQ(result.status, 130) << result.err;
    EXPECT_TRUE(result.err.contains("interrupted, the output is incomplete")) << result.err;
    struct stat status
    {
    };
    EXPECT_TRUE(lstat(fifo.getFullPathName().toRawUTF8(), &status) == 0 && S_ISFIFO(status.st_mode));
    // Sample bytes of a complete render: 180 s at 48000 frames, 2 channels and 3 bytes a sample
    // make 51,840,000.
    const auto whole = static_cast<size_t>(kLongSeconds) * kRate * 2 * 3;
    EXPECT_LT(reader.bytes.getSize(), whole) << "the render went on";
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2) << "only the input and the FIFO";
}
