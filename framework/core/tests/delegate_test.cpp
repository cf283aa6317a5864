#include "framework/core/array.h"
#include "framework/core/delegate.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tessel;

namespace {

int g_calls = 0;
int add_one(int x)
{
    ++g_calls;
    return x + 1;
}

struct counter {
    int hits = 0;
    int hit(int by)
    {
        hits += by;
        return hits;
    }
};

// A capture whose destruction is counted.
struct tracked {
    static int destroyed;
    int value;
    explicit tracked(int v) : value(v) {}
    tracked(const tracked& o) : value(o.value) {}
    ~tracked() { ++destroyed; }
};
int tracked::destroyed = 0;

bool all_zero(const delegate_base& d)
{
    static const unsigned char zero[sizeof(delegate_base)] = {};
    return std::memcmp(&d, zero, sizeof d) == 0;
}

}  // namespace

TEST(delegate, empty_delegates_call_the_do_nothing_function)
{
    delegate<void(int)> v;
    v(3);
    EXPECT_TRUE(v.is_empty());
    EXPECT_EQ(v.holder, nullptr);
    EXPECT_EQ(v.target, &v);
    delegate<bool()> b;
    EXPECT_FALSE(b());
    delegate<int(int, int, int)> i;
    EXPECT_EQ(i(1, 2, 3), 0);

    delegate<int(int)> z;
    z.init();  // all zero: invoking it does nothing rather than jump to null
    EXPECT_EQ(z(5), 0);
}

TEST(delegate, move_leaves_the_source_zero)
{
    counter c;
    delegate<int(int)> a;
    a.bind_method<&counter::hit>(&c);
    EXPECT_EQ(a.holder, &a);  // plainly bound: holds nothing but itself
    delegate<int(int)> b(std::move(a));
    EXPECT_TRUE(all_zero(a));
    EXPECT_EQ(b.holder, &b);
    EXPECT_EQ(b.target, &c);
    EXPECT_EQ(b(2), 2);
    EXPECT_EQ(c.hits, 2);

    // A function bound at build time points at the delegate itself; the move follows.
    delegate<int(int)> f;
    f.bind_function<&add_one>();
    delegate<int(int)> g;
    g = std::move(f);
    EXPECT_EQ(g.target, &g);
    EXPECT_EQ(g.holder, &g);
    EXPECT_EQ(g(1), 2);
}

TEST(delegate, copies_share_the_lambda_wrapper)
{
    tracked::destroyed = 0;
    int seen = 0;
    {
        tracked t(7);
        auto body = [t, &seen](int x) { seen = t.value + x; };
        using wrapper = lambda_wrapper<decltype(body)>;
        object_pool& pool = pool_of<wrapper>();
        EXPECT_STREQ(pool.name(), "lambda_wrapper");
        int64_t live = pool.live_count();
        int destroyed_before;
        {
            auto* first = new delegate<void(int)>(body);
            EXPECT_EQ(pool.live_count(), live + 1);
            EXPECT_EQ(first->target, first->holder);
            auto* second = new delegate<void(int)>(*first);
            delegate<void(int)> third;
            third = *second;
            EXPECT_EQ(third.holder, first->holder);
            EXPECT_EQ(third.target, third.holder);
            EXPECT_EQ(first->wrapper()->strong_count(), 3);
            delete first;
            delete second;
            EXPECT_EQ(pool.live_count(), live + 1);  // third still holds the wrapper
            third(1);
            EXPECT_EQ(seen, 8);
            destroyed_before = tracked::destroyed;
        }
        EXPECT_EQ(pool.live_count(), live);
        EXPECT_EQ(tracked::destroyed, destroyed_before + 1);  // the capture, once
    }
}

TEST(delegate, binding_null_releases_the_old_wrapper)
{
    delegate<int(int)> d([t = tracked(4)](int x) { return t.value * x; });
    EXPECT_EQ(d(3), 12);
    ASSERT_NE(d.wrapper(), nullptr);
    int destroyed = tracked::destroyed;
    d.bind(nullptr, nullptr);
    EXPECT_EQ(tracked::destroyed, destroyed + 1);
    EXPECT_EQ(d.holder, nullptr);
    EXPECT_TRUE(d.is_empty());
    EXPECT_EQ(d(3), 0);

    // Rebinding a held delegate to a method also lets the wrapper go.
    counter c;
    d = [t = tracked(1)](int x) { return x; };
    destroyed = tracked::destroyed;
    d.bind_method<&counter::hit>(&c);
    EXPECT_EQ(tracked::destroyed, destroyed + 1);
    EXPECT_EQ(d(5), 5);
}

TEST(delegate, self_assignment_and_copy_from_a_shared_wrapper)
{
    int n = 0;
    delegate<void()> a([&n, pad = tracked(0)] { ++n; });
    a = a;
    delegate<void()> b(a);
    b = a;  // both already share one wrapper
    EXPECT_EQ(a.wrapper()->strong_count(), 2);
    a();
    b();
    EXPECT_EQ(n, 2);
}

namespace {

struct vbase {
    int id = 11;
    virtual ~vbase() = default;
    int which(int x) { return id * 100 + x; }
};
struct left : virtual vbase {
    int l = 1;
};
struct right : virtual vbase {
    int r = 2;
};
struct diamond : left, right {
    diamond() { id = 42; }
};

}  // namespace

TEST(delegate, member_of_a_virtual_base_reaches_the_right_subobject)
{
    diamond obj;
    delegate<int(int)> d;
    d.bind_method<&diamond::which>(&obj);
    EXPECT_EQ(d(5), 4205);
    right* as_right = &obj;
    delegate<int(int)> r;
    r.bind_method<&right::which>(as_right);
    EXPECT_EQ(r(1), 4201);
}

