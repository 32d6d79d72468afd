/*
 * Runs a HidManager on a fake bus and a run loop that the tests turn by hand, so that discovery,
 * reports, removals and writes happen at known points. Make builds the manager, reads the list
 * once and schedules it; Hold opens a device and registers its removal and report callbacks. Those
 * callbacks are plain functions that reach the fixture's Events through the context pointer and
 * append what they were given. A test changes the bus, turns the loop, then compares the records.
 */
#include "platform/hid/HidManager.h"
#include "platform/fake/FakeHid.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace vornax::platform;

constexpr std::uint16_t kVid = 0x1234;
constexpr std::uint16_t kPid = 0x0042;

struct Events
{
    std::vector<HidDeviceRef> matched;
    std::vector<void*> removed;
    std::vector<Report> reports;
    std::vector<long> lengths;
    unsigned char buffer[64] = {};
    HidManager* manager = nullptr;
    bool destroyOnMatch = false;
};

void OnMatch(void* ctx, int, void*, HidDeviceRef d)
{
    auto* e = static_cast<Events*>(ctx);
    // The match is recorded before the delete, so the test can still count it after the manager
    // has gone. The delete happens inside the manager's own turn.
    e->matched.push_back(d);
    if (e->destroyOnMatch)
        delete e->manager;
}

void OnRemove(void* ctx, int, void* sender) { static_cast<Events*>(ctx)->removed.push_back(sender); }

void OnReport(void* ctx, int, void*, int type, std::uint32_t, unsigned char* report, long length)
{
    auto* e = static_cast<Events*>(ctx);
    EXPECT_EQ(type, kHidReportTypeInput);
    // Copied at once, because the next report goes through the same buffer. The length can exceed
    // the buffer: for 70 bytes only 64 are copied here, while the 70 is kept in lengths.
    e->reports.emplace_back(report, report + std::min<long>(length, 64));
    e->lengths.push_back(length);
}

class HidManagerTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeHidBus> bus = std::make_shared<FakeHidBus>();
    ManualRunLoop loop;
    Events events;

    // The argument sets how many turns pass from one listing of the devices to the next; with 1,
    // each turn lists them.
    std::unique_ptr<HidManager> Make(int every = 1)
    {
        auto m = std::make_unique<HidManager>(bus->MakeBackend(), every);
        m->BuildDeviceList();
        m->RegisterDeviceMatchingCallback(&OnMatch, &events);
        m->ScheduleWithRunLoop(loop);
        return m;
    }

    void Hold(HidManager& m, HidDeviceRef d)
    {
        // A failed assertion here leaves only Hold, not the calling test, which then goes on with
        // a device that has no callbacks.
        ASSERT_TRUE(m.OpenDevice(d));
        m.RegisterRemovalCallback(d, &OnRemove, &events);
        m.RegisterInputReportCallback(d, events.buffer, 64, &OnReport, &events);
        m.ScheduleDevice(d);
    }
};

TEST_F(HidManagerTest, DeviceListIsInPathOrderWithIds)
{
    // Plugged in the order 2, 0, 1, so the expected ids can only come out right if the list is
    // sorted by path rather than by arrival.
    bus->Plug("/dev/hidraw2", 1, 2);
    bus->Plug("/dev/hidraw0", kVid, kPid);
    bus->Plug("/dev/hidraw1", 3, 4);
    HidManager m(bus->MakeBackend(), 1);
    m.BuildDeviceList();
    std::vector<std::pair<int, int>> ids;
    for (auto d = m.GetFirstDevice(); d != nullptr; d = m.GetNextDevice(d))
        ids.emplace_back(HidManager::GetVendorID(d), HidManager::GetProductID(d));
    EXPECT_EQ(ids, (std::vector<std::pair<int, int>>{{kVid, kPid}, {3, 4}, {1, 2}}));
    m.ReleaseDeviceList();
    EXPECT_EQ(m.GetFirstDevice(), nullptr);
    EXPECT_EQ(HidManager::GetVendorID(nullptr), 0);
}

TEST_F(HidManagerTest, MatchingRunsOnceForPresentDevicesAndOnceForEachArrival)
{
    bus->Plug("/dev/a", kVid, kPid);
    auto m = Make();
    EXPECT_TRUE(events.matched.empty()); // delivered in a turn, not at registration
    loop.Turn(3);
    ASSERT_EQ(events.matched.size(), 1u);
    bus->Plug("/dev/b", 9, 9);
    loop.Turn(3);
    ASSERT_EQ(events.matched.size(), 2u);
    EXPECT_EQ(HidManager::GetVendorID(events.matched[1]), 9);
}

TEST_F(HidManagerTest, ArrivalIsNoticedOnlyWhenTheListIsReadAgain)
{
    auto m = Make(4);
    loop.Turn(4); // the first listing is due on the fourth turn
    bus->Plug("/dev/a", kVid, kPid);
    // Turns 5 to 7 fall between two listings and must show nothing; turn 8 is the next listing and
    // finds the device.
    loop.Turn(3);
    EXPECT_TRUE(events.matched.empty());
    loop.Turn(1);
    EXPECT_EQ(events.matched.size(), 1u);
}

