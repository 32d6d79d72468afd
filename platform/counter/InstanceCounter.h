#pragma once

/*
    The instance counter: one count and one bundle path for the whole process, shared by every
    plug-in bundle that loads this library. Each bundle opens the library with dlopen and resolves
    these functions by name. All are thread-safe.
*/
/** Results of AcquireInstance. */
enum
{
    kAcquireRefused = 0, // another bundle owns the unit; nothing changed
    kAcquireFirst = 1,   // the unit was free: the path is recorded and the count is 1
    kAcquireShared = 2   // the path already owns the unit: the count went up
};

extern "C"
{
    void IncrementInstance();
    void DecrementInstance();
    int GetInstanceCount();
    /** Records the owning bundle's path (UTF-8); null clears it. */
    void SetFilePath(const char* path);
    /** The check and the take of the unit in one step under the counter's lock, so that two
        bundles asking at once cannot both take it. */
    int AcquireInstance(const char* path);
    /** The recorded path (UTF-8), or null when none was recorded. The text stays valid while the
        library is loaded, also after a later SetFilePath. */
    const char* GetFilePath();
}
