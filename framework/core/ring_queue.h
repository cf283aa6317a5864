// ring_queue: a ring of pointers {data, slots, count, head, tail} that grows when full.
// The undo histories of the text widgets keep their steps in one: pushed at the tail,
// trimmed at the head, read by index from the head.
//
// head is the slot of the oldest element and tail the slot of the newest; while the ring
// is empty both are 0. A full ring is first rotated so that head is 0, then grown to
// one and a half times its count (count + 1 below two). The queue owns only its slot
// array, not what the pointers point at.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class ring_queue {
public:
    ring_queue() = default;
    ~ring_queue() { release(); }
    ring_queue(const ring_queue&) = delete;
    ring_queue& operator=(const ring_queue&) = delete;

    int32_t size() const { return count; }
    bool is_empty() const { return count == 0; }
    // The element i places after the head (0 the oldest); i must be below size().
    void* at(int32_t i) const;
    void* front() const { return count ? data[head] : nullptr; }
    void* back() const { return count ? data[tail] : nullptr; }

    void push_back(void* p);
    // Removes the oldest / newest element and gives it; null when empty.
    void* pop_front();
    void* pop_back();
    // Forgets every element (they are not freed) and gives the slots back.
    void release();

    void** data = nullptr;
    int32_t slots = 0;
    int32_t count = 0;
    int32_t head = 0;
    int32_t tail = 0;

private:
    void grow();
    void emptied();
};

}  // namespace tessel
