#pragma once

// One plug-in instance on a link context of the test: its own clock, a recording editor and a
// recording host, attached to the given bundle's link the way the factory does.

#include "FakeParamClock.h"
#include "HostRecorder.h"
#include "LinkTestSupport.h"
#include "ProcessorHarness.h"
#include "RecordingEditor.h"

#include <cmath>
#include <memory>

struct HeldModifiers : ModifierSource
{
    juce::ModifierKeys keys;
    juce::ModifierKeys GetCurrentModifiers() const override { return keys; }
};

class LinkedInstance
{
public:
    explicit LinkedInstance(LinkContext& context, bool initHid = true)
    {
        clock.Attach(Model());
        Model().SetLinkContext(&context);
        Model().SetModifierSource(&modifiers);
        Model().SetGuiEditor(&editor);
        p->addListener(&recorder);
        if (initHid)
            Model().InitHid(true);
    }
    ~LinkedInstance()
    {
        Model().SetGuiEditor(nullptr);
        p->removeListener(&recorder);
    }

    ParamManager& Model() { return p->GetParamManager(); }
    int Link() { return Model().GetInternalParamInt(INTERNAL_PARAM_LINK); }
    /** Delivers what the model asked the host for and returns it. */
    std::vector<vornax::test::HostEvent> Deliver()
    {
        Model().DeliverHostRequests();
        return recorder.Take();
    }
    /** A host event's value in the parameter's integer range. */
    int IntValue(const vornax::test::HostEvent& e)
    {
        const auto i = static_cast<HostParamIndex_t>(e.index);
        const int min = Model().GetHostParamMin(i);
        const int max = Model().GetHostParamMax(i);
        return min + static_cast<int>(std::lround(e.value * static_cast<float>(max - min)));
    }
    std::vector<GuiQueueEntry> Messages(GuiMessageId_t kind)
    {
        std::vector<GuiQueueEntry> out;
        for (const auto& e : editor.Drain())
            if (e.id == kind)
                out.push_back(e);
        return out;
    }

    vornax::test::FakeParamClock clock; // outlives the processor, whose model stops its timers
    HeldModifiers modifiers;
    vornax::test::RecordingEditor editor;
    vornax::test::ProcessorRecorder recorder;
    std::unique_ptr<PluginProcessor> p = vornax::test::MakeProcessor();
};

/** The request type of each output report the unit received. */
inline std::vector<int> RequestTypes(const FakeHidUnit& unit)
{
    std::vector<int> types;
    for (const auto& r : unit.OutputReports())
        types.push_back(r.size() > 3 ? r[3] : -1);
    return types;
}
