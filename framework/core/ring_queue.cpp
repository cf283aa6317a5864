/*
 * A growable ring of pointers. push_back appends after tail, pop_front and pop_back take from
 * either end, and at reads by offset from head. A full ring is copied oldest-first into a larger
 * array by grow. When the last element leaves, emptied frees the array, so an empty queue holds no
 * memory.
 */
#include "framework/core/ring_queue.h"

#include "framework/core/heap.h"

#include <cstring>

namespace tessel {

void* ring_queue::at(int32_t i) const
{
    TESSEL_ASSERT(uint32_t(i) < uint32_t(count));
    // head + i is below twice slots, so one subtraction wraps it: slots 6, head 4, i 3 gives 7,
    // which becomes slot 1.
    int32_t k = head + i;
    if (k >= slots)
        k -= slots;
    return data[k];
}

void ring_queue::grow()
{
    // Capacities go 1, 2, 3, 4, 6, 9.
    int32_t n = count < 2 ? count + 1 : count + count / 2;
    void** fresh = static_cast<void**>(mem_alloc(size_t(n) * sizeof(void*)));
    // Rotated on the way: the oldest element lands in slot 0.
    for (int32_t i = 0; i < count; ++i)
        fresh[i] = at(i);
    mem_free(data);
    data = fresh;
    slots = n;
    head = 0;
    tail = count ? count - 1 : 0;
}

void ring_queue::push_back(void* p)
{
    if (count >= slots)
        grow();
    if (count == 0) {
        head = 0;
        tail = 0;
    } else {
        tail = tail + 1 == slots ? 0 : tail + 1;
    }
    data[tail] = p;
    ++count;
}

void ring_queue::emptied()
{
    // An empty ring keeps no slots, as a fresh one.
    mem_free(data);
    data = nullptr;
    slots = 0;
    head = 0;
    tail = 0;
}

void* ring_queue::pop_front()
{
    if (count == 0)
        return nullptr;
    void* p = data[head];
    head = head + 1 == slots ? 0 : head + 1;
    if (--count == 0)
        emptied();
    return p;
}

void* ring_queue::pop_back()
{
    if (count == 0)
        return nullptr;
    void* p = data[tail];
    tail = tail == 0 ? slots - 1 : tail - 1;
    if (--count == 0)
        emptied();
    return p;
}

void ring_queue::release()
{
    count = 0;
    emptied();
}

}  // namespace tessel
