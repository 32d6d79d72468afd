#include "NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vornax::render
{
namespace
{
/** Reads text with parse (a strtod-like function) and accepts it only when nothing is left over. */
template <typename T, typename Parse> bool ParseWhole(const juce::String& text, T& value, Parse parse)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    char* end = nullptr;
    errno = 0;
    const T parsed = parse(trimmed.toRawUTF8(), &end);
    if (errno != 0 || *end != '\0')
        return false;
    value = parsed;
    return true;
}
} // namespace

bool ParseNumber(const juce::String& text, double& value)
{
    double parsed = 0.0;
    if (!ParseWhole(text, parsed,
                    [](const char* s, char** end)
                    {
                        return std::strtod(s, end);
                    }) ||
        !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool ParseInteger(const juce::String& text, juce::int64& value)
{
    long long parsed = 0;
    if (!ParseWhole(text, parsed,
                    [](const char* s, char** end)
                    {
                        return std::strtoll(s, end, 10);
                    }))
        return false;
    value = static_cast<juce::int64>(parsed);
    return true;
}
} // namespace vornax::render
