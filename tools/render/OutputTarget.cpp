#include "OutputTarget.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornax::render
{
namespace
{
/** The kernel's own limit on the links it follows in one path. */
constexpr int kMaxLinks = 40;
/** Random temporary names tried before giving up: each is taken only by an exclusive create. */
constexpr int kNameTries = 100;
/** A new file's permissions before the umask, as any program creates one. */
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;

bool Fail(juce::String& error, const juce::String& message)
{
    error = message;
    return false;
}

juce::String Text(const std::string& path) { return juce::String::fromUTF8(path.c_str()); }

juce::String Reason() { return " (" + juce::String::fromUTF8(std::strerror(errno)) + ")"; }

std::string Parent(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/** Replaces path by what the symbolic link it names points to, for as long as it names one: where
    a link to nothing yet leads. False with errno set when a link cannot be read. */
bool FollowLinks(std::string& path)
{
    for (int k = 0; k < kMaxLinks; ++k)
    {
        struct stat status
        {
        };
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return true;
        char link[PATH_MAX];
        const auto length = readlink(path.c_str(), link, sizeof(link));
        if (length < 0)
            return false;
        if (static_cast<size_t>(length) == sizeof(link))
        {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string linked(link, static_cast<size_t>(length));
        path = linked.front() == '/' ? linked : Parent(path) + "/" + linked;
    }
    errno = ELOOP;
    return false;
}

const char* KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return "a file";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a symbolic link";
}

bool Direct(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }
} // namespace

OutputTarget::~OutputTarget()
{
    Close();
    if (!temporary.empty())
        unlink(temporary.c_str());
}

bool OutputTarget::Open(const juce::String& path, juce::String& error)
{
    given = path;
    const auto named = path.toStdString();
    struct stat status
    {
    };
    if (stat(named.c_str(), &status) == 0)
    {
        if (S_ISREG(status.st_mode))
        {
            // The file's own directory takes the temporary file, wherever the links lead.
            const std::unique_ptr<char, decltype(&std::free)> real(realpath(named.c_str(), nullptr), &std::free);
            if (real == nullptr)
                return Fail(error, "cannot write output: " + given + Reason());
            target = real.get();
            return OpenFile(true, status.st_mode, error);
        }
        if (Direct(status.st_mode))
            return OpenDirect(named, error);
        return Fail(error, juce::String("output is ") + KindOf(status.st_mode) +
                               ", not a file, a character device or a FIFO: " + given);
    }
    if (errno != ENOENT)
        return Fail(error, "cannot write output: " + given + Reason());
    target = named;
    if (!FollowLinks(target))
        return Fail(error, "cannot follow the links of the output " + given + Reason());
    return OpenFile(false, 0, error);
}

bool OutputTarget::OpenFile(bool replacing, mode_t mode, juce::String& error)
{
    if (replacing && access(target.c_str(), W_OK) != 0)
        return Fail(error, "cannot write output: " + given);
    const auto directory = Parent(target);
    struct stat status
    {
    };
    if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return Fail(error, "cannot write output, no directory " + Text(directory));

    const auto name = target.substr(target.rfind('/') + 1);
    juce::Random random;
    for (int k = 0; k < kNameTries && descriptor < 0; ++k)
    {
        const auto suffix = juce::String::toHexString(random.nextInt64()).toStdString();
        temporary = directory + "/." + name + "." + suffix;
        descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0)
    {
        temporary.clear();
        return Fail(error, "cannot write output in " + Text(directory) + Reason());
    }
    // The file that replaces an existing one keeps its permissions where the owner allows.
    if (replacing)
        (void)fchmod(descriptor, mode & kPermissionBits);
    return true;
}

bool OutputTarget::OpenDirect(const std::string& named, juce::String& error)
{
    // No O_CREAT and no O_TRUNC: this opens what is there or nothing, through every link the
    // kernel follows (/dev/stdout too). A FIFO waits for its reader here; an interrupt ends that.
    descriptor = open(named.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0 && errno == EINTR)
        return Fail(error, "interrupted while the output waited for a reader: " + given);
    if (descriptor < 0)
        return Fail(error, "cannot write output: " + given + Reason());
    struct stat status
    {
    };
    if (fstat(descriptor, &status) != 0 || !Direct(status.st_mode))
    {
        Close();
        return Fail(error, "output changed while it was opened: " + given);
    }
    direct = true;
    device = status.st_dev;
    node = status.st_ino;
    return true;
}

bool OutputTarget::IsSameAs(int other) const
{
    struct stat status
    {
    };
    return direct && fstat(other, &status) == 0 && status.st_dev == device && status.st_ino == node;
}

void OutputTarget::Close()
{
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
}

bool OutputTarget::Commit(juce::String& error)
{
    const bool closed = close(descriptor) == 0;
    descriptor = -1;
    if (!closed)
        return Fail(error, "cannot write output " + given + Reason());
    if (direct)
        return true;
    // A render takes a while: what is at the target now must still be a file, or nothing.
    struct stat status
    {
    };
    if (lstat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return Fail(error, "output " + given + " became " + KindOf(status.st_mode) +
                               " during the render and is left as it is");
    if (rename(temporary.c_str(), target.c_str()) != 0)
        return Fail(error, "cannot move the output into place at " + given + Reason());
    temporary.clear();
    return true;
}
} // namespace vornax::render
