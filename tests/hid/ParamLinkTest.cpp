// An instance's side of the link on the fake bus: colour query, link request and echo, the
// keep-alive, a second instance, a second bundle, unplugging, unanswered requests and
// plug-and-play.

#include "LinkedInstance.h"
#include "MessagePump.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
using vornax::platform::FakeHidUnit;
using Answer = FakeHidUnit::Answer;

constexpr int kKeepAlive = VornHid::HID_TIMER_KEEP_ALIVE;

class ParamLinkTest : public LinkTest
{
protected:
    std::shared_ptr<FakeHidUnit> AnsweringUnit(Answer link = Answer::Once)
    {
        auto unit = PlugUnit();
        unit->SetColourAnswer(Answer::Once, 1);
        unit->SetLinkAnswer(link);
        return unit;
    }
    static Report Echo(const juce::String& identifier)
    {
        Report id(identifier.toRawUTF8(), identifier.toRawUTF8() + identifier.getNumBytesAsUTF8());
        return MakeResponse(VornHid::HID_REQUEST_ACTIVE_WINDOW_DIRECTION, 32, id);
    }
    static Report ColourAnswer(unsigned char colour)
    {
        return MakeResponse(VornHid::HID_REQUEST_DEVICE_COLOUR, 1, Report{colour});
    }
    static int Count(const std::vector<int>& v, int x) { return static_cast<int>(std::count(v.begin(), v.end(), x)); }
};

TEST_F(ParamLinkTest, ANewInstanceQueriesTheColourThenLinksByItsIdentifierAndKeepsAlive)
{
    auto unit = AnsweringUnit();
    LinkedInstance a(bundleA);
    EXPECT_EQ(RequestTypes(*unit), (std::vector<int>{2})) << "the colour first";
    EXPECT_EQ(a.Link(), 2);

    loop.Turn(2);
    ASSERT_EQ(RequestTypes(*unit), (std::vector<int>{2, 3}));
    const Report& request = unit->OutputReports()[1];
    const juce::String id = a.Model().GetLinkIdentifier();
    ASSERT_EQ(id.getNumBytesAsUTF8(), 32u);
    EXPECT_EQ(request[0], 0x28);
    EXPECT_EQ(request[4], 32);
    EXPECT_EQ(std::memcmp(request.data() + 5, id.toRawUTF8(), 32), 0);
    EXPECT_EQ(a.Link(), 3);
    EXPECT_EQ(a.Model().GetDeviceModelColour(), 1);

    VornHid* hid = a.Model().GetHid();
    ASSERT_NE(hid, nullptr);
    EXPECT_TRUE(hid->isTimerRunning(kKeepAlive));
    EXPECT_EQ(hid->getTimerInterval(kKeepAlive), 100);
    hid->timerCallback(kKeepAlive);
    EXPECT_EQ(RequestTypes(*unit).back(), 4);
}

TEST_F(ParamLinkTest, ASecondInstanceTakesTheLinkAndTheKeepAliveStaysWithIt)
{
    auto unit = AnsweringUnit();
    LinkedInstance a(bundleA);
    loop.Turn(2);
    ASSERT_EQ(a.Link(), 3);
    {
        LinkedInstance b(bundleA);
        loop.Turn(2);
        EXPECT_EQ(a.Link(), 1);
        EXPECT_EQ(b.Link(), 3);
        EXPECT_EQ(Count(RequestTypes(*unit), 2), 1) << "the colour is known to the bundle";

        // The unlinked one lets go of the unit: the linked one keeps its keep-alive.
        a.Model().SetPlugAndPlayState(false);
        a.Model().SetLinkState(LINK_STATE_UNLINKED);
        EXPECT_TRUE(b.Model().GetHid()->isTimerRunning(kKeepAlive));
    }
    // The linked instance went: nobody is linked, nothing keeps alive.
    EXPECT_FALSE(a.Model().GetHid()->isTimerRunning(kKeepAlive));
}

TEST_F(ParamLinkTest, ALateSecondEchoOfOurOwnRequestKeepsTheLink)
{
    auto unit = AnsweringUnit(Answer::Twice);
    LinkedInstance a(bundleA);
    loop.Turn(3);
    EXPECT_EQ(a.Link(), 3);
    for (const auto& m : a.Messages(GUI_MSG_LINK_ENABLE))
        EXPECT_NE(m.value, 0) << "the link button was never disabled";
    EXPECT_TRUE(a.Model().GetHid()->isTimerRunning(kKeepAlive));
}

