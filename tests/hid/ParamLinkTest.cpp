// An instance's side of the link on the fake bus: colour query, link request and echo, the
// keep-alive, a second instance, a second bundle, unplugging, unanswered requests,
// plug-and-play, controls held when the link goes, and restores on a host thread.

#include "LinkedInstance.h"
#include "MessagePump.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
using vornax::platform::FakeHidUnit;
using Answer = FakeHidUnit::Answer;

// Timer id on the VornHid object that the instances of a bundle share. Whether it runs tells the
// tests if the bundle has a linked instance.
constexpr int kKeepAlive = VornHid::HID_TIMER_KEEP_ALIVE;

// Link() reads 1 for unlinked, 2 for waiting for an echo and 3 for linked. Asking for
// LINK_STATE_LINKED only brings an instance to 2; the echo of its own identifier brings it to 3,
// and an echo of a different one to 1.
class ParamLinkTest : public LinkTest
{
protected:
    // Both answers are set before the caller creates an instance or turns the loop, so the very
    // first colour query already finds one. The link argument decides what happens to the echo:
    // once, twice, held back or none.
    std::shared_ptr<FakeHidUnit> AnsweringUnit(Answer link = Answer::Once)
    {
        auto unit = PlugUnit();
        unit->SetColourAnswer(Answer::Once, 1);
        unit->SetLinkAnswer(link);
        return unit;
    }
    static Report Echo(const juce::String& identifier)
    {
        // The length byte below is always 32, so the identifier must have 32 bytes. They then fill
        // bytes 5 to 36 of the report.
        Report id(identifier.toRawUTF8(), identifier.toRawUTF8() + identifier.getNumBytesAsUTF8());
        return MakeResponse(VornHid::HID_REQUEST_ACTIVE_WINDOW_DIRECTION, 32, id);
    }
    static Report ColourAnswer(unsigned char colour)
    {
        // The single payload byte lands at index 5, which makes 6 bytes the shortest usable colour
        // answer.
        return MakeResponse(VornHid::HID_REQUEST_DEVICE_COLOUR, 1, Report{colour});
    }
    static int Count(const std::vector<int>& v, int x) { return static_cast<int>(std::count(v.begin(), v.end(), x)); }
    /** The identifiers that the link requests the unit received carried, in order. */
    static std::vector<juce::String> RequestedIdentifiers(const FakeHidUnit& unit)
    {
        std::vector<juce::String> ids;
        // The size is tested first, so r[3] is not read from a shorter report. Byte 3 is the
        // request type, byte 4 the payload length, and the payload starts at byte 5.
        for (const auto& r : unit.OutputReports())
            if (r.size() == 64 && r[3] == VornHid::HID_REQUEST_ACTIVE_WINDOW_DIRECTION)
                ids.push_back(juce::String::fromUTF8(reinterpret_cast<const char*>(r.data() + 5), 32));
        return ids;
    }
    /** A saved state of an instance without a link, changed by change first. */
    static juce::MemoryBlock SavedState(const std::function<void(ParamManager&)>& change)
    {
        // The context is declared before the instance and therefore outlives it. With false the
        // constructor does not call InitHid, so this instance never touches the unit on the bus.
        LinkContext none;
        LinkedInstance saver(none, false);
        change(saver.Model());
        juce::MemoryBlock block;
        saver.p->getStateInformation(block);
        return block;
    }
    // JUCE takes the size as an int, hence the cast. The tests call this on the message thread or
    // through OnHostThread, depending on what they want to show.
    static void Restore(LinkedInstance& instance, const juce::MemoryBlock& state)
    {
        instance.p->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }
    /** Runs f on a thread of its own, as a host does, and waits for it. */
    static void OnHostThread(const std::function<void()>& f)
    {
        // The join blocks the calling message thread, so work that f hands over to it stays
        // pending until the test pumps messages. For the same reason f must not wait for the
        // message thread.
        std::thread host(f);
        host.join();
    }
};

/** A state report with the given controls held. */
Report StateReport(const std::vector<int>& held)
{
    // Byte n is the state of control n, and a control that is not listed is reported as released.
    // Each report must therefore name everything still held, not just the newest press.
    Report r(64, 0);
    r[0] = 0x10;
    for (int n : held)
        r[static_cast<size_t>(n)] = 1;
    return r;
}

