#include "ParamElement.h"

void ParamElement::SetParams(int newType, int defaultValue, const juce::String& newName, int newMin, int newMax)
{
    type = newType;
    SetParamInt(defaultValue);
    name = newName;
    min = newMin;
    max = newMax;
}

float ParamElement::ConvertIntToHostScaling(int v) const
{
    const float numerator = static_cast<float>(v) - static_cast<float>(min);
    const float denominator = static_cast<float>(max - min);
    return numerator / denominator;
}

int ParamElement::ConvertHostToIntScaling(float x) const
{
    const float scaled = static_cast<float>(min) + static_cast<float>(max - min) * x;
    return static_cast<int>(static_cast<double>(scaled) + 0.5);
}

juce::String ParamElement::GetParamTextFor(int v) const
{
    const int percent = static_cast<int>(ConvertIntToHostScaling(v) * 100.0f);
    return juce::String(percent) + "%";
}

juce::String ParamButton::GetParamTextFor(int v) const { return v == GetMaxParamInt() ? "ON" : "OFF"; }