TEST_F(ParamLinkTest, UnpluggingReleasesTheMirrorDisablesTheLinkButtonAndStopsTheKeepAlive)
{
    auto unit = AnsweringUnit();
    LinkedInstance a(bundleA);
    loop.Turn(2);
    ASSERT_EQ(a.Link(), 3);
    a.editor.Drain();

    bus->Unplug(kUnitPath);
    loop.Turn(2);
    EXPECT_EQ(a.Link(), 1);
    EXPECT_EQ(a.Model().GetDeviceModelColour(), 0);
    EXPECT_FALSE(a.Model().GetHid()->isTimerRunning(kKeepAlive));

    std::vector<int> released;
    bool linkDisabled = false;
    bool displayZero = false;
    for (const auto& m : a.editor.Drain())
    {
        if (m.id == GUI_MSG_FORCED_DOWN && m.value == 0)
            released.push_back(m.index);
        if (m.id == GUI_MSG_LINK_ENABLE && m.index == -1)
            linkDisabled = m.value == 0;
        if (m.id == GUI_MSG_INTERNAL_PARAM && m.index == INTERNAL_PARAM_DISP_7SEG)
            displayZero = m.value == 0;
    }
    std::vector<int> all;
    for (int n = 2; n <= 43; ++n)
        all.push_back(n);
    EXPECT_EQ(released, all);
    EXPECT_TRUE(linkDisabled);
    EXPECT_TRUE(displayZero);
}

TEST_F(ParamLinkTest, FiveUnansweredLinkRequestsUnlinkEveryInstance)
{
    auto unit = AnsweringUnit(Answer::Ignore);
    LinkedInstance a(bundleA);
    loop.Turn(2);
    ASSERT_EQ(a.Link(), 2);
    ASSERT_TRUE(vornax::test::PumpUntil(
        [&]
        {
            return a.Link() == 1;
        },
        vornax::test::kPatientMs));
    EXPECT_EQ(Count(RequestTypes(*unit), 3), 5);
    const auto enables = a.Messages(GUI_MSG_LINK_ENABLE);
    ASSERT_FALSE(enables.empty());
    EXPECT_EQ(enables.back().value, 0);
}

TEST_F(ParamLinkTest, TheOtherBundleWarnsOnceRetriesSilentlyAndTakesOver)
{
    auto unit = AnsweringUnit();
    auto a = std::make_unique<LinkedInstance>(bundleA);
    loop.Turn(2);
    ASSERT_EQ(a->Link(), 3);

    LinkedInstance b(bundleB);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_TRUE(alerts.texts[0].endsWith("57352"));
    EXPECT_EQ(b.Model().GetHid(), nullptr);
    b.clock.AdvanceMs(1500);
    EXPECT_EQ(b.Model().GetHid(), nullptr);

    a.reset();
    b.clock.AdvanceMs(1500);
    ASSERT_NE(b.Model().GetHid(), nullptr);
    loop.Turn(3);
    EXPECT_EQ(b.Link(), 3);
    EXPECT_EQ(alerts.texts.size(), 1u) << "retries are silent";
    EXPECT_TRUE(b.Model().IsPlugAndPlayOn());
}

TEST_F(ParamLinkTest, ARetryKeepsARestoredPlugAndPlayOff)
{
    auto unit = AnsweringUnit();
    auto a = std::make_unique<LinkedInstance>(bundleA);
    loop.Turn(2);
    LinkedInstance b(bundleB);
    b.Model().SetPlugAndPlayState(false);
    a.reset();
    unit->ClearOutputReports();

    b.clock.AdvanceMs(1500);
    ASSERT_NE(b.Model().GetHid(), nullptr);
    loop.Turn(3);
    EXPECT_FALSE(b.Model().IsPlugAndPlayOn());
    EXPECT_TRUE(unit->OutputReports().empty()) << "an instance not listening asks nothing";
    EXPECT_EQ(b.Link(), 2);
}

TEST_F(ParamLinkTest, PlugAndPlayOffUnlinksAndStopsListeningOnListensAgain)
{
    auto unit = AnsweringUnit();
    LinkedInstance a(bundleA);
    loop.Turn(2);
    ASSERT_EQ(a.Link(), 3);

    a.Model().SetPlugAndPlayState(false);
    EXPECT_EQ(a.Link(), 1);
    EXPECT_FALSE(a.Model().GetHid()->isTimerRunning(kKeepAlive));
    a.editor.Drain();
    unit->InjectReport(ColourAnswer(1));
    loop.Turn();
    EXPECT_TRUE(a.Messages(GUI_MSG_LINK_ENABLE).empty()) << "no listener, no answer";

    a.Model().SetPlugAndPlayState(true);
    unit->InjectReport(ColourAnswer(1));
    loop.Turn();
    const auto enables = a.Messages(GUI_MSG_LINK_ENABLE);
    ASSERT_EQ(enables.size(), 1u);
    EXPECT_EQ(enables[0].value, 1) << "the colour answer re-enables the link button";
    EXPECT_EQ(a.Link(), 1) << "nobody re-links by itself";
}

