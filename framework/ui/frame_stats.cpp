/*
 * Smooths frame times and gathers per-second statistics; each call takes one sample and keeps its
 * state in its own struct.
 */
#include "framework/ui/frame_stats.h"

#include "framework/core/sort_ints.h"

namespace tessel {

void sort_floats(float* v, int32_t first, int32_t end) { sort_range(v, first, end); }

float frame_smoother::update(float a, float b)
{
    last_input = a;
    total_a += a;
    total_b += b;
    total_b2 += b;
    ring[index] = a;
    if (count < ring_size)
        ++count;
    index = (index + 1) % ring_size;

    float sorted[ring_size];
    for (int32_t i = 0; i < count; ++i)
        sorted[i] = ring[(index - 1 - i + 2 * ring_size) % ring_size];
    sort_floats(sorted, 0, count);

    float r = a;
    // The trimmed mean drops the two smallest and two largest values, so it needs five samples.
    // Example: with 11 samples it averages sorted[2..8], seven values, divided by 7.
    if (count - 2 > 2) {
        float m = 0;
        for (int32_t i = 2; i <= count - 3; ++i)
            m += sorted[i];
        m /= float(count - 4);
        float e = m + error * feedback;
        float p = previous;
        previous = e;
        r = (e + p) * 0.5f * blend + (1.0f - blend) * a;
        error = error + a - r;
    }
    last_output = r;
    return r < 0 ? 0.0f : r;
}

frame_stats::frame_stats() { history.resize_fill(history_size, 0.0); }

void frame_stats::add(double elapsed_time, double value)
{
    ++count;
    last = value;
    sum += value;
    if (value > max)
        max = value;
    history.data[position] = value;
    // history_size is a power of two, so the mask wraps position 4095 back to 0.
    position = (position + 1) & (history_size - 1);
    elapsed += elapsed_time;
    if (elapsed >= 1.0) {
        average = sum / count;
        max_last = max;
        max = 0;
        elapsed = 0;
        sum = 0;
        count = 0;
    }
}

}  // namespace tessel
