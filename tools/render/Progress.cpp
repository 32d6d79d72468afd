/*
 * Keeps one stderr line current while a render runs: Update drops calls that come too early or too
 * close together, Show redraws the line, and Finish completes it only if one was drawn.
 */
#include "Progress.h"

#include <cstdio>
#include <unistd.h>

namespace vornax::render
{
namespace
{
constexpr double kQuietMs = 1000.0;
constexpr double kUpdateMs = 100.0;
} // namespace

Progress::Progress(juce::int64 totalSamples, double sampleRate)
    : total(totalSamples)
    , rate(sampleRate)
    , enabled(isatty(STDERR_FILENO) != 0)
    , startMs(juce::Time::getMillisecondCounterHiRes())
{
}

void Progress::Update(juce::int64 doneSamples)
{
    if (!enabled)
        return;
    const double now = juce::Time::getMillisecondCounterHiRes();
    // A render under a second stays silent; after that, redraws are at least 100 ms apart however
    // small the blocks are.
    if (now - startMs < kQuietMs || now - lastShownMs < kUpdateMs)
        return;
    Show(doneSamples, now);
}

void Progress::Finish()
{
    if (!shown)
        return;
    Show(total, juce::Time::getMillisecondCounterHiRes());
    std::fputc('\n', stderr);
}

void Progress::Show(juce::int64 doneSamples, double now)
{
    // An empty render counts as 100 percent, which avoids dividing by zero.
    const double percent = total > 0 ? 100.0 * static_cast<double>(doneSamples) / static_cast<double>(total) : 100.0;
    const double audioSeconds = static_cast<double>(doneSamples) / rate;
    const double wallSeconds = (now - startMs) / 1000.0;
    std::fprintf(stderr, "\rrendering %3.0f%%  %.1fx real time ", percent, audioSeconds / wallSeconds);
    std::fflush(stderr);
    lastShownMs = now;
    shown = true;
}
} // namespace vornax::render
