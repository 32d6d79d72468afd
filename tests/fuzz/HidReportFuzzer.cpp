// Feeds the unit-report decoding of one plug-in instance with reports of every length and
// content. Input: a link state byte, then chunks of one header byte h (length h % 65, kind
// h / 65: 1 makes the chunk a state report, 2 a response report, else the bytes as they are)
// followed by that many report bytes.
#include "HidReportFuzzInput.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
/** An open editor that takes every message and shows nothing. */
class SilentEditor : public EditorSink
{
public:
    bool PostQueue(int, int, const char*, GuiMessageId_t) override { return true; }
    int GetDisplayedValueOfComp(HostParamIndex_t) const override { return PARAM_VALUE_NONE; }
    bool IsCustomAreaAnimating() const override { return false; }
};

struct Instance
{
    juce::ScopedJuceInitialiser_GUI juce;
    SilentEditor editor;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    Instance() { processor->GetParamManager().SetGuiEditor(&editor); }
};

Instance* instance = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    instance = new Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& model = instance->processor->GetParamManager();
    vornax::fuzz::ForEachReport(
        data, size,
        [&](int linkState)
        {
            model.SetInternalParamInt(INTERNAL_PARAM_LINK, linkState, true);
        },
        [&](const unsigned char* report, std::size_t length)
        {
            model.NotifyHidHostInData(report, length);
            model.DeliverHostRequests();
        });
    return 0;
}
