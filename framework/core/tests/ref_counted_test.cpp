/*
 * Tests intrusive reference counting: ref_counted objects made by make_ref on the heap or from a
 * pool, held by strong_ref and weak_ref, and the lighter counted_record with counted_weak_ref.
 * Destructor runs are counted in g_destroyed, while heap block and pool live counts show when the
 * memory itself goes back, which can be later than destruction while weak references remain.
 */
#include "framework/core/heap.h"
#include "framework/core/ref_counted.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace tessel;

namespace {

// Counts destructor runs; tests that check it set it to 0 first.
int g_destroyed = 0;

class heap_thing : public ref_counted {
public:
    explicit heap_thing(int v) : value(v) {}
    ~heap_thing() override { ++g_destroyed; }
    int value;
};

class pooled_thing : public ref_counted {
public:
    // Comes from its own pool, so pool_of<pooled_thing> live counts show when its memory is
    // returned.
    TESSEL_POOLED_CLASS("pooled_thing", 16);
    ~pooled_thing() override { ++g_destroyed; }
    int64_t payload[3] = {};
};

}  // namespace

TEST(ref_counted, new_object_starts_with_strong_0_and_weak_1)
{
    heap_thing on_stack(1);
    EXPECT_EQ(on_stack.strong_count(), 0);
    // A new object has one weak count and no strong one; a weak_ref raises the weak count to 2, as
    // a later test shows.
    EXPECT_EQ(on_stack.weak_count(), 1);
    EXPECT_FALSE(on_stack.is_alive());
}

TEST(ref_counted, last_strong_release_destroys_and_frees)
{
    g_destroyed = 0;
    uint64_t blocks = heap_block_count();
    {
        strong_ref<heap_thing> a = make_ref<heap_thing>(7);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->strong_count(), 1);
        strong_ref<heap_thing> b = a;
        EXPECT_EQ(a->strong_count(), 2);
        // Dropping one of two strong references only lowers the count; the object dies with b at
        // the end of the block.
        a.reset();
        EXPECT_EQ(g_destroyed, 0);
        EXPECT_EQ(b->value, 7);
    }
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(heap_block_count(), blocks);
}

TEST(ref_counted, weak_reference_keeps_memory_until_reset)
{
    g_destroyed = 0;
    int64_t live_before = pool_of<pooled_thing>().live_count();
    strong_ref<pooled_thing> strong = make_ref<pooled_thing>();
    EXPECT_EQ(pool_of<pooled_thing>().live_count(), live_before + 1);
    weak_ref weak(strong.get());
    EXPECT_EQ(strong->weak_count(), 2);

    strong.reset();
    EXPECT_EQ(g_destroyed, 1);
    // Destroyed but still held by the weak reference: the item is not back yet.
    EXPECT_EQ(pool_of<pooled_thing>().live_count(), live_before + 1);
    weak.reset();
    // Releasing the last weak reference returns the item to its pool without running the
    // destructor again.
    EXPECT_EQ(pool_of<pooled_thing>().live_count(), live_before);
    EXPECT_EQ(g_destroyed, 1);
}

TEST(ref_counted, lock_gives_the_object_while_alive_and_clears_when_dead)
{
    uint64_t blocks = heap_block_count();
    strong_ref<heap_thing> strong = make_ref<heap_thing>(3);
    weak_ref weak(strong.get());
    weak_ref copy(weak);
    {
        strong_ref<heap_thing> locked = weak.lock_as<heap_thing>();
        ASSERT_TRUE(locked);
        EXPECT_EQ(locked->value, 3);
        EXPECT_EQ(locked->strong_count(), 2);
    }
    strong.reset();
    // With the object dead, lock returns null and also empties the weak reference itself.
    EXPECT_FALSE(weak.lock());
    EXPECT_TRUE(weak.empty());
    EXPECT_FALSE(weak.lock());
    // A weak reference to a dead object copies as null.
    weak_ref from_dead(copy);
    EXPECT_TRUE(from_dead.empty());
    copy.reset();
    // copy held the last weak count; resetting it frees the memory, so the heap is back at its
    // baseline.
    EXPECT_EQ(heap_block_count(), blocks);
}

TEST(ref_counted, weak_from_dead_or_null_object_holds_null)
{
    heap_thing on_stack(1);  // strong 0: not alive
    weak_ref weak(&on_stack);
    // With strong count 0 the weak_ref stays empty and the weak count stays at 1.
    EXPECT_TRUE(weak.empty());
    EXPECT_EQ(on_stack.weak_count(), 1);
    weak_ref none(nullptr);
    EXPECT_FALSE(none.lock());
}

TEST(ref_counted, racing_locks_and_last_release_free_exactly_once)
{
    uint64_t blocks = heap_block_count();
    for (int round = 0; round < 200; ++round) {
        strong_ref<heap_thing> strong = make_ref<heap_thing>(round);
        weak_ref shared(strong.get());
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&shared, round] {
                weak_ref mine(shared);
                for (int i = 0; i < 50; ++i) {
                    strong_ref<heap_thing> s = mine.lock_as<heap_thing>();
                    if (s) {
                        EXPECT_EQ(s->value, round);
                    }
                }
            });
        strong.reset();
        for (auto& t : threads)
            t.join();
    }
    // Back at the baseline after 200 rounds, so no object's memory was kept.
    EXPECT_EQ(heap_block_count(), blocks);
}

namespace {

struct pooled_record : counted_record {
    TESSEL_POOL_NAME("pooled_record", 16);
    int64_t data = 0;
};

struct heap_record : counted_record {
    int64_t data = 0;
};

}  // namespace

TEST(counted_record, pooled_release_returns_the_record_to_its_pool)
{
    auto* record = pool_new<pooled_record>();
    // A record from pool_new starts with no strong reference; release brings the count back to 0
    // and returns the record to its pool.
    EXPECT_EQ(record->add_ref(), 1);
    EXPECT_EQ(pool_of<pooled_record>().live_count(), 1);
    EXPECT_EQ(record->release(), 0);
    EXPECT_EQ(pool_of<pooled_record>().live_count(), 0);
}

TEST(counted_record, weak_reference_outlives_the_strong_one)
{
    uint64_t blocks = heap_block_count();
    auto* record = new (mem_alloc(sizeof(heap_record))) heap_record;
    record->add_ref();
    counted_weak_ref weak(record);
    counted_weak_ref copy(weak);
    // The initial weak count plus one for each of the two weak references gives 3.
    EXPECT_EQ(record->weak.load(), 3);

    counted_record* locked = weak.lock();
    ASSERT_EQ(locked, record);
    // lock added a strong reference, making 2, so this drop leaves 1.
    EXPECT_EQ(record->dec_ref(), 1);

    // The typed release of a heap record: last strong reference, then the weak tail.
    EXPECT_EQ(record->dec_ref(), 0);
    record->release_weak();
    EXPECT_EQ(heap_block_count(), blocks + 1);  // the weak references keep the memory
    EXPECT_EQ(weak.lock(), nullptr);
    EXPECT_EQ(weak.lock(), nullptr);
    copy.reset();
    // Only copy is reset before the memory goes, so the failed lock had already let go of weak's
    // share.
    EXPECT_EQ(heap_block_count(), blocks);
}