TEST_F(HidManagerTest, ReportsArriveInTheRegisteredBufferWithTheirFullLength)
{
    auto unit = bus->Plug("/dev/a", kVid, kPid);
    auto m = Make();
    Hold(*m, m->GetFirstDevice());
    Report longReport(70, 0x11);
    // Both reports are waiting before the loop is turned, and one Turn call has to deliver them in
    // order.
    unit->InjectReport(Report{0x10, 1, 2});
    unit->InjectReport(longReport);
    loop.Turn();
    ASSERT_EQ(events.reports.size(), 2u);
    EXPECT_EQ(events.lengths, (std::vector<long>{3, 70}));
    EXPECT_EQ(events.reports[0], (Report{0x10, 1, 2}));
    EXPECT_EQ(events.reports[1], Report(64, 0x11)); // at most the buffer's 64 bytes
}

TEST_F(HidManagerTest, UnplugReportsRemovalOnceAndOnlyForTheHeldDevice)
{
    auto unit = bus->Plug("/dev/a", kVid, kPid);
    bus->Plug("/dev/b", 5, 5);
    auto m = Make();
    auto held = m->GetFirstDevice();
    Hold(*m, held);
    bus->Unplug("/dev/b"); // not held: no removal callback
    loop.Turn(2);
    EXPECT_TRUE(events.removed.empty());
    bus->Unplug("/dev/a");
    loop.Turn(3);
    EXPECT_EQ(events.removed, (std::vector<void*>{held}));
}

TEST_F(HidManagerTest, AFailingReadIsARemovalBeforeTheListIsReadAgain)
{
    bus->Plug("/dev/a", kVid, kPid);
    // With 1000 turns between listings, the five turns below cannot reach one, so the removal has
    // to come from the failed read.
    auto m = Make(1000);
    auto held = m->GetFirstDevice();
    Hold(*m, held);
    bus->Unplug("/dev/a");
    loop.Turn(5);
    EXPECT_EQ(events.removed, (std::vector<void*>{held}));
}

TEST_F(HidManagerTest, OpenFailureAndWritesToUnopenedDevicesAreReported)
{
    bus->Plug("/dev/a", kVid, kPid);
    bus->SetOpenRefused("/dev/a", true);
    auto m = Make();
    auto d = m->GetFirstDevice();
    EXPECT_FALSE(m->OpenDevice(d));
    const unsigned char report[64] = {0x28};
    EXPECT_NE(m->SetReport(d, kHidReportTypeOutput, 0, report, 64), kHidSuccess);
    bus->SetOpenRefused("/dev/a", false);
    ASSERT_TRUE(m->OpenDevice(d));
    EXPECT_EQ(m->SetReport(d, kHidReportTypeOutput, 0, report, 64), kHidSuccess);
    EXPECT_NE(m->SetReport(d, kHidReportTypeOutput, 0, report, 0), kHidSuccess);
    // Of the three SetReport calls only the middle one reaches the unit: the first finds the
    // device unopened and the last has length 0.
    EXPECT_EQ(bus->Find("/dev/a")->OutputReports().size(), 1u);
}

TEST_F(HidManagerTest, ATurnStopsWhenACallbackDestroysTheManager)
{
    bus->Plug("/dev/a", kVid, kPid);
    bus->Plug("/dev/b", kVid, kPid);
    auto m = Make();
    // OnMatch deletes the manager, so the unique_ptr must give up ownership first, or it would be
    // deleted twice.
    events.manager = m.release();
    events.destroyOnMatch = true;
    loop.Turn();
    // Two devices are present, but the first match destroys the manager. A second match would mean
    // that the turn went on using a deleted object.
    EXPECT_EQ(events.matched.size(), 1u);
    EXPECT_EQ(loop.SourceCount(), 0u);
}
} // namespace

namespace
{
TEST_F(HidManagerTest, AnotherDeviceOnTheSameNodeIsARemovalAndAnArrival)
{
    bus->Plug("/dev/a", kVid, kPid);
    auto m = Make();
    loop.Turn();
    ASSERT_EQ(events.matched.size(), 1u);
    HidDeviceRef first = events.matched[0];
    Hold(*m, first);

    bus->Plug("/dev/a", 0x0bad, 0x0001); // the node goes to another device between two listings
    loop.Turn();
    ASSERT_EQ(events.removed, (std::vector<void*>{first}));
    ASSERT_EQ(events.matched.size(), 2u);
    EXPECT_EQ(HidManager::GetVendorID(events.matched[1]), 0x0bad);
    EXPECT_EQ(HidManager::GetProductID(events.matched[1]), 0x0001);
}

// Differs from a device that nobody tried to open, which is offered only once: here the failed
// open makes the manager offer it again.
TEST_F(HidManagerTest, ARefusedOpenIsOfferedAgainAtEachListing)
{
    bus->Plug("/dev/a", kVid, kPid);
    bus->SetOpenRefused("/dev/a", true);
    auto m = Make();
    loop.Turn();
    ASSERT_EQ(events.matched.size(), 1u);
    EXPECT_FALSE(m->OpenDevice(events.matched[0]));
    // One match before the refusal and one for each of these two turns make three.
    loop.Turn(2);
    EXPECT_EQ(events.matched.size(), 3u) << "offered again at each listing while refused";

    bus->SetOpenRefused("/dev/a", false);
    EXPECT_TRUE(m->OpenDevice(events.matched.back()));
    loop.Turn(2);
    EXPECT_EQ(events.matched.size(), 3u) << "an opened device is not offered again";
}
} // namespace
