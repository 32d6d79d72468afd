/*
 * Turns the two halves of an assignment into what the host works with: a parameter index and a
 * value from 0 to 1. SplitAssignment cuts the text, ResolveParameter looks up the name and
 * ResolveValue reads the value against that parameter. On failure the two resolvers fill error
 * with a finished message, while SplitAssignment leaves the wording to its caller.
 */
#include "ParameterValues.h"

#include "NumberText.h"
#include "PluginHost.h"

namespace vornax::render
{
namespace
{
constexpr int kTextLength = 256;

juce::String Quoted(const juce::String& s) { return "\"" + s + "\""; }
} // namespace

int ResolveParameter(juce::AudioProcessor& plugin, const juce::String& name, juce::String& error)
{
    const int index = vornax::host::FindParameter(plugin, name);
    if (index < 0)
        error = "no parameter named " + Quoted(name) + " (--list shows them)";
    return index;
}

bool ResolveValue(const juce::AudioProcessorParameter& p, const juce::String& text, float& value, juce::String& error)
{
    const auto name = p.getName(kTextLength);
    double number = 0.0;
    // Numbers are settled before texts: "50" is refused as out of range even if the parameter
    // shows it, while "50%" goes on to the text comparison.
    if (ParseNumber(text, number))
    {
        if (number < 0.0 || number > 1.0)
        {
            error = "value " + text + " of " + name + " lies outside the host range 0..1";
            return false;
        }
        value = static_cast<float>(number);
        return true;
    }
    // A text counts only when the parameter shows that same text for the value it maps to, so a
    // misspelt text is refused rather than read as some default.
    const auto wanted = text.trim();
    const float candidate = p.getValueForText(wanted);
    if (wanted.isNotEmpty() && p.getText(candidate, kTextLength).trim().equalsIgnoreCase(wanted))
    {
        value = candidate;
        return true;
    }
    error = "value " + Quoted(text) + " of " + name + " is neither a host value 0..1 nor one of its texts (" +
            Quoted(p.getText(0.0f, kTextLength)) + " .. " + Quoted(p.getText(1.0f, kTextLength)) + ")";
    return false;
}

bool SplitAssignment(const juce::String& assignment, juce::String& name, juce::String& value)
{
    // Later equals signs stay in the value: "A=B=C" gives "A" and "B=C".
    if (!assignment.containsChar('='))
        return false;
    name = assignment.upToFirstOccurrenceOf("=", false, false).trim();
    value = assignment.fromFirstOccurrenceOf("=", false, false).trim();
    return name.isNotEmpty() && value.isNotEmpty();
}
} // namespace vornax::render
