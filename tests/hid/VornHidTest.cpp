/*
 * Checks the link between plug-in instances and a simulated HID unit: connection notices, request
 * bytes, retries, listener lists and the instance count that two bundles share through a loaded
 * library. Each link comes from a LinkContext, bundleA or bundleB, which holds the shared
 * singleton and its counter, so a GetInstance that succeeds needs its own ReleaseInstance. Time is
 * mostly moved by hand: turns of the loop bring arrivals, removals and reports, and a direct
 * timerCallback stands for an expired timer. What the link did is then read back from the unit's
 * output reports, the recording listeners and the recorded alerts.
 */
#include "LinkTestSupport.h"
#include "MessagePump.h"

#include "hid/InstanceCountManager.h"
#include "platform/hid/LinuxHidBackend.h"
#include "platform/juce/MessageThreadRunLoop.h"

#include <dlfcn.h>

namespace
{
// 32 ASCII characters, so also 32 UTF-8 bytes, the one length a link request accepts. The mixed
// case makes a change of case on the way show up in the byte comparisons.
const juce::String kIdentifier = "0123456789abcdef0123456789ABCDEF";

// Builds the expected 64-byte output report; bytes not set here must be zero, since the tests
// compare whole reports. The types used are 2 for the colour request, 3 for the link request and 4
// for the keep-alive.
Report Request(unsigned char type)
{
    Report r(64, 0);
    r[0] = 0x28;
    r[3] = type;
    return r;
}

// The identifier fills bytes 5 to 36, and byte 4 holds 0x20, which is 32, the number of bytes
// copied. The copy does not look at the length, so id must have at least 32 UTF-8 bytes.
Report LinkRequest(const juce::String& id)
{
    Report r = Request(3);
    r[4] = 0x20;
    std::copy_n(id.toRawUTF8(), 32, r.begin() + 5);
    return r;
}

class VornHidTest : public LinkTest
{
protected:
    VornHid* Get(LinkContext& c, bool alertsOn = true) { return VornHid::GetInstance(c, alertsOn); }
    // Gives -1 while the context has no counter manager, so an unloaded counter cannot be mistaken
    // for a count of zero.
    int Count() { return bundleA.counterManager != nullptr ? bundleA.counterManager->GetCount() : -1; }
};

TEST_F(VornHidTest, TheFirstInstanceWithTheUnitPresentIsConnectedWithoutANotification)
{
    PlugUnit();
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    RecordingListener l;
    // The unit was on the bus before GetInstance, which connects at once; listeners can only be
    // added afterwards and so hear of no change.
    hid->AddListenerForConnect(&l);
    hid->AddListenerForReceive(&l);
    loop.Turn(5);
    EXPECT_TRUE(VornHid::IsConnect(bundleA));
    EXPECT_TRUE(l.states.empty());
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(alerts.texts.empty());
}

TEST_F(VornHidTest, ArrivalRemovalAndReportsReachEveryListener)
{
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    EXPECT_FALSE(VornHid::IsConnect(bundleA));
    RecordingListener a, b;
    for (auto* l : {&a, &b})
    {
        hid->AddListenerForConnect(l);
        hid->AddListenerForReceive(l);
    }
    // Plugged in after the listeners were added, so this arrival is a change they are told of,
    // unlike a unit present from the start.
    auto unit = PlugUnit();
    loop.Turn(2);
    EXPECT_TRUE(VornHid::IsConnect(bundleA));
    Report state = MakeReport(0x10, 64, 0);
    state[7] = 1;
    unit->InjectReport(state);
    loop.Turn();
    bus->Unplug(kUnitPath);
    loop.Turn(2);
    EXPECT_FALSE(VornHid::IsConnect(bundleA));
    for (auto* l : {&a, &b})
    {
        EXPECT_EQ(l->states, (std::vector<bool>{true, false}));
        // One injected report must arrive exactly once per listener, with its bytes unchanged.
        EXPECT_EQ(l->reports, (std::vector<Report>{state}));
    }
}

TEST_F(VornHidTest, ListenersAreCalledLastAddedFirstAndMayChangeTheListDuringACall)
{
    PlugUnit();
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    std::vector<RecordingListener*> order;
    RecordingListener a, b, c, late;
    for (auto* l : {&a, &b, &c})
    {
        l->callOrder = &order;
        hid->AddListenerForConnect(l);
    }
    // A second entry for a would show in the order below as an extra call.
    hid->AddListenerForConnect(&a); // duplicate: ignored
    hid->AddListenerForConnect(nullptr);
    late.callOrder = &order;
    // c removes b (not yet called) and adds a new listener during its call.
    c.onNotify = [&]
    {
        hid->RemoveListenerForConnect(&b);
        hid->AddListenerForConnect(&late);
        c.onNotify = nullptr;
    };
    bus->Unplug(kUnitPath);
    loop.Turn(2);
    // Added as a, b, c, the list is walked from the back: c first, then b is skipped because c
    // removed it, then a. The listener added during the walk is not called for this event.
    EXPECT_EQ(order, (std::vector<RecordingListener*>{&c, &a}));
    EXPECT_TRUE(b.states.empty());
}

TEST_F(VornHidTest, AListenerMayReleaseTheLinkWhileToldOfTheRemoval)
{
    PlugUnit();
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    RecordingListener first, releaser;
    hid->AddListenerForConnect(&first);
    // Added last, so called first: the link is released while another listener is still waiting
    // for its turn.
    hid->AddListenerForConnect(&releaser);
    releaser.onNotify = [&]
    {
        VornHid::ReleaseInstance(bundleA, hid);
    };
    bus->Unplug(kUnitPath);
    loop.Turn(2);
    EXPECT_EQ(releaser.states, (std::vector<bool>{false}));
    EXPECT_EQ(first.states, (std::vector<bool>{false})); // the walk ends before the link goes
    EXPECT_EQ(bundleA.hid, nullptr);
    EXPECT_EQ(bundleA.hidUtilInstance, nullptr);
    // The link's teardown must also take its sources off the loop, or later turns would call into
    // a destroyed object.
    EXPECT_EQ(loop.SourceCount(), 0u);
}

TEST_F(VornHidTest, RequestsAreByteExact)
{
    auto unit = PlugUnit();
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    EXPECT_EQ(hid->ReqDeviceColour(), VornHid::HID_RESULT_SENT);
    EXPECT_EQ(hid->ReqActiveWindowDirection(kIdentifier), VornHid::HID_RESULT_SENT);
    hid->startTimer(VornHid::HID_TIMER_KEEP_ALIVE, 100);
    // Called directly, so the keep-alive goes out without waiting for the 100 ms interval.
    hid->timerCallback(VornHid::HID_TIMER_KEEP_ALIVE);
    EXPECT_EQ(unit->OutputReports(), (std::vector<Report>{Request(2), LinkRequest(kIdentifier), Request(4)}));
}

// Pairs a request with the timer that repeats it; the two fields must match, or the test would
// watch a timer that its request does not start.
struct RetryCase
{
    int timerId;
    bool link;
};

class VornHidRetry : public VornHidTest, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(VornHidRetry, FiveSends200MsApartThenEveryListenerIsToldTheLinkIsLost)
{
    auto unit = PlugUnit();
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    RecordingListener a, b;
    hid->AddListenerForConnect(&a);
    hid->AddListenerForConnect(&b);
    const int id = GetParam().timerId;
    const Report expected = GetParam().link ? LinkRequest(kIdentifier) : Request(2);
    hid->InitReqDeviceRetryCount();
    const int result = GetParam().link ? hid->ReqActiveWindowDirection(kIdentifier) : hid->ReqDeviceColour();
    EXPECT_EQ(result, VornHid::HID_RESULT_SENT);
    // Each expiry of the 200 ms one-shot timer is one step: sends at 0, 200, 400, 600, 800 ms.
    for (int step = 1; step <= 5; ++step)
    {
        // The request itself is the first send, so step 1 finds one report. The callbacks of steps
        // 1 to 4 each add one, and step 5 finds five; its callback gives up instead of sending.
        EXPECT_EQ(unit->OutputReports().size(), static_cast<size_t>(step));
        EXPECT_EQ(unit->OutputReports().back(), expected);
        ASSERT_TRUE(hid->isTimerRunning(id));
        EXPECT_EQ(hid->getTimerInterval(id), 200);
        EXPECT_TRUE(a.states.empty());
        hid->timerCallback(id);
    }
    // 1000 ms: given up.
    EXPECT_EQ(unit->OutputReports().size(), 5u);
    EXPECT_FALSE(hid->isTimerRunning(id));
    EXPECT_EQ(a.states, (std::vector<bool>{false}));
    EXPECT_EQ(b.states, (std::vector<bool>{false}));
    // Giving up tells the listeners false but leaves the connection flag set: the unit is still
    // present, it just did not answer.
    EXPECT_TRUE(VornHid::IsConnect(bundleA));
}

INSTANTIATE_TEST_SUITE_P(Requests, VornHidRetry,
                         ::testing::Values(RetryCase{VornHid::HID_TIMER_COLOUR_RETRY, false},
                                           RetryCase{VornHid::HID_TIMER_LINK_RETRY, true}));

TEST_F(VornHidTest, UnansweredRequestsAreGivenUpAfterASecondOnTheMessageLoop)
{
    auto unit = PlugUnit();
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    RecordingListener l;
    hid->AddListenerForConnect(&l);
    constexpr int kSends = 5;
    // 5 sends times 200 ms is 1000 ms: the last send goes out at 800 ms and gets a full interval
    // to be answered before the link gives up.
    constexpr double kGivenUpMs = kSends * VornHid::kRetryIntervalMs;
    const double start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_EQ(hid->ReqDeviceColour(), VornHid::HID_RESULT_SENT);
    ASSERT_TRUE(vornax::test::PumpUntil(
        [&]
        {
            return !l.states.empty();
        },
        kGivenUpMs + vornax::test::kPatientMs));
    // Only the lower bound is tight, less a small allowance for early timers; the wait above has a
    // generous upper limit so that a busy machine does not fail the test.
    EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - start, kGivenUpMs - vornax::test::kTimerEarlyMs);
    EXPECT_EQ(unit->OutputReports(), std::vector<Report>(kSends, Request(2)));
    EXPECT_EQ(l.states, (std::vector<bool>{false}));
}

