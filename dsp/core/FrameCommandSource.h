#pragma once

/**
    The owner's part of an engine frame: it writes the frame's command block (ready word first
    cleared, then words 1.., then the ready word set) after the frame's buffers are cleared and
    before the block is decoded. The processor is one; the engine tests' harness is another.
*/
class FrameCommandSource
{
public:
    virtual void WriteFrameCommands(unsigned short* block) = 0;

protected:
    virtual ~FrameCommandSource() = default;
};
