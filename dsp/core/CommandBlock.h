#pragma once

/** The engine's command interface: a block of unsigned 16-bit words written by the parameter
    model and copied into the engine once per frame. Word 0 is the ready word of the engine's
    copy: 0 while words 1..76 are rewritten, 1 when complete. */
namespace vornax
{
constexpr int kCommandWordCount = 77;
constexpr int kCommandReadyWord = 0;
constexpr unsigned short kCommandReady = 1;
constexpr unsigned short kCommandNotReady = 0;
} // namespace vornax
