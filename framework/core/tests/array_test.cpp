/*
 * Tests for array, inline_array, scratch-backed arrays, big_array, reverse_strings,
 * merge_sort_records16 and range_allocator. heap_balance snapshots the heap's block and byte
 * counts and checks they come back once the tested objects' scope has closed. self_ref fails if an
 * element is moved bytewise and counts live instances, which catches leaks and double destruction.
 * Most tests build their objects in an inner block so that destructors run before the balance is
 * checked.
 */
#include "framework/core/array.h"
#include "framework/core/heap.h"
#include "framework/core/merge_sort.h"
#include "framework/core/range_allocator.h"
#include "framework/core/scratch_arena.h"
#include "framework/core/string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tessel;

namespace {

// An element that must be moved by its move constructor: it points at itself, as a
// delegate bound to itself does. Counts live instances to catch leaks and double
// destruction.
struct self_ref {
    static int live;
    self_ref* self;
    int value;
    // self keeps the instance's own address. The destructor compares it with this, which fails if
    // memcpy relocated the element.
    self_ref(int v = -1) : self(this), value(v) { ++live; }
    self_ref(const self_ref& o) : self(this), value(o.value) { ++live; }
    self_ref(self_ref&& o) noexcept : self(this), value(o.value)
    {
        // A moved-from element is marked -2.
        o.value = -2;
        ++live;
    }
    self_ref& operator=(const self_ref& o)
    {
        value = o.value;
        return *this;
    }
    self_ref& operator=(self_ref&& o) noexcept
    {
        value = o.value;
        o.value = -2;
        return *this;
    }
    ~self_ref()
    {
        EXPECT_EQ(self, this) << "element was moved bytewise";
        --live;
    }
};
int self_ref::live = 0;

struct heap_balance {
    // The counts are taken when heap_balance is constructed, so it must be created before the
    // objects whose allocations it checks.
    uint64_t blocks = heap_block_count();
    uint64_t bytes = heap_byte_count();
    void expect_balanced() const
    {
        EXPECT_EQ(heap_block_count(), blocks);
        EXPECT_EQ(heap_byte_count(), bytes);
    }
};

}  // namespace

TEST(array, push_grows_by_one_and_a_half)
{
    heap_balance heap;
    {
        array<int32_t> a;
        std::vector<int32_t> seen;
        for (int32_t i = 0; i < 10; ++i) {
            EXPECT_EQ(a.push(i * 7), i);
            if (seen.empty() || seen.back() != a.capacity)
                seen.push_back(a.capacity);
        }
        // Each step adds half the capacity, at least one: 4 becomes 6, 6 becomes 9, 9 becomes 13.
        EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 6, 9, 13}));
        for (int32_t i = 0; i < 10; ++i)
            EXPECT_EQ(a[i], i * 7);
        a.grow(100);  // a larger request wins over the growth step
        EXPECT_EQ(a.capacity, 100);
    }
    heap.expect_balanced();
}

TEST(array, inline_buffer_until_it_overflows)
{
    heap_balance heap;
    {
        inline_array<int32_t, 8> a;
        // A negative capacity marks the inline buffer and gives its size.
        EXPECT_EQ(a.capacity, -8);
        // The inline buffer starts 16 bytes into the object, right after the array header.
        EXPECT_EQ(reinterpret_cast<char*>(a.data), reinterpret_cast<char*>(&a) + 16);
        for (int32_t i = 0; i < 8; ++i)
            a.push(i);
        EXPECT_TRUE(a.on_inline_buffer());
        EXPECT_EQ(heap_block_count(), heap.blocks);
        a.push(8);
        // The ninth push leaves the inline buffer: 8 plus half of 8 gives 12.
        EXPECT_EQ(a.capacity, 12);
        EXPECT_NE(a.data, a.inline_buffer());
        for (int32_t i = 0; i < 9; ++i)
            EXPECT_EQ(a[i], i);
        a.resize(2);
        a.set_capacity(2);
        EXPECT_EQ(a.capacity, 2);  // owned storage, never back to the inline buffer
        EXPECT_TRUE(a.owns_storage());
        a.release();
        EXPECT_EQ(a.capacity, 0);
        EXPECT_EQ(a.data, nullptr);
    }
    heap.expect_balanced();
}

