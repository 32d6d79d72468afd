// On a display that a window manager serves, every instance of a bundle without the counter
// says once that the counter is missing (57349).

#include "LinkAlertFixture.h"

using namespace vornax::test;

namespace
{
[[maybe_unused]] const bool kDisplayReady = []
{
    TheDisplay().InternWindowManagerAtoms();
    return true;
}();
} // namespace

TEST_P(LinkAlert, EveryInstanceWarnsOnceThatTheCounterIsMissing)
{
    ASSERT_TRUE(TheDisplay().IsUp()) << "Xvfb did not start";
    LoadInstances();
    EXPECT_TRUE(PumpUntil(
        []
        {
            return Boxes() >= kLoads;
        },
        10000))
        << Boxes();
    // Past every instance's first silent retry: a box for each instance the host holds, and
    // none beyond one per instance made.
    PumpFor(2 * kLinkRetryMs);
    const int made = kLoads * (GetParam().loadMakesAnotherInstance ? 2 : 1);
    EXPECT_GE(Boxes(), kLoads);
    EXPECT_LE(Boxes(), made);
}

INSTANTIATE_TEST_SUITE_P(Formats, LinkAlert, ::testing::ValuesIn(kAlertFormats),
                         [](const auto& test)
                         {
                             return std::string(test.param.name);
                         });
