/*
 * Tests a growable ring of pointers against a std::deque model: slot growth, order kept while head
 * and tail wrap, front and back access, and the reset to no storage when emptied.
 */
#include "framework/core/ring_queue.h"

#include <gtest/gtest.h>

#include <deque>

using namespace tessel;

namespace {

void* p(intptr_t v) { return reinterpret_cast<void*>(v); }

TEST(ring_queue, grows_by_half_and_keeps_order_across_the_wrap)
{
    ring_queue q;
    std::deque<intptr_t> model;
    // Slots grow by half when full, by at least one: 1, 2, 3, 4, 6, then 9 when the seventh item
    // arrives.
    int32_t expected_slots[] = {1, 2, 3, 4, 6, 6, 9};
    for (int i = 0; i < 7; ++i) {
        q.push_back(p(i + 1));
        model.push_back(i + 1);
        EXPECT_EQ(q.slots, expected_slots[i]) << i;
    }
    // Pop at the head and push at the tail until the ring has wrapped several times.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(q.pop_front(), p(model.front()));
        model.pop_front();
        q.push_back(p(100 + i));
        model.push_back(100 + i);
        // Extra pushes at i = 3, 10, 17, 24, 31 and 38 take the queue from 7 to 13 items; the one
        // at 17 makes 10 items, so the ring must grow past 9 slots after it has wrapped.
        if (i % 7 == 3) {
            q.push_back(p(1000 + i));
            model.push_back(1000 + i);
        }
        ASSERT_EQ(q.size(), int32_t(model.size()));
        for (int32_t k = 0; k < q.size(); ++k)
            ASSERT_EQ(q.at(k), p(model[size_t(k)])) << i << " " << k;
        EXPECT_EQ(q.back(), p(model.back()));
    }
    while (!model.empty()) {
        EXPECT_EQ(q.pop_back(), p(model.back()));
        model.pop_back();
    }
    // Removing the last item drops the storage and resets both indexes.
    EXPECT_EQ(q.slots, 0);
    EXPECT_EQ(q.head, 0);
    EXPECT_EQ(q.tail, 0);
    EXPECT_EQ(q.pop_front(), nullptr);
    EXPECT_EQ(q.pop_back(), nullptr);
    q.push_back(p(5));
    EXPECT_EQ(q.front(), p(5));
}

}  // namespace
