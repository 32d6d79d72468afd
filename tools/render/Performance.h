#pragma once

#include "PluginHost.h"

#include <vector>

/**
    A performance script: timed parameter changes and the named spans they play, one per line.

        # a comment ("#" starts one anywhere)
        dry  1-2    the test signal as it is
        play 2-8    HPF: the scene knob sweeps a resonant high-pass up
        at   2      ScnHpf=ON
        ramp 2-7    ScnKnobRot=0%..80%

    Times are seconds of the input. "at" sets a value; "ramp" moves one from the first value to
    the second in small steps; values are host values 0..1 or the parameter's texts. "play" names
    what is heard from one time to another, an effect that changes the audio; "dry" names a span
    where the plug-in should leave it as it is. Both are printed, and the render reports how much
    the output differs from the input there.
*/
namespace vornax::render
{
struct PlaySpan
{
    juce::int64 from = 0;
    juce::int64 to = 0;
    juce::String what;
    bool dry = false; // the output should equal the input here
};

struct Performance
{
    std::vector<vornax::host::ParameterChange> changes; // in the order of their positions
    std::vector<PlaySpan> spans;
    juce::StringArray timeline; // the script in time order, for printing
};

/** Reads the text of the script file named name for a render at sampleRate of an input of
    length samples. On failure error holds "name:line: what is wrong". */
bool ReadPerformance(const juce::String& name, const juce::String& script, juce::AudioProcessor& plugin,
                     double sampleRate, juce::int64 length, Performance& performance, juce::String& error);
} // namespace vornax::render
