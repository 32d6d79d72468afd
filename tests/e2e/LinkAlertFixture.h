#pragma once

// Bundles copied without the instance counter, as a user may copy one into ~/.vst3 or ~/.lv2,
// loaded on a virtual display of the test process's own. The host installs no X error handler,
// so a request that the display refuses ends the test as it would end such a host. A plug-in
// image opens the display once, when it is first loaded, so a test process has one display.

#include "MessagePump.h"
#include "PluginHost.h"
#include "VirtualDisplay.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vornax::test
{
struct AlertFormat
{
    const char* name;
    const char* bundle;
    /** JUCE's VST3 hosting also makes a short-lived instance to describe the plug-in before the
        one it hands over; whether that one's box is still seen depends on how soon it goes. */
    bool loadMakesAnotherInstance;
};

inline const AlertFormat kAlertFormats[] = {{"VST3", VORNAX_VST3_BUNDLE, true}, {"LV2", VORNAX_LV2_BUNDLE, false}};

constexpr int kLoads = 2;
constexpr double kLinkRetryMs = 1500.0; // an instance without the link tries again, silently
const char* const kAlertTitle = "VORNAX Plug-in";

/** The process's display; each test file starts it while the process has one thread, before
    any plug-in image is loaded. */
inline VirtualDisplay& TheDisplay()
{
    static VirtualDisplay display;
    return display;
}

class LinkAlert : public ::testing::TestWithParam<AlertFormat>
{
protected:
    LinkAlert() { setenv("VORNAX_E2E_INSTANCE_COUNTER", "", 1); }

    void LoadInstances()
    {
        for (int i = 0; i < kLoads; ++i)
        {
            juce::String error;
            instances.push_back(vornax::host::LoadPlugin(juce::File(GetParam().bundle), 48000.0, 512, error));
            ASSERT_NE(instances.back(), nullptr) << error;
        }
    }

    /** The plug-in's framework closes its windows when its last instance goes. */
    void TearDown() override
    {
        instances.clear();
        EXPECT_TRUE(PumpUntil(
            []
            {
                return Boxes() == 0;
            },
            10000))
            << Boxes() << " boxes stay after the instances went";
    }

    static int Boxes() { return TheDisplay().CountWindowsTitled(kAlertTitle); }

    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
};
} // namespace vornax::test
