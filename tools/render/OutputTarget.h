#pragma once

#include <juce_core/juce_core.h>

#include <string>

#include <sys/types.h>

namespace vornax::render
{
/**
    Where the render's output goes, the one thing on disk the tool may replace. --out is followed
    through symbolic links to what they name. A file there, or none yet, is written under a hidden
    temporary name in the same directory and renamed over it only by Commit, so a failed or
    interrupted render leaves it as it was; a character device or FIFO is opened and written as it
    is (--out /dev/null discards). Anything else (a directory, a socket, a block device) is
    refused, and nothing but the temporary file this object made is ever removed.
*/
class OutputTarget
{
public:
    OutputTarget() = default;
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;
    /** Closes what it opened and removes the temporary file unless it was committed. */
    ~OutputTarget();

    /** Finds where path leads and opens it for writing; false with error filled otherwise. */
    bool Open(const juce::String& path, juce::String& error);

    int GetDescriptor() const { return descriptor; }
    /** --out as given, for messages. */
    const juce::String& GetPath() const { return given; }
    /** Whether the output is written as it goes (a device or FIFO) rather than through a
        temporary file: it can neither seek nor take back what it was sent. */
    bool IsDirect() const { return direct; }
    /** Whether the output is what the descriptor other writes to (--out /dev/stdout). */
    bool IsSameAs(int other) const;

    /** Closes the output and, for a file, renames the temporary file onto the target. */
    bool Commit(juce::String& error);

private:
    /** replacing: a file is there already, with permissions mode. */
    bool OpenFile(bool replacing, mode_t mode, juce::String& error);
    bool OpenDirect(const std::string& named, juce::String& error);
    void Close();

    juce::String given;
    std::string target;    // the file written, links followed
    std::string temporary; // the hidden file renamed onto target, while there is one
    int descriptor = -1;
    bool direct = false;
    dev_t device = 0; // what a direct output is, to know it again
    ino_t node = 0;
};
} // namespace vornax::render