TEST_F(VornHidTest, RequestsAreRefusedWhileTheirRetryRunsOrForAnIdentifierNot32BytesLong)
{
    auto unit = PlugUnit();
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    ASSERT_EQ(hid->ReqDeviceColour(), VornHid::HID_RESULT_SENT);
    EXPECT_EQ(hid->ReqDeviceColour(), VornHid::HID_RESULT_REFUSED);
    // 31, 33 and 0 bytes: one too short, one too long and empty.
    for (const juce::String& id : {kIdentifier.dropLastCharacters(1), kIdentifier + "x", juce::String()})
    {
        EXPECT_EQ(hid->ReqActiveWindowDirection(id), VornHid::HID_RESULT_REFUSED);
        EXPECT_FALSE(hid->isTimerRunning(VornHid::HID_TIMER_LINK_RETRY));
        EXPECT_TRUE(hid->GetLastLinkIdentifier().isEmpty()) << "a refused request changes nothing";
    }
    // 31 characters, 32 bytes: the length is counted in UTF-8 bytes.
    const juce::String wide = juce::String::fromUTF8("\xc3\xa9") + kIdentifier.substring(2);
    // The accented letter takes two bytes and substring(2) leaves 30 ASCII characters, so the
    // string has 1 + 30 = 31 characters but 2 + 30 = 32 bytes.
    ASSERT_EQ(wide.length(), 31);
    EXPECT_EQ(hid->ReqActiveWindowDirection(wide), VornHid::HID_RESULT_SENT);
    EXPECT_EQ(hid->ReqActiveWindowDirection(kIdentifier), VornHid::HID_RESULT_REFUSED);
    // The retry sends the stored identifier, so a refused request must not overwrite it.
    EXPECT_EQ(hid->GetLastLinkIdentifier(), wide);
    hid->timerCallback(VornHid::HID_TIMER_LINK_RETRY);
    EXPECT_EQ(unit->OutputReports(), (std::vector<Report>{Request(2), LinkRequest(wide), LinkRequest(wide)}))
        << "the retry re-sends what was sent";
}

