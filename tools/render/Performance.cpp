/*
 * Reads a performance script line by line into parameter changes and listening spans, both placed
 * in samples, and a readable timeline. Each line passes through one LineReader, which checks its
 * times against the input's length and its names and values against the loaded plug-in, then
 * appends to the results. The first bad line ends the reading with its line number in the error.
 * Changes and timeline are put in time order only after the last line, so a script may list its
 * events in any order.
 */
#include "Performance.h"

#include "NumberText.h"
#include "ParameterValues.h"

#include <algorithm>
#include <cmath>

namespace vornax::render
{
namespace
{
/** A ramp moves its parameter once per step: fine enough for a knob of 256 positions. */
constexpr double kRampStepSeconds = 0.01;

struct TimelineEntry
{
    // Sort key only; the text already carries its printed time.
    double seconds;
    juce::String text;
};

/** One script line's reading, with what it needs to know about the render. */
class LineReader
{
public:
    LineReader(juce::AudioProcessor& p, double rate, juce::int64 samples) : plugin(p), sampleRate(rate), length(samples)
    {
    }

    // Expects a line without comment or tabs, as ReadPerformance passes it. "ramp 1-2 Gain=0..1"
    // splits into the keyword "ramp", the time "1-2" and the body "Gain=0..1". Only the first two
    // spaces or runs of spaces separate, so the body may contain spaces but a span may not.
    bool Read(const juce::String& line, Performance& performance, std::vector<TimelineEntry>& timeline)
    {
        const auto keyword = line.upToFirstOccurrenceOf(" ", false, false).trim();
        const auto rest = line.fromFirstOccurrenceOf(" ", false, false).trim();
        const auto time = rest.upToFirstOccurrenceOf(" ", false, false).trim();
        const auto body = rest.fromFirstOccurrenceOf(" ", false, false).trim();
        if (keyword == "play" || keyword == "dry")
            return ReadPlay(keyword == "dry", time, body, performance, timeline);
        if (keyword == "at")
            return ReadAt(time, body, performance, timeline);
        if (keyword == "ramp")
            return ReadRamp(time, body, performance, timeline);
        return Fail("unknown keyword \"" + keyword + "\" (play, dry, at or ramp)");
    }

    // Filled whenever Read returns false; the caller adds script name and line number.
    juce::String error;

private:
    bool ReadPlay(bool dry, const juce::String& time, const juce::String& what, Performance& performance,
                  std::vector<TimelineEntry>& timeline)
    {
        double from = 0.0, to = 0.0;
        if (!ReadSpan(time, from, to))
            return false;
        if (what.isEmpty())
            return Fail("a span needs a description of what is heard");
        performance.spans.push_back({ToSamples(from), ToSamples(to), what, dry});
        timeline.push_back({from, Span(from, to) + "  " + what});
        return true;
    }

    bool ReadAt(const juce::String& time, const juce::String& assignment, Performance& performance,
                std::vector<TimelineEntry>& timeline)
    {
        double at = 0.0;
        int index = -1;
        juce::String value;
        float v = 0.0f;
        // The order matters: Resolve uses the index that ReadTarget has just found, and nothing is
        // appended until all four checks have passed.
        if (!ReadTime(time, at) || !CheckPosition(at) || !ReadTarget(assignment, index, value) ||
            !Resolve(index, value, v))
            return false;
        performance.changes.push_back({ToSamples(at), index, v, true});
        timeline.push_back({at, "    " + Seconds(at) + "  " + assignment});
        return true;
    }

    bool ReadRamp(const juce::String& time, const juce::String& assignment, Performance& performance,
                  std::vector<TimelineEntry>& timeline)
    {
        double from = 0.0, to = 0.0;
        int index = -1;
        juce::String values;
        if (!ReadSpan(time, from, to) || !ReadTarget(assignment, index, values))
            return false;
        // The first ".." divides the values, so "0...5" reads as 0 and .5.
        if (!values.contains(".."))
            return Fail("ramp needs two values: Name=first..last");
        float first = 0.0f, last = 0.0f;
        if (!Resolve(index, values.upToFirstOccurrenceOf("..", false, false), first) ||
            !Resolve(index, values.fromFirstOccurrenceOf("..", false, false), last))
            return false;
        // Rounded up so that no step exceeds kRampStepSeconds: 0.025 s gives 3 steps and 4 points,
        // both ends included. The minimum of 1 keeps the divisions below valid.
        const int steps = std::max(1, static_cast<int>(std::ceil((to - from) / kRampStepSeconds)));
        for (int k = 0; k <= steps; ++k)
        {
            const double t = from + (to - from) * k / steps;
            // Interpolates between host values, even when the two ends were written as parameter
            // texts.
            const float v = first + (last - first) * static_cast<float>(k) / static_cast<float>(steps);
            if (ToSamples(t) < length) // a ramp may end with the input
                performance.changes.push_back({ToSamples(t), index, v, false});
        }
        timeline.push_back({from, "    " + Span(from, to) + "  " + assignment});
        return true;
    }