// The colour query leaves during construction, but the link request has to wait for the colour
// answer, which needs the loop to turn.
TEST_F(ParamLinkTest, ANewInstanceQueriesTheColourThenLinksByItsIdentifierAndKeepsAlive)
{
    auto unit = AnsweringUnit();
    LinkedInstance a(bundleA);
    // Request types in these lists: 2 is the colour query, 3 the link request and 4 the
    // keep-alive.
    EXPECT_EQ(RequestTypes(*unit), (std::vector<int>{2})) << "the colour first";
    EXPECT_EQ(a.Link(), 2);

    // These turns deliver the colour answer, which triggers the link request, and then the echo of
    // that request.
    loop.Turn(2);
    ASSERT_EQ(RequestTypes(*unit), (std::vector<int>{2, 3}));
    const Report& request = unit->OutputReports()[1];
    const juce::String id = a.Model().GetLinkIdentifier();
    // Checked before the memcmp below, which reads exactly 32 bytes of the identifier.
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
    // The callback is called directly, so the test need not wait for the 100 ms interval to pass.
    hid->timerCallback(kKeepAlive);
    EXPECT_EQ(RequestTypes(*unit).back(), 4);
}

// Both instances see the echo of the request that b sends. It carries b's identifier, so it links
// b and unlinks a.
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
        // The keep-alive timer belongs to the shared VornHid. An instance that is no longer linked
        // must not stop it, whether it leaves through plug-and-play or through the link state.
        a.Model().SetLinkState(LINK_STATE_UNLINKED);
        EXPECT_TRUE(b.Model().GetHid()->isTimerRunning(kKeepAlive));
    }
    // The linked instance went: nobody is linked, nothing keeps alive.
    EXPECT_FALSE(a.Model().GetHid()->isTimerRunning(kKeepAlive));
}

TEST_F(ParamLinkTest, ALateSecondEchoOfOurOwnRequestKeepsTheLink)
{
    // The second echo reaches an instance that is already linked. It still carries that instance's
    // identifier and must count as a match, not as another instance taking over.
    auto unit = AnsweringUnit(Answer::Twice);
    LinkedInstance a(bundleA);
    loop.Turn(3);
    EXPECT_EQ(a.Link(), 3);
    // All messages are checked, not just the last one: a disable followed by an enable would end
    // in the right state and still make the button flicker.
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
    // Messages from linking are dropped here, so that the lists below hold only what the
    // unplugging posted.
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
        // A forced-down message with value 0 shows the control as released in the editor.
        if (m.id == GUI_MSG_FORCED_DOWN && m.value == 0)
            released.push_back(m.index);
        // Each match overwrites the flag, so the last message decides, as it does for what the
        // editor ends up showing.
        if (m.id == GUI_MSG_LINK_ENABLE && m.index == -1)
            linkDisabled = m.value == 0;
        if (m.id == GUI_MSG_INTERNAL_PARAM && m.index == INTERNAL_PARAM_DISP_7SEG)
            displayZero = m.value == 0;
    }
    // Controls run from 2 to 43, so 42 releases are expected. Comparing whole vectors also checks
    // their order and that none is sent twice.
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
    // The retry timer belongs to VornHid and not to the instance's fake clock, so real messages
    // are pumped until the instance gives up or kPatientMs has passed.
    ASSERT_TRUE(vornax::test::PumpUntil(
        [&]
        {
            return a.Link() == 1;
        },
        vornax::test::kPatientMs));
    // The count includes the first request: one request and four retries make five.
    EXPECT_EQ(Count(RequestTypes(*unit), 3), 5);
    const auto enables = a.Messages(GUI_MSG_LINK_ENABLE);
    ASSERT_FALSE(enables.empty());
    EXPECT_EQ(enables.back().value, 0);
}

