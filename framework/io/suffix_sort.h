// suffix_sort: the suffix array of a short text by prefix doubling, for the level-11
// match search of the deflater.
//
// Each round sorts keys {suffix index, rank, next rank} stably by (rank, next rank),
// where the next rank is that of the suffix half a round further on. A suffix that runs
// past the end gets the text length as its next rank. So in texts of 256 bytes or more
// the end of the text sorts after every byte; in shorter texts it compares as the value
// n against the bytes in the first round. Either way the order is deterministic.
#pragma once

#include "framework/core/base.h"

namespace tessel {

struct suffix_key {
    int32_t index;
    int32_t rank;
    int32_t next_rank;
};

// Stable merge sort of keys by (rank, next rank), through scratch (room for count
// keys). Large halves are sorted as jobs on the job system, when there is one.
void suffix_key_sort(suffix_key* keys, int32_t count, suffix_key* scratch);

// The suffixes of text[0..n) in sorted order: suffix_array[i] is the start of the i-th.
void suffix_sort(const uint8_t* text, int32_t n, int32_t* suffix_array);

}  // namespace tessel
