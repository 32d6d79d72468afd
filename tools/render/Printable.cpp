#include "Printable.h"

namespace vornax::render
{
namespace
{
constexpr juce::juce_wchar kFirstPrintable = 0x20;
constexpr juce::juce_wchar kDelete = 0x7f;
constexpr juce::juce_wchar kLastC1 = 0x9f;
constexpr juce::juce_wchar kLastByte = 0xff;
constexpr juce::juce_wchar kLastCodePoint = 0x10ffff;

/** A Unicode scalar value: a code point that is not half of a UTF-16 surrogate pair. */
bool Scalar(juce::juce_wchar c) { return c <= kLastCodePoint && (c < 0xd800 || c > 0xdfff); }

/** Invisible characters that change how a terminal shows the line: line and paragraph
    separators, and the bidirectional overrides and isolates that reorder what follows. */
bool Reorders(juce::juce_wchar c)
{
    return c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

bool Shown(juce::juce_wchar c)
{
    if (c < kFirstPrintable || (c >= kDelete && c <= kLastC1))
        return false;
    return !Reorders(c) && Scalar(c);
}

juce::String Escape(juce::juce_wchar c)
{
    if (c <= kLastByte)
        return "\\x" + juce::String::toHexString(static_cast<int>(c)).paddedLeft('0', 2);
    return "\\u{" + juce::String::toHexString(static_cast<int>(c)) + "}";
}
} // namespace

juce::String Printable(const juce::String& text)
{
    juce::String shown;
    shown.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        shown += Shown(c) ? juce::String::charToString(c) : Escape(c);
    }
    return shown;
}

juce::String PrintableBytes(const char* bytes)
{
    juce::String shown;
    for (auto* b = reinterpret_cast<const unsigned char*>(bytes); *b != 0; ++b)
        shown += *b >= kFirstPrintable && *b < kDelete ? juce::String::charToString(*b) : Escape(*b);
    return shown;
}
} // namespace vornax::render