// bundleA and bundleB are separate link contexts, as two plug-in binaries in one host would have.
// Just one of them can hold the unit, so b has no VornHid as long as a exists.
TEST_F(ParamLinkTest, TheOtherBundleWarnsOnceRetriesSilentlyAndTakesOver)
{
    auto unit = AnsweringUnit();
    // Held by pointer, so that the test can destroy it midway and free the unit for b.
    auto a = std::make_unique<LinkedInstance>(bundleA);
    loop.Turn(2);
    ASSERT_EQ(a->Link(), 3);

    LinkedInstance b(bundleB);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_TRUE(alerts.texts[0].endsWith("57352"));
    EXPECT_EQ(b.Model().GetHid(), nullptr);
    // The retry for the unit runs on b's own fake clock. This advance happens while a still holds
    // the unit, so it must fail without a second alert.
    b.clock.AdvanceMs(1500);
    EXPECT_EQ(b.Model().GetHid(), nullptr);

    a.reset();
    // The unit is free now, and the same advance lets the next retry succeed.
    b.clock.AdvanceMs(1500);
    ASSERT_NE(b.Model().GetHid(), nullptr);
    loop.Turn(3);
    EXPECT_EQ(b.Link(), 3);
    EXPECT_EQ(alerts.texts.size(), 1u) << "retries are silent";
    EXPECT_TRUE(b.Model().IsPlugAndPlayOn());
}

// Taking over on a retry must not bring plug-and-play back to its initial on when it was switched
// off in the meantime.
TEST_F(ParamLinkTest, ARetryKeepsARestoredPlugAndPlayOff)
{
    auto unit = AnsweringUnit();
    auto a = std::make_unique<LinkedInstance>(bundleA);
    loop.Turn(2);
    LinkedInstance b(bundleB);
    b.Model().SetPlugAndPlayState(false);
    a.reset();
    // Drops the requests that a sent, so that anything found at the end was sent by b.
    unit->ClearOutputReports();

    b.clock.AdvanceMs(1500);
    ASSERT_NE(b.Model().GetHid(), nullptr);
    loop.Turn(3);
    EXPECT_FALSE(b.Model().IsPlugAndPlayOn());
    EXPECT_TRUE(unit->OutputReports().empty()) << "an instance not listening asks nothing";
    // b still wants the link but sends no request, so it stays waiting.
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
    // With plug-and-play off the instance is no listener of VornHid, so even a valid colour answer
    // must not reach it.
    unit->InjectReport(ColourAnswer(1));
    loop.Turn();
    EXPECT_TRUE(a.Messages(GUI_MSG_LINK_ENABLE).empty()) << "no listener, no answer";

    // Listening has to be back before the answer is injected, otherwise the answer would be lost
    // like the one before.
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

    // The length is kept apart from the report, because some cases pass fewer bytes than the
    // vector holds.
    struct Case
    {
        const char* what;
        Report report;
        std::size_t length;
        int link;
    };
    // The payload starts at byte 5, so its last byte is at 5 + 31 = 36. One flipped bit there
    // makes it another identifier.
    Report otherLastByte = Echo(id);
    otherLastByte[36] ^= 1;
    Report zeroed = Echo(id);
    // The range covers bytes 5 to 36, the 32 identifier bytes, and leaves the header as it is.
    std::fill(zeroed.begin() + 5, zeroed.begin() + 37, 0);
    Report nonZeroHeader = Echo(id);
    nonZeroHeader[1] = 1;
    // State 2 means that the report was dropped, 1 that it was read as the echo of another
    // identifier. With 36 bytes only 31 of the identifier arrive, so nothing is compared; 32 zero
    // bytes are complete and count as a foreign identifier.
    const Case cases[] = {
        {"our identifier, one byte short", Echo(id), 36, 2},  {"response of 3 bytes", Echo(id), 3, 2},
        {"bytes 1 and 2 must be zero", nonZeroHeader, 64, 2}, {"all zero bytes", zeroed, 64, 1},
        {"last byte differs", otherLastByte, 64, 1},
    };
    for (const auto& c : cases)
    {
        a.Model().SetLinkState(LINK_STATE_LINKED); // back to waiting (the unit never answers)
        // Unanswered retries would in time bring the state to 1 by themselves and could be
        // mistaken for the effect of the report.
        a.Model().GetHid()->stopTimer(VornHid::HID_TIMER_LINK_RETRY);
        ASSERT_EQ(a.Link(), 2);
        a.Model().NotifyHidHostInData(c.report.data(), c.length);
        EXPECT_EQ(a.Link(), c.link) << c.what;
    }
    a.Model().SetLinkState(LINK_STATE_LINKED);
    // 5 header bytes and 32 identifier bytes make 37, the shortest echo that is accepted.
    a.Model().NotifyHidHostInData(Echo(id).data(), 37);
    EXPECT_EQ(a.Link(), 3) << "the full echo of our identifier links";
}

