// The command-line host run as a user runs it: every bad invocation fails with one line and
// writes nothing, texts stand for values, and the demo's performance changes the sound where it
// says an effect plays and leaves it alone where it says dry.

#include "AudioChecks.h"
#include "ToolProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vornax::test;

namespace
{
constexpr int kRate = 48000;
constexpr int kDemoSeconds = 44;

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = OwnTemporary("vornax-render");
        ASSERT_TRUE(dir.createDirectory());
        ASSERT_TRUE(MakeSignal("in.wav", 4));
    }

    void TearDown() override { dir.deleteRecursively(); }

    bool MakeSignal(const juce::String& name, int seconds)
    {
        return RunTool(VORNAX_TESTSIGNAL_TOOL, {name, juce::String(kRate), juce::String(seconds)}, dir).status == 0;
    }

    ToolResult Render(juce::StringArray args)
    {
        args.insert(0, "--plugin");
        args.insert(1, VORNAX_VST3_BUNDLE);
        return RunTool(VORNAX_RENDER_TOOL, args, dir);
    }

    void Write(const juce::String& name, const juce::String& text) { dir.getChildFile(name).replaceWithText(text); }

    /** Files in the directory other than those the test made. */
    juce::StringArray Leftovers(const juce::StringArray& made) const
    {
        juce::StringArray left;
        for (const auto& f : dir.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
            if (!made.contains(f.getFileName()))
                left.add(f.getFileName());
        return left;
    }

    /** One channel of a WAV file. */
    std::vector<float> Read(const juce::String& name, int channel = 0) const
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(dir.getChildFile(name).createInputStream().release(), true));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> audio(static_cast<int>(reader->numChannels),
                                       static_cast<int>(reader->lengthInSamples));
        reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
        return {audio.getReadPointer(channel), audio.getReadPointer(channel) + audio.getNumSamples()};
    }

    juce::File dir;
};

