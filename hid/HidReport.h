#pragma once

#include <cstddef>
#include <cstdint>

/** The layout of the reports the plug-in and the unit exchange: 64 bytes in either direction. */
namespace HidReport
{
constexpr std::size_t kSize = 64;

// First bytes.
constexpr unsigned char kState = 0x10; // a state report: any first byte that kStateMask maps here
constexpr unsigned char kStateMask = 0xF8;
constexpr unsigned char kResponse = 0x18; // the unit's answer to a request
constexpr unsigned char kRequest = 0x28;  // a request of the plug-in

// A request and its answer: the first byte, two zero bytes, the type, a length or code, data.
constexpr std::size_t kTypeByte = 3;
constexpr std::size_t kCodeByte = 4;
constexpr std::size_t kDataByte = 5;
constexpr std::size_t kHeaderLength = kDataByte;

// Request (and answer) types.
constexpr unsigned char kColourType = 2;
constexpr unsigned char kLinkType = 3;
constexpr unsigned char kKeepAliveType = 4;

/** The link request carries the instance's identifier; the link answer echoes it. */
constexpr std::size_t kIdentifierLength = 32;
constexpr std::size_t kColourAnswerLength = kDataByte + 1;
constexpr std::size_t kLinkAnswerLength = kDataByte + kIdentifierLength;

/** A state report carries the controls in bytes 2..43. */
constexpr std::uint32_t kMinStateLength = 44;
} // namespace HidReport