TEST(delegate, object_address_through_a_virtual_base_table)
{
    // A target whose word at offset 8 points at a table; the table holds, at byte
    // index 4, the distance from that word to the subobject.
    alignas(8) unsigned char object[64] = {};
    alignas(8) int32_t table[2] = {0, 24};
    const int32_t* table_ptr = table;
    std::memcpy(object + 8, &table_ptr, sizeof table_ptr);

    delegate_base d;
    d.init();
    d.target = object;
    d.this_adjust = 4;
    EXPECT_EQ(d.object_address(), object + 4);
    d.vbase_offset = 8;
    d.vbase_index = 4;
    EXPECT_EQ(d.object_address(), object + 8 + 24 + 4);
}

TEST(delegate, runtime_function_goes_through_a_func_wrapper)
{
    g_calls = 0;
    object_pool& pool = pool_of<func_wrapper>();
    int64_t live = pool.live_count();
    {
        delegate<int(int)> d;
        d.bind_function(&add_one);
        EXPECT_EQ(pool.live_count(), live + 1);
        EXPECT_EQ(d(41), 42);
        d.bind_function(nullptr);
        EXPECT_EQ(pool.live_count(), live);
        EXPECT_EQ(d(1), 0);
        delegate<int(int)> from_pointer = &add_one;
        EXPECT_EQ(pool.live_count(), live + 1);
        EXPECT_EQ(from_pointer(1), 2);
    }
    EXPECT_EQ(pool.live_count(), live);
    EXPECT_EQ(g_calls, 2);

    // Lambdas without captures need no wrapper.
    delegate<int(int)> s([](int x) { return x * 2; });
    EXPECT_EQ(s.holder, &s);
    EXPECT_EQ(s(21), 42);
}

namespace {

struct widget : ref_counted {
    int clicks = 0;
};

}  // namespace

TEST(delegate, weak_capture_outlives_its_object)
{
    strong_ref<widget> w = make_ref<widget>();
    delegate<bool()> click([weak = weak_ref(w.get())]() mutable {
        strong_ref<widget> alive = weak.lock_as<widget>();
        if (!alive)
            return false;
        ++alive->clicks;
        return true;
    });
    EXPECT_TRUE(click());
    EXPECT_EQ(w->clicks, 1);
    w.reset();  // the object dies; the delegate's weak count keeps its memory
    EXPECT_FALSE(click());
}

TEST(delegate, arrays_of_delegates_keep_their_bindings_when_growing)
{
    counter c;
    array<delegate<int(int)>> handlers;
    for (int i = 0; i < 20; ++i) {
        delegate<int(int)>& d = handlers.emplace();
        if (i % 3 == 0)
            d.bind_method<&counter::hit>(&c);
        else if (i % 3 == 1)
            d.bind_function<&add_one>();
        else
            d = [i](int x) { return x + i * 1000; };
    }
    EXPECT_EQ(handlers[0](1), 1);
    EXPECT_EQ(handlers[19](1), 2);
    EXPECT_EQ(handlers[17](1), 17001);
    for (delegate<int(int)>& d : handlers) {
        if (d.holder != nullptr && !d.holds_wrapper()) {
            EXPECT_EQ(d.holder, &d);
        }
        if (d.target != nullptr && d.holder == &d && d.target != &c) {
            EXPECT_EQ(d.target, &d);
        }
    }
    array<delegate<int(int)>> copy(handlers);
    handlers.release();
    EXPECT_EQ(copy[17](2), 17002);
}

namespace {

struct chain_link : ref_counted {
    delegate<int()> next;
};

}  // namespace

TEST(delegate, assigning_from_a_delegate_that_our_captures_own)
{
    // The only reference to `link` is a capture of d's wrapper, so letting that wrapper
    // go destroys the delegate being assigned from.
    strong_ref<chain_link> link = make_ref<chain_link>();
    link->next = [] { return 7; };
    chain_link* raw = link.get();
    delegate<int()> d([held = std::move(link)] { return 1; });
    d = std::move(raw->next);
    EXPECT_EQ(d(), 7);
}

namespace {

// A delegate that is the first member of the object it calls sits at that object's
// address: its target equals its own address without being the delegate itself.
struct self_notifier {
    delegate<int(int)> on_event;
    int hits = 0;
    int hit(int n)
    {
        hits += n;
        return hits;
    }
};

}  // namespace

TEST(delegate, a_target_at_the_delegates_own_address_survives_copies_and_moves)
{
    self_notifier n;
    n.on_event.bind_method<&self_notifier::hit>(&n);
    ASSERT_EQ(static_cast<void*>(&n.on_event), static_cast<void*>(&n));

    delegate<int(int)> copied(n.on_event);
    EXPECT_EQ(copied.target, &n);
    EXPECT_EQ(copied(2), 2);
    delegate<int(int)> assigned;
    assigned = n.on_event;
    EXPECT_EQ(assigned.target, &n);
    delegate<int(int)> moved(std::move(copied));
    EXPECT_EQ(moved.target, &n);
    EXPECT_EQ(moved(3), 5);
    EXPECT_EQ(n.hits, 5);

    // A function bound at build time still follows its delegate.
    delegate<int(int)> f;
    f.bind_function<&add_one>();
    delegate<int(int)> g(f);
    EXPECT_EQ(g.target, &g);
    EXPECT_EQ(g(1), 2);
}
