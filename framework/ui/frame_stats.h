// Steadier frame times for the program's frame hook. frame_smoother smooths the frame
// time with a trimmed mean over the last eleven frames plus a feedback of the
// accumulated error, which keeps the smoothed total close to the real one;
// frame_stats keeps per-second averages and maxima and the last 4096 values.
// Main thread only.
#pragma once

#include "framework/core/array.h"

namespace tessel {

struct frame_smoother {
    static constexpr int32_t ring_size = 11;

    // Smooths frame time a; b only feeds the totals. Never negative. The first four
    // calls give a unchanged.
    float update(float a, float b);

    float ring[ring_size] = {};
    float blend = 1.0f;      // weight of the averaged value against the raw one
    float feedback = 0.1f;   // weight of the accumulated error
    double total_b = 0;
    double total_a = 0;
    double total_b2 = 0;
    float last_input = 0;
    float last_output = 0;  // before clamping at 0
    float previous = 0;     // the previous frame's corrected mean
    float error = 0;        // accumulated raw minus smoothed time
    int32_t index = 0;
    int32_t count = 0;
};

struct frame_stats {
    static constexpr int32_t history_size = 4096;

    frame_stats();
    // Adds a value; after a second of elapsed time the window's average and maximum
    // become average and max_last (the time beyond the second is dropped).
    void add(double elapsed_time, double value);

    double sum = 0;
    double average = 0;
    double last = 0;
    double elapsed = 0;
    double max_last = 0;
    double max = 0;
    int32_t count = 0;
    int32_t position = 0;
    array<double> history;
};

// Ascending in-place sort of values[first] .. values[end - 1].
void sort_floats(float* values, int32_t first, int32_t end);

}  // namespace tessel
