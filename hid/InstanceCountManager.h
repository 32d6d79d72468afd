#pragma once

#include <juce_core/juce_core.h>

#include <optional>

struct LinkContext;

/**
    Loads the instance-counter library and calls it. The library keeps one count and one bundle
    path for the whole process, so that only one plug-in bundle at a time owns the unit. It is
    opened once per image and closed when this object goes.
*/
class InstanceCountManager
{
public:
    explicit InstanceCountManager(LinkContext& context);
    ~InstanceCountManager();

    /** Opens the library and resolves its functions unless already done; false on failure,
        with the matching alert when alerts are allowed. */
    bool Load(bool showAlerts);
    bool IsLoaded() const { return pGetFilePath != nullptr; }

    void Increment();
    void Decrement();
    int GetCount();
    void SetFilePath(const juce::String& path);
    /** Takes the unit for the bundle at path in one step: kAcquireFirst, kAcquireShared or
        kAcquireRefused (InstanceCounter.h). A library without the one-step function is asked
        step by step. */
    int Acquire(const juce::String& path);
    /** The recorded owner's path; empty optional when the library records none. */
    std::optional<juce::String> GetFilePath();

private:
    void Close();

    LinkContext& context;
    void (*pIncrementInstance)() = nullptr;
    void (*pDecrementInstance)() = nullptr;
    int (*pGetInstanceCount)() = nullptr;
    void (*pSetFilePath)(const char*) = nullptr;
    const char* (*pGetFilePath)() = nullptr;
    int (*pAcquireInstance)(const char*) = nullptr; // optional
};
