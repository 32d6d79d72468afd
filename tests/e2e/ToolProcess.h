#pragma once

// Runs one of the project's command-line tools as a child process and reports what it did: exit
// status, its standard output and error, and its peak resident memory.

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace vornax::test
{
struct ToolResult
{
    int status = -1; // the exit status, or 128 + the signal that ended it
    juce::String out;
    juce::String err;
    long maxResidentKb = 0;
};

/** A temporary file or folder name of this process's own: CTest runs several test processes at
    once, and a name that is merely free now would be taken by each of them. */
inline juce::File OwnTemporary(const juce::String& prefix, const juce::String& suffix = {})
{
    const auto temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
    return temp.getNonexistentChildFile(prefix + "-" + juce::String(static_cast<int>(getpid())) + "-", suffix, false);
}

/** The reading end of a FIFO, opened without waiting for a writer, so that a tool writing to
    the FIFO never waits for it either; Drain takes in what the FIFO holds. */
class FifoReader
{
public:
    explicit FifoReader(const juce::File& fifo)
        : descriptor(open(fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~FifoReader()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    bool IsOpen() const { return descriptor >= 0; }

    void Drain()
    {
        char chunk[1 << 16];
        for (ssize_t n = 0; (n = read(descriptor, chunk, sizeof(chunk))) > 0;)
            bytes.append(chunk, static_cast<size_t>(n));
    }

    juce::MemoryBlock bytes;

private:
    const int descriptor;
};

/** Runs tool with args in directory dir (its output files are kept elsewhere). While it runs, whileRunning (when given)
   is called with its process id every few milliseconds until it returns false. */
inline ToolResult RunTool(const juce::String& tool, const juce::StringArray& args, const juce::File& dir,
                          const std::function<bool(pid_t)>& whileRunning = {})
{
    const auto outFile = OwnTemporary("vornax-tool-stdout", ".txt");
    const auto errFile = OwnTemporary("vornax-tool-stderr", ".txt");
    std::vector<std::string> storage{tool.toStdString()};
    for (const auto& a : args)
        storage.push_back(a.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.getFullPathName().toRawUTF8());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    ToolResult result;
    if (spawned != 0)
        return result;
    if (whileRunning)
        while (whileRunning(pid))
        {
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
                break; // it has ended
            juce::Thread::sleep(5);
        }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.maxResidentKb = usage.ru_maxrss;
    result.out = outFile.loadFileAsString();
    result.err = errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}
} // namespace vornax::test
