#include "ParamClock.h"

std::int64_t MultiTimerClock::GetMicroTime() const
{
    constexpr double kMicrosPerSecond = 1.0e6;
    constexpr double kMillisPerSecond = 1.0e3;
    const auto ticksPerSecond = static_cast<double>(juce::Time::getHighResolutionTicksPerSecond());
    // A tick counter coarser than a millisecond is no better than the millisecond counter.
    if (kMillisPerSecond / ticksPerSecond >= 1.0)
        return static_cast<std::int64_t>(juce::Time::getMillisecondCounterHiRes() * kMillisPerSecond);
    return static_cast<std::int64_t>(static_cast<double>(juce::Time::getHighResolutionTicks()) /
                                     (ticksPerSecond / kMicrosPerSecond));
}
