/*
 * Opens the counter library named in the context, looks up its functions and forwards calls to
 * them. Load has to succeed first; until then the calls do nothing, or return 0, a refusal or no
 * path. The library handle lives in the shared context while the function pointers live in this
 * object, and Close clears both. Acquire is the main entry: it decides whether an instance with a
 * given path may join those already counted.
 */
#include "InstanceCountManager.h"

#include "LinkAlerts.h"
#include "LinkContext.h"
#include "platform/counter/InstanceCounter.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
enum class FileCheck
{
    Missing,
    Unsafe,
    Safe
};

/** Code loaded into the host must not come from a file that someone else could have replaced. */
FileCheck CheckLibraryFile(const juce::String& path)
{
    struct stat st
    {
    };
    // stat follows symbolic links, so the checks below apply to the file a link points to.
    if (path.isEmpty() || ::stat(path.toRawUTF8(), &st) != 0)
        return FileCheck::Missing;
    if (!S_ISREG(st.st_mode))
        return FileCheck::Unsafe;
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return FileCheck::Unsafe;
    // Mode 0755 passes; 0775 is turned down for its group write bit.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return FileCheck::Unsafe;
    return FileCheck::Safe;
}

// The cast is unchecked: Function has to match the signature the library really exports under that
// name.
template <typename Function> bool Resolve(void* handle, const char* name, Function& out)
{
    out = reinterpret_cast<Function>(::dlsym(handle, name));
    return out != nullptr;
}
} // namespace

InstanceCountManager::InstanceCountManager(LinkContext& c) : context(c) {}

InstanceCountManager::~InstanceCountManager() { Close(); }

bool InstanceCountManager::Load(bool showAlerts)
{
    if (IsLoaded())
        return true;

    switch (CheckLibraryFile(context.counterLibraryPath))
    {
        case FileCheck::Missing: ShowLinkAlert(context.alerts, showAlerts, LINK_ERROR_LIBRARY_MISSING); return false;
        case FileCheck::Unsafe: ShowLinkAlert(context.alerts, showAlerts, LINK_ERROR_LIBRARY_INVALID); return false;
        case FileCheck::Safe: break;
    }

    // RTLD_NOW makes an unresolved function fail here rather than at its first call, and
    // RTLD_LOCAL keeps the library's names out of the host's symbol lookup.
    context.counterLibrary = ::dlopen(context.counterLibraryPath.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (context.counterLibrary == nullptr)
    {
        ShowLinkAlert(context.alerts, showAlerts, LINK_ERROR_LIBRARY_INVALID);
        return false;
    }

    void* h = context.counterLibrary;
    // The chain stops at the first missing name, leaving some pointers set; Close then clears
    // them.
    const bool resolved = Resolve(h, "IncrementInstance", pIncrementInstance) &&
                          Resolve(h, "DecrementInstance", pDecrementInstance) &&
                          Resolve(h, "GetInstanceCount", pGetInstanceCount) &&
                          Resolve(h, "SetFilePath", pSetFilePath) && Resolve(h, "GetFilePath", pGetFilePath);
    // This one is optional, so its result is ignored; a null pointer sends Acquire down its
    // fallback path.
    if (resolved)
        Resolve(h, "AcquireInstance", pAcquireInstance);
    else
    {
        // Closed at once, so a later attempt opens it afresh instead of adding a reference.
        Close();
        ShowLinkAlert(context.alerts, showAlerts, LINK_ERROR_FUNCTION_MISSING);
        return false;
    }
    return true;
}

void InstanceCountManager::Close()
{
    // Cleared before dlclose, after which they could point into unmapped code.
    pIncrementInstance = nullptr;
    pDecrementInstance = nullptr;
    pGetInstanceCount = nullptr;
    pSetFilePath = nullptr;
    pGetFilePath = nullptr;
    pAcquireInstance = nullptr;
    if (context.counterLibrary != nullptr)
        ::dlclose(context.counterLibrary);
    context.counterLibrary = nullptr;
}

void InstanceCountManager::Increment()
{
    if (IsLoaded())
        pIncrementInstance();
}

void InstanceCountManager::Decrement()
{
    if (IsLoaded())
        pDecrementInstance();
}

int InstanceCountManager::GetCount() { return IsLoaded() ? pGetInstanceCount() : 0; }

void InstanceCountManager::SetFilePath(const juce::String& path)
{
    if (IsLoaded())
        pSetFilePath(path.toRawUTF8());
}

int InstanceCountManager::Acquire(const juce::String& path)
{
    if (!IsLoaded())
        return kAcquireRefused;
    // Preferred when present, as the library then decides and counts in a single call.
    if (pAcquireInstance != nullptr)
        return pAcquireInstance(path.toRawUTF8());
    if (GetCount() == 0)
    {
        // The path is set before the count rises, so a count above 0 comes with an owner to
        // compare against.
        SetFilePath(path);
        Increment();
        return kAcquireFirst;
    }
    const auto owner = GetFilePath();
    // Paths are compared as plain text. Acquiring A, A and then B gives first, shared and refused;
    // a null path from the library is refused as well.
    if (!owner.has_value() || *owner != path)
        return kAcquireRefused;
    Increment();
    return kAcquireShared;
}

std::optional<juce::String> InstanceCountManager::GetFilePath()
{
    const char* path = IsLoaded() ? pGetFilePath() : nullptr;
    if (path == nullptr)
        return std::nullopt;
    // Copies the text, so the result does not depend on the library's memory.
    return juce::String::fromUTF8(path);
}
