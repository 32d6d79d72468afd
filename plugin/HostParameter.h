#pragma once

#include "ParamTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PluginProcessor;

/**
    The wrappers' view of one host parameter. Every call forwards to the processor's own
    parameter operations, so the parameter model stays the only holder of the value. Its ID is
    the parameter's name (LV2 uses it in the plug-in's URIs); VST3 uses the index as the ID.
*/
class HostParameter : public juce::AudioProcessorParameterWithID
{
public:
    HostParameter(PluginProcessor& owner, HostParamIndex_t index);

    /** The value applied: for a host value between two steps, the nearest step. */
    float getValue() const override;
    /** Applies the nearest step; a stepped parameter (a button or selector) given a value
        between its steps then tells the host the step, on the message thread. */
    void setValue(float newValue) override;
    /** The table default as a host value, so every host resets to the state a new instance has. */
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    juce::String getText(float value, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isAutomatable() const override { return true; }

private:
    PluginProcessor& processor;
    const HostParamIndex_t paramIndex;
};
