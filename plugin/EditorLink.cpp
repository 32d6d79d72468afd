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
    // Sequentially consistent like the reader's two steps: only then do the store and this load
    // of the count take part in one total order with them, so a reader whose pointer load missed
    // the store is seen here. An acquire load may be ordered before the store (ARMv8.3's LDAPR)
    // and read 0 while that reader still uses the previous editor.
    while (users.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}
