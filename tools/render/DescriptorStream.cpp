#include "DescriptorStream.h"

#include <cerrno>

#include <unistd.h>

namespace vornax::render
{
namespace
{
/** Bytes held before they are passed on: a few blocks of audio per system call. */
constexpr size_t kHeldBytes = 1 << 16;
} // namespace

DescriptorStream::DescriptorStream(int fd, bool canSeek, int& failed)
    : descriptor(fd), seekable(canSeek), failure(failed)
{
    held.reserve(kHeldBytes);
}

DescriptorStream::~DescriptorStream() { flush(); }

void DescriptorStream::flush()
{
    size_t sent = 0;
    while (sent < held.size() && failure == 0)
    {
        // An interrupted write fails too: the tool's interrupt handler does not restart calls,
        // so that a FIFO nobody reads cannot hold the render after an interrupt.
        const auto n = ::write(descriptor, held.data() + sent, held.size() - sent);
        if (n < 0)
            failure = errno;
        else
            sent += static_cast<size_t>(n);
    }
    heldFrom += static_cast<juce::int64>(held.size());
    held.clear();
}

bool DescriptorStream::setPosition(juce::int64 newPosition)
{
    if (seekable)
    {
        flush();
        if (failure != 0 || lseek(descriptor, newPosition, SEEK_SET) < 0)
            return false;
        heldFrom = position = newPosition;
        return true;
    }
    if (newPosition > heldFrom + static_cast<juce::int64>(held.size()))
        return false; // a stream has no gaps
    position = newPosition;
    return true;
}

bool DescriptorStream::write(const void* data, size_t bytes)
{
    auto* from = static_cast<const char*>(data);
    if (position < heldFrom) // sent already, so fixed: only a stream that cannot seek gets here
    {
        const auto sent = std::min(bytes, static_cast<size_t>(heldFrom - position));
        from += sent;
        bytes -= sent;
        position += static_cast<juce::int64>(sent);
    }
    if (bytes > 0)
    {
        const auto at = static_cast<size_t>(position - heldFrom);
        const auto over = std::min(bytes, held.size() - at);
        std::copy(from, from + over, held.begin() + static_cast<std::ptrdiff_t>(at));
        held.insert(held.end(), from + over, from + bytes);
        position += static_cast<juce::int64>(bytes);
    }
    if (held.size() >= kHeldBytes)
        flush();
    return failure == 0;
}
} // namespace vornax::render
