#pragma once

#include "hid/HidUtil.h"
#include "hid/LinkContext.h"
#include "hid/VornHid.h"
#include "platform/fake/FakeHid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using vornax::platform::FakeHidBus;
using vornax::platform::FakeHidUnit;
using vornax::platform::ManualRunLoop;
using vornax::platform::Report;

struct RecordingAlerts : LinkAlertSink
{
    std::vector<juce::String> texts;
    void ShowWarning(const juce::String& title, const juce::String& text) override
    {
        EXPECT_EQ(title, "VORNAX Plug-in");
        texts.push_back(text);
    }
};

/** Records what the link tells one plug-in instance. */
struct RecordingListener : VornHid::ListenerForConnect, VornHid::ListenerForReceive
{
    std::vector<bool> states;
    std::vector<Report> reports;
    std::function<void()> onNotify; // runs inside each notification
    std::vector<RecordingListener*>* callOrder = nullptr;

    void NotifyHidConnectionState(bool connected) override
    {
        states.push_back(connected);
        Note();
    }
    void NotifyHidHostInData(unsigned char* report) override
    {
        reports.emplace_back(report, report + 64);
        Note();
    }
    void Note()
    {
        if (callOrder != nullptr)
            callOrder->push_back(this);
        if (onNotify)
            onNotify();
    }
};

/** A bus, a run loop and two plug-in images (bundles) that share the build tree's counter. */
class LinkTest : public ::testing::Test
{
protected:
    static constexpr const char* kUnitPath = "/dev/hidraw3";
    static constexpr const char* kBundleA = "/plugins/VORNAX Plug-in.vst3";
    static constexpr const char* kBundleB = "/plugins/lv2/VORNAX Plug-in.lv2";

    LinkTest();
    ~LinkTest() override;

    std::shared_ptr<FakeHidUnit> PlugUnit(const std::string& path = kUnitPath);
    void Configure(LinkContext& context, const juce::String& bundlePath);

    juce::ScopedJuceInitialiser_GUI juce;
    std::shared_ptr<FakeHidBus> bus = std::make_shared<FakeHidBus>();
    ManualRunLoop loop;
    RecordingAlerts alerts;
    LinkContext bundleA;
    LinkContext bundleB;
};

/** A report of the given length: first byte, then fill. */
Report MakeReport(unsigned char first, std::size_t length, unsigned char fill = 0);
/** A response report (0x18) of the given type, its byte 4 and data from byte 5. */
Report MakeResponse(unsigned char type, unsigned char lengthOrCode, const Report& data, std::size_t length = 64);
/** Whether the library at path is loaded in this process. */
bool IsLibraryLoaded(const char* path);
