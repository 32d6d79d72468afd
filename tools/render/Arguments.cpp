/*
 * Turns the command line into an Arguments object, or into a single error message when an argument
 * can't be accepted. Parsing runs in one pass from left to right: Parse walks the arguments,
 * ParseOne picks the branch for a flag, and the branch takes its value through Value, which moves
 * the index i that both share. Numeric values are range-checked before they are stored, while the
 * texts of --set and --at are only collected. Which options are required is decided after the
 * pass, so options may come in any order.
 */
#include "Arguments.h"

#include "NumberText.h"
#include "Printable.h"

#include <limits>

namespace vornax::render
{
// The defaults quoted for block size, seed, tempo, start position and transport are the initial
// values in RenderOptions; a change there has to be repeated in this text.
const char* const kUsage =
    R"(usage: vornax_render --plugin <bundle.vst3|bundle.lv2> --in <in.wav> --out <out.wav> [options]
       vornax_render --plugin <bundle> --list
  --in <file.wav>          input audio, one or two channels
  --out <file.wav>         output audio (24-bit): a file, replaced only when the render succeeds,
                           or a character device or FIFO, written as the render goes
  --rate <Hz>              host sample rate: the input file's, as the tool does not resample
                           (default: the input file's rate; with --list 48000)
  --block <n>              fixed block size (default 512)
  --random-blocks <a:b>    random block sizes between a and b
  --seed <n>               seed of the random block sizes (default 1)
  --bpm <bpm>              play-head tempo (default 120)
  --ppq <beats>            play-head start position in quarter notes (default 0)
  --stopped                the transport stands (default: playing)
  --no-playhead            give the plug-in no play head
  --set <Name=value>       set a parameter before the run
  --at <sample:Name=value> set a parameter at a sample position
  --script <file>          play a performance script: lines "play <from>-<to> <what>",
                           "at <seconds> Name=value", "ramp <from>-<to> Name=first..last"
  --check                  fail (exit 3) when the output equals the input in a "play" span
  --list                   print the plug-in's name and parameters with their texts
  --help                   print this and exit
A value is a host value 0..1 or one of the parameter's texts as --list shows them ("ON", "50%").
Each option is given at most once, --set and --at as often as needed; numbers are decimal.
Exit status: 0 done, 1 a file or the plug-in failed, 2 the command line or script is wrong,
3 --check found a span the plug-in left unchanged.
)";

namespace
{
// Upper limit for --block and both ends of --random-blocks. It also bounds the buffer that Render
// allocates, which has the largest block size per channel.
constexpr int kMaxBlock = 65536;
constexpr double kMaxRate = 1000000.0;
constexpr double kMaxBpm = 100000.0;
constexpr double kPpqLimit = 1.0e9;

class Parser
{
public:
    Parser(int count, const char* const* values, juce::String& e) : argc(count), argv(values), error(e) {}

    bool Parse(Arguments& a)
    {
        // All arguments are checked before any is decoded, because Text assumes valid UTF-8. The
        // message therefore prints the raw bytes.
        for (int k = 1; k < argc; ++k)
            if (!juce::CharPointer_UTF8::isValidString(argv[k], std::numeric_limits<int>::max()))
                return Fail("argument " + juce::String(k) + " is not UTF-8 text: " + PrintableBytes(argv[k]));
        for (i = 1; i < argc; ++i)
            if (!ParseOne(Text(i), a))
                return false;
        // Help waives the required options but not the checks during the pass: "--help --bogus"
        // still fails on the unknown argument.
        if (a.help)
            return true;
        if (a.plugin.isEmpty())
            return Fail("missing --plugin");
        // --list needs neither input nor output. An empty value, as in --in "", counts as missing
        // here.
        if (!a.list && a.in.isEmpty())
            return Fail("missing --in");
        if (!a.list && a.out.isEmpty())
            return Fail("missing --out");
        return true;
    }

private:
    /** Argument k as the shell passed it: file names are UTF-8 bytes. */
    juce::String Text(int k) const { return juce::String::fromUTF8(argv[k]); }