TEST(array, release_and_resize_edge_cases)
{
    inline_array<int32_t, 8> in;
    in.push(1);
    in.push(2);
    in.release();
    EXPECT_EQ(in.count, 0);
    // Releasing an inline array returns it to its inline buffer instead of null.
    EXPECT_EQ(in.capacity, -8);
    EXPECT_EQ(in.data, in.inline_buffer());

    array<int32_t> a;
    a.resize(5);
    EXPECT_EQ(a.count, 5);
    // A negative size counts as 0.
    a.resize(-3);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 5);  // storage stays until release
    a.release();
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.data, nullptr);
}

TEST(array, non_relocatable_elements_are_moved_and_destroyed_once)
{
    heap_balance heap;
    {
        array<self_ref> a;
        for (int i = 0; i < 20; ++i)
            a.emplace(i);
        EXPECT_EQ(self_ref::live, 20);
        a.resize(5);
        EXPECT_EQ(self_ref::live, 5);
        a.resize(7);  // new elements get their defaults
        EXPECT_EQ(a[6].value, -1);
        a.resize_fill(10, self_ref(42));
        EXPECT_EQ(a[9].value, 42);
        EXPECT_EQ(self_ref::live, 10);

        array<self_ref> b(a);
        // The copy constructs 10 new elements.
        EXPECT_EQ(self_ref::live, 20);
        array<self_ref> c(std::move(b));
        EXPECT_EQ(b.count, 0);
        EXPECT_EQ(b.data, nullptr);
        EXPECT_EQ(c.count, 10);
        // The move hands over the storage, so no element is constructed.
        EXPECT_EQ(self_ref::live, 20);
        c.clear();
        EXPECT_EQ(self_ref::live, 10);
    }
    EXPECT_EQ(self_ref::live, 0);
    heap.expect_balanced();
}

TEST(array, strings_move_bytewise_and_copies_share_buffers)
{
    heap_balance heap;
    {
        array<string> a;
        for (int i = 0; i < 20; ++i)
            a.push(string(i % 2 ? "odd text" : "even text"));
        // The pushed value is a reference into the storage that growth may replace.
        a.push(a[0]);  // shares a[0]'s buffer, also while growing
        array<string> b(a);
        // A copied array's strings share the same text buffers.
        EXPECT_EQ(b[20].c_str(), a[0].c_str());
        a.resize(3);
        a.set_capacity(3);
        EXPECT_TRUE(a[1].equals_cstr("odd text"));
        b.remove_at(0);
        b.insert_at(5, string("inserted"));
        EXPECT_TRUE(b[5].equals_cstr("inserted"));
        ASSERT_EQ(b.count, 21);
        // After remove_at(0) and insert_at(5), indices from 6 on are back where they started, so
        // b[19] is the odd string 19 and b[20] is the copy of a[0].
        EXPECT_TRUE(b[19].equals_cstr("odd text"));
        EXPECT_TRUE(b[20].equals_cstr("even text"));
        reverse_strings(b.begin(), b.end());
        EXPECT_TRUE(b[0].equals_cstr("even text"));
        EXPECT_TRUE(b[15].equals_cstr("inserted"));
    }
    heap.expect_balanced();
}

TEST(array, push_of_own_element_survives_growth)
{
    // The pushed value lives in the storage that growing frees.
    array<self_ref> a;
    a.emplace(5);
    // Each push reads a[0] from storage that growth may free, so the value must be taken before
    // the old block goes.
    for (int i = 0; i < 30; ++i)
        a.push(a[0]);
    EXPECT_EQ(a.count, 31);
    EXPECT_EQ(a[30].value, 5);
    a.append(a.data, 10);
    EXPECT_EQ(a[40].value, 5);

    for (int i = 0; i < 30; ++i)
        a.emplace(a[i]);
    EXPECT_EQ(a[60].value, 5);

    array<int64_t> b;
    b.push(9);
    for (int i = 0; i < 30; ++i)
        b.push(b[i]);
    EXPECT_EQ(b[30], 9);
    // Appending the array to itself doubles it from 31 to 62 elements.
    b.append(b.data, b.count);  // doubles: the source range moves while growing
    ASSERT_EQ(b.count, 62);
    EXPECT_EQ(b[61], 9);

    array<int32_t> c;
    c.push(3);
    c.resize_fill(40, c[0]);
    EXPECT_EQ(c[39], 3);

    array<int32_t> d;
    for (int32_t i = 0; i < 5; ++i)
        d.push(i);
    // Assigning from the array's own elements 2 to 4 must read them before they are overwritten.
    d.assign(d.data + 2, 3);  // a view into the array itself
    ASSERT_EQ(d.count, 3);
    EXPECT_EQ(d[0], 2);
    EXPECT_EQ(d[2], 4);
}

