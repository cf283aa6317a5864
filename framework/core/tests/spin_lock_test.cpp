/*
 * Tests spin_lock, spin_lock32 and the reader-writer mutex. For the spin locks it covers try_lock,
 * movable scoped guards that release at most once, and exclusion under contention. The rw_mutex
 * word holds the reader count and flag bits for a writer that holds or waits. The ordering tests
 * hold the mutex on the main thread, start a writer, wait until its waiting bit shows, then start
 * a reader. They record entry order under a separate spin lock to show that a waiting writer
 * enters before a later reader.
 */
#include "framework/core/rw_mutex.h"
#include "framework/core/spin_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace tessel;

TEST(spin_lock, try_lock_and_guards)
{
    spin_lock lock;
    EXPECT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
    {
        spin_lock::scoped_lock guard(lock);
        EXPECT_TRUE(lock.is_locked());
        // Moving a guard hands the held lock to the new guard and leaves the old one holding
        // nothing.
        spin_lock::scoped_lock moved(std::move(guard));
        guard.scoped_unlock();  // moved-from: releases nothing
        EXPECT_TRUE(lock.is_locked());
        moved.scoped_unlock();
        EXPECT_FALSE(lock.is_locked());
        moved.scoped_unlock();  // a second release does nothing either
    }
    EXPECT_TRUE(lock.try_lock());
}

template <class Lock>
static void hammer(Lock& lock)
{
    // More threads than a small CI machine has cores, so holders get descheduled.
    constexpr int threads = 6, rounds = 20000;
    int64_t counter = 0;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                typename Lock::scoped_lock guard(lock);
                // A plain read, add and write, so any overlap between holders would lose counts
                // and the total would fall short.
                counter = counter + 1;
            }
        });
    for (auto& t : pool)
        t.join();
    EXPECT_EQ(counter, int64_t(threads) * rounds);
}

TEST(spin_lock, excludes_under_contention)
{
    spin_lock byte_lock;
    hammer(byte_lock);
    spin_lock32 word_lock;
    hammer(word_lock);
}

// Yields until every bit in bits is set in the lock word; used to know the writer thread has begun
// waiting.
static void wait_for_bits(const rw_mutex& m, uint32_t bits)
{
    while ((m.raw_word() & bits) != bits)
        thread_yield();
}

TEST(rw_mutex, readers_share_and_a_writer_excludes)
{
    rw_mutex m;
    EXPECT_FALSE(m.is_locked());
    {
        rw_mutex::read_lock a(m);
        rw_mutex::read_lock b(m);
        // Two readers leave a count of 2 with no writer bits.
        EXPECT_EQ(m.raw_word(), 2u);
        EXPECT_TRUE(m.is_locked());
    }
    {
        rw_mutex::write_lock w(m);
        EXPECT_EQ(m.raw_word(), rw_mutex::writer_holds);
        w.write_unlock();
        // A second write_unlock on the same guard releases nothing more.
        w.write_unlock();
    }
    EXPECT_FALSE(m.is_locked());
    EXPECT_EQ(m.raw_word(), 0u);
}

TEST(rw_mutex, waiting_writer_goes_before_later_readers)
{
    rw_mutex m;
    std::string order;
    spin_lock order_lock;
    auto note = [&](char c) {
        spin_lock::scoped_lock g(order_lock);
        order += c;
    };
    m.lock_shared();
    std::thread writer([&] {
        rw_mutex::write_lock w(m);
        note('W');
    });
    // The reader starts only after the writer's waiting bit is set, so it arrives behind a waiting
    // writer.
    wait_for_bits(m, rw_mutex::writer_waiting);
    EXPECT_TRUE(m.is_locked());
    std::thread reader([&] {
        rw_mutex::read_lock r(m);
        note('R');
    });
    // M is noted while the main thread still holds the read lock, so it comes first.
    note('M');
    m.unlock_shared();
    writer.join();
    reader.join();
    EXPECT_EQ(order, "MWR");
}

TEST(rw_mutex, second_waiting_writer_enters_before_waiting_reader)
{
    rw_mutex m;
    std::string order;
    spin_lock order_lock;
    auto note = [&](char c) {
        spin_lock::scoped_lock g(order_lock);
        order += c;
    };
    m.lock();
    std::thread writer([&] {
        rw_mutex::write_lock w(m);
        note('W');
    });
    wait_for_bits(m, rw_mutex::writer_waiting);
    // The waiting writer keeps its bit set, so this reader waits behind it.
    std::thread reader([&] {
        rw_mutex::read_lock r(m);
        note('R');
    });
    note('M');
    m.unlock();
    writer.join();
    reader.join();
    EXPECT_EQ(order, "MWR");
}

TEST(rw_mutex, readers_never_see_a_half_written_pair)
{
    rw_mutex m;
    int64_t a = 0, b = 0;
    // Two writers bump a and b together; three readers compare them under the read lock, so
    // unequal values would mean a reader overlapped a writer.
    std::atomic<bool> torn{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < 2; ++t)
        pool.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                rw_mutex::write_lock w(m);
                a = a + 1;
                b = b + 1;
            }
        });
    for (int t = 0; t < 3; ++t)
        pool.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                rw_mutex::read_lock r(m);
                if (a != b)
                    torn = true;
            }
        });
    for (auto& t : pool)
        t.join();
    EXPECT_FALSE(torn.load());
    EXPECT_EQ(a, 10000);
    // With all guards gone, no reader count or flag is left in the word.
    EXPECT_EQ(m.raw_word(), 0u);
}
