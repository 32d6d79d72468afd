#include "NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vornax::render
{
namespace
{
/** Whether text is written in decimal: [+-]digits[.digits][e[+-]digits], with digits on at
    least one side of the point. strtod alone would also take hexadecimal, "inf" and "nan". */
bool Decimal(const char* text)
{
    auto digits = [&text]
    {
        const char* start = text;
        while (*text >= '0' && *text <= '9')
            ++text;
        return text != start;
    };
    auto sign = [&text]
    {
        if (*text == '+' || *text == '-')
            ++text;
    };
    sign();
    const bool whole = digits();
    const bool fraction = *text == '.' && (++text, digits());
    if (!whole && !fraction)
        return false;
    if (*text == 'e' || *text == 'E')
    {
        ++text;
        sign();
        if (!digits())
            return false;
    }
    return *text == '\0';
}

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
    if (!Decimal(text.trim().toRawUTF8()) ||
        !ParseWhole(text, parsed,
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
