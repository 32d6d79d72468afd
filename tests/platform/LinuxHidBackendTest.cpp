/*
 * Runs the Linux backend against whatever HID devices the machine has, and checks the framing of
 * output reports on fixed bytes.
 */
#include "platform/hid/LinuxHidBackend.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace vornax::platform;

TEST(LinuxHidBackend, EnumeratesDistinctPathsAndNeverCrashes)
{
    LinuxHidBackend backend(true);
    for (int i = 0; i < 3; ++i)
    {
        // New for each pass: a path may return in the next listing but must not occur twice in
        // one.
        std::set<std::string> paths;
        for (const auto& d : backend.Enumerate())
        {
            EXPECT_FALSE(d.path.empty());
            EXPECT_TRUE(paths.insert(d.path).second) << d.path;
        }
    }
}

TEST(LinuxHidBackend, OpeningAMissingDeviceGivesNothing)
{
    LinuxHidBackend backend(true);
    EXPECT_EQ(backend.Open("/dev/hidraw-that-does-not-exist"), nullptr);
    EXPECT_EQ(backend.Open(""), nullptr);
}

TEST(LinuxHidBackend, OutputReportsGetALeadingReportIdOnlyWhenConfigured)
{
    const unsigned char report[4] = {0x28, 0, 0, 4};
    // With the flag a zero byte goes in front, making five bytes of four.
    EXPECT_EQ(FrameOutputReport(report, 4, true), (std::vector<unsigned char>{0, 0x28, 0, 0, 4}));
    EXPECT_EQ(FrameOutputReport(report, 4, false), (std::vector<unsigned char>{0x28, 0, 0, 4}));
}
} // namespace