    bool ReadTime(const juce::String& text, double& seconds)
    {
        if (!ParseNumber(text, seconds) || seconds < 0.0)
            return Fail("time \"" + text + "\" is not a number of seconds");
        return true;
    }

    // Splits at the first '-', so a negative start leaves nothing before it and is refused by
    // ReadTime.
    bool ReadSpan(const juce::String& text, double& from, double& to)
    {
        if (!text.containsChar('-'))
            return Fail("\"" + text + "\" is not a span from-to in seconds");
        if (!ReadTime(text.upToFirstOccurrenceOf("-", false, false), from) ||
            !ReadTime(text.fromFirstOccurrenceOf("-", false, false), to))
            return false;
        // Equal times are refused too, so a span that passes has a positive duration in seconds.
        if (to <= from)
            return Fail("span " + text + " ends before it starts");
        // The end may equal the input's length, because a span stops there; CheckPosition is
        // stricter for single changes.
        if (ToSamples(to) > length)
            return Fail(Beyond(to));
        return true;
    }

    /** A change must fall within the input to act at all. */
    bool CheckPosition(double seconds)
    {
        // With 48000 samples at 48 kHz the last usable position is 47999, so a change at 1.0 s is
        // refused.
        if (ToSamples(seconds) >= length)
            return Fail(Beyond(seconds));
        return true;
    }

    bool ReadTarget(const juce::String& assignment, int& index, juce::String& value)
    {
        juce::String name;
        if (!SplitAssignment(assignment, name, value))
            return Fail("\"" + assignment + "\" is not Name=value");
        // ResolveParameter writes the message into error itself, so no Fail is needed here.
        index = ResolveParameter(plugin, name, error);
        return index >= 0;
    }

    // The index goes into the parameter list unchecked and must come from a successful ReadTarget.
    bool Resolve(int index, const juce::String& text, float& value)
    {
        return ResolveValue(*plugin.getParameters()[index], text, value, error);
    }

    // Rounds to the nearest sample. The range checks use this same rounding, so they judge the
    // position that is stored.
    juce::int64 ToSamples(double seconds) const { return static_cast<juce::int64>(std::llround(seconds * sampleRate)); }

    juce::String Beyond(double seconds) const
    {
        return juce::String(seconds, 3) + " s lies beyond the input (" +
               juce::String(static_cast<double>(length) / sampleRate, 3) + " s)";
    }

    // Start times are padded to six characters, so timeline entries line up up to 999.99 s.
    static juce::String Seconds(double s) { return juce::String(s, 2).paddedLeft(' ', 6) + " s"; }
    static juce::String Span(double from, double to)
    {
        return juce::String(from, 2).paddedLeft(' ', 6) + "-" + juce::String(to, 2) + " s";
    }

    bool Fail(const juce::String& message)
    {
        error = message;
        return false;
    }

    juce::AudioProcessor& plugin;
    const double sampleRate;
    // The input's length in samples, the limit for every time in the script.
    const juce::int64 length;
};
} // namespace

// Appends to performance without clearing it. On failure it keeps what the earlier lines added,
// with the changes unsorted and no timeline text.
bool ReadPerformance(const juce::String& name, const juce::String& script, juce::AudioProcessor& plugin,
                     double sampleRate, juce::int64 length, Performance& performance, juce::String& error)
{
    juce::StringArray lines;
    lines.addLines(script);
    LineReader reader(plugin, sampleRate, length);
    std::vector<TimelineEntry> timeline;
    for (int i = 0; i < lines.size(); ++i)
    {
        // A '#' starts a comment anywhere in a line, even inside a span's description.
        const auto line = lines[i].upToFirstOccurrenceOf("#", false, false).trim();
        if (line.isEmpty())
            continue;
        // Read separates fields at spaces only, so tabs must become spaces first.
        if (!reader.Read(line.replaceCharacter('\t', ' '), performance, timeline))
        {
            // Blank and comment lines count too, so the number matches the script as an editor
            // shows it.
            error = name + ":" + juce::String(i + 1) + ": " + reader.error;
            return false;
        }
    }
    // The sort is stable: changes on the same sample keep their script order, and the later line
    // comes last. Spans are not sorted.
    std::stable_sort(performance.changes.begin(), performance.changes.end(),
                     [](const auto& x, const auto& y)
                     {
                         return x.samplePosition < y.samplePosition;
                     });
    std::stable_sort(timeline.begin(), timeline.end(),
                     [](const auto& x, const auto& y)
                     {
                         return x.seconds < y.seconds;
                     });
    for (const auto& entry : timeline)
        performance.timeline.add(entry.text);
    return true;
}
} // namespace vornax::render
