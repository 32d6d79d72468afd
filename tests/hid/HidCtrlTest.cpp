/*
 * Drives the device layer with fake units on a fake bus and records what it passes up to its
 * handler. Units are plugged or reports injected first, and the effects are checked after the run
 * loop has turned, since a turn is what scans the bus and delivers input. Start returns 1 if a
 * unit is held at once and 0 if not. The tests cover which unit is held, which reports get
 * through, what happens on removal and refusal, and when sending succeeds.
 */
#include "LinkTestSupport.h"

#include "hid/HidCtrl.h"

namespace
{
/** Stands in for the link singleton above the device layer. */
struct RecordingHandler : HidHandler
{
    int removals = 0;
    int matchings = 0;
    std::vector<int> types;
    std::vector<Report> reports;
    HidCtrl* ctrl = nullptr;

    void removalCallBack() override { ++removals; }
    void matchingCallBack() override { ++matchings; }
    void inputCallBack(int type) override
    {
        types.push_back(type);
        // Copied during the callback, because the next report replaces the last one held by the
        // control. The length is taken from the control too, so a short report is recorded without
        // leftover bytes.
        reports.emplace_back(ctrl->GetLastReport().begin(), ctrl->GetLastReport().begin() + ctrl->GetLastLength());
    }
};

class HidCtrlTest : public LinkTest
{
protected:
    HidCtrl ctrl{bundleA};
    RecordingHandler handler;

