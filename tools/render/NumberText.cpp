#include "NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vornax::render
{
bool ParseNumber(const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    const char* begin = trimmed.toRawUTF8();
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(begin, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool ParseInteger(const juce::String& text, juce::int64& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    const char* begin = trimmed.toRawUTF8();
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(begin, &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    value = static_cast<juce::int64>(parsed);
    return true;
}
} // namespace vornax::render
