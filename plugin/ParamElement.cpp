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
    const double rounded = static_cast<double>(scaled) + 0.5;
    // A value far outside the range, or not a number, only has to stay outside it: converting
    // such a float to int is undefined.
    if (!(rounded >= min - 1.0))
        return min - 1;
    if (rounded > max + 1.0)
        return max + 1;
    return static_cast<int>(rounded);
}

juce::String ParamElement::GetParamTextFor(int v) const
{
    const int percent = static_cast<int>(ConvertIntToHostScaling(v) * 100.0f);
    return juce::String(percent) + "%";
}

juce::String ParamButton::GetParamTextFor(int v) const { return v == GetMaxParamInt() ? "ON" : "OFF"; }
