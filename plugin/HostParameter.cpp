#include "HostParameter.h"

#include "ParamTables.h"
#include "PluginProcessor.h"

HostParameter::HostParameter(PluginProcessor& owner, HostParamIndex_t index)
    : juce::AudioProcessorParameterWithID(juce::ParameterID(gHostParaTable[index].name, 1), gHostParaTable[index].name)
    , processor(owner)
    , paramIndex(index)
{
}

float HostParameter::getValue() const { return processor.getParameter(paramIndex); }

void HostParameter::setValue(float newValue) { processor.setParameter(paramIndex, newValue); }

float HostParameter::getDefaultValue() const
{
    const auto& record = gHostParaTable[paramIndex];
    return static_cast<float>(record.defaultValue - record.min) / static_cast<float>(record.max - record.min);
}

juce::String HostParameter::getName(int maximumStringLength) const
{
    return processor.getParameterName(paramIndex).substring(0, maximumStringLength);
}

juce::String HostParameter::getText(float value, int maximumStringLength) const
{
    return processor.GetParameterTextForValue(paramIndex, value).substring(0, maximumStringLength);
}

float HostParameter::getValueForText(const juce::String& text) const
{
    return processor.GetParameterValueForText(paramIndex, text);
}
