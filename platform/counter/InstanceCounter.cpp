#include "InstanceCounter.h"

#include <mutex>
#include <set>
#include <string>

namespace
{
std::mutex gMutex;
int gCount = 0;
// Every path ever recorded is kept, so a pointer handed out by GetFilePath never dangles; the set
// only grows by the number of distinct bundles in the process.
std::set<std::string> gPaths;
const std::string* gCurrentPath = nullptr;
} // namespace

extern "C"
{
    __attribute__((visibility("default"))) void IncrementInstance()
    {
        std::lock_guard<std::mutex> lock(gMutex);
        ++gCount;
    }

    __attribute__((visibility("default"))) void DecrementInstance()
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // A stray extra decrement must not make the unit look owned again.
        if (gCount > 0)
            --gCount;
    }

    __attribute__((visibility("default"))) int GetInstanceCount()
    {
        std::lock_guard<std::mutex> lock(gMutex);
        return gCount;
    }

    __attribute__((visibility("default"))) void SetFilePath(const char* path)
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gCurrentPath = path != nullptr ? &*gPaths.insert(path).first : nullptr;
    }

    __attribute__((visibility("default"))) int AcquireInstance(const char* path)
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (path == nullptr)
            return kAcquireRefused;
        if (gCount == 0)
        {
            gCurrentPath = &*gPaths.insert(path).first;
            gCount = 1;
            return kAcquireFirst;
        }
        if (gCurrentPath == nullptr || *gCurrentPath != path)
            return kAcquireRefused;
        ++gCount;
        return kAcquireShared;
    }

    __attribute__((visibility("default"))) const char* GetFilePath()
    {
        std::lock_guard<std::mutex> lock(gMutex);
        return gCurrentPath != nullptr ? gCurrentPath->c_str() : nullptr;
    }
}
