/*
 * Checks the process clock in two modes, with a high-resolution counter and with only a
 * millisecond source, and checks the stopwatch against timer readings passed in by hand. Each
 * clock test brackets its readings with an init call and shutdown.
 */
#include "framework/core/clock.h"

#include <gtest/gtest.h>

#include <thread>

using tessel::clock;
using tessel::stopwatch;

TEST(clock, readings_advance)
{
    clock::init();
    EXPECT_TRUE(clock::precise());
    int64_t a = clock::elapsed_us();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int64_t b = clock::elapsed_us();
    EXPECT_GE(b - a, 4000);
    // elapsed_ms may trail the microsecond reading by rounding, so two milliseconds of slack are
    // allowed: b = 5400 µs requires at least 3 ms.
    EXPECT_GE(clock::elapsed_ms(), uint32_t(b / 1000) - 2);

    tessel::precise_stopwatch watch;
    watch.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    int64_t elapsed = watch.stop();
    EXPECT_GE(elapsed, 1500);
    EXPECT_EQ(watch.stop(), elapsed);  // a stopped watch keeps its value
    clock::shutdown();
}

TEST(clock, without_counter_microseconds_step_by_thousands)
{
    clock::init_without_counter();
    EXPECT_FALSE(clock::precise());
    EXPECT_EQ(clock::frequency(), 1000u);
    for (int i = 0; i < 5; ++i) {
        // With only the millisecond source, microseconds are milliseconds times 1000, so every
        // reading and stopwatch result is a multiple of 1000.
        EXPECT_EQ(clock::elapsed_us() % 1000, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    tessel::precise_stopwatch watch;
    watch.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(watch.stop() % 1000, 0);
    clock::shutdown();
    clock::init();
    clock::shutdown();
}

TEST(stopwatch, lap_stop_and_wrap)
{
    stopwatch w;
    w.reset();
    EXPECT_EQ(w.lap_at(1000), 0u);  // first lap after a reset
    EXPECT_EQ(w.lap_at(1016), 16u);
    EXPECT_EQ(w.lap_at(1020), 4u);

    // Across the 32-bit wrap of the millisecond timer.
    w.reset();
    // The watch starts 16 ticks before the wrap, so at 0x10 the unsigned difference 0x10 -
    // 0xFFFFFFF0 is 0x20 rather than a huge value.
    w.start_at(0xFFFFFFF0u);
    EXPECT_EQ(w.elapsed_at(0x10u), 0x20u);
    EXPECT_EQ(w.stop_at(0x20u), 0x30u);
    EXPECT_FALSE(w.running());
    EXPECT_EQ(w.elapsed_at(0x5000u), 0x30u);  // stopped: the stored value
    EXPECT_EQ(w.stop_at(0x6000u), 0x30u);
}
