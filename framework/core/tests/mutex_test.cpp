#include "framework/core/mutex.h"

#include <gtest/gtest.h>

#include <thread>

using tessel::mutex;

TEST(mutex, is_recursive_and_excludes_other_threads)
{
    mutex m;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            mutex::lock outer(m);
            mutex::lock inner(m);  // the same thread enters again without blocking
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

TEST(mutex, conditional_guard_and_early_unlock)
{
    mutex m;
    {
        mutex::lock none(m, false);
        EXPECT_FALSE(none.holds());
        none.unlock();  // releasing a guard that holds nothing does nothing
    }
    mutex::lock held(m, true);
    EXPECT_TRUE(held.holds());
    held.unlock();
    EXPECT_FALSE(held.holds());
    // The mutex is free again: another thread can take it.
    bool entered = false;
    std::thread other([&] {
        mutex::lock g(m);
        entered = true;
    });
    other.join();
    EXPECT_TRUE(entered);
}
