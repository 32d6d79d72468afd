/*
 * Loads the built counter library with dlopen and checks the instance count and file path it keeps
 * for the whole process. A Counter opens its own handle and looks the functions up by name; all
 * handles lead to the same loaded library, so a change made through one is seen through another.
 * That state lasts until the last handle is closed, and the tests that expect a count of 0 at the
 * start depend on earlier handles being gone.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
/** One dlopen handle on the built counter library with its five functions. */
struct Counter
{
    // Must stay the first member: members are initialised in order, and the lookups below use this
    // handle.
    void* handle = ::dlopen(VORNAX_TEST_COUNTER_PATH, RTLD_NOW | RTLD_LOCAL);
    void (*increment)() = reinterpret_cast<void (*)()>(::dlsym(handle, "IncrementInstance"));
    void (*decrement)() = reinterpret_cast<void (*)()>(::dlsym(handle, "DecrementInstance"));
    int (*count)() = reinterpret_cast<int (*)()>(::dlsym(handle, "GetInstanceCount"));
    void (*setPath)(const char*) = reinterpret_cast<void (*)(const char*)>(::dlsym(handle, "SetFilePath"));
    const char* (*getPath)() = reinterpret_cast<const char* (*)()>(::dlsym(handle, "GetFilePath"));
    ~Counter()
    {
        if (handle != nullptr)
            ::dlclose(handle);
    }
};

bool IsLoaded()
{
    // RTLD_NOLOAD gives a handle only if the library is already loaded. That handle counts as a
    // reference, so it is closed again, or the check itself would keep the library in memory.
    void* h = ::dlopen(VORNAX_TEST_COUNTER_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr)
        return false;
    ::dlclose(h);
    return true;
}

TEST(InstanceCounter, ExportsTheFiveFunctions)
{
    Counter c;
    ASSERT_NE(c.handle, nullptr) << ::dlerror();
    EXPECT_NE(c.increment, nullptr);
    EXPECT_NE(c.decrement, nullptr);
    EXPECT_NE(c.count, nullptr);
    EXPECT_NE(c.setPath, nullptr);
    EXPECT_NE(c.getPath, nullptr);
}

TEST(InstanceCounter, EveryHandleSeesOneCountAndOnePath)
{
    {
        Counter a;
        Counter b;
        ASSERT_NE(a.handle, nullptr);
        EXPECT_EQ(a.count(), 0);
        EXPECT_EQ(a.getPath(), nullptr);
        a.increment();
        b.increment();
        EXPECT_EQ(a.count(), 2);
        a.setPath("/plugins/A.vst3");
        const char* first = b.getPath();
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first, "/plugins/A.vst3");
        b.setPath("/plugins/B.lv2");
        EXPECT_STREQ(a.getPath(), "/plugins/B.lv2");
        EXPECT_STREQ(first, "/plugins/A.vst3"); // an earlier answer stays readable
        b.decrement();
        b.decrement();
        b.decrement(); // never below zero
        EXPECT_EQ(a.count(), 0);
        // A count that had secretly gone to -1 would show as 0 after this step instead of 1.
        a.increment();
        EXPECT_EQ(b.count(), 1);
    }
    // Closed by every holder: unloaded, and a new load starts from nothing.
    EXPECT_FALSE(IsLoaded());
    Counter c;
    EXPECT_EQ(c.count(), 0);
    EXPECT_EQ(c.getPath(), nullptr);
}

TEST(InstanceCounter, CountsFromManyThreadsWithoutLosingAny)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 5000;
    Counter c;
    ASSERT_NE(c.handle, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&c, t]
            {
                // Even and odd threads use two different paths, so they keep replacing each
                // other's. The check below therefore accepts either one and looks only at the
                // common prefix.
                const std::string path = "/plugins/" + std::to_string(t % 2);
                for (int i = 0; i < kRounds; ++i)
                {
                    c.increment();
                    c.setPath(path.c_str());
                    const char* p = c.getPath();
                    EXPECT_TRUE(p != nullptr && std::string(p).rfind("/plugins/", 0) == 0);
                }
            });
    for (auto& t : threads)
        t.join();
    // 8 threads with 5000 increments each must give exactly 40000; an increment that is not atomic
    // would lose some.
    EXPECT_EQ(c.count(), kThreads * kRounds);
}
} // namespace

namespace
{
TEST(InstanceCounter, AcquireChecksAndTakesInOneStep)
{
    Counter c;
    ASSERT_NE(c.handle, nullptr) << ::dlerror();
    auto acquire = reinterpret_cast<int (*)(const char*)>(::dlsym(c.handle, "AcquireInstance"));
    ASSERT_NE(acquire, nullptr);
    // Brings the count to zero first, since a path is only refused while another one holds the
    // unit.
    while (c.count() > 0)
        c.decrement();

    EXPECT_EQ(acquire("/a.vst3"), 1) << "free: taken";
    EXPECT_STREQ(c.getPath(), "/a.vst3");
    EXPECT_EQ(acquire("/a.vst3"), 2) << "the owner shares";
    EXPECT_EQ(acquire("/b.lv2"), 0) << "another bundle is refused";
    EXPECT_EQ(c.count(), 2);
    c.decrement();
    c.decrement();

    // Two bundles asking at once: exactly one takes the unit.
    for (int round = 0; round < 50; ++round)
    {
        // The winner gets the new count, 1, and the loser 0, so the sum is 1 whichever thread
        // comes first. Two winners would give at least 2, two refusals 0.
        int results[2] = {-1, -1};
        std::thread ta(
            [&]
            {
                results[0] = acquire("/a.vst3");
            });
        std::thread tb(
            [&]
            {
                results[1] = acquire("/b.lv2");
            });
        ta.join();
        tb.join();
        EXPECT_EQ(results[0] + results[1], 1) << "round " << round;
        EXPECT_EQ(c.count(), 1);
        // Frees the unit for the next round, whichever path won this one.
        c.decrement();
    }
}
} // namespace
