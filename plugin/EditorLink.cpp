#include "EditorLink.h"

#include <thread>

EditorLink::Use::Use(EditorLink& owner) : link(owner)
{
    // Announce the use before reading the pointer: Set either sees the count or this reader
    // sees the new pointer (both sequentially consistent).
    link.users.fetch_add(1, std::memory_order_seq_cst);
    sink = link.current.load(std::memory_order_seq_cst);
}

EditorLink::Use::~Use() { link.users.fetch_sub(1, std::memory_order_release); }

void EditorLink::Set(EditorSink* newSink)
{
    current.store(newSink, std::memory_order_seq_cst);
    while (users.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}
