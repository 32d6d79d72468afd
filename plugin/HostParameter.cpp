#include "HostParameter.h"

#include "ParamTables.h"
#include "PluginProcessor.h"

#include <cmath>

HostParameter::HostParameter(PluginProcessor& owner, HostParamIndex_t index)
    : juce::AudioProcessorParameterWithID(juce::ParameterID(gHostParaTable[index].name, 1), gHostParaTable[index].name)
    , processor(owner)
    , paramIndex(index)
{
}

namespace
{
// Fewer steps than the host's percent texts show: buttons and selectors. Finer parameters
// (tempo, knobs) apply a host value within a percent of it and are not reported back.
constexpr int kShownPercentSteps = 100;
} // namespace

float HostParameter::getValue() const { return processor.getParameter(paramIndex); }

void HostParameter::setValue(float newValue)
{
    processor.setParameter(paramIndex, newValue);
    auto& model = processor.GetParamManager();
    const auto& element = model.GetHostParamElement(paramIndex);
    const bool stepped = element.GetMaxParamInt() - element.GetMinParamInt() < kShownPercentSteps;
    // A host value between two steps applies the nearest one: the host's own view follows it.
    if (stepped && std::isfinite(newValue) && element.GetCurrentParamFloat() != newValue)
        model.RequestValueReport(paramIndex);
}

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
