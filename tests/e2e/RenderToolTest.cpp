// The command-line host run as a user runs it: every bad invocation fails with one line and
// writes nothing, nothing but the output file is ever replaced, texts stand for values, and the
// demo's performance changes the sound where it says an effect plays and leaves it alone where it
// says dry.

#include "AudioChecks.h"
#include "ToolProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vornax::test;

namespace
{
// Starts the render tool as a child process in a fresh directory with a short input, and judges it
// by exit status, stdout, stderr and the files it leaves. A table of invocations drives the
// largest test: each row gives arguments, the expected status and message, and optionally a check
// of the output, after which the directory must hold just what the test put there. The remaining
// tests cover an LV2 bundle, an unreadable input, an existing output, the help, parameter texts
// and performance scripts, the last three by comparing samples or reports. Fixture helpers make
// inputs, read WAV files back and look at file types without following links.
constexpr int kRate = 48000;
// Has to cover the demo script and the spans measured below, the last of which ends at 38 s.
constexpr int kDemoSeconds = 44;
// Gives 192000 frames. The table relies on it in text: position 192000 is the first beyond the
// input, a span ending at 5 s is too long, and a message quotes 192000 frames. Change them
// together.
constexpr int kInputSeconds = 4;
/** Where the test signal's header, and its data chunk's id, lie. */
constexpr size_t kHeaderBytes = 64;

/** A name as the shell passes it: UTF-8. */
juce::String Utf8(const char* name) { return juce::String::fromUTF8(name); }

/** Runs what it holds when it goes. */
struct AtExit
{
    // Must hold a callable: calling an empty std::function throws, and an exception leaving a
    // destructor ends the process.
    std::function<void()> run;
    ~AtExit() { run(); }
};

/** What is wrong, or nothing when ok. */
juce::String Unless(bool ok, const juce::String& problem) { return ok ? juce::String() : problem; }

// Gives each test its own directory with in.wav in it. Tools run with that directory given to
// RunTool, so plain relative names mean the same file to the tool and to the helpers here.
class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = OwnTemporary("vornax-render");
        ASSERT_TRUE(dir.createDirectory());
        ASSERT_TRUE(MakeSignal("in.wav", kInputSeconds));
    }

    void TearDown() override { dir.deleteRecursively(); }

    bool MakeSignal(const juce::String& name, int seconds)
    {
        return RunTool(VORNAX_TESTSIGNAL_TOOL, {name, juce::String(kRate), juce::String(seconds)}, dir).status == 0;
    }

    // Puts the built VST3 in front of the arguments. A test that needs another bundle or none,
    // such as the LV2 and help tests, calls RunTool itself.
    ToolResult Render(juce::StringArray args, const std::function<bool(pid_t)>& whileRunning = {})
    {
        args.insert(0, "--plugin");
        args.insert(1, VORNAX_VST3_BUNDLE);
        return RunTool(VORNAX_RENDER_TOOL, args, dir, whileRunning);
    }

    void Write(const juce::String& name, const juce::String& text) { dir.getChildFile(name).replaceWithText(text); }

    /** Files in the directory other than those the test made. */
    juce::StringArray Leftovers(const juce::StringArray& made) const
    {
        // Looks at the top level only and compares names, not contents. A change inside a file or
        // directory the test made goes unnoticed here and needs a check of its own.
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
        // The channel must exist in the file; it is not checked against the number of channels.
        // The samples are copied, so the result outlives the buffer.
        return {audio.getReadPointer(channel), audio.getReadPointer(channel) + audio.getNumSamples()};
    }

    /** The frames of a WAV file, -1 when it is none. */
    juce::int64 Frames(const juce::String& name) const
    {
        // Checked before a reader is made, so that a missing file gives -1 too, which stays
        // distinct from a valid file of 0 frames.
        auto stream = dir.getChildFile(name).createInputStream();
        if (stream == nullptr)
            return -1;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
        return reader != nullptr ? reader->lengthInSamples : -1;
    }

    /** The file type of name itself (a link is a link), 0 when there is nothing. */
    mode_t Type(const juce::String& name) const
    {
        struct stat status
        {
        };
        // Uses lstat, as stat would report the target of a link and hide that the link was
        // replaced by a file.
        return lstat(dir.getChildFile(name).getFullPathName().toRawUTF8(), &status) == 0 ? status.st_mode & S_IFMT : 0;
    }

    /** Whether name is a symbolic link to linked. */
    bool Links(const juce::String& name, const juce::String& linked) const
    {
        // The native target is the text stored in the link, here a relative name such as adir, so
        // linked is compared as it was given to symlink and not as a full path.
        return Type(name) == S_IFLNK && dir.getChildFile(name).getNativeLinkedTarget() == linked;
    }

    /** A device node of the given type and number. */
    juce::String Device(const juce::String& name, mode_t type, dev_t number) const
    {
        struct stat status
        {
        };
        // The type alone would not do: st_rdev, the number of the device the node stands for, also
        // tells whether another device node took its place.
        const bool same = lstat(dir.getChildFile(name).getFullPathName().toRawUTF8(), &status) == 0 &&
                          (status.st_mode & S_IFMT) == type && status.st_rdev == number;
        return Unless(same, name + " is no longer the device it was");
    }

    /** A copy of in.wav whose data-size field says claimedBytes and which holds keptFrames of its
        frames and half of the next. */
    void MakeLyingWav(const juce::String& name, juce::int64 keptFrames, juce::uint32 claimedBytes) const
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(dir.getChildFile("in.wav").loadFileAsData(bytes));
        // The chunk's position is searched for within the first bytes, as other chunks may precede
        // it. From there the id takes 4 bytes and the size field 4 more, so the samples start at
        // offset 8.
        const auto data = std::string(static_cast<const char*>(bytes.getData()), kHeaderBytes).find("data");
        ASSERT_NE(data, std::string::npos);
        // WAV fields are little-endian, whatever the machine.
        const auto field = juce::ByteOrder::swapIfBigEndian(claimedBytes);
        bytes.copyFrom(&field, static_cast<int>(data + 4), sizeof(field));
        const auto frameBytes = static_cast<size_t>(InputFrameBytes());
        // Cuts the file in the middle of a frame. With 4 bytes a frame, 24989 kept frames leave
        // 99956 bytes of whole frames and 2 bytes of the next, which the tool must not count as a
        // frame.
        bytes.setSize(data + 8 + static_cast<size_t>(keptFrames) * frameBytes + frameBytes / 2);
        ASSERT_TRUE(dir.getChildFile(name).replaceWithData(bytes.getData(), bytes.getSize()));
    }

    // Bytes of one sample on all channels: two channels of 16 bits give 4. Returns 0 when in.wav
    // cannot be read, which the caller has to rule out before it builds files with it.
    int InputFrameBytes() const
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(dir.getChildFile("in.wav").createInputStream().release(), true));
        return reader != nullptr ? static_cast<int>(reader->numChannels * reader->bitsPerSample / 8) : 0;
    }

    juce::File dir;
};

