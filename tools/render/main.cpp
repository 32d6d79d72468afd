// vornax_render: renders a WAV file through a built VST3 or LV2 plug-in with JUCE's hosting,
// streaming it block by block, optionally playing a performance script of timed changes.

#include "Arguments.h"
#include "DelayProbe.h"
#include "NumberText.h"
#include "ParameterValues.h"
#include "Performance.h"
#include "Printable.h"
#include "StreamIo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <iostream>
#include <optional>

#include <unistd.h>

namespace
{
using namespace vornax::render;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnchanged = 3;
// 128 plus 2, the number of SIGINT, as shells report it; SIGTERM ends with the same status.
constexpr int kExitInterrupted = 130;
// Used for --list without --rate, when no input file is opened to give a rate.
constexpr double kListRate = 48000.0;
/** Longer than the plug-in's message thread takes to act on a change (a release ends 4 ms after
    it, and requests from the audio side are looked at every 5 ms). */
constexpr int kSettleMs = 25;

std::atomic<bool> interrupted{false};

void OnSignal(int) { interrupted.store(true); }

/** An interrupt raises the stop flag. Calls it lands in are not restarted, so an open that waits
    for a FIFO's reader, or a write to a FIFO nobody reads, returns and the render ends. */
void CatchInterrupts()
{
    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A FIFO whose reader has gone fails the write instead of ending the tool unannounced.
    std::signal(SIGPIPE, SIG_IGN);
}

/** One line on stderr; what it quotes of names and files cannot act on the terminal. */
void Say(const juce::String& message) { std::cerr << "vornax_render: " << Printable(message) << "\n"; }

int Fail(const juce::String& message, int status)
{
    Say(message);
    return status;
}

bool Refuse(juce::String& error, const juce::String& message)
{
    error = message;
    return false;
}

juce::File Resolve(const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile(path); }

void List(juce::AudioPluginInstance& plugin)
{
    std::cout << "name: " << plugin.getName() << "\n";
    std::cout << "programs: " << plugin.getNumPrograms() << "\n";
    std::cout << "tail: " << plugin.getTailLengthSeconds() << " s\n";
    const auto& params = plugin.getParameters();
    std::cout << "parameters: " << params.size() << "\n";
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        std::cout << "  " << i << " " << p->getName(64) << " = " << p->getValue() << " \"" << p->getCurrentValueAsText()
                  << "\" default " << p->getDefaultValue() << "\n";
    }
}

/** "Name=value" as a change at position; false with error filled. */
bool ResolveChange(juce::AudioProcessor& plugin, const juce::String& assignment, juce::int64 position,
                   vornax::host::ParameterChange& change, juce::String& error)
{
    juce::String name, value;
    if (!SplitAssignment(assignment, name, value))
        return Refuse(error, "\"" + assignment + "\" is not Name=value");
    // A negative index means the name did not resolve; the test below stops before it could index
    // the parameter list.
    change.parameterIndex = ResolveParameter(plugin, name, error);
    change.samplePosition = position;
    change.settle = true;
    return change.parameterIndex >= 0 &&
           ResolveValue(*plugin.getParameters()[change.parameterIndex], value, change.value, error);
}

/** The text of the performance script; false with error filled when it cannot be read. */
bool LoadScript(const juce::File& file, juce::String& text, juce::String& error)
{
    juce::FileInputStream in(file);
    // On POSIX a directory can be opened for reading, so the stream alone would not refuse one.
    if (file.isDirectory() || !in.openedOk())
        return Refuse(error, "cannot read the performance script " + file.getFullPathName());
    text = in.readEntireStreamAsString();
    if (in.getStatus().failed())
        return Refuse(error, "cannot read the performance script " + file.getFullPathName() + ": " +
                                 in.getStatus().getErrorMessage());
    return true;
}

