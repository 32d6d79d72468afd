// Restores arbitrary bytes as a saved state. Nothing may crash or be undefined, every value must
// stay within its range, and what the instance then saves must restore to exactly itself.

#include "PluginProcessor.h"

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kNudgeLimit = 9975;
constexpr int kNudgeStep = 25;

void Require(bool holds, const char* what, int index)
{
    if (holds)
        return;
    std::fprintf(stderr, "state fuzzer: %s (%d)\n", what, index);
    std::abort();
}

/** An open editor: takes the messages and checks what the model asks it to show. */
class CheckingEditor : public EditorSink
{
public:
    bool PostQueue(int, int, const char*, GuiMessageId_t) override { return true; }
    int GetDisplayedValueOfComp(HostParamIndex_t) const override { return PARAM_VALUE_NONE; }
    void SetCustomArea(bool) override {}
    void ShowCustomPage(int page) override
    {
        Require(page >= FX_CUSTOM_SELECT_RHYTHM && page <= FX_CUSTOM_SELECT_RELEASE, "editor shown an unknown page",
                page);
    }
};

struct Instance
{
    Instance() { processor.GetParamManager().SetGuiEditor(&editor); }

    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    CheckingEditor editor;
};

// One instance for the whole run, kept to the end, so every input starts where the last ended.
PluginProcessor& Processor()
{
    static auto* instance = new Instance();
    return instance->processor;
}

void RequireInRange(PluginProcessor& p)
{
    const auto& m = p.GetParamManager();
    for (int i = 0; i < HOST_PARAM_NONE; ++i)
    {
        const auto index = static_cast<HostParamIndex_t>(i);
        const int v = m.GetHostParamInt(index);
        Require(v >= m.GetHostParamMin(index) && v <= m.GetHostParamMax(index), "host value out of range", i);
    }
    for (int i = 0; i < INTERNAL_PARAM_NONE; ++i)
    {
        const auto index = static_cast<InternalParamIndex_t>(i);
        const int v = m.GetInternalParamInt(index);
        if (index == INTERNAL_PARAM_NUDGE)
        {
            Require(v >= -kNudgeLimit && v <= kNudgeLimit && v % kNudgeStep == 0, "nudge out of range", v);
            Require(v == p.GetBeatManager().GetNudgeCount(), "nudge differs from the clock's", v);
            continue;
        }
        Require(v >= m.GetInternalParamMin(index) && v <= m.GetInternalParamMax(index), "internal value out of range",
                i);
    }
    const int page = m.GetCustomFxSelect();
    Require(page >= FX_CUSTOM_SELECT_RHYTHM && page <= FX_CUSTOM_SELECT_RELEASE, "page out of range", page);
    Require(m.GetGuiModelColour() == MODEL_COLOUR_BLACK, "unknown colour", m.GetGuiModelColour());
}

juce::MemoryBlock Save(PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kMaxSize = 1 << 20;
    if (size > kMaxSize)
        return 0;
    auto& p = Processor();
    p.setStateInformation(data, static_cast<int>(size));
    RequireInRange(p);

    const auto saved = Save(p);
    p.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    RequireInRange(p);
    Require(Save(p) == saved, "a saved state does not restore to itself", static_cast<int>(saved.getSize()));
    return 0;
}
