#pragma once

#include "EditorSink.h"

#include <atomic>

/**
    The parameter model's pointer to the open editor, read on the audio, host and message
    threads. Readers hold a Use while they call the editor; Set waits until every call that
    may still see the previous editor has left it, so the editor may be destroyed once
    Set(nullptr) returns. Readers never wait.
*/
class EditorLink
{
public:
    class Use
    {
    public:
        explicit Use(EditorLink& owner);
        ~Use();
        EditorSink* get() const { return sink; }
        EditorSink* operator->() const { return sink; }
        explicit operator bool() const { return sink != nullptr; }

        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        EditorLink& link;
        EditorSink* sink;
    };

    /** Replaces the editor; returns only when no call on the previous one is still running. */
    void Set(EditorSink* newSink);

private:
    std::atomic<EditorSink*> current{nullptr};
    std::atomic<int> users{0};
};
