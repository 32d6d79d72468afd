#pragma once

#include <juce_core/juce_core.h>

namespace vornax::render
{
/** The plug-in's delay in samples at this rate, block size and channel count, measured with an
    impulse through an instance of its own: the plug-in need not report it. -1 when the impulse
    does not come back. */
int MeasureDelay(const juce::File& bundle, double sampleRate, int blockSize, int channels);
} // namespace vornax::render
