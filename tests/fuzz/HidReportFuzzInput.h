#pragma once

// The input format of the unit-report fuzzer, shared with the test that writes its seeds.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vornax::fuzz
{
constexpr std::size_t kReportSize = 64;
constexpr int kLengths = kReportSize + 1;
enum ChunkKind
{
    kRaw = 0,
    kState = 1,
    kResponse = 2,
    kConnection = 3 // an event of the connection instead of a report: its length % 4
};

/** Calls link(state 1..3) once, then report(bytes, length) for each chunk of the input and
    connection(event 0..3) for each connection chunk. */
template <typename Link, typename Receive, typename Connection>
void ForEachReport(const std::uint8_t* data, std::size_t size, Link&& link, Receive&& report, Connection&& connection)
{
    if (size == 0)
        return;
    link(1 + data[0] % 3);
    std::size_t at = 1;
    while (at < size)
    {
        const int header = data[at++];
        const std::size_t length = static_cast<std::size_t>(header % kLengths);
        const int kind = header / kLengths;
        std::array<unsigned char, kReportSize> bytes{};
        const std::size_t available = std::min(length, size - at);
        std::copy_n(data + at, available, bytes.begin());
        at += available;
        if (kind == kState && length > 0)
            bytes[0] = 0x10;
        if (kind == kResponse && length > 0)
        {
            bytes[0] = 0x18;
            bytes[1] = bytes[2] = 0;
        }
        if (kind == kConnection)
            connection(static_cast<int>(length % 4));
        else
            report(bytes.data(), length);
    }
}

/** As above, for a reader of reports alone: connection chunks are left out. */
template <typename Link, typename Receive>
void ForEachReport(const std::uint8_t* data, std::size_t size, Link&& link, Receive&& report)
{
    ForEachReport(data, size, link, report, [](int) {});
}

/** Appends one chunk of the given kind holding report (at most 64 bytes). */
inline void AddChunk(std::vector<std::uint8_t>& input, ChunkKind kind, const std::vector<std::uint8_t>& report)
{
    const std::size_t length = std::min(report.size(), kReportSize);
    input.push_back(static_cast<std::uint8_t>(kind * kLengths + static_cast<int>(length)));
    input.insert(input.end(), report.begin(), report.begin() + static_cast<long>(length));
}
} // namespace vornax::fuzz