TEST_F(ParamLinkTest, EchoesAreComparedAsExactly32BytesAndShortAnswersAreDropped)
{
    auto unit = AnsweringUnit(Answer::Ignore);
    LinkedInstance a(bundleA);
    loop.Turn(2);
    ASSERT_EQ(a.Link(), 2);
    const juce::String id = a.Model().GetLinkIdentifier();

    struct Case
    {
        const char* what;
        Report report;
        std::size_t length;
        int link;
    };
    Report otherLastByte = Echo(id);
    otherLastByte[36] ^= 1;
    Report zeroed = Echo(id);
    std::fill(zeroed.begin() + 5, zeroed.begin() + 37, 0);
    Report nonZeroHeader = Echo(id);
    nonZeroHeader[1] = 1;
    const Case cases[] = {
        {"our identifier, one byte short", Echo(id), 36, 2},  {"response of 3 bytes", Echo(id), 3, 2},
        {"bytes 1 and 2 must be zero", nonZeroHeader, 64, 2}, {"all zero bytes", zeroed, 64, 1},
        {"last byte differs", otherLastByte, 64, 1},
    };
    for (const auto& c : cases)
    {
        a.Model().SetLinkState(LINK_STATE_LINKED); // back to waiting (the unit never answers)
        a.Model().GetHid()->stopTimer(VornHid::HID_TIMER_LINK_RETRY);
        ASSERT_EQ(a.Link(), 2);
        a.Model().NotifyHidHostInData(c.report.data(), c.length);
        EXPECT_EQ(a.Link(), c.link) << c.what;
    }
    a.Model().SetLinkState(LINK_STATE_LINKED);
    a.Model().NotifyHidHostInData(Echo(id).data(), 37);
    EXPECT_EQ(a.Link(), 3) << "the full echo of our identifier links";
}

TEST_F(ParamLinkTest, AColourAnswerShorterThanSixBytesIsDropped)
{
    auto unit = PlugUnit();
    LinkedInstance a(bundleA);
    ASSERT_EQ(a.Model().GetDeviceModelColour(), 0);
    a.Model().NotifyHidHostInData(ColourAnswer(1).data(), 5);
    EXPECT_EQ(a.Model().GetDeviceModelColour(), 0);
    EXPECT_EQ(RequestTypes(*unit), (std::vector<int>{2}));
    a.Model().NotifyHidHostInData(ColourAnswer(1).data(), 6);
    EXPECT_EQ(a.Model().GetDeviceModelColour(), 1);
    EXPECT_EQ(RequestTypes(*unit), (std::vector<int>{2, 3})) << "waiting: the answer asks for the link";
}

TEST_F(ParamLinkTest, InitHidFromAnotherThreadIsCarriedOutOnTheMessageThread)
{
    auto unit = AnsweringUnit();
    LinkedInstance a(bundleA, false);
    std::thread host(
        [&]
        {
            a.Model().InitHid(true);
        });
    host.join();
    EXPECT_EQ(a.Model().GetHid(), nullptr) << "nothing of the link ran on the host's thread";
    ASSERT_TRUE(vornax::test::PumpUntil(
        [&]
        {
            return a.Model().GetHid() != nullptr;
        },
        vornax::test::kPatientMs));
    loop.Turn(2);
    EXPECT_EQ(a.Link(), 3);
}
TEST_F(ParamLinkTest, DestructionOnAnotherThreadLetsGoOfTheLinkOnTheMessageThread)
{
    auto unit = AnsweringUnit();
    auto a = std::make_unique<LinkedInstance>(bundleA);
    loop.Turn(2);
    ASSERT_EQ(a->Link(), 3);
    std::atomic<bool> done{false};
    std::thread host(
        [&]
        {
            a.reset();
            done = true;
        });
    const bool finished = vornax::test::PumpUntil(
        [&]
        {
            return done.load();
        },
        vornax::test::kPatientMs);
    host.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(bundleA.hid, nullptr) << "the last holder deleted the link";
    EXPECT_EQ(bundleA.counterLibrary, nullptr) << "and closed the counter";
}
TEST_F(ParamLinkTest, AUnitThatRefusesOutputIsNotTakenForUnpluggedAndIsGivenUpOnce)
{
    auto unit = AnsweringUnit();
    unit->SetRefuseWrites(true);
    LinkedInstance a(bundleA);
    ASSERT_TRUE(vornax::test::PumpUntil(
        [&]
        {
            loop.Turn();
            return a.Link() == 1;
        },
        vornax::test::kPatientMs));
    loop.Turn(10);
    EXPECT_EQ(unit->OpenCount(), 1) << "never dropped and opened again";
    EXPECT_TRUE(a.Model().IsHidConnect());
    EXPECT_EQ(a.Link(), 1);
}
} // namespace