TEST_F(ParamLinkTest, AColourAnswerShorterThanSixBytesIsDropped)
{
    // The unit is given no colour answer, so the reports passed in below are the only ones the
    // model gets.
    auto unit = PlugUnit();
    LinkedInstance a(bundleA);
    ASSERT_EQ(a.Model().GetDeviceModelColour(), 0);
    // Five bytes end with the payload length; the colour itself, at index 5, is missing.
    a.Model().NotifyHidHostInData(ColourAnswer(1).data(), 5);
    EXPECT_EQ(a.Model().GetDeviceModelColour(), 0);
    EXPECT_EQ(RequestTypes(*unit), (std::vector<int>{2}));
    // One byte more completes the answer. The link request then goes out within this call, with no
    // turn of the loop in between.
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
    // Nothing is pumped before the join, so if a VornHid existed now, it would have been created
    // on the host's thread.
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
    // Atomic, because the host thread writes it while the message thread polls it.
    std::atomic<bool> done{false};
    std::thread host(
        [&]
        {
            a.reset();
            done = true;
        });
    // Letting go of the link needs this thread, so messages are pumped while the other one
    // destroys the instance. Joining first would block the pump.
    const bool finished = vornax::test::PumpUntil(
        [&]
        {
            return done.load();
        },
        vornax::test::kPatientMs);
    // The join comes before the assertion: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the program.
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
    // The predicate turns the fake bus loop as well, so that both the refused writes and the
    // message timers make progress.
    ASSERT_TRUE(vornax::test::PumpUntil(
        [&]
        {
            loop.Turn();
            return a.Link() == 1;
        },
        vornax::test::kPatientMs));
    // Extra turns give a mistaken drop and reopen the time to show up in OpenCount.
    loop.Turn(10);
    EXPECT_EQ(unit->OpenCount(), 1) << "never dropped and opened again";
    EXPECT_TRUE(a.Model().IsHidConnect());
    EXPECT_EQ(a.Link(), 1);
}

// ---------------------------------------------------------------------------------------------
// Controls held on the unit when the instance stops acting on them

using Measure = std::function<int(ParamManager&)>;

Measure HostValue(HostParamIndex_t i)
{
    // The index is captured by value, because the returned function outlives this call.
    return [i](ParamManager& m)
    {
        return m.GetHostParamInt(i);
    };
}

Measure InternalValue(InternalParamIndex_t i)
{
    return [i](ParamManager& m)
    {
        return m.GetInternalParamInt(i);
    };
}

// One hold and what it must leave behind. The measured value has to be non-zero while held,
// otherwise a value set to 0 at the end could not be told from a hold without effect.
struct HeldCase
{
    const char* what;
    std::vector<int> held; // pressed on the unit in this order
    Measure measure;       // what the hold drives
    bool releaseZeroes;    // its release sets it to 0; else it stays where it was
};

const HeldCase kHeldCases[] = {
    {"NUDGE +", {CTRL_NUDGE_PLUS}, InternalValue(INTERNAL_PARAM_NUDGE), false},
    {"TAP + NUDGE +", {CTRL_TAP, CTRL_NUDGE_PLUS}, HostValue(HOST_PARAM_INTERNAL_BPM), false},
    {"TAP + NUDGE -", {CTRL_TAP, CTRL_NUDGE_MINUS}, HostValue(HOST_PARAM_INTERNAL_BPM), false},
    {"the release control", {CTRL_RLS_FX_ON}, HostValue(HOST_PARAM_RLS_ON), true},
    {"the kick while overdubbing", {CTRL_OVERDUB, CTRL_KICK}, HostValue(HOST_PARAM_RYTM_KICK), true},
    // Let go under SHIFT the kick would step its type: the link's end is no such press.
    {"SHIFT + the kick", {CTRL_CUSTOM_SHIFT, CTRL_KICK}, InternalValue(INTERNAL_PARAM_RYTM_KICK_CUSTOM), false},
};