TEST(array, move_assign)
{
    heap_balance heap;
    {
        // Owned source: the header changes hands.
        array<int32_t> src;
        src.push(1);
        src.push(2);
        int32_t* storage = src.data;
        array<int32_t> dst;
        dst.push(9);
        // An owned source hands its storage pointer over and is left with no storage.
        dst.move_assign(src);
        EXPECT_EQ(dst.data, storage);
        EXPECT_EQ(dst.count, 2);
        EXPECT_EQ(src.data, nullptr);
        EXPECT_EQ(src.count, 0);
        EXPECT_EQ(src.capacity, 0);

        // Inline source: its buffer cannot change owners, so its elements move.
        inline_array<self_ref, 4> in;
        in.emplace(1);
        in.emplace(2);
        array<self_ref> out;
        // The inline source's elements are moved one by one; the source keeps its inline buffer.
        out = std::move(static_cast<array<self_ref>&>(in));
        ASSERT_EQ(out.count, 2);
        EXPECT_EQ(out[1].value, 2);
        EXPECT_EQ(in.count, 0);
        EXPECT_TRUE(in.on_inline_buffer());

        // Inline destination keeps working after taking over owned storage.
        inline_array<int32_t, 2> small;
        array<int32_t> big;
        big.resize_fill(10, 7);
        small = inline_array<int32_t, 2>();
        // The inline destination takes the owned block of 10 and then grows from it.
        static_cast<array<int32_t>&>(small) = std::move(big);
        EXPECT_EQ(small.count, 10);
        small.push(8);
        EXPECT_EQ(small[10], 8);

        // Copies of inline arrays use their own buffers.
        inline_array<int32_t, 4> x;
        x.push(5);
        inline_array<int32_t, 4> y(x);
        // Copies and moves of inline arrays put their elements in their own inline buffer.
        EXPECT_EQ(y.data, y.inline_buffer());
        EXPECT_EQ(y[0], 5);
        inline_array<int32_t, 4> z(std::move(y));
        EXPECT_EQ(z.data, z.inline_buffer());
        EXPECT_EQ(z[0], 5);
    }
    EXPECT_EQ(self_ref::live, 0);
    heap.expect_balanced();
}

TEST(array, ordered_insert_and_remove)
{
    struct step {
        char op;  // 'i' insert value at index, 'r' remove at index, 's' remove by swap
        int32_t index;
        int32_t value;
        std::vector<int32_t> expect;
    };
    // Remove by swap moves the last element into the gap: 's' at 0 on {0, 2, 3} gives {3, 2}.
    const step steps[] = {
        {'i', 0, 1, {1}},          {'i', 1, 3, {1, 3}},       {'i', 1, 2, {1, 2, 3}},
        {'i', 0, 0, {0, 1, 2, 3}}, {'r', 1, 0, {0, 2, 3}},    {'s', 0, 0, {3, 2}},
        {'r', 1, 0, {3}},          {'s', 0, 0, {}},
    };
    array<int32_t> a;
    array<self_ref> b;
    for (const step& s : steps) {
        if (s.op == 'i') {
            a.insert_at(s.index, s.value);
            b.insert_at(s.index, self_ref(s.value));
        } else if (s.op == 'r') {
            a.remove_at(s.index);
            b.remove_at(s.index);
        } else {
            a.remove_swap(s.index);
            b.remove_swap(s.index);
        }
        EXPECT_EQ(std::vector<int32_t>(a.begin(), a.end()), s.expect);
        std::vector<int32_t> values;
        for (const self_ref& r : b)
            values.push_back(r.value);
        EXPECT_EQ(values, s.expect);
    }
    EXPECT_EQ(self_ref::live, 0);
}

TEST(array, scratch_storage_grows_in_place_and_is_given_back)
{
    // The scratch allocator's live count before the test, which must come back after release.
    int64_t live_before = scratch_allocator().live_count();
    scratch_array<uint8_t> a;
    a.push(1);
    a.grow(64);
    uint8_t* first = a.data;
    // The most recent scratch allocation grows in place.
    for (int i = 0; i < 200; ++i)
        a.push(uint8_t(i));
    EXPECT_EQ(a.data, first);
    EXPECT_EQ(a[200], 199);
    {
        inline_array<char, 4, array_storage::scratch> b;
        for (char c : {'a', 'b', 'c', 'd', 'e', 'f'})
            b.push(c);
        // Six bytes overflow the 4-byte inline buffer and move to scratch storage.
        EXPECT_FALSE(b.on_inline_buffer());
        EXPECT_EQ(std::memcmp(b.data, "abcdef", 6), 0);
    }
    a.release();
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(scratch_allocator().live_count(), live_before);

    // An array larger than the thread's block lands on the heap and goes back there.
    heap_balance heap;
    {
        scratch_array<uint64_t> big;
        // 1 << 20 eight-byte elements is 8 MiB.
        big.resize(1 << 20);
        big[(1 << 20) - 1] = 5;
        EXPECT_FALSE(scratch_allocator().owns(big.data));
    }
    heap.expect_balanced();
}