TEST_F(VornHidTest, WithoutAUnitRequestsAnswerNotConnectedButStillRetry)
{
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    EXPECT_EQ(hid->ReqDeviceColour(), VornHid::HID_RESULT_NOT_CONNECTED);
    // Not connected differs from refused: the first send fails, yet the retry timer starts as it
    // would with a unit.
    EXPECT_TRUE(hid->isTimerRunning(VornHid::HID_TIMER_COLOUR_RETRY));
    EXPECT_EQ(hid->ReqActiveWindowDirection(kIdentifier), VornHid::HID_RESULT_NOT_CONNECTED);
    EXPECT_TRUE(hid->isTimerRunning(VornHid::HID_TIMER_LINK_RETRY));
    EXPECT_EQ(hid->GetRetryCount(), 5);
}

TEST_F(VornHidTest, KeepAliveGoesOutOnlyWhileConnected)
{
    auto unit = PlugUnit();
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    hid->startTimer(VornHid::HID_TIMER_KEEP_ALIVE, 100);
    hid->timerCallback(VornHid::HID_TIMER_KEEP_ALIVE);
    hid->timerCallback(VornHid::HID_TIMER_KEEP_ALIVE);
    // Two expiries give two equal reports: unlike the request retries, the keep-alive has no limit
    // on repeats here and waits for no answer.
    EXPECT_EQ(unit->OutputReports(), std::vector<Report>(2, Request(4)));
    bus->Unplug(kUnitPath);
    loop.Turn(2);
    hid->timerCallback(VornHid::HID_TIMER_KEEP_ALIVE);
    EXPECT_EQ(unit->OutputReports().size(), 2u);
    // The timer keeps running through the gap, so a unit plugged in later gets keep-alives without
    // anyone starting it again.
    EXPECT_TRUE(hid->isTimerRunning(VornHid::HID_TIMER_KEEP_ALIVE));
    auto again = PlugUnit();
    loop.Turn(2);
    hid->timerCallback(VornHid::HID_TIMER_KEEP_ALIVE);
    // The new unit has its own output list, so one expiry after its arrival gives one report.
    EXPECT_EQ(again->OutputReports(), std::vector<Report>(1, Request(4)));
}