// LinkEndName uses these values as indexes into its names, so both lists must keep the same order.
enum class LinkEnd
{
    AnotherInstanceLinks,
    Unplugged,
    LinkButtonOff,
    PlugAndPlayOff
};

// Each way of ending the link is run against all of kHeldCases, since every one of them must end a
// hold in the same way.
class HeldControls : public ParamLinkTest, public ::testing::WithParamInterface<LinkEnd>
{
protected:
    /** Ends a's link the way this case says; b is there to take it. */
    void EndLink(LinkedInstance& a, std::unique_ptr<LinkedInstance>& b)
    {
        switch (GetParam())
        {
            case LinkEnd::AnotherInstanceLinks:
                b = std::make_unique<LinkedInstance>(bundleA);
                loop.Turn(2);
                // A failed ASSERT returns from EndLink alone, so the caller checks a's link once
                // more. The new instance is handed out through b because it must stay alive during
                // the caller's checks.
                ASSERT_EQ(b->Link(), 3);
                break;
            case LinkEnd::Unplugged:
                // Unplugging is noticed when the loop turns, while the two cases below take effect
                // within their calls.
                bus->Unplug(kUnitPath);
                loop.Turn(2);
                break;
            case LinkEnd::LinkButtonOff: a.Model().SetLinkState(LINK_STATE_UNLINKED); break;
            case LinkEnd::PlugAndPlayOff: a.Model().SetPlugAndPlayState(false); break;
        }
    }
};

TEST_P(HeldControls, EndAsTheirReleaseWouldWhenTheLinkEnds)
{
    for (const auto& c : kHeldCases)
    {
        SCOPED_TRACE(c.what);
        auto unit = AnsweringUnit();
        auto a = std::make_unique<LinkedInstance>(bundleA);
        loop.Turn(2);
        ASSERT_EQ(a->Link(), 3);
        std::vector<int> held;
        // Presses add up: TAP + NUDGE + sends a report with TAP and then one with both. The order
        // matters, because NUDGE pressed without TAP nudges and does not step the tempo.
        for (int n : c.held)
        {
            held.push_back(n);
            unit->InjectReport(StateReport(held));
            loop.Turn();
            a->Deliver();
        }
        // 100 ms spans several 25 ms nudge periods, so the nudge has moved, but stays below the
        // 1000 ms first period of the tempo repeat, which has made just its first step.
        a->clock.AdvanceMs(100); // held a while
        a->Deliver();
        ASSERT_NE(c.measure(a->Model()), 0) << "the hold had its effect";
        // Read before the link ends, as the value that a hold without releaseZeroes must keep.
        const int atEnd = c.measure(a->Model());

        std::unique_ptr<LinkedInstance> b;
        EndLink(*a, b);
        ASSERT_EQ(a->Link(), 1);
        // Checked before the clock moves, because one more period would change the tempo again.
        EXPECT_FALSE(a->clock.IsTimerRunning(ParamManager::PARAM_TIMER_BPM_REPEAT)) << "stopped at once";
        // Twice the longest repeat's first period, and longer than every gesture's own end; the
        // host takes what it is sent as it goes.
        for (int ms = 0; ms < 2000; ms += 100)
        {
            a->clock.AdvanceMs(100);
            a->Deliver();
        }
        EXPECT_EQ(c.measure(a->Model()), c.releaseZeroes ? 0 : atEnd);
        for (int i = 0; i < HOST_PARAM_NONE; ++i)
            EXPECT_FALSE(a->Model().IsGestureOpen(static_cast<HostParamIndex_t>(i))) << "gesture " << i;
        for (auto id : {ParamManager::PARAM_TIMER_NUDGE, ParamManager::PARAM_TIMER_BPM_REPEAT})
            EXPECT_FALSE(a->clock.IsTimerRunning(id)) << "timer " << id;
        EXPECT_EQ(a->Model().GetNudgeControlState(), NUDGE_CONTROL_RELEASED);
        // b is empty except when another instance took the link, and resetting an empty pointer
        // does nothing. Both instances go before the next case plugs its unit.
        b.reset();
        a.reset();
    }
}