::testing::AssertionResult OneLine(const juce::String& err, const char* message)
{
    // Takes off the final newline before looking for another, so a message spread over several
    // lines fails while the one that ends the line is allowed.
    if (!err.startsWith("vornax_render: ") || !err.endsWith("\n") || err.trimEnd().containsChar('\n'))
        return ::testing::AssertionFailure() << "not one line: " << err;
    const auto line = err.trimEnd();
    // Walks over characters, not bytes: a non-ASCII file name passes, while an escape sequence
    // quoted raw from a binary script would reach the user's terminal and fails.
    for (auto p = line.getCharPointer(); !p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c < ' ' || c == 0x7f)
            return ::testing::AssertionFailure() << "a control character in: " << err;
    if (!err.contains(message))
        return ::testing::AssertionFailure() << "\"" << message << "\" missing from: " << err;
    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F(RenderTool, EveryBadInvocationEndsWithOneLineAndTouchesNothingButItsOutput)
{
    Write("bad.wav", "this is not audio");
    ASSERT_TRUE(dir.getChildFile("adir").createDirectory());
    ASSERT_TRUE(dir.getChildFile("empty.vst3").createDirectory());
    // Ten seconds in an input of four; the script itself is well formed, so the position must be
    // what the tool objects to.
    Write("late.txt", "at 10 ScnHpf=ON\n");
    Write("late-span.txt", "play 1-5 beyond the end\n");
    Write("keyword.txt", "# fine\nat 1 ScnHpf=ON\njump 2 ScnHpf=OFF\n");
    Write("badtext.txt", "ramp 1-2 ScnKnobRot=0%..half\n");
    Write("hex.txt", "at 0x1 ScnHpf=ON\n");
    Write("binary.txt", "\x01\x1b[2Jjump\x07 2 ScnHpf=ON\n");
    // Already exists behind filelink.wav, so that row shows a render replacing the file a link
    // leads to and keeping the link.
    Write("linked.wav", "an earlier render");
    ASSERT_TRUE(dir.getChildFile("in.wav").copyFileTo(dir.getChildFile(Utf8("ünï.wav"))));
    const auto path = [&](const juce::String& name)
    {
        return dir.getChildFile(name).getFullPathName();
    };
    // The three links hold relative targets, which are resolved from the link's own directory. The
    // last one, newlink.wav, points to a name that does not exist yet.
    ASSERT_EQ(symlink("adir", path("dirlink").toRawUTF8()), 0);
    ASSERT_EQ(symlink("linked.wav", path("filelink.wav").toRawUTF8()), 0);
    ASSERT_EQ(symlink("through-link.wav", path("newlink.wav").toRawUTF8()), 0);
    ASSERT_EQ(mkfifo(path("fifo").toRawUTF8(), 0600), 0);
    // Stays open for the whole table: without a reader the tool's opening of the FIFO would
    // normally wait.
    FifoReader fifo(dir.getChildFile("fifo"));
    ASSERT_TRUE(fifo.IsOpen());
    const int socketDescriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketDescriptor, 0);
    // JUCE's directory listing shows neither a socket nor a block device: they go here, not with
    // the directory.
    const AtExit removeSpecials{[&]
                                {
                                    // Also right when a name was not made, for instance the disk
                                    // without root: unlink then just fails. What it captures by
                                    // reference is declared earlier and so is still alive when
                                    // this runs.
                                    close(socketDescriptor);
                                    unlink(path("socket").toRawUTF8());
                                    unlink(path("disk").toRawUTF8());
                                }};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The field is short, about a hundred bytes, so the path of the temporary directory must leave
    // room for the name.
    path("socket").copyToUTF8(address.sun_path, sizeof(address.sun_path));
    // Binding is what creates the socket's node in the directory; nothing needs to listen on it.
    ASSERT_EQ(bind(socketDescriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const int frameBytes = InputFrameBytes();
    ASSERT_GT(frameBytes, 0);
    constexpr juce::int64 kCutFrames = 24989;
    constexpr juce::int64 kHugeFrames = 5000;
    // 4294967280 bytes, close to the largest 32-bit size. Divided by 4 bytes a frame it gives the
    // 1073741820 frames quoted in the expected message.
    constexpr juce::uint32 kHugeBytes = 0xfffffff0;
    // MakeLyingWav uses ASSERT macros, which only leave that function; the wrapper makes a failure
    // in it end this test as well.
    ASSERT_NO_FATAL_FAILURE(MakeLyingWav("cut.wav", kCutFrames, kInputSeconds * kRate * frameBytes));
    ASSERT_NO_FATAL_FAILURE(MakeLyingWav("huge.wav", kHugeFrames, kHugeBytes));
    // The same render into an ordinary file, to be compared byte by byte with what the FIFO
    // receives.
    ASSERT_EQ(Render({"--in", "in.wav", "--out", "reference.wav"}).status, 0);
    juce::MemoryBlock reference;
    ASSERT_TRUE(dir.getChildFile("reference.wav").loadFileAsData(reference));
    // Everything set up above has to be named here. A listed file that is missing from it fails
    // the first row as a leftover and is then deleted, which would spoil the rows that use it.
    juce::StringArray made = {"in.wav",        "bad.wav",       "adir",        "empty.vst3",   "late.txt",
                              "late-span.txt", "keyword.txt",   "badtext.txt", "hex.txt",      "binary.txt",
                              "linked.wav",    Utf8("ünï.wav"), "dirlink",     "filelink.wav", "newlink.wav",
                              "fifo",          "socket",        "cut.wav",     "huge.wav",     "reference.wav"};

    struct Case
    {
        // More than a label: a text starting with "plug-in" makes the loop run the row with
        // another bundle, so take care when renaming or adding rows.
        const char* what;
        juce::StringArray args;
        // In the rows below, 1 stands for a file, plug-in or output that cannot be used, 2 for a
        // wrong argument or script line, and 0 for a render that was written, even with a warning.
        int status;
        const char* message;                      // in the one line on stderr; none: a render that has nothing to say
        std::function<juce::String()> after = {}; // what is wrong afterwards, or nothing
    };
    const juce::StringArray io = {"--in", "in.wav", "--out", "out.wav"};
    auto with = [&](const juce::StringArray& extra)
    {
        auto args = io;
        args.addArray(extra);
        return args;
    };
    // A render that wrote a new file: its frames are checked and the file goes.
    auto wrote = [&](const juce::String& name, juce::int64 frames)
    {
        // Captures name and frames by value, because the check runs long after wrote has returned
        // and its parameters are gone.
        return [this, name, frames]
        {
            const auto found = Frames(name);
            // Deleted whether or not the count is right, so that the search for leftovers that
            // follows does not report a file this row was meant to write.
            dir.getChildFile(name).deleteFile();
            return Unless(found == frames, name + " holds " + juce::String(found) + " frames");
        };
    };
    auto emptyDirectory = [&]
    {
        // The 3 is JUCE's value for files and directories together.
        return Unless(Type("adir") == S_IFDIR && dir.getChildFile("adir").getNumberOfChildFiles(3) == 0,
                      "adir changed");
    };
    const juce::int64 inputFrames = kInputSeconds * kRate;
    // Rows run in this order in one directory. A row that writes a new file needs an after check
    // that removes it; files named in made may stay, as linked.wav does after its render.
    std::vector<Case> cases = {
        {"missing input", {"--in", "nothere.wav", "--out", "out.wav"}, 1, "input not found"},
        {"missing input of a non-ASCII name", {"--in", Utf8("nïcht.wav"), "--out", "out.wav"}, 1, "nïcht.wav"},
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
        {"script time in hexadecimal", with({"--script", "hex.txt"}), 2, "hex.txt:1: time \"0x1\" is not a number"},
        {"binary script", with({"--script", "binary.txt"}), 2, "unknown keyword \"\\x01\\x1b[2Jjump\\x07\""},
        {"missing script", with({"--script", "none.txt"}), 1, "cannot read the performance script"},
        {"directory as script", with({"--script", "adir"}), 1, "cannot read the performance script"},
        {"plug-in missing", {"--in", "in.wav", "--out", "out.wav"}, 1, "the plug-in does not load"},
        {"plug-in bundle without a binary", {"--in", "in.wav", "--out", "out.wav"}, 1, "the plug-in does not load"},
        {"output directory missing", {"--in", "in.wav", "--out", "no/out.wav"}, 1, "no directory"},
        {"output is a directory", {"--in", "in.wav", "--out", "adir"}, 1, "output is a directory", emptyDirectory},
        {"output is a link to a directory",
         {"--in", "in.wav", "--out", "dirlink"},
         1,
         "output is a directory",
         [&]
         {
             // Checks are joined by adding their texts: two empty strings stay empty and pass,
             // while several problems appear together.
             return Unless(Links("dirlink", "adir"), "the link changed") + emptyDirectory();
         }},
        {"output is a link to a file",
         {"--in", "in.wav", "--out", "filelink.wav"},
         0,
         nullptr,
         [&]
         {
             return Unless(Links("filelink.wav", "linked.wav"), "the link changed") +
                    Unless(Frames("linked.wav") == inputFrames, "the linked file is not the render");
         }},
        {"output is a link to nothing yet",
         {"--in", "in.wav", "--out", "newlink.wav"},
         0,
         nullptr,
         [&]
         {
             // The second check is built and called at once, which also deletes the file the link
             // led to. The link itself stays, being listed in made.
             return Unless(Links("newlink.wav", "through-link.wav"), "the link changed") +
                    wrote("through-link.wav", inputFrames)();
         }},
        {"output is a FIFO",
         {"--in", "in.wav", "--out", "fifo"},
         0,
         nullptr,
         [&]
         {
             // Fetches what was still in the pipe when the tool ended. The bytes gather from the
             // start of the test, so a second row writing to the FIFO would break the comparison
             // with the reference.
             fifo.Drain();
             return Unless(Type("fifo") == S_IFIFO, "the FIFO is gone") +
                    Unless(fifo.bytes == reference, "the FIFO did not get the render's WAV file");
         }},
        {"output is a socket",
         {"--in", "in.wav", "--out", "socket"},
         1,
         "output is a socket",
         [&]
         {
             return Unless(Type("socket") == S_IFSOCK, "the socket is gone");
         }},
        {"non-ASCII input and output names",
         {"--in", Utf8("ünï.wav"), "--out", Utf8("öut.wav")},
         0,
         nullptr,
         wrote(Utf8("öut.wav"), inputFrames)},
        {"a header that says more than the file holds",
         {"--in", "cut.wav", "--out", "out.wav"},
         0,
         "holds 24989 frames of audio, its header says 192000",
         wrote("out.wav", kCutFrames)},
        {"a data size far beyond the file",
         {"--in", "huge.wav", "--out", "out.wav"},
         0,
         "holds 5000 frames of audio, its header says 1073741820",
         wrote("out.wav", kHugeFrames)},
        {"rate of the input", with({"--rate", "48000"}), 0, nullptr, wrote("out.wav", inputFrames)},
        {"rate other than the input's", with({"--rate", "44100"}), 2, "--rate 44100 differs from the input's 48000 Hz"},
        {"a repeated flag", with({"--out", "other.wav"}), 2, "--out is given more than once"},
        {"a number in hexadecimal", with({"--bpm", "0x10"}), 2, "--bpm needs a number"},
        {"block not a number", with({"--block", "12abc"}), 2, "--block needs a size"},
        {"block zero", with({"--block", "0"}), 2, "--block needs a size"},
        {"random blocks reversed", with({"--random-blocks", "64:8"}), 2, "--random-blocks needs a:b"},
        {"rate not a number", with({"--rate", "fast"}), 2, "--rate needs a number"},
        {"unknown argument", with({"--louder"}), 2, "unknown argument --louder"},
        {"option without its value", {"--in", "in.wav", "--out"}, 2, "--out needs a value"},
        {"missing output", {"--in", "in.wav"}, 2, "missing --out"},
        {"check without a script", with({"--check"}), 2, "--check needs --script"},
    };
    // Device nodes of the kernel's null and full devices and of a disk, made where only root may.
    const bool root = geteuid() == 0 && mknod(path("null").toRawUTF8(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                      mknod(path("full").toRawUTF8(), S_IFCHR | 0666, makedev(1, 7)) == 0 &&
                      mknod(path("disk").toRawUTF8(), S_IFBLK | 0600, makedev(7, 0)) == 0;
    // False without root, where no node is tried, and also when one of the mknod calls fails, as
    // it may in a container.
    if (root)
    {
        // Has to happen before the loop, since the nodes exist from the first row on.
        made.addArray({"null", "full", "disk"});
        cases.push_back({"output is a character device",
                         {"--in", "in.wav", "--out", "null"},
                         0,
                         nullptr,
                         [&]
                         {
                             return Device("null", S_IFCHR, makedev(1, 3));
                         }});
        // Linux lets this device be opened but fails writes to it for lack of space, so the error
        // comes up during the render's output and not when the output is opened.
        cases.push_back({"output is a device that takes nothing",
                         {"--in", "in.wav", "--out", "full"},
                         1,
                         "writing the output failed",
                         [&]
                         {
                             return Device("full", S_IFCHR, makedev(1, 7));
                         }});
        cases.push_back({"output is a block device",
                         {"--in", "in.wav", "--out", "disk"},
                         1,
                         "output is a block device",
                         [&]
                         {
                             return Device("disk", S_IFBLK, makedev(7, 0));
                         }});
    }
    else
        std::cout << "not root: no rows for device nodes\n";

    for (auto& c : cases)
    {
        juce::StringArray args = c.args;
        const juce::String what(c.what);
        // Empties the FIFO while the tool runs. A render of 192000 frames at 6 bytes is over a
        // megabyte, far more than a pipe holds by default, and the tool would block for good
        // without a reader. In the other rows there is nothing to fetch.
        auto drain = [&](pid_t)
        {
            fifo.Drain();
            return true;
        };
        // The plug-in rows cannot go through Render, which would put the working bundle in front.
        // One gets a path that does not exist, the other a directory named like a bundle with
        // nothing in it.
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
                                : Render(args, drain);
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
        // Judged by the message and not by the status: the two WAV files with a wrong header
        // render with status 0 and still have a line on stderr.
        if (c.message != nullptr)
        {
            EXPECT_TRUE(OneLine(result.err, c.message)) << c.what;
        }
        else
        {
            EXPECT_EQ(result.err, "") << c.what;
        }
        if (c.status == 0)
        {
            EXPECT_TRUE(result.out.startsWith("wrote ") && result.out.trimEnd().indexOfChar('\n') < 0)
                << c.what << ": " << result.out;
        }
        // Must precede the search for leftovers, as the check of a written file also removes it.
        if (c.after)
        {
            EXPECT_EQ(c.after(), "") << c.what;
        }
        // For a failing row this covers the output as well as any temporary file, since neither is
        // named in made.
        const auto left = Leftovers(made);
        EXPECT_EQ(left.joinIntoString(" "), "") << c.what;
        for (const auto& name : left) // so that the next row is judged on its own
            dir.getChildFile(name).deleteRecursively();
    }
}

TEST_F(RenderTool, AnLv2BundleIsReadAloneWithoutItsNeighbours)
{
    // The bundle among two broken ones, each of which the LV2 loader would complain about.
    const auto bundles = dir.getChildFile("bundles");
    // One neighbour has a manifest that does not parse, the other has no manifest at all.
    ASSERT_TRUE(bundles.getChildFile("broken.lv2").createDirectory());
    ASSERT_TRUE(bundles.getChildFile("broken.lv2").getChildFile("manifest.ttl").replaceWithText("not turtle <\n"));
    ASSERT_TRUE(bundles.getChildFile("empty.lv2").createDirectory());
    const auto bundle = bundles.getChildFile("VornaxPlugin.lv2");
    // A link is enough to put the built bundle next to the broken ones; the false means that
    // nothing existing is overwritten.
    ASSERT_TRUE(juce::File(VORNAX_LV2_BUNDLE).createSymbolicLink(bundle, false));

    pid_t child = 0;
    const auto result = RunTool(VORNAX_RENDER_TOOL, {"--plugin", bundle.getFullPathName(), "--list"}, dir,
                                [&](pid_t pid)
                                {
                                    // Notes the pid for the search below; one call is enough,
                                    // hence the false.
                                    child = pid;
                                    return false;
                                });
    EXPECT_EQ(result.status, 0) << result.err;
    // This is where reading the neighbours would show: the loader's complaints would appear here
    // although the plug-in itself still loads.
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.startsWith("name: VORNAX Plug-in")) << result.out;
    // The directory it loaded the bundle from went with it.
    const auto temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
    // The tool's pid in the pattern keeps directories of other renders running at the same time
    // out of the count.
    EXPECT_EQ(temp.findChildFiles(juce::File::findFilesAndDirectories, false,
                                  "vornax-lv2-" + juce::String(static_cast<int>(child)) + "-*")
                  .size(),
              0);
}

TEST_F(RenderTool, AnUnreadableInputIsRefused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    ASSERT_TRUE(dir.getChildFile("in.wav").setReadOnly(true));
    // Takes away reading too, which setReadOnly does not. Root could read the file all the same,
    // hence the skip above.
    ASSERT_EQ(chmod(dir.getChildFile("in.wav").getFullPathName().toRawUTF8(), 0), 0);
    const auto result = Render({"--in", "in.wav", "--out", "out.wav"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(OneLine(result.err, "cannot read input"));
    EXPECT_FALSE(dir.getChildFile("out.wav").exists());
}

TEST_F(RenderTool, AFailedRenderLeavesAnExistingOutputAsItWas)
{
    Write("out.wav", "an earlier render");
    // The value is neither a number nor a text of the parameter, so the render fails with status 2
    // although input and output are fine.
    const auto result = Render({"--in", "in.wav", "--out", "out.wav", "--set", "ScnHpf=maybe"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(dir.getChildFile("out.wav").loadFileAsString(), "an earlier render");
}

TEST_F(RenderTool, HelpPrintsTheUsageAndSucceeds)
{
    for (const char* flag : {"--help", "-h"})
    {
        // Run without a plug-in, an input or an output, so the help must be handled before
        // required options are asked for.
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
    // 192/255 written with seven digits is 0.7529412, precise enough to land on 192 again: times
    // 255 it gives 192.000006.
    const auto asNumber = Render({"--in", "in.wav", "--out", "number.wav", "--set", "ScnHpf=1", "--set",
                                  "ScnKnobRot=" + juce::String(192.0 / 255.0, 7)});
    const auto nextDown =
        Render({"--in", "in.wav", "--out", "lower.wav", "--set", "ScnHpf=1", "--set", "ScnKnobRot=0.75"});
    ASSERT_EQ(asText.status, 0) << asText.err;
    ASSERT_EQ(asNumber.status, 0) << asNumber.err;
    ASSERT_EQ(nextDown.status, 0) << nextDown.err;
    const auto text = Read("text.wav"), number = Read("number.wav"), lower = Read("lower.wav");
    // Two files that could not be read would both be empty and count as equal.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, number);
    // Shows that a single step of the knob can be told apart in the output; otherwise the equality
    // above would prove nothing about which value the text chose.
    EXPECT_NE(text, lower);
}

TEST_F(RenderTool, TheDemoPerformanceChangesTheOutputWhereEachEffectPlaysAndNowhereElse)
{
    ASSERT_TRUE(MakeSignal("demo.wav", kDemoSeconds));
    // With --check a span that breaks its promise ends the run with status 3, so the assertion on
    // the status already covers the tool's own verdict; the rest verifies that verdict.
    const auto result =
        Render({"--in", "demo.wav", "--out", "out.wav", "--script", VORNAX_DEMO_PERFORMANCE, "--check"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;

    // Every span of the script is reported as it promises.
    juce::StringArray script;
    script.addLines(juce::File(VORNAX_DEMO_PERFORMANCE).loadFileAsString());
    int plays = 0, drys = 0;
    for (const auto& line : script)
    {
        // Counts the spans from the script itself, so the demo can gain or lose some without a
        // change here. The keyword must start the line, which leaves out comments.
        plays += line.startsWith("play ") ? 1 : 0;
        drys += line.startsWith("dry ") ? 1 : 0;
    }
    juce::StringArray report;
    report.addLines(result.out);
    int changed = 0, dry = 0;
    for (const auto& line : report)
    {
        // The match is case-sensitive: a span reported as UNCHANGED or NOT DRY is not counted, and
        // the totals then fall short of the script's.
        changed += line.startsWith("  changed ") ? 1 : 0;
        dry += line.startsWith("  dry ") ? 1 : 0;
    }
    // Keeps the two comparisons below from passing as 0 equals 0 when the script is empty or
    // cannot be read.
    EXPECT_GE(plays, 6);
    EXPECT_EQ(changed, plays) << result.out;
    EXPECT_EQ(dry, drys) << result.out;

    // Measured here as well: at 48 kHz the dry plug-in gives the input one frame later; the WAV
    // files' scalings of 16 and 24 bits leave at most a step of the 24th bit between them.
    const auto in = Read("demo.wav"), out = Read("out.wav");
    ASSERT_EQ(in.size(), out.size());
    // Energy of the difference between output and delayed input, relative to the input's energy: 0
    // for a dry span, around 1 when the difference is as strong as the input. The span must start
    // at least kFrame samples in, as j is unsigned and j - kFrame would wrap around.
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
    // A ratio of energies, so the decibels are 10 times the logarithm; in amplitude it is one
    // millionth. The 0.1 asked of the effects is -10 dB, a difference of about a third of the
    // input's amplitude.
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
    // The dry line stands before the changes that break it, so the tool has to apply the whole
    // script before it judges a span.
    Write("wet.txt", "dry 1-3 said to be dry\nat 0 ScnKnobRot=60%\nat 0 ScnHpf=ON\n");
    const auto quiet = Render({"--in", "in.wav", "--out", "quiet.wav", "--script", "quiet.txt", "--check"});
    // A status of its own, apart from 1 and 2, lets a caller tell a broken promise from a render
    // that could not be done.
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