TEST(array, reverse_strings_swaps_from_both_ends)
{
    for (int n = 0; n < 6; ++n) {
        std::vector<int> v, r;
        for (int i = 0; i < n; ++i)
            v.push_back(i);
        r.assign(v.rbegin(), v.rend());
        // Lengths 0 to 5 cover the empty, odd and even cases.
        reverse_strings(v.data(), v.data() + n);
        EXPECT_EQ(v, r);
    }
}

TEST(big_array, grows_and_frees)
{
    heap_balance heap;
    {
        big_array<int64_t> a;
        for (int64_t i = 0; i < 10; ++i)
            EXPECT_EQ(a.push(i * 3), i);
        // big_array grows like array: 10 pushes leave a capacity of 13.
        EXPECT_EQ(a.capacity, 13);
        EXPECT_EQ(a[9], 27);
        a.resize(3);
        big_array<int64_t> b(std::move(a));
        EXPECT_EQ(b.count, 3);
        EXPECT_EQ(a.data, nullptr);
    }
    heap.expect_balanced();
}

namespace {

struct record {
    uint32_t tag;
    uint32_t key;
    uint64_t pad;
};

}  // namespace

TEST(merge_sort_records16, stable_largest_key_first)
{
    // 8 records take the insertion path, 9 and 40 the merge path.
    for (int n : {8, 9, 40}) {
        std::vector<record> r, temp(n);
        for (int i = 0; i < n; ++i)
            r.push_back(record{uint32_t(i), uint32_t((i * 7) % 3 == 0 ? 0x80000000u : i % 3), 0});
        merge_sort_records16(r.data(), n, temp.data());
        for (int i = 1; i < n; ++i) {
            EXPECT_GE(r[i - 1].key, r[i].key);
            if (r[i - 1].key == r[i].key) {
                EXPECT_LT(r[i - 1].tag, r[i].tag) << "equal keys lost their order at n=" << n;
            }
        }
    }
}

TEST(range_allocator, first_fit_joins_and_lowers_the_end_mark)
{
    range_allocator r;
    // Allocation is first fit from offset 0.
    EXPECT_EQ(r.alloc(4), 0);
    EXPECT_EQ(r.alloc(4), 4);
    r.free(0, 4);
    // Taking 2 from the freed range [0, 4) leaves [2, 4).
    EXPECT_EQ(r.alloc(2), 0);
    EXPECT_EQ(r.free_ranges().count, 1);
    EXPECT_EQ(r.free_ranges()[0].start, 2);

    range_allocator t;
    EXPECT_EQ(t.alloc(10), 0);
    EXPECT_EQ(t.alloc(10), 10);
    EXPECT_EQ(t.alloc(10), 20);
    EXPECT_EQ(t.alloc(10), 30);
    t.free(0, 10);
    t.free(20, 10);
    EXPECT_EQ(t.free_ranges().count, 2);
    t.free(10, 10);  // joins both neighbours into one range
    ASSERT_EQ(t.free_ranges().count, 1);
    EXPECT_EQ(t.free_ranges()[0].start, 0);
    EXPECT_EQ(t.free_ranges()[0].end, 30);
    // With [30, 40) freed, the free range [0, 30) now reaches the end mark as well, so both go and
    // the end mark falls to 0.
    t.free(30, 10);  // the top range goes, and the end mark falls past the free range
    EXPECT_EQ(t.end_mark(), 0);
    EXPECT_EQ(t.free_ranges().count, 0);

    range_allocator u;
    u.alloc(10);
    u.alloc(10);
    u.alloc(10);
    // The range [15, 20) touches no other free range.
    u.free(15, 5);  // touches nothing: a range of its own
    u.free(10, 5);  // joins with the range that starts at its end
    ASSERT_EQ(u.free_ranges().count, 1);
    EXPECT_EQ(u.free_ranges()[0].start, 10);
    EXPECT_EQ(u.free_ranges()[0].end, 20);
    // The only free range, [10, 20), is 10 long, too short for 12, so the allocation comes from
    // the end mark at 30.
    EXPECT_EQ(u.alloc(12), 30);  // no range long enough: taken at the end mark
}