TEST_F(VornHidTest, RemovingTheLastReportListenerClearsTheConnectionFlag)
{
    auto unit = PlugUnit();
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    RecordingListener a, stranger;
    hid->AddListenerForReceive(&a);
    hid->RemoveListenerForReceive(&stranger); // not listed, list not empty: unchanged
    EXPECT_TRUE(VornHid::IsConnect(bundleA));
    // Emptying the report list clears the flag although the unit is still plugged in.
    hid->RemoveListenerForReceive(&a);
    EXPECT_FALSE(VornHid::IsConnect(bundleA));
    // Adding a listener again does not bring the flag back.
    hid->AddListenerForReceive(&a);
    EXPECT_FALSE(VornHid::IsConnect(bundleA));
    EXPECT_EQ(hid->ReqDeviceColour(), VornHid::HID_RESULT_NOT_CONNECTED);
    // The unit is still held, but the link counts it as gone: its retries and keep-alive stay silent.
    hid->timerCallback(VornHid::HID_TIMER_COLOUR_RETRY);
    hid->timerCallback(VornHid::HID_TIMER_KEEP_ALIVE);
    EXPECT_TRUE(unit->OutputReports().empty());
}

TEST_F(VornHidTest, RemovingAnUnlistedListenerFromTheEmptyListClearsTheConnectionFlag)
{
    auto unit = PlugUnit();
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    ASSERT_TRUE(VornHid::IsConnect(bundleA));
    RecordingListener stranger;
    // What counts is that the list is empty after the call, not whether anything was taken out of
    // it.
    hid->RemoveListenerForReceive(&stranger);
    EXPECT_FALSE(VornHid::IsConnect(bundleA));
}

TEST_F(VornHidTest, TheDeviceListIsReadAgainEveryHalfSecond)
{
    // The image's own listing period, on the test's loop: turns of the message thread's loop.
    bundleA.enumerateEveryTurns = LinkContext::ForThisImage().enumerateEveryTurns;
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    RecordingListener l;
    hid->AddListenerForConnect(&l);
    // Plugged in after GetInstance, so it must be found by a later listing. A unit present earlier
    // would connect silently and the loop below would run to its limit.
    auto unit = PlugUnit();
    int turns = 0;
    // The limit ends the test with a failure, rather than a hang, if the arrival is missed.
    while (l.states.empty() && turns < 1000)
    {
        loop.Turn();
        ++turns;
    }
    EXPECT_EQ(l.states, std::vector<bool>{true});
    EXPECT_EQ(turns * vornax::platform::MessageThreadRunLoop::kTurnIntervalMs, 500);
}

