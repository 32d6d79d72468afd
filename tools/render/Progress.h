#pragma once

#include <juce_core/juce_core.h>

namespace vornax::render
{
/** The render's progress on one updating line of stderr (percent and real-time factor), shown
    once a render has taken a second and only when stderr is a terminal. */
class Progress
{
public:
    Progress(juce::int64 totalSamples, double sampleRate);
    void Update(juce::int64 doneSamples);
    /** Ends the line, if one was shown. */
    void Finish();

private:
    void Show(juce::int64 doneSamples, double now);

    const juce::int64 total;
    const double rate;
    const bool enabled;
    const double startMs;
    double lastShownMs = 0.0;
    bool shown = false;
};
} // namespace vornax::render