::testing::AssertionResult OneLine(const juce::String& err, const char* message)
{
    if (!err.startsWith("vornax_render: ") || !err.endsWith("\n") || err.trimEnd().containsChar('\n'))
        return ::testing::AssertionFailure() << "not one line: " << err;
    if (!err.contains(message))
        return ::testing::AssertionFailure() << "\"" << message << "\" missing from: " << err;
    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F(RenderTool, EveryBadInvocationFailsWithOneLineAndWritesNothing)
{
    Write("bad.wav", "this is not audio");
    ASSERT_TRUE(dir.getChildFile("adir").createDirectory());
    ASSERT_TRUE(dir.getChildFile("empty.vst3").createDirectory());
    Write("late.txt", "at 10 ScnHpf=ON\n");
    Write("late-span.txt", "play 1-5 beyond the end\n");
    Write("keyword.txt", "# fine\nat 1 ScnHpf=ON\njump 2 ScnHpf=OFF\n");
    Write("badtext.txt", "ramp 1-2 ScnKnobRot=0%..half\n");
    const juce::StringArray made = {"in.wav",   "bad.wav",       "adir",        "empty.vst3",
                                    "late.txt", "late-span.txt", "keyword.txt", "badtext.txt"};

    struct Case
    {
        const char* what;
        juce::StringArray args;
        int status;
        const char* message;
    };
    const juce::StringArray io = {"--in", "in.wav", "--out", "out.wav"};
    auto with = [&](const juce::StringArray& extra)
    {
        auto args = io;
        args.addArray(extra);
        return args;
    };
    std::vector<Case> cases = {
        {"missing input", {"--in", "nothere.wav", "--out", "out.wav"}, 1, "input not found"},
        {"directory as input", {"--in", "adir", "--out", "out.wav"}, 1, "input is a directory"},
        {"not a WAV file", {"--in", "bad.wav", "--out", "out.wav"}, 1, "input is not a WAV file"},
        {"value not a number", with({"--set", "ScnHpf=abc"}), 2, "neither a host value 0..1 nor one of its texts"},
        {"value above 1", with({"--set", "ScnKnobRot=1.5"}), 2, "outside the host range 0..1"},
        {"value below 0", with({"--at", "100:ScnKnobRot=-0.1"}), 2, "outside the host range 0..1"},
        {"a percent no value shows", with({"--set", "RlsFxSelect=33%"}), 2, "neither a host value"},
        {"empty value", with({"--set", "ScnHpf="}), 2, "is not Name=value"},
        {"unknown parameter", with({"--set", "ScnHfp=1"}), 2, "no parameter named \"ScnHfp\""},
        {"position beyond the input", with({"--at", "192000:ScnHpf=1"}), 2, "beyond the input"},
        {"position not a number", with({"--at", "soon:ScnHpf=1"}), 2, "--at needs sample:Name=value"},
        {"script change beyond the input", with({"--script", "late.txt"}), 2, "late.txt:1: 10.000 s lies beyond"},
        {"script span beyond the input", with({"--script", "late-span.txt"}), 2, "late-span.txt:1: 5.000 s lies"},
        {"script keyword", with({"--script", "keyword.txt"}), 2, "keyword.txt:3: unknown keyword \"jump\""},
        {"script value", with({"--script", "badtext.txt"}), 2, "badtext.txt:1: value \"half\""},
        {"missing script", with({"--script", "none.txt"}), 2, "cannot read the performance script"},
        {"plug-in missing", {"--in", "in.wav", "--out", "out.wav"}, 1, "the plug-in does not load"},
        {"plug-in bundle without a binary", {"--in", "in.wav", "--out", "out.wav"}, 1, "the plug-in does not load"},
        {"output directory missing", {"--in", "in.wav", "--out", "no/out.wav"}, 1, "no directory"},
        {"output is a directory", {"--in", "in.wav", "--out", "adir"}, 1, "output is a directory"},
        {"block not a number", with({"--block", "12abc"}), 2, "--block needs a size"},
        {"block zero", with({"--block", "0"}), 2, "--block needs a size"},
        {"random blocks reversed", with({"--random-blocks", "64:8"}), 2, "--random-blocks needs a:b"},
        {"rate not a number", with({"--rate", "fast"}), 2, "--rate needs a number"},
        {"unknown argument", with({"--louder"}), 2, "unknown argument --louder"},
        {"option without its value", {"--in", "in.wav", "--out"}, 2, "--out needs a value"},
        {"missing output", {"--in", "in.wav"}, 2, "missing --out"},
        {"check without a script", with({"--check"}), 2, "--check needs --script"},
    };
    for (auto& c : cases)
    {
        juce::StringArray args = c.args;
        const juce::String what(c.what);
        const auto result = what.startsWith("plug-in")
                                ? RunTool(
                                      VORNAX_RENDER_TOOL,
                                      [&]
                                      {
                                          args.insert(0, "--plugin");
                                          args.insert(1, what == "plug-in missing" ? "gone.vst3" : "empty.vst3");
                                          return args;
                                      }(),
                                      dir)
                                : Render(args);
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
        EXPECT_TRUE(OneLine(result.err, c.message)) << c.what;
        EXPECT_EQ(Leftovers(made).joinIntoString(" "), "") << c.what;
    }
}

TEST_F(RenderTool, AnUnreadableInputIsRefused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    ASSERT_TRUE(dir.getChildFile("in.wav").setReadOnly(true));
    ASSERT_EQ(chmod(dir.getChildFile("in.wav").getFullPathName().toRawUTF8(), 0), 0);
    const auto result = Render({"--in", "in.wav", "--out", "out.wav"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(OneLine(result.err, "cannot read input"));
    EXPECT_FALSE(dir.getChildFile("out.wav").exists());
}

TEST_F(RenderTool, AFailedRenderLeavesAnExistingOutputAsItWas)
{
    Write("out.wav", "an earlier render");
    const auto result = Render({"--in", "in.wav", "--out", "out.wav", "--set", "ScnHpf=maybe"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(dir.getChildFile("out.wav").loadFileAsString(), "an earlier render");
}

TEST_F(RenderTool, HelpPrintsTheUsageAndSucceeds)
{
    for (const char* flag : {"--help", "-h"})
    {
        const auto result = RunTool(VORNAX_RENDER_TOOL, {flag}, dir);
        EXPECT_EQ(result.status, 0) << flag;
        EXPECT_TRUE(result.out.startsWith("usage: vornax_render")) << flag;
        EXPECT_EQ(result.err, "") << flag;
    }
}

TEST_F(RenderTool, ATextStandsForTheValueThatShowsIt)
{
    // ScnKnobRot shows 75% first at 192 of 0..255; the host value 0.75 is 191.
    const auto asText =
        Render({"--in", "in.wav", "--out", "text.wav", "--set", "ScnHpf=ON", "--set", "ScnKnobRot=75%"});
    const auto asNumber = Render({"--in", "in.wav", "--out", "number.wav", "--set", "ScnHpf=1", "--set",
                                  "ScnKnobRot=" + juce::String(192.0 / 255.0, 7)});
    const auto nextDown =
        Render({"--in", "in.wav", "--out", "lower.wav", "--set", "ScnHpf=1", "--set", "ScnKnobRot=0.75"});
    ASSERT_EQ(asText.status, 0) << asText.err;
    ASSERT_EQ(asNumber.status, 0) << asNumber.err;
    ASSERT_EQ(nextDown.status, 0) << nextDown.err;
    const auto text = Read("text.wav"), number = Read("number.wav"), lower = Read("lower.wav");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, number);
    EXPECT_NE(text, lower);
}

TEST_F(RenderTool, TheDemoPerformanceChangesTheOutputWhereEachEffectPlaysAndNowhereElse)
{
    ASSERT_TRUE(MakeSignal("demo.wav", kDemoSeconds));
    const auto result =
        Render({"--in", "demo.wav", "--out", "out.wav", "--script", VORNAX_DEMO_PERFORMANCE, "--check"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;

    // Every span of the script is reported as it promises.
    juce::StringArray script;
    script.addLines(juce::File(VORNAX_DEMO_PERFORMANCE).loadFileAsString());
    int plays = 0, drys = 0;
    for (const auto& line : script)
    {
        plays += line.startsWith("play ") ? 1 : 0;
        drys += line.startsWith("dry ") ? 1 : 0;
    }
    juce::StringArray report;
    report.addLines(result.out);
    int changed = 0, dry = 0;
    for (const auto& line : report)
    {
        changed += line.startsWith("  changed ") ? 1 : 0;
        dry += line.startsWith("  dry ") ? 1 : 0;
    }
    EXPECT_GE(plays, 6);
    EXPECT_EQ(changed, plays) << result.out;
    EXPECT_EQ(dry, drys) << result.out;

    // Measured here as well: at 48 kHz the dry plug-in gives the input one frame later; the WAV
    // files' scalings of 16 and 24 bits leave at most a step of the 24th bit between them.
    const auto in = Read("demo.wav"), out = Read("out.wav");
    ASSERT_EQ(in.size(), out.size());
    auto differenceRatio = [&](double from, double to)
    {
        double difference = 0.0, reference = 0.0;
        for (auto j = static_cast<size_t>(from * kRate); j < static_cast<size_t>(to * kRate); ++j)
        {
            const double d = out[j] - in[j - kFrame];
            difference += d * d;
            reference += static_cast<double>(in[j - kFrame]) * in[j - kFrame];
        }
        return difference / reference;
    };
    constexpr double kDry = 1e-12; // -120 dB
    EXPECT_LT(differenceRatio(0.5, 2.0), kDry) << "dry at the start";
    EXPECT_GT(differenceRatio(2.0, 8.0), 0.1) << "the HPF";
    EXPECT_GT(differenceRatio(8.0, 14.0), 0.1) << "the LPF";
    EXPECT_GT(differenceRatio(20.0, 23.0), 0.1) << "the release echo";
    EXPECT_LT(differenceRatio(30.0, 32.0), kDry) << "dry after the release";
    EXPECT_GT(differenceRatio(32.0, 34.0), 0.1) << "the kick";
    EXPECT_GT(differenceRatio(36.0, 38.0), 0.1) << "the roll";
}

TEST_F(RenderTool, TheCheckFailsWhereTheScriptPromisesWhatDoesNotHappen)
{
    Write("quiet.txt", "play 1-3 an effect that is never switched on\n");
    Write("wet.txt", "dry 1-3 said to be dry\nat 0 ScnKnobRot=60%\nat 0 ScnHpf=ON\n");
    const auto quiet = Render({"--in", "in.wav", "--out", "quiet.wav", "--script", "quiet.txt", "--check"});
    EXPECT_EQ(quiet.status, 3);
    EXPECT_TRUE(quiet.out.contains("UNCHANGED")) << quiet.out;
    EXPECT_TRUE(OneLine(quiet.err, "does not sound as the script says"));
    const auto wet = Render({"--in", "in.wav", "--out", "wet.wav", "--script", "wet.txt", "--check"});
    EXPECT_EQ(wet.status, 3);
    EXPECT_TRUE(wet.out.contains("NOT DRY")) << wet.out;
    // Without --check the same render succeeds and only reports.
    const auto reported = Render({"--in", "in.wav", "--out", "reported.wav", "--script", "wet.txt"});
    EXPECT_EQ(reported.status, 0);
    EXPECT_TRUE(reported.out.contains("NOT DRY")) << reported.out;
}
