#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/**
    One integer parameter built from a table record. The host sees (value - min) / (max - min).
    The element never checks its value against min and max: callers do.
    The value is read and written from the audio, host and message threads, so it is atomic.
*/
class ParamElement
{
public:
    ParamElement() = default;
    virtual ~ParamElement() = default;

    void SetParams(int type, int defaultValue, const juce::String& name, int min, int max);

    void SetParamInt(int v) { current.store(v, std::memory_order_relaxed); }
    int GetCurrentParamInt() const { return current.load(std::memory_order_relaxed); }
    int GetMinParamInt() const { return min; }
    int GetMaxParamInt() const { return max; }
    int GetParamType() const { return type; }
    const juce::String& GetParamName() const { return name; }
    void SetTakeOverFlag(bool caughtUp) { takeOver.store(caughtUp, std::memory_order_relaxed); }
    bool IsTakeOverNow() const { return takeOver.load(std::memory_order_relaxed); }

    /** The host view of the current value, 0..1. */
    float GetCurrentParamFloat() const { return ConvertIntToHostScaling(GetCurrentParamInt()); }
    /** The host view (v - min) / (max - min) of v, in single precision. */
    float ConvertIntToHostScaling(int v) const;
    /** min + (max - min) x, rounded to the nearest integer; far outside the range, or for a NaN,
        min - 1 or max + 1. */
    int ConvertHostToIntScaling(float x) const;

    /** The text the host shows for the current value. */
    juce::String GetParamText() const { return GetParamTextFor(GetCurrentParamInt()); }
    /** The text the host shows for v: the integer percent of its host view followed by "%". */
    virtual juce::String GetParamTextFor(int v) const;

    ParamElement(const ParamElement&) = delete;
    ParamElement& operator=(const ParamElement&) = delete;

private:
    static constexpr int kDefaultMax = 127;

    juce::String name;
    int type = 0;
    int min = 0;
    int max = kDefaultMax;
    std::atomic<int> current{0};
    std::atomic<bool> takeOver{false};
};

/** An on/off parameter: its text is "ON" at max, else "OFF". */
class ParamButton : public ParamElement
{
public:
    juce::String GetParamTextFor(int v) const override;
};