    bool ParseOne(const juce::String& arg, Arguments& a)
    {
        // Both spellings share one name, so "-h --help" is refused as a repetition.
        const juce::String flag = arg == "-h" ? "--help" : arg;
        if (flag != "--set" && flag != "--at" && given.contains(flag))
            return Fail(flag + " is given more than once");
        given.add(flag);
        if (flag == "--help")
            return Set(a.help, true);
        if (arg == "--stopped")
            return Set(a.options.playing, false);
        if (arg == "--no-playhead")
            return Set(a.options.withPlayHead, false);
        if (arg == "--list")
            return Set(a.list, true);
        if (arg == "--check")
            return Set(a.check, true);
        juce::String v;
        if (arg == "--plugin")
            return Value(arg, a.plugin);
        if (arg == "--in")
            return Value(arg, a.in);
        if (arg == "--out")
            return Value(arg, a.out);
        if (arg == "--script")
            return Value(arg, a.script);
        if (arg == "--set")
            return Add(arg, a.sets);
        if (arg == "--at")
            return Add(arg, a.ats);
        if (arg == "--rate")
            return Number(arg, a.rate, 1.0, kMaxRate);
        if (arg == "--bpm")
            return Number(arg, a.options.bpm, 1.0, kMaxBpm);
        if (arg == "--ppq")
            return Number(arg, a.options.startPpq, -kPpqLimit, kPpqLimit);
        if (arg == "--block")
            return Count(arg, a.options.blockSize);
        if (arg == "--seed")
        {
            juce::int64 seed = 0;
            if (!Value(arg, v) || !ParseInteger(v, seed))
                return Fail("--seed needs an integer, not \"" + v + "\"");
            a.options.seed = seed;
            return true;
        }
        if (arg == "--random-blocks")
            return Value(arg, v) && Range(v, a.options);
        return Fail("unknown argument " + arg + " (--help shows the usage)");
    }

    static bool Set(bool& flag, bool value)
    {
        flag = value;
        return true;
    }

    bool Add(const juce::String& option, juce::StringArray& list)
    {
        juce::String value;
        if (!Value(option, value))
            return false;
        list.add(value);
        return true;
    }

    bool Value(const juce::String& option, juce::String& value)
    {
        // Only a leading "--" marks the next argument as a flag, so "--in --out x.wav" fails at
        // --in, while "--ppq -4" still passes its negative number on. A file name that begins with
        // "--" has to be written as "./--name".
        if (i + 1 >= argc || Text(i + 1).startsWith("--"))
            return Fail(option + " needs a value");
        // Stepping i past the value keeps the loop in Parse from reading it as an option.
        value = Text(++i);
        return true;
    }

    bool Number(const juce::String& option, double& value, double low, double high)
    {
        juce::String text;
        if (!Value(option, text))
            return false;
        double parsed = 0.0;
        // The limits are inclusive and are whole numbers, so the casts in the message lose
        // nothing.
        if (!ParseNumber(text, parsed) || parsed < low || parsed > high)
            return Fail(option + " needs a number from " + juce::String(static_cast<juce::int64>(low)) + " to " +
                        juce::String(static_cast<juce::int64>(high)) + ", not \"" + text + "\"");
        value = parsed;
        return true;
    }

    bool Count(const juce::String& option, int& value)
    {
        juce::String text;
        if (!Value(option, text))
            return false;
        juce::int64 parsed = 0;
        // The range is checked in 64 bits, before the cast to int could change the value. The
        // lower limit matters to Render, whose position would never advance with blocks of zero
        // samples.
        if (!ParseInteger(text, parsed) || parsed < 1 || parsed > kMaxBlock)
            return Fail(option + " needs a size from 1 to " + juce::String(kMaxBlock) + ", not \"" + text + "\"");
        value = static_cast<int>(parsed);
        return true;
    }

    // Splits at the first colon: "64:512" gives minBlock 64 and maxBlock 512, and equal ends give
    // a constant size. A maxBlock above 0 makes Render draw its sizes at random, so this option
    // overrides --block whichever comes first.
    bool Range(const juce::String& text, vornax::host::RenderOptions& options)
    {
        juce::int64 low = 0, high = 0;
        if (!ParseInteger(text.upToFirstOccurrenceOf(":", false, false), low) ||
            !ParseInteger(text.fromFirstOccurrenceOf(":", false, false), high) || low < 1 || low > high ||
            high > kMaxBlock)
            return Fail("--random-blocks needs a:b with 1 <= a <= b <= " + juce::String(kMaxBlock) + ", not \"" + text +
                        "\"");
        options.minBlock = static_cast<int>(low);
        options.maxBlock = static_cast<int>(high);
        return true;
    }

    // Always returns false, so that a check can record its message and leave in one statement. A
    // later call replaces the earlier message.
    bool Fail(const juce::String& message)
    {
        error = message;
        return false;
    }

    const int argc;
    const char* const* argv;
    juce::String& error;
    juce::StringArray given; // the flags seen so far: each but --set and --at may come once
    // Index of the argument being read, advanced by Parse for each option and by Value for each
    // value.
    int i = 1;
};
} // namespace

// After a failure, arguments keeps whatever was stored before the faulty option; error is written
// only on failure.
bool ParseArguments(int argc, const char* const* argv, Arguments& arguments, juce::String& error)
{
    return Parser(argc, argv, error).Parse(arguments);
}
} // namespace vornax::render