/** The --set, --at and --script changes; false with error filled. */
bool CollectChanges(Arguments& a, const juce::String& script, juce::AudioPluginInstance& plugin, juce::int64 length,
                    Performance& performance, juce::String& error)
{
    // The --set values go straight into the plug-in before the render and do not join the list of
    // changes, so the position 0 passed here is not used. When a name repeats, the last value
    // holds.
    for (const auto& s : a.sets)
    {
        vornax::host::ParameterChange change;
        if (!ResolveChange(plugin, s, 0, change, error))
            return false;
        plugin.getParameters()[change.parameterIndex]->setValue(change.value);
    }
    if (a.script.isNotEmpty() && !ReadPerformance(Resolve(a.script).getFileName(), script, plugin, a.options.sampleRate,
                                                  length, performance, error))
        return false;
    a.options.changes = performance.changes;
    for (const auto& s : a.ats)
    {
        vornax::host::ParameterChange change;
        juce::int64 position = 0;
        // Only the first colon separates, so 96000:Name=a:b gives position 96000 and the
        // assignment Name=a:b. The colon is tested for separately because upToFirstOccurrenceOf
        // returns the whole text when there is none, and a bare 96000 would pass as a position.
        if (!s.containsChar(':') || !ParseInteger(s.upToFirstOccurrenceOf(":", false, false), position) || position < 0)
            return Refuse(error, "--at needs sample:Name=value, not \"" + s + "\"");
        // Positions run from 0 to length - 1: with 48000 samples 47999 is the last one accepted,
        // and an empty input accepts none.
        if (position >= length)
            return Refuse(error, "--at position " + juce::String(position) + " lies beyond the input (" +
                                     juce::String(length) + " samples)");
        if (!ResolveChange(plugin, s.fromFirstOccurrenceOf(":", false, false), position, change, error))
            return false;
        a.options.changes.push_back(change);
    }
    // Appending the --at changes can break the order by position. The sort is stable, so at equal
    // positions script changes stay ahead of --at changes: if both set one parameter at sample
    // 96000, the --at value comes last in the list.
    std::stable_sort(a.options.changes.begin(), a.options.changes.end(),
                     [](const auto& x, const auto& y)
                     {
                         return x.samplePosition < y.samplePosition;
                     });
    return true;
}

void PrintTimeline(std::ostream& report, const juce::String& script, const Performance& performance)
{
    report << "performance " << script << ":\n";
    for (const auto& line : performance.timeline)
        report << line << "\n";
}

/** Prints each span's difference; returns whether every span sounds as it should. */
bool ReportSpans(std::ostream& report, const Performance& performance, const SpanCheck& check)
{
    bool allExpected = true;
    for (size_t i = 0; i < performance.spans.size(); ++i)
    {
        const double db = check.DifferenceDb(i);
        const bool expected = check.AsExpected(i);
        allExpected = allExpected && expected;
        // AsExpected already accounts for dry, so each side only picks pass or fail. Against the
        // limit of -20 dB, a dry span at -12 dB reads NOT DRY and an effect at -35 dB reads
        // UNCHANGED. The texts share one width to keep the columns aligned.
        const char* verdict = performance.spans[i].dry ? (expected ? "  dry        " : "  NOT DRY    ")
                                                       : (expected ? "  changed    " : "  UNCHANGED  ");
        // Infinities get their own text: -inf when the output equals the reference, +inf when the
        // reference is silent but the output is not.
        report << verdict
               << (std::isfinite(db) ? juce::String(db, 1) + " dB" : juce::String(db > 0 ? "+inf dB" : "-inf dB"))
                      .paddedLeft(' ', 9)
               << "  " << performance.spans[i].what << "\n";
    }
    return allExpected;
}

