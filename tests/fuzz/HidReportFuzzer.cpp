// Feeds the unit's reports to one plug-in instance through the whole link: a simulated unit on a
// simulated bus sends every report, so the report filter, the duplicate rule, the link object
// and the instance's response handling and decoding all see it; the unit answers the colour
// and link requests as the real one does. Input: a link state byte, then chunks of one header
// byte h (length h % 65, kind h / 65: 1 makes the chunk a state report, 2 a response report,
// 3 a connection event (unplug, plug, plug-and-play switched, link button), else the bytes as
// they are) followed by that many bytes.
#include "HidReportFuzzInput.h"
#include "PluginProcessor.h"
#include "hid/HidUtil.h"
#include "hid/LinkContext.h"
#include "platform/fake/FakeHid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
using vornax::platform::FakeHidBus;
using vornax::platform::FakeHidUnit;

constexpr const char* kUnitPath = "/dev/hidraw0";
constexpr int kTurnsPerEvent = 2; // a listing and the answers to what it started

/** An open editor that takes every message and shows nothing. */
class SilentEditor : public EditorSink
{
public:
    bool PostQueue(int, int, const char*, GuiMessageId_t) override { return true; }
    int GetDisplayedValueOfComp(HostParamIndex_t) const override { return PARAM_VALUE_NONE; }
    bool IsCustomAreaAnimating() const override { return false; }
};

struct SilentAlerts : LinkAlertSink
{
    void ShowWarning(const juce::String&, const juce::String&) override {}
};

struct Instance
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::shared_ptr<FakeHidBus> bus = std::make_shared<FakeHidBus>();
    std::shared_ptr<FakeHidUnit> unit;
    vornax::platform::ManualRunLoop loop;
    SilentAlerts alerts;
    LinkContext context;
    SilentEditor editor;
    std::unique_ptr<PluginProcessor> processor;

    Instance()
    {
        context.makeBackend = [b = bus]
        {
            return b->MakeBackend();
        };
        context.runLoop = &loop;
        context.enumerateEveryTurns = 1;
        context.counterLibraryPath = VORNAX_FUZZ_COUNTER_PATH;
        context.bundlePath = "/fuzz/VORNAX Plug-in.vst3";
        context.alerts = &alerts;
        Plug();
        processor = std::make_unique<PluginProcessor>();
        Model().SetLinkContext(&context);
        Model().SetGuiEditor(&editor);
        Model().InitHid(false);
        loop.Turn(kTurnsPerEvent);
    }
    ParamManager& Model() { return processor->GetParamManager(); }
    void Plug()
    {
        unit = bus->Plug(kUnitPath, HidUtil::kVendorId, HidUtil::HidDeviceType[1]);
        unit->SetColourAnswer(FakeHidUnit::Answer::Once, 1);
        unit->SetLinkAnswer(FakeHidUnit::Answer::Once);
    }
    void Event(int event)
    {
        switch (event)
        {
            case 0:
                if (unit != nullptr)
                    bus->Unplug(kUnitPath);
                unit = nullptr;
                break;
            case 1:
                if (unit == nullptr)
                    Plug();
                break;
            case 2: Model().SetPlugAndPlayState(!Model().IsPlugAndPlayOn()); break;
            default:
                Model().SetLinkState(Model().GetInternalParamInt(INTERNAL_PARAM_LINK) == LINK_STATE_LINKED
                                         ? LINK_STATE_UNLINKED
                                         : LINK_STATE_LINKED);
                break;
        }
        loop.Turn(kTurnsPerEvent);
    }
    /** Every input starts from a plugged unit and plug-and-play on. */
    void Restore()
    {
        if (unit == nullptr)
            Plug();
        Model().SetPlugAndPlayState(true);
        loop.Turn(kTurnsPerEvent);
        unit->ClearOutputReports();
    }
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
    auto& model = instance->Model();
    vornax::fuzz::ForEachReport(
        data, size,
        [&](int linkState)
        {
            model.SetInternalParamInt(INTERNAL_PARAM_LINK, linkState, true);
        },
        [&](const unsigned char* report, std::size_t length)
        {
            if (instance->unit != nullptr)
                instance->unit->InjectReport(vornax::platform::Report(report, report + length));
            instance->loop.Turn();
            model.DeliverHostRequests();
        },
        [&](int event)
        {
            instance->Event(event);
            model.DeliverHostRequests();
        });
    instance->Restore();
    return 0;
}