std::string LinkEndName(const ::testing::TestParamInfo<LinkEnd>& info)
{
    // GoogleTest allows letters and digits in these names, and they must be unique within the
    // suite.
    static const char* const names[] = {"AnotherInstanceLinks", "Unplugged", "LinkButtonOff", "PlugAndPlayOff"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ends, HeldControls,
                         ::testing::Values(LinkEnd::AnotherInstanceLinks, LinkEnd::Unplugged, LinkEnd::LinkButtonOff,
                                           LinkEnd::PlugAndPlayOff),
                         LinkEndName);

TEST_F(ParamLinkTest, AReleaseHeldThroughAnUnplugStaysEndedThroughReplugAndRelink)
{
    auto unit = AnsweringUnit();
    LinkedInstance a(bundleA);
    loop.Turn(2);
    unit->InjectReport(StateReport({CTRL_RLS_FX_ON}));
    loop.Turn();
    a.Deliver();
    ASSERT_EQ(a.Model().GetHostParamInt(HOST_PARAM_RLS_ON), 1);

    bus->Unplug(kUnitPath);
    loop.Turn(2);
    // The replugged unit is a new object, so its answers have to be set again.
    unit = AnsweringUnit();
    unit->InjectReport(StateReport({})); // the unit's first report, before any link
    loop.Turn(2);
    a.Model().SetLinkState(LINK_STATE_LINKED); // the link button
    loop.Turn(2);
    ASSERT_EQ(a.Link(), 3);
    a.Deliver();
    // The hold ended with the unplugging. Neither the empty first report nor the new link may
    // bring the value or its gesture back.
    EXPECT_EQ(a.Model().GetHostParamInt(HOST_PARAM_RLS_ON), 0);
    EXPECT_FALSE(a.Model().IsGestureOpen(HOST_PARAM_RLS_ON));
}

// ---------------------------------------------------------------------------------------------
// Several instances asking together

TEST_F(ParamLinkTest, ThreeInstancesLoadingAProjectWithALateEchoEndWithOneLinked)
{
    // Hold keeps the echoes inside the unit until ReleaseHeldAnswers, so the retry timer runs out
    // before any answer arrives.
    auto unit = AnsweringUnit(Answer::Hold);
    // A host opening a project makes its instances one after the other, before any answer.
    LinkedInstance a(bundleA), b(bundleA), c(bundleA);
    loop.Turn(2); // the colour answer: each instance asks for the link, one request goes out
    ASSERT_EQ(RequestedIdentifiers(*unit).size(), 1u);
    ASSERT_TRUE(vornax::test::PumpUntil(
        [&]
        {
            return RequestedIdentifiers(*unit).size() == 2;
        },
        vornax::test::kPatientMs));
    unit->ReleaseHeldAnswers(); // the answers to the first request and to its retry
    loop.Turn(3);

    const auto ids = RequestedIdentifiers(*unit);
    EXPECT_EQ(ids[1], ids[0]) << "the retry re-sends what was sent";
    int linked = 0;
    // All three see the same echo. The one whose identifier was sent goes to 3, the other two to
    // 1, whichever of them sent it.
    for (auto* i : {&a, &b, &c})
    {
        const bool asked = i->Model().GetLinkIdentifier() == ids[0];
        EXPECT_EQ(i->Link(), asked ? 3 : 1);
        linked += i->Link() == 3 ? 1 : 0;
    }
    EXPECT_EQ(linked, 1);
    EXPECT_TRUE(a.Model().GetHid()->isTimerRunning(kKeepAlive));
}

// ---------------------------------------------------------------------------------------------
// Restores on a host thread

TEST_F(ParamLinkTest, ARestoreOnAHostThreadWhileTheUnitConnectsSeesTheConnection)
{
    const auto savedLinked = SavedState(
        [](ParamManager& m)
        {
            m.SetInternalParamInt(INTERNAL_PARAM_LINK, LINK_STATE_LINKED, false);
        });
    // No unit is plugged yet, so the first restore meets an instance without a connection.
    LinkedInstance a(bundleA);
    ASSERT_FALSE(a.Model().IsHidConnect());
    OnHostThread(
        [&]
        {
            Restore(a, savedLinked);
        });
    EXPECT_EQ(a.Link(), 1) << "no unit: the link is not wanted";

    std::atomic<bool> connected{false};
    // Restores run over and over on this thread while the message thread handles the connection,
    // so the two overlap at varying points.
    std::thread host(
        [&]
        {
            while (!connected.load())
                Restore(a, savedLinked);
        });
    auto unit = PlugUnit(); // it never answers: nothing else of the link moves meanwhile
    while (!a.Model().IsHidConnect())
        loop.Turn();
    // The flag is set before the join, since the host's loop ends only when it sees it.
    connected = true;
    host.join();

    // The last restore of the loop may have started before the connection was there. This one
    // surely starts after it and decides the result.
    OnHostThread(
        [&]
        {
            Restore(a, savedLinked);
        });
    EXPECT_EQ(a.Link(), 2) << "connected: a state saved while linked wants the link";
}

struct InitOrder
{
    const char* what;
    bool initOnHostThread;
    bool restoreFirst;
};

// InitHid(true) asks for plug-and-play on as the initial value. The restored off must win, even if
// it was applied first or if either call is still waiting for the message thread.
TEST_F(ParamLinkTest, ARestoredPlugAndPlayOffWinsOverTheInitialOnWhateverTheOrder)
{
    const auto savedOff = SavedState(
        [](ParamManager& m)
        {
            m.SetPlugAndPlayState(false);
        });
    const InitOrder orders[] = {
        {"InitHid handed over, then the restore", true, false},
        {"the restore, then InitHid handed over", true, true},
        {"InitHid on the message thread, then the restore", false, false},
        {"the restore, then InitHid on the message thread", false, true},
    };
    for (const auto& o : orders)
    {
        SCOPED_TRACE(o.what);
        auto unit = AnsweringUnit();
        LinkedInstance a(bundleA, false);
        auto init = [&]
        {
            if (o.initOnHostThread)
                OnHostThread(
                    [&]
                    {
                        a.Model().InitHid(true);
                    });
            else
                a.Model().InitHid(true);
        };
        auto restore = [&]
        {
            OnHostThread(
                [&]
                {
                    Restore(a, savedOff);
                });
        };
        if (o.restoreFirst)
            restore();
        init();
        if (!o.restoreFirst)
            restore();
        // In the handed-over cases VornHid appears only after pumping; otherwise it exists already
        // and this returns without waiting long.
        ASSERT_TRUE(vornax::test::PumpUntil(
            [&]
            {
                return a.Model().GetHid() != nullptr;
            },
            vornax::test::kPatientMs));
        vornax::test::PumpPosted(); // whatever else was handed over
        loop.Turn(3);
        EXPECT_FALSE(a.Model().IsPlugAndPlayOn());
        // Only link requests are counted, because a colour query may have left before the restore
        // switched listening off.
        EXPECT_EQ(Count(RequestTypes(*unit), VornHid::HID_REQUEST_ACTIVE_WINDOW_DIRECTION), 0)
            << "an instance not listening asks for no link";
        EXPECT_NE(a.Link(), 3);
    }
}

TEST_F(ParamLinkTest, AnInstanceGoneBeforeItsRestoredPlugAndPlayOffArrivedLeavesNoListenerBehind)
{
    const auto savedOff = SavedState(
        [](ParamManager& m)
        {
            m.SetPlugAndPlayState(false);
        });
    auto unit = AnsweringUnit();
    LinkedInstance a(bundleA);
    auto b = std::make_unique<LinkedInstance>(bundleA);
    loop.Turn(2);
    // The join inside leaves the switch-off queued for the message thread, so b is destroyed below
    // while it is still pending.
    OnHostThread(
        [&]
        {
            Restore(*b, savedOff);
        });
    b.reset(); // on the message thread, before the hand-over was delivered

    // The last listener going clears the connection flag: none of b may be left.
    a.Model().SetPlugAndPlayState(false);
    // The flag belongs to the bundle's context. A listener left over from b would keep it set and
    // would point to a destroyed instance.
    EXPECT_FALSE(VornHid::IsConnect(bundleA));
}
} // namespace