TEST_F(VornHidTest, ScriptedAnswersReachTheReportListeners)
{
    auto unit = PlugUnit();
    unit->SetColourAnswer(FakeHidUnit::Answer::Twice, 1);
    // The link answer is held back until ReleaseHeldAnswers, so at first only the two colour
    // answers arrive.
    unit->SetLinkAnswer(FakeHidUnit::Answer::Hold);
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    RecordingListener l;
    hid->AddListenerForReceive(&l);
    hid->ReqDeviceColour();
    hid->ReqActiveWindowDirection(kIdentifier);
    loop.Turn(2);
    const Report colour = MakeResponse(2, 1, {1});
    EXPECT_EQ(l.reports, (std::vector<Report>{colour, colour})); // a typed response is never a repeat
    unit->ReleaseHeldAnswers();
    loop.Turn();
    Report echo = MakeResponse(3, 32, Report(kIdentifier.toRawUTF8(), kIdentifier.toRawUTF8() + 32));
    // Stops the test here on a wrong count, since the next line reads index 2.
    ASSERT_EQ(l.reports.size(), 3u);
    EXPECT_EQ(l.reports[2], echo);
}

TEST_F(VornHidTest, InstancesOfOneBundleShareOneLink)
{
    PlugUnit();
    VornHid* first = Get(bundleA);
    VornHid* second = Get(bundleA);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // One shared object, but two counted instances; the count decides when the link is torn down.
    EXPECT_EQ(Count(), 2);
    EXPECT_TRUE(alerts.texts.empty());
    VornHid::ReleaseInstance(bundleA, first);
    // The first release only lowers the count from 2 to 1, so the link and the counter library
    // must stay.
    EXPECT_EQ(bundleA.hid, first);
    EXPECT_TRUE(IsLibraryLoaded(VORNAX_TEST_COUNTER_PATH));
    VornHid::ReleaseInstance(bundleA, second);
    EXPECT_EQ(bundleA.hid, nullptr);
    EXPECT_EQ(bundleA.hidUtilInstance, nullptr);
    EXPECT_EQ(bundleA.hidManager, nullptr);
    EXPECT_EQ(loop.SourceCount(), 0u);
    // The last release also closes the library, which is what lets it leave the process.
    EXPECT_FALSE(IsLibraryLoaded(VORNAX_TEST_COUNTER_PATH));
}

TEST_F(VornHidTest, TheOtherBundleWarnsOnceRetriesSilentlyAndTakesOverWhenFree)
{
    auto unit = PlugUnit();
    VornHid* a1 = Get(bundleA);
    VornHid* a2 = Get(bundleA);
    ASSERT_NE(a1, nullptr);
    // Alerts are on for this attempt alone; the three retries below pass false and must add no
    // text.
    EXPECT_EQ(Get(bundleB, true), nullptr);
    for (int retry = 0; retry < 3; ++retry)
        EXPECT_EQ(Get(bundleB, false), nullptr);
    EXPECT_EQ(alerts.texts,
              (std::vector<juce::String>{"When an VORNAX Plug-in in a different format is launched, VORNAX cannot "
                                         "control the plug-in.\nError ID: 57352"}));
    // The refused attempts of the other bundle must not be counted, or the count would not return
    // to zero when both holders release.
    EXPECT_EQ(Count(), 2);
    VornHid::ReleaseInstance(bundleA, a1);
    // One holder is left after the first release, so the other bundle is still refused.
    EXPECT_EQ(Get(bundleB, false), nullptr);
    VornHid::ReleaseInstance(bundleA, a2);
    // The unit is free only now; the image's own device layer is gone with its singleton.
    VornHid* b = Get(bundleB, false);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(VornHid::IsConnect(bundleB));
    // The fallback turns a missing path into a failed comparison instead of an error on reading an
    // empty optional.
    EXPECT_EQ(bundleB.counterManager->GetFilePath().value_or("?"), kBundleB);
    EXPECT_EQ(bundleB.counterManager->GetCount(), 1);
    EXPECT_EQ(alerts.texts.size(), 1u);
    VornHid::ReleaseInstance(bundleB, b);
    EXPECT_FALSE(IsLibraryLoaded(VORNAX_TEST_COUNTER_PATH));
}

TEST_F(VornHidTest, TheCounterLibraryIsOpenedOncePerImage)
{
    VornHid* a = Get(bundleA);
    ASSERT_NE(a, nullptr);
    void* handle = bundleA.counterLibrary;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Get(bundleA), a);
        EXPECT_EQ(Get(bundleB, false), nullptr);
    }
    EXPECT_EQ(bundleA.counterLibrary, handle);
    // Four releases match the first Get and the three in the loop. Had each Get opened the library
    // again, the handle would not be fully given back here.
    for (int i = 0; i < 4; ++i)
        VornHid::ReleaseInstance(bundleA, a);
    EXPECT_EQ(bundleA.counterLibrary, nullptr);
    // Only the other image's single reference is left.
    EXPECT_TRUE(IsLibraryLoaded(VORNAX_TEST_COUNTER_PATH));
    // The refused attempts left this image holding the library; dropping its manager closes it.
    bundleB.counterManager.reset();
    EXPECT_FALSE(IsLibraryLoaded(VORNAX_TEST_COUNTER_PATH));
}

