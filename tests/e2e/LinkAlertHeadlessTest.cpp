// On a display that no window manager has served (a headless host, a validator under Xvfb),
// a bundle without the counter makes no box, and the host goes on.

#include "LinkAlertFixture.h"

using namespace vornax::test;

namespace
{
[[maybe_unused]] const bool kDisplayStarted = TheDisplay().IsUp();
} // namespace

TEST_P(LinkAlert, NoBoxIsMadeAndTheHostGoesOn)
{
    ASSERT_TRUE(TheDisplay().IsUp()) << "Xvfb did not start";
    LoadInstances();
    // Past the warning at each instance's creation and its first silent retry.
    PumpFor(2 * kLinkRetryMs);
    EXPECT_EQ(Boxes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, LinkAlert, ::testing::ValuesIn(kAlertFormats),
                         [](const auto& test)
                         {
                             return std::string(test.param.name);
                         });
