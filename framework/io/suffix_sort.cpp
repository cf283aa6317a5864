/*
 * Sorts suffixes by prefix doubling over a stable merge sort of suffix_key records. suffix_sort
 * seeds each key with its byte and the next byte (n past the end) and sorts once. It then
 * repeatedly turns the sorted order into dense ranks in rank_of and rebuilds each key from its own
 * rank and the rank half a round ahead. This stops when all ranks differ or the compared prefix
 * covers the text. sort_range falls back to insertion sort for small ranges, runs the first half
 * of large ranges as a job while this thread sorts the second, and merges through scratch.
 */
#include "framework/io/suffix_sort.h"

#include "framework/core/array.h"
#include "framework/core/job.h"

#include <cstring>

namespace tessel {

namespace {

// Ranges up to this size are sorted by insertion.
constexpr int32_t insertion_limit = 32;
// Ranges above this size sort their first half as a job.
constexpr int32_t parallel_limit = 4096;

inline bool key_less(const suffix_key& a, const suffix_key& b)
{
    return a.rank != b.rank ? a.rank < b.rank : a.next_rank < b.next_rank;
}

void insertion_sort(suffix_key* keys, int32_t count)
{
    for (int32_t i = 1; i < count; ++i) {
        suffix_key x = keys[i];
        int32_t j = i;
        while (j > 0 && key_less(x, keys[j - 1])) {
            keys[j] = keys[j - 1];
            --j;
        }
        keys[j] = x;
    }
}

void sort_range(suffix_key* keys, suffix_key* scratch, int32_t count)
{
    if (count <= insertion_limit) {
        insertion_sort(keys, count);
        return;
    }
    int32_t half = count / 2;
    if (count > parallel_limit) {
        job_handle first;
        // The two halves use disjoint parts of keys and scratch, and join() waits for the job
        // before the merge reads the first half.
        future_job::start(
            first, [keys, scratch, half](job&) { sort_range(keys, scratch, half); }, nullptr, 0);
        sort_range(keys + half, scratch + half, count - half);
        first.join();
    } else {
        sort_range(keys, scratch, half);
        sort_range(keys + half, scratch + half, count - half);
    }
    if (!key_less(keys[half], keys[half - 1]))
        return;  // the halves are already in order
    int32_t a = 0;
    int32_t b = half;
    int32_t out = 0;
    // On a tie the left key is taken, and insertion sort moves a key only past strictly greater
    // ones, so equal keys keep their order.
    while (a < half && b < count)
        scratch[out++] = key_less(keys[b], keys[a]) ? keys[b++] : keys[a++];
    while (a < half)
        scratch[out++] = keys[a++];
    while (b < count)
        scratch[out++] = keys[b++];
    std::memcpy(keys, scratch, size_t(count) * sizeof(suffix_key));
}

}  // namespace

void suffix_key_sort(suffix_key* keys, int32_t count, suffix_key* scratch)
{
    if (count > 1)
        sort_range(keys, scratch, count);
}

void suffix_sort(const uint8_t* text, int32_t n, int32_t* suffix_array)
{
    if (n <= 0)
        return;
    array<suffix_key> keys;
    array<suffix_key> scratch;
    array<int32_t> rank_of;
    keys.resize(n);
    scratch.resize(n);
    rank_of.resize(n);
    for (int32_t i = 0; i < n; ++i)
        keys.data[i] = suffix_key{i, text[i], i + 1 < n ? text[i + 1] : n};
    suffix_key_sort(keys.data, n, scratch.data);

    // int64_t keeps 2 * n from overflowing. Example "aaa": the first sort gives 2, 0, 1 with ranks
    // 0, 1, 1, since the end sorts below 'a' as the value 3. The round with half 2 separates 0
    // (next rank 0) from 1 (next rank 3), and a = 8 ends the loop.
    for (int64_t a = 4; a < 2 * int64_t(n); a *= 2) {
        int32_t rank = 0;
        rank_of.data[keys.data[0].index] = 0;
        for (int32_t i = 1; i < n; ++i) {
            const suffix_key& k = keys.data[i];
            const suffix_key& prev = keys.data[i - 1];
            if (k.rank != prev.rank || k.next_rank != prev.next_rank)
                ++rank;
            rank_of.data[k.index] = rank;
        }
        // All ranks distinct: further rounds could not change the order.
        if (rank == n - 1)
            break;
        int32_t half = int32_t(a / 2);
        for (int32_t i = 0; i < n; ++i) {
            suffix_key& k = keys.data[i];
            k.rank = rank_of.data[k.index];
            k.next_rank = k.index + half < n ? rank_of.data[k.index + half] : n;
        }
        suffix_key_sort(keys.data, n, scratch.data);
    }
    for (int32_t i = 0; i < n; ++i)
        suffix_array[i] = keys.data[i].index;
}

}  // namespace tessel