TEST_F(VornHidTest, ReleasingWhatIsNotHeldDoesNothing)
{
    VornHid::ReleaseInstance(nullptr);
    VornHid* a = Get(bundleA);
    ASSERT_NE(a, nullptr);
    bundleB.bundlePath = kBundleA; // another image claiming the same path has no live singleton
    // The path matches the recorded owner, but this context holds no link to share, so it gets
    // null and the count stays at 1.
    EXPECT_EQ(Get(bundleB, false), nullptr);
    EXPECT_EQ(Count(), 1);
    VornHid::ReleaseInstance(bundleA, a);
    EXPECT_EQ(bundleA.hid, nullptr);
    // The pointer is stale by now, so the call has to decide from the context without reading
    // through it.
    VornHid::ReleaseInstance(bundleA, a); // already gone: nothing loaded, nothing happens
    EXPECT_EQ(bundleA.counterManager, nullptr);
    bundleB.counterManager.reset();
}

TEST_F(VornHidTest, AnOwnerWithoutARecordedPathIsForeign)
{
    // Opens the library as an outside user of the same process would; a loaded library is shared,
    // so the count raised here is the one GetInstance sees.
    void* lib = ::dlopen(VORNAX_TEST_COUNTER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr);
    auto increment = reinterpret_cast<void (*)()>(::dlsym(lib, "IncrementInstance"));
    auto decrement = reinterpret_cast<void (*)()>(::dlsym(lib, "DecrementInstance"));
    increment(); // counted, but no path recorded
    EXPECT_EQ(Get(bundleA, true), nullptr);
    EXPECT_EQ(alerts.texts.size(), 1u);
    // Back to zero, so the missing path no longer matters and the next attempt succeeds.
    decrement();
    EXPECT_NE(Get(bundleA, true), nullptr);
    VornHid::ReleaseInstance(bundleA, bundleA.hid);
    ::dlclose(lib);
}

TEST_F(VornHidTest, WithTheLinuxBackendAndNoUnitTheLinkRunsUnconnected)
{
    // This backend looks at the real machine, so the expectations hold where no such unit is
    // attached.
    bundleA.makeBackend = []
    {
        return std::make_unique<vornax::platform::LinuxHidBackend>(true);
    };
    VornHid* hid = Get(bundleA);
    ASSERT_NE(hid, nullptr);
    loop.Turn(5);
    EXPECT_FALSE(VornHid::IsConnect(bundleA));
    EXPECT_EQ(hid->ReqDeviceColour(), VornHid::HID_RESULT_NOT_CONNECTED);
    VornHid::ReleaseInstance(bundleA, hid);
}

TEST_F(VornHidTest, TheImageContextUsesTheMessageThreadAndTheInstalledCounter)
{
    auto& image = LinkContext::ForThisImage();
    EXPECT_NE(image.runLoop, nullptr);
    EXPECT_NE(image.alerts, nullptr);
    EXPECT_TRUE(juce::File::isAbsolutePath(image.counterLibraryPath));
    // No instance was requested for this image's own context, so it must report no connection.
    EXPECT_FALSE(VornHid::IsConnect());
}
TEST_F(VornHidTest, TheBundleIsKnownByItsImageFile)
{
    // With no path given, the link records the file of the running image, which in this test is
    // the test executable.
    bundleA.bundlePath = {};
    VornHid* hid = VornHid::GetInstance(bundleA, true);
    ASSERT_NE(hid, nullptr);
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so this proves the link
    // loaded it. It still adds a reference, which the dlclose below gives back.
    void* counter = ::dlopen(VORNAX_TEST_COUNTER_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(counter, nullptr);
    auto getPath = reinterpret_cast<const char* (*)()>(::dlsym(counter, "GetFilePath"));
    EXPECT_EQ(juce::String::fromUTF8(getPath()),
              juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName());
    ::dlclose(counter);
    VornHid::ReleaseInstance(bundleA, hid);
}
} // namespace
