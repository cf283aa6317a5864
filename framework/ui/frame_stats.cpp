#include "framework/ui/frame_stats.h"

namespace tessel {

namespace {

void insertion_sort(float* v, int32_t first, int32_t end)
{
    for (int32_t i = first + 1; i < end; ++i) {
        float x = v[i];
        int32_t j = i;
        for (; j > first && v[j - 1] > x; --j)
            v[j] = v[j - 1];
        v[j] = x;
    }
}

// Hoare partition around the middle element; gives the split point.
int32_t partition_floats(float* v, int32_t first, int32_t end)
{
    float pivot = v[first + (end - first) / 2];
    int32_t i = first;
    int32_t j = end - 1;
    for (;;) {
        while (v[i] < pivot)
            ++i;
        while (v[j] > pivot)
            --j;
        if (i >= j)
            return j + 1;
        float t = v[i];
        v[i] = v[j];
        v[j] = t;
        ++i;
        --j;
    }
}

}  // namespace

void sort_floats(float* v, int32_t first, int32_t end)
{
    while (end - first >= 8) {
        int32_t split = partition_floats(v, first, end);
        if (split - first < end - split) {
            sort_floats(v, first, split);
            first = split;
        } else {
            sort_floats(v, split, end);
            end = split;
        }
    }
    insertion_sort(v, first, end);
}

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
