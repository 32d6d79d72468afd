#pragma once

namespace vornax::platform
{
/** Work that a run loop performs on each of its turns. */
class RunLoopSource
{
public:
    virtual ~RunLoopSource() = default;
    virtual void Perform() = 0;
};

/** The loop of one thread that turns its sources; the HID layer's callbacks run inside a turn. */
class RunLoop
{
public:
    virtual ~RunLoop() = default;
    virtual void AddSource(RunLoopSource& source) = 0;
    /** Safe to call from within a turn: a removed source is not performed again. */
    virtual void RemoveSource(RunLoopSource& source) = 0;
};
} // namespace vornax::platform
