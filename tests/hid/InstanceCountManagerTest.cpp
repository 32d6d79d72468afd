/*
 * Checks how the shared counter library is located, vetted, opened and closed, and which warning
 * each failure gives. Tests place a copy of a library in a directory of their own, point the
 * context at it and call Load on a manager. The context holds the library handle, which must be
 * null again once loading fails or the manager is gone. Warnings collect in the fixture's alerts,
 * so their order follows the order of the Load calls.
 */
#include "LinkTestSupport.h"

#include "hid/InstanceCountManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

const juce::String kMissing = "The plug-in library is not found. Please install again.\nError ID: 57349";
const juce::String kInvalid = "The plug-in library is invalid. Please install again.\nError ID: 57350";
const juce::String kNoFunction =
    "A function in the plug-in library is not found. Please install again.\nError ID: 57351";

class InstanceCountManagerTest : public LinkTest
{
protected:
    // The process ID separates test processes running in parallel, and the object's address
    // separates fixtures alive at once in one process.
    fs::path dir = fs::temp_directory_path() / ("vornax-counter-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(reinterpret_cast<std::uintptr_t>(this)));

    InstanceCountManagerTest() { fs::create_directories(dir); }
    ~InstanceCountManagerTest() override { fs::remove_all(dir); }

    /** A copy of the counter library with the given mode bits. */
    std::string Copy(const char* source, mode_t mode)
    {
        // The running number gives each copy its own path, so changing the mode of one does not
        // touch the built library or another copy.
        const auto target = dir / ("counter-" + std::to_string(copies++) + ".so");
        fs::copy_file(source, target);
        ::chmod(target.c_str(), mode);
        return target.string();
    }

    bool LoadFrom(const std::string& path, bool alertsOn = true)
    {
        bundleA.counterLibraryPath = path;
        // The manager ends with this function, so a library it did open is closed again before the
        // caller checks anything.
        InstanceCountManager m(bundleA);
        return m.Load(alertsOn);
    }

    int copies = 0;
};

TEST_F(InstanceCountManagerTest, ASafeFileLoadsOnceAndClosesWithItsManager)
{
    const auto path = Copy(VORNAX_TEST_COUNTER_PATH, 0755);
    bundleA.counterLibraryPath = path;
    {
        InstanceCountManager m(bundleA);
        ASSERT_TRUE(m.Load(true));
        void* handle = bundleA.counterLibrary;
        ASSERT_TRUE(m.Load(true));
        // The same handle after a second Load shows that the library was not opened again.
        EXPECT_EQ(bundleA.counterLibrary, handle);
        m.Increment();
        // A path with non-ASCII characters must come back unchanged from the library's storage.
        m.SetFilePath(juce::String::fromUTF8("/plugins/\xc3\xa9t\xc3\xa9.vst3"));
        EXPECT_EQ(m.GetCount(), 1);
        EXPECT_EQ(m.GetFilePath().value_or(""), juce::String::fromUTF8("/plugins/\xc3\xa9t\xc3\xa9.vst3"));
    }
    EXPECT_EQ(bundleA.counterLibrary, nullptr);
    EXPECT_FALSE(IsLibraryLoaded(path.c_str()));
    EXPECT_TRUE(alerts.texts.empty());
}

struct UnsafeCase
{
    mode_t mode;
    const char* what;
};

class UnsafeFiles : public InstanceCountManagerTest, public ::testing::WithParamInterface<UnsafeCase>
{
};

TEST_P(UnsafeFiles, AreRefusedAsInvalid)
{
    const auto path = Copy(VORNAX_TEST_COUNTER_PATH, GetParam().mode);
    EXPECT_FALSE(LoadFrom(path)) << GetParam().what;
    EXPECT_EQ(alerts.texts, (std::vector<juce::String>{kInvalid}));
    EXPECT_FALSE(IsLibraryLoaded(path.c_str()));
}

// Against the accepted 0755, 0775 adds write permission for the group and 0757 for others. Either
// bit alone has to be enough for a refusal.
INSTANTIATE_TEST_SUITE_P(Modes, UnsafeFiles,
                         ::testing::Values(UnsafeCase{0775, "group-writable"}, UnsafeCase{0757, "world-writable"},
                                           UnsafeCase{0777, "writable by all"}));

TEST_F(InstanceCountManagerTest, AFileOwnedBySomeoneElseIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file away";
    const auto path = Copy(VORNAX_TEST_COUNTER_PATH, 0755);
    constexpr uid_t kNobody = 65534;
    // The mode stays at 0755, so the owner is the one thing left to cause the refusal.
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    EXPECT_FALSE(LoadFrom(path));
    EXPECT_EQ(alerts.texts, (std::vector<juce::String>{kInvalid}));
}

TEST_F(InstanceCountManagerTest, ADirectoryOrANonLibraryIsInvalidAndAMissingFileIsMissing)
{
    EXPECT_FALSE(LoadFrom(dir.string()));
    const auto text = dir / "not-a-library.so";
    {
        // Mode 0644 passes the permission check, so this file is turned down for its content.
        juce::File(text.string()).replaceWithText("not code");
        ::chmod(text.c_str(), 0644);
    }
    EXPECT_FALSE(LoadFrom(text.string()));
    EXPECT_FALSE(LoadFrom((dir / "absent.so").string()));
    EXPECT_FALSE(LoadFrom(""));
    // In call order: the directory and the text file are invalid, the absent file and the empty
    // path count as missing.
    EXPECT_EQ(alerts.texts, (std::vector<juce::String>{kInvalid, kInvalid, kMissing, kMissing}));
}

TEST_F(InstanceCountManagerTest, AMissingFunctionIsReportedAndTheLibraryClosed)
{
    // This library exports the increment function but none of the others, so it opens and then
    // fails at the function lookup. The handle must be released on that way out.
    const auto path = Copy(VORNAX_TEST_INCOMPLETE_COUNTER_PATH, 0755);
    bundleA.counterLibraryPath = path;
    InstanceCountManager m(bundleA);
    EXPECT_FALSE(m.Load(true));
    EXPECT_FALSE(m.IsLoaded());
    EXPECT_EQ(bundleA.counterLibrary, nullptr);
    EXPECT_FALSE(IsLibraryLoaded(path.c_str()));
    EXPECT_EQ(alerts.texts, (std::vector<juce::String>{kNoFunction}));
    EXPECT_EQ(m.GetCount(), 0); // nothing loaded: calls do nothing
    m.Increment();
    EXPECT_FALSE(m.GetFilePath().has_value());
}

TEST_F(InstanceCountManagerTest, WithoutAlertsFailuresAreSilent)
{
    // One case for each kind of failure: missing file, refused mode, missing function.
    EXPECT_FALSE(LoadFrom((dir / "absent.so").string(), false));
    EXPECT_FALSE(LoadFrom(Copy(VORNAX_TEST_COUNTER_PATH, 0777), false));
    EXPECT_FALSE(LoadFrom(Copy(VORNAX_TEST_INCOMPLETE_COUNTER_PATH, 0755), false));
    EXPECT_TRUE(alerts.texts.empty());
}

TEST_F(InstanceCountManagerTest, GetInstanceFailsWhenTheLibraryCannotBeLoaded)
{
    bundleA.counterLibraryPath = (dir / "absent.so").string();
    EXPECT_EQ(VornHid::GetInstance(bundleA, true), nullptr);
    EXPECT_EQ(VornHid::GetInstance(bundleA, false), nullptr);
    // One warning for two failed calls, because the second one asked for no alerts.
    EXPECT_EQ(alerts.texts, (std::vector<juce::String>{kMissing}));
    EXPECT_EQ(bundleA.hid, nullptr);
}
} // namespace
