/*
 * Wires two link contexts to one fake bus, run loop and alert recorder, and builds the reports the
 * link tests inject.
 */
#include "LinkTestSupport.h"

#include <dlfcn.h>

LinkTest::LinkTest()
{
    Configure(bundleA, kBundleA);
    Configure(bundleB, kBundleB);
}

LinkTest::~LinkTest()
{
    // Releases what a test left attached. This runs before the members are destroyed, so the bus
    // and the loop still exist.
    for (auto* c : {&bundleA, &bundleB})
        while (c->hid != nullptr)
            VornHid::ReleaseInstance(*c, c->hid);
}

void LinkTest::Configure(LinkContext& context, const juce::String& bundlePath)
{
    // Captures the shared pointer by value, so the bus lives as long as the context can ask for a
    // backend.
    context.makeBackend = [b = bus]
    {
        return b->MakeBackend();
    };
    context.runLoop = &loop;
    context.enumerateEveryTurns = 1;
    context.counterLibraryPath = VORNAX_TEST_COUNTER_PATH;
    context.bundlePath = bundlePath;
    context.alerts = &alerts;
}

std::shared_ptr<FakeHidUnit> LinkTest::PlugUnit(const std::string& path)
{
    return bus->Plug(path, HidUtil::kVendorId, HidUtil::HidDeviceType[1]);
}

Report MakeReport(unsigned char first, std::size_t length, unsigned char fill)
{
    Report r(length, fill);
    if (length > 0)
        r[0] = first;
    return r;
}

Report MakeResponse(unsigned char type, unsigned char lengthOrCode, const Report& data, std::size_t length)
{
    // Room for all data comes first, then the cut: one data byte with length 5 is built as 6 bytes
    // and loses its data.
    Report r(std::max<std::size_t>(length, 5 + data.size()), 0);
    r[0] = 0x18;
    r[3] = type;
    r[4] = lengthOrCode;
    std::copy(data.begin(), data.end(), r.begin() + 5);
    r.resize(length);
    return r;
}

bool IsLibraryLoaded(const char* path)
{
    // RTLD_NOLOAD finds a library without loading it, but a hit adds a reference that must be
    // given back.
    void* h = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr)
        return false;
    ::dlclose(h);
    return true;
}