    // The handler reads reports back through this pointer, so it has to be set before Start can
    // lead to any input.
    HidCtrlTest() { handler.ctrl = &ctrl; }
    int Start() { return ctrl.initialize(&handler, 1); }
    void Deliver(FakeHidUnit& unit, const Report& r)
    {
        unit.InjectReport(r);
        loop.Turn();
    }
};

TEST_F(HidCtrlTest, AUnitPresentAtCreationIsHeldWithoutAMatchingCallback)
{
    PlugUnit();
    EXPECT_EQ(Start(), 1);
    // The bus is scanned on each turn, so five turns give a late matching callback ample chance to
    // show up.
    loop.Turn(5);
    EXPECT_EQ(handler.matchings, 0);
    EXPECT_TRUE(ctrl.IsConnected());
    EXPECT_EQ(ctrl.GetLastLength(), 64u); // the zeroed last report counts as a full one
}

TEST_F(HidCtrlTest, ALaterUnitGivesOneMatchingAndASecondUnitIsIgnored)
{
    // Each of these two decoys has one right ID and one wrong one, so a check of the vendor or the
    // product alone would let one through.
    bus->Plug("/dev/hidraw1", 0x0001, HidUtil::HidDeviceType[1]); // wrong vendor
    bus->Plug("/dev/hidraw2", HidUtil::kVendorId, 0x7777);        // wrong product
    EXPECT_EQ(Start(), 0);
    loop.Turn(3);
    EXPECT_EQ(handler.matchings, 0);
    auto unit = PlugUnit();
    loop.Turn(3);
    EXPECT_EQ(handler.matchings, 1);
    auto second = PlugUnit("/dev/hidraw9");
    loop.Turn(3);
    EXPECT_EQ(handler.matchings, 1);
    Deliver(*second, MakeReport(0x10, 64, 1));
    EXPECT_TRUE(handler.types.empty());
    bus->Unplug("/dev/hidraw9"); // not the held unit
    loop.Turn(3);
    EXPECT_EQ(handler.removals, 0);
    Deliver(*unit, MakeReport(0x10, 64, 1));
    EXPECT_EQ(handler.types.size(), 1u);
}

TEST_F(HidCtrlTest, CallbacksFromAnotherDeviceThanTheHeldOneAreIgnored)
{
    auto unit = PlugUnit();
    PlugUnit("/dev/hidraw9");
    ASSERT_EQ(Start(), 1);
    auto* util = bundleA.hidUtilInstance;
    auto& manager = *bundleA.hidManager;
    // The first device of the manager is the held one, so the next one is a real, known device
    // that is not held.
    auto foreign = manager.GetNextDevice(manager.GetFirstDevice());
    ASSERT_NE(foreign, nullptr);
    Report r = MakeReport(0x10, 64, 3);
    // The callbacks are called directly instead of through the bus, so that their own comparison
    // with the held device is what gets exercised, including a null device and a null context.
    HidUtil::Handle_IOHIDDeviceIOHIDReportCallback(util, 0, foreign, 0, 0, r.data(), 64);
    HidUtil::Handle_IOHIDDeviceRemovalCallback(util, 0, foreign);
    HidUtil::Handle_IOHIDDeviceRemovalCallback(util, 0, nullptr);
    HidUtil::Handle_IOHIDDeviceRemovalCallback(nullptr, 0, foreign);
    EXPECT_TRUE(handler.types.empty());
    EXPECT_EQ(handler.removals, 0);
    Deliver(*unit, r);
    EXPECT_EQ(handler.types.size(), 1u);
}

TEST_F(HidCtrlTest, UnplugThenReplugIsAccepted)
{
    PlugUnit();
    ASSERT_EQ(Start(), 1);
    bus->Unplug(kUnitPath);
    loop.Turn(3);
    EXPECT_EQ(handler.removals, 1);
    EXPECT_FALSE(ctrl.IsConnected());
    EXPECT_FALSE(ctrl.sendData(MakeReport(0x28, 64).data(), 64));
    auto again = PlugUnit();
    loop.Turn(3);
    // One and not two: the unit present at Start gave no matching callback, while the one plugged
    // in later does.
    EXPECT_EQ(handler.matchings, 1);
    EXPECT_TRUE(ctrl.IsConnected());
    Deliver(*again, MakeReport(0x10, 64, 2));
    EXPECT_EQ(handler.types, (std::vector<int>{0}));
}

TEST_F(HidCtrlTest, AUnitThatCannotBeOpenedIsNotHeld)
{
    PlugUnit();
    bus->SetOpenRefused(kUnitPath, true);
    EXPECT_EQ(Start(), 0);
    loop.Turn(3);
    EXPECT_EQ(handler.matchings, 0);
}

TEST_F(HidCtrlTest, AUnitRefusedToOpenIsToldOnceAndHeldOnceThePermissionIsThere)
{
    PlugUnit();
    bus->SetOpenRefused(kUnitPath, true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Start(), 0);
    loop.Turn(5);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Start and the five turns all meet the same refusal, yet the user must not get a warning for
    // each scan.
    ASSERT_EQ(alerts.texts.size(), 1u) << "said once";
    EXPECT_TRUE(alerts.texts[0].contains("70-vornax.rules"));
    EXPECT_TRUE(alerts.texts[0].contains("udevadm control --reload && sudo udevadm trigger"));
    EXPECT_NE(said.find("70-vornax.rules"), std::string::npos);

    bus->SetOpenRefused(kUnitPath, false); // the rule was installed: no re-plugging
    loop.Turn(2);
    EXPECT_EQ(handler.matchings, 1);
    EXPECT_TRUE(ctrl.IsConnected());
    EXPECT_EQ(alerts.texts.size(), 1u);
}

TEST_F(HidCtrlTest, TheUnitTakingOverANodeOfAnotherDeviceIsFound)
{
    // Both devices use the same path, so the change has to be noticed from the IDs and not from a
    // node appearing or vanishing.
    bus->Plug(kUnitPath, 0x0bad, 0x0001);
    EXPECT_EQ(Start(), 0);
    loop.Turn(2);
    auto unit = PlugUnit(); // same node, the unit's IDs now
    loop.Turn(2);
    EXPECT_EQ(handler.matchings, 1);
    ASSERT_TRUE(ctrl.IsConnected());
    bus->Plug(kUnitPath, 0x0bad, 0x0001); // and another device takes it back
    loop.Turn(2);
    EXPECT_EQ(handler.removals, 1);
    EXPECT_FALSE(ctrl.IsConnected());
}

struct FilterCase
{
    unsigned char first;
    bool passes;
};

class HidCtrlFilter : public HidCtrlTest, public ::testing::WithParamInterface<FilterCase>
{
};

TEST_P(HidCtrlFilter, PassesOnlyStateAndResponseReports)
{
    auto unit = PlugUnit();
    ASSERT_EQ(Start(), 1);
    Report r = MakeReport(GetParam().first, 64, 0);
    // Byte 3 is set for all first bytes, but it counts as the type just for 0x18. A state report
    // such as 0x13 must still arrive as type 0.
    r[3] = 7;
    Deliver(*unit, r);
    if (!GetParam().passes)
    {
        EXPECT_TRUE(handler.types.empty());
        return;
    }
    ASSERT_EQ(handler.types.size(), 1u);
    EXPECT_EQ(handler.types[0], GetParam().first == 0x18 ? 7 : 0);
    EXPECT_EQ(handler.reports[0], r);
}

// 0x0F and 0x19 lie directly outside the accepted range of 0x10 to 0x18, so an off-by-one at
// either end shows up here.
INSTANTIATE_TEST_SUITE_P(FirstBytes, HidCtrlFilter,
                         ::testing::Values(FilterCase{0x00, false}, FilterCase{0x0F, false}, FilterCase{0x19, false},
                                           FilterCase{0x20, false}, FilterCase{0x28, false}, FilterCase{0xF0, false},
                                           FilterCase{0x10, true}, FilterCase{0x13, true}, FilterCase{0x17, true},
                                           FilterCase{0x18, true}));

TEST_F(HidCtrlTest, AnUnchangedStateReportIsDroppedAndAChangedOnePasses)
{
    auto unit = PlugUnit();
    ASSERT_EQ(Start(), 1);
    Report a = MakeReport(0x10, 64, 0);
    a[10] = 1;
    Report b = a;
    // The change is in the last byte, so a comparison that stops early would drop this report.
    b[63] = 1;
    Report shorter(a.begin(), a.begin() + 60);
    // Of the seven reports four get through. The shorter one equals the first 60 bytes of b, so it
    // passes on its length alone, and the final a passes for the same reason after the shorter
    // one.
    for (const auto& r : {a, a, b, b, shorter, shorter, a})
        Deliver(*unit, r);
    EXPECT_EQ(handler.reports, (std::vector<Report>{a, b, shorter, a}));
}

TEST_F(HidCtrlTest, AResponseWithATypeAlwaysPassesAndOneWithTypeZeroIsDeduplicated)
{
    auto unit = PlugUnit();
    ASSERT_EQ(Start(), 1);
    const Report colour = MakeResponse(2, 1, {1});
    const Report typeless = MakeResponse(0, 0, {});
    for (const auto& r : {colour, colour, typeless, typeless})
        Deliver(*unit, r);
    // The repeated type 2 arrives twice, since two equal answers can belong to two requests, while
    // the repeated type 0 is treated like an unchanged state and arrives once.
    EXPECT_EQ(handler.types, (std::vector<int>{2, 2, 0}));
}

struct LengthCase
{
    Report report;
    bool passes;
};

class HidCtrlShortReports : public HidCtrlTest, public ::testing::WithParamInterface<LengthCase>
{
};

TEST_P(HidCtrlShortReports, ReportsTooShortForTheirFieldsAreDropped)
{
    auto unit = PlugUnit();
    ASSERT_EQ(Start(), 1);
    // Fill the buffer with an earlier long report, as a link echo would.
    Deliver(*unit, MakeResponse(3, 32, Report(32, 0x41)));
    // Forgets the type recorded for the long report, so the count below belongs to the case alone.
    handler.types.clear();
    Deliver(*unit, GetParam().report);
    EXPECT_EQ(handler.types.size(), GetParam().passes ? 1u : 0u);
}

// The cases sit on both sides of each minimum: 44 bytes for a state, 5 for a response header, 6
// for type 2 with its one data byte, and 5 + 32 = 37 for a type 3 that announces 32 bytes. Type 9
// carries no data here, so 5 bytes are enough.
INSTANTIATE_TEST_SUITE_P(
    Lengths, HidCtrlShortReports,
    ::testing::Values(LengthCase{MakeReport(0x10, 43, 1), false}, LengthCase{MakeReport(0x10, 44, 1), true},
                      LengthCase{MakeReport(0x10, 1), false}, LengthCase{MakeResponse(2, 1, {1}, 5), false},
                      LengthCase{MakeResponse(2, 1, {1}, 6), true}, LengthCase{MakeResponse(3, 32, {}, 36), false},
                      LengthCase{MakeResponse(3, 32, Report(32, 0x42), 37), true},
                      LengthCase{MakeResponse(9, 0, {}, 4), false}, LengthCase{MakeResponse(9, 0, {}, 5), true},
                      LengthCase{Report{}, false}));

TEST_F(HidCtrlTest, ReportsLongerThan64BytesCountAs64)
{
    auto unit = PlugUnit();
    ASSERT_EQ(Start(), 1);
    Deliver(*unit, MakeReport(0x10, 100, 5));
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_EQ(handler.reports[0], MakeReport(0x10, 64, 5));
}

TEST_F(HidCtrlTest, NothingArrivesAfterFinalize)
{
    auto unit = PlugUnit();
    ASSERT_EQ(Start(), 1);
    ctrl.finalize();
    // The test still owns the unit, so it can inject after finalize. Input, removal and a new
    // arrival are all tried before the turns, and no source may remain on the loop.
    unit->InjectReport(MakeReport(0x10, 64, 1));
    bus->Unplug(kUnitPath);
    PlugUnit();
    loop.Turn(3);
    EXPECT_TRUE(handler.types.empty());
    EXPECT_EQ(handler.removals + handler.matchings, 0);
    EXPECT_EQ(loop.SourceCount(), 0u);
}

TEST_F(HidCtrlTest, ASecondAccessInTheSameImageIsRefusedAndLeavesTheFirstWorking)
{
    auto unit = PlugUnit();
    ASSERT_EQ(Start(), 1);
    // Declared outside the block so that it outlives the second control. That control is destroyed
    // before the delivery below, which shows that its destruction does not detach the first one
    // either.
    RecordingHandler other;
    {
        HidCtrl second(bundleA);
        EXPECT_EQ(second.initialize(&other, 1), 0);
    }
    Deliver(*unit, MakeReport(0x10, 64, 1));
    EXPECT_EQ(handler.types.size(), 1u);
    EXPECT_TRUE(other.types.empty());
}

TEST_F(HidCtrlTest, SendsOnlyWhileConnectedAndReportsRefusal)
{
    EXPECT_EQ(Start(), 0);
    Report r = MakeReport(0x28, 64);
    r[3] = 2;
    EXPECT_FALSE(ctrl.sendData(r.data(), 64));
    auto unit = PlugUnit();
    loop.Turn(2);
    EXPECT_TRUE(ctrl.sendData(r.data(), 64));
    EXPECT_FALSE(ctrl.sendData(nullptr, 64));
    EXPECT_FALSE(ctrl.sendData(r.data(), 0));
    unit->SetRefuseWrites(true);
    // A refused write is found out one send late: this call succeeds, the next one returns false.
    // Just the report sent before the refusal reaches the unit.
    EXPECT_TRUE(ctrl.sendData(r.data(), 64)) << "taken; its refusal shows at the next send";
    EXPECT_FALSE(ctrl.sendData(r.data(), 64));
    EXPECT_EQ(unit->OutputReports(), (std::vector<Report>{r}));
    loop.Turn(3);
    EXPECT_TRUE(ctrl.IsConnected()) << "a refused report is no removal";
    EXPECT_EQ(handler.removals, 0);
}

TEST_F(HidCtrlTest, DeviceInputWritesItsTwoDiagnosticLines)
{
    HidUtil util(bundleA);
    unsigned char buffer[64];
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(util.deviceInput(buffer, 64, 0), 0u);
    EXPECT_EQ(util.deviceInput(nullptr, 64, 0), 0u);
    // The second call has no device either but complains about the data, so the data pointer is
    // checked before the device. "(nil)" is how glibc prints a null pointer.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "deviceInput failed. m_pDevice:(nil)\r\ndeviceInput failed. pdata:(nil) length:64\r\n");
}
} // namespace