// Input, rate and script text are settled before the plug-in loads, and the changes are resolved
// before the output is opened, so a misspelt parameter name ends the run with the output
// untouched.
int Run(Arguments& a)
{
    juce::String error;
    WavInput input;
    // With --list the reader stays null, so code that asks input for its rate or channels must not
    // run then.
    if (!a.list && !input.Open(Resolve(a.in), error))
        return Fail(error, kExitFailed);
    if (!a.list && a.rate > 0.0 && a.rate != input.GetSampleRate())
        return Fail("--rate " + juce::String(a.rate) + " differs from the input's " +
                        juce::String(input.GetSampleRate()) +
                        " Hz: the tool does not resample, so leave --rate out or convert the input first",
                    kExitUsage);
    juce::String script;
    if (a.script.isNotEmpty() && !LoadScript(Resolve(a.script), script, error))
        return Fail(error, kExitFailed);

    // Must be set before CollectChanges, which has the script's times read at this rate.
    a.options.sampleRate = a.rate > 0.0 ? a.rate : (a.list ? kListRate : input.GetSampleRate());
    a.options.settleMs = kSettleMs;
    // The bound for block sizes throughout: the plug-in is prepared for it, and SpanCheck and
    // StreamIo size their buffers by it, so a block passed to them must not be larger.
    const int largest = a.options.maxBlock > 0 ? a.options.maxBlock : a.options.blockSize;
    auto plugin = vornax::host::LoadPlugin(Resolve(a.plugin), a.options.sampleRate, largest, error);
    if (plugin == nullptr)
        return Fail("the plug-in does not load: " + error, kExitFailed);
    if (a.list)
        return List(*plugin), 0;

    Performance performance;
    if (!CollectChanges(a, script, *plugin, input.GetLength(), performance, error))
        return Fail(error, kExitUsage);

    const int channels = input.GetNumChannels();
    if (!vornax::host::SetMainChannels(*plugin, channels))
        return Fail("the plug-in does not take " + juce::String(channels) + " channels", kExitFailed);

    WavOutput output;
    if (!output.Open(Resolve(a.out), a.options.sampleRate, channels, input.GetLength(), error))
        return Fail(error, interrupted.load() ? kExitInterrupted : kExitFailed);
    if (input.GetWarning().isNotEmpty())
        Say(input.GetWarning());

    // With --out /dev/stdout the audio has standard output to itself.
    std::ostream& report = output.IsSameAs(STDOUT_FILENO) ? std::cerr : std::cout;
    if (a.script.isNotEmpty())
        PrintTimeline(report, a.script, performance);
    plugin->prepareToPlay(a.options.sampleRate, largest);
    std::optional<SpanCheck> check;
    if (!performance.spans.empty())
    {
        // The measured delay is preferred; a negative result falls back to the latency the plug-in
        // reports. A wrong count would misalign input and output and could make a dry span look
        // changed.
        const int measured = MeasureDelay(Resolve(a.plugin), a.options.sampleRate, largest, channels);
        check.emplace(performance.spans, measured >= 0 ? measured : plugin->getLatencySamples(), channels, largest);
    }
    Progress progress(input.GetLength(), a.options.sampleRate);
    StreamIo io(input, output, progress, check ? &*check : nullptr, channels, largest, interrupted);
    const bool rendered = vornax::host::Render(*plugin, io, a.options);
    // Called after a failed render too, so that the next message starts on a line of its own.
    progress.Finish();
    plugin->releaseResources();
    // A direct output has already received audio, while a file has only its temporary one, which
    // is not renamed.
    if (!rendered)
        return Fail(io.GetFailure() + (output.IsDirect() ? ", the output is incomplete" : ", nothing written"),
                    interrupted.load() ? kExitInterrupted : kExitFailed);
    // Commit closes the WAV and renames a temporary file into place, so success is reported only
    // after it.
    if (!output.Commit(error))
        return Fail(error, kExitFailed);

    if (check)
        report << "difference of the output from the input, by span:\n";
    const bool allExpected = !check || ReportSpans(report, performance, *check);
    report << "wrote " << Resolve(a.out).getFullPathName() << "\n";
    // The output is committed by now and stays; a failed span changes only the exit status, and
    // only with --check.
    if (a.check && !allExpected)
        return Fail("a span does not sound as the script says (UNCHANGED or NOT DRY above)", kExitUnchanged);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last, after Run has released the plug-in.
    juce::ScopedJuceInitialiser_GUI juce;
    Arguments a;
    juce::String error;
    if (!ParseArguments(argc, argv, a, error))
        return Fail(error, kExitUsage);
    if (a.help)
        return std::cout << kUsage, 0;
    // Spans come only from a script; without one Run makes no SpanCheck and --check would pass
    // without testing anything.
    if (a.check && a.script.isEmpty())
        return Fail("--check needs --script", kExitUsage);
    CatchInterrupts();
    return Run(a);
}
