/*
 * Turns the text of a skin manifest into SkinEntry records and reads typed values out of them.
 * ParseManifest works line by line and throws at the first malformed one, so a caller gets either
 * the complete list or none. Options stay strings in params until a getter converts them, and a
 * getter returns its fallback when the key is absent.
 */
#include "Manifest.h"

#include <set>
#include <stdexcept>

juce::String SkinEntry::Get(const juce::String& key, const juce::String& fallback) const
{
    return params.containsKey(key) ? params[key] : fallback;
}

float SkinEntry::GetFloat(const juce::String& key, float fallback) const
{
    return params.containsKey(key) ? params[key].getFloatValue() : fallback;
}

int SkinEntry::GetInt(const juce::String& key, int fallback) const
{
    return params.containsKey(key) ? params[key].getIntValue() : fallback;
}

// The value is written as bare hex digits, since a '#' would start a comment in the manifest. The
// alpha bits are forced on, so 3ee07a yields 0xff3ee07a and a parsed colour is opaque.
juce::Colour SkinEntry::GetColour(const juce::String& key, juce::Colour fallback) const
{
    if (!params.containsKey(key))
        return fallback;
    return juce::Colour(static_cast<juce::uint32>(params[key].getHexValue64() | 0xff000000u));
}

// Entries are split at blanks, so a text has to write '~' where it wants a space: ADD~FX|UP
// becomes "ADD FX" above "UP".
juce::String SkinEntry::GetText() const { return Get("text").replaceCharacter('|', '\n').replaceCharacter('~', ' '); }

namespace
{
[[noreturn]] void Fail(int line, const juce::String& why)
{
    throw std::runtime_error(("manifest line " + juce::String(line) + ": " + why).toStdString());
}

juce::Point<int> ParsePlacement(const juce::String& token, int line)
{
    const auto xy = juce::StringArray::fromTokens(token.substring(1), ",", "");
    if (xy.size() != 2 || !xy[0].containsOnly("-0123456789") || !xy[1].containsOnly("-0123456789"))
        Fail(line, "bad placement " + token);
    return {xy[0].getIntValue(), xy[1].getIntValue()};
}
} // namespace

std::vector<SkinEntry> ParseManifest(const juce::String& text)
{
    std::vector<SkinEntry> entries;
    std::set<juce::String> names;
    const auto lines = juce::StringArray::fromLines(text);
    for (int i = 0; i < lines.size(); ++i)
    {
        const int lineNumber = i + 1;
        const auto content = lines[i].upToFirstOccurrenceOf("#", false, false).trim();
        if (content.isEmpty())
            continue;
        auto tokens = juce::StringArray::fromTokens(content, " \t", "");
        tokens.removeEmptyStrings();
        if (tokens.size() < 4)
            Fail(lineNumber, "expected name, width, height and recipe");

        SkinEntry entry;
        entry.line = lineNumber;
        entry.name = tokens[0];
        // Text that is not a number reads as 0, so the size check below rejects it as well.
        entry.width = tokens[1].getIntValue();
        entry.height = tokens[2].getIntValue();
        entry.recipe = tokens[3];
        if (entry.width <= 0 || entry.height <= 0)
            Fail(lineNumber, "bad size");
        if (!names.insert(entry.name).second)
            Fail(lineNumber, "duplicate name " + entry.name);
        for (int t = 4; t < tokens.size(); ++t)
        {
            // '@' is tested first, so such a token is a placement even if it contains '='. Options
            // split at their first '=', which lets the value contain more of them.
            if (tokens[t].startsWithChar('@'))
                entry.placements.push_back(ParsePlacement(tokens[t], lineNumber));
            else if (tokens[t].containsChar('='))
                entry.params.set(tokens[t].upToFirstOccurrenceOf("=", false, false),
                                 tokens[t].fromFirstOccurrenceOf("=", false, false));
            else
                Fail(lineNumber, "unexpected token " + tokens[t]);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}
