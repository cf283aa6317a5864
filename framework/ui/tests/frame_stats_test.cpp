/*
 * Checks the frame-timing helpers: that the smoother passes its first four samples through and
 * then trims spikes and never goes negative, that frame statistics fill one-second windows and
 * wrap their history ring, and that the float sort orders ranges of any length.
 */
#include "framework/ui/frame_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace tessel;

// The first four updates return their input unchanged; from the fifth on, the expected values pin
// the trimmed mean and its feedback to a fixed sequence.
TEST(frame_smoother, first_frames_raw_then_trimmed_mean_with_feedback)
{
    frame_smoother s;
    EXPECT_FLOAT_EQ(s.update(0.01f, 0.01f), 0.01f);
    EXPECT_FLOAT_EQ(s.update(0.02f, 0.02f), 0.02f);
    EXPECT_FLOAT_EQ(s.update(0.03f, 0.03f), 0.03f);
    EXPECT_FLOAT_EQ(s.update(0.04f, 0.04f), 0.04f);

    frame_smoother c;
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(c.update(0.01f, 0.01f), 0.01f);
    EXPECT_FLOAT_EQ(c.update(0.01f, 0.01f), 0.005f);
    EXPECT_NEAR(c.update(0.01f, 0.01f), 0.01025, 1e-6);
    EXPECT_NEAR(c.update(0.01f, 0.01f), 0.010487, 1e-6);

    frame_smoother spike;
    float at_spike = 0;
    for (int i = 0; i < 20; ++i) {
        float out = spike.update(i == 10 ? 1.0f : 0.006f, 0.006f);
        if (i == 10)
            at_spike = out;
    }
    EXPECT_LT(at_spike, 0.01f);  // the spike is trimmed; only the feedback spreads it later
    frame_smoother negative;
    // A negative duration on the sixth update must still give a result of zero or more.
    for (int i = 0; i < 6; ++i)
        EXPECT_GE(negative.update(i == 5 ? -1.0f : 0.001f, 0.0f), 0.0f);
}

TEST(frame_stats, windows_of_one_second_and_the_history_ring)
{
    frame_stats s;
    for (int i = 0; i < 3; ++i)
        s.add(0.25, double(i + 1));
    // Three quarter-second frames make only 0.75 seconds, so no window has closed and the average
    // is still zero.
    EXPECT_EQ(s.average, 0.0);
    // The fourth frame completes one second: the average of 1, 2, 3 and 4 is 2.5, the largest is
    // 4, and the count restarts at zero.
    s.add(0.25, 4);
    EXPECT_DOUBLE_EQ(s.average, 2.5);
    EXPECT_DOUBLE_EQ(s.max_last, 4);
    EXPECT_EQ(s.count, 0);
    // After history_size calls to add in all, the ring position is expected back at zero.
    for (int i = 4; i < frame_stats::history_size; ++i)
        s.add(0, 1);
    EXPECT_EQ(s.position, 0);
}

TEST(sort_floats, sorts_any_range)
{
    std::mt19937 rng(3);
    // Sizes zero and one check that empty and single-element ranges are left alone.
    for (int n : {0, 1, 7, 8, 50}) {
        std::vector<float> v(static_cast<size_t>(n));
        for (float& x : v)
            x = float(rng() % 100);
        sort_floats(v.data(), 0, n);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    }
}
