// Bit tricks on 64-bit sets; the compiler picks POPCNT/TZCNT/BLSR per build.
#pragma once
#include <cstdint>

inline int popcount(uint64_t b) { return __builtin_popcountll(b); }
inline int lowest_square(uint64_t b) { return __builtin_ctzll(b); }
// Returns the lowest set square and clears it from b.
inline int pop_lowest(uint64_t& b) {
    int s = __builtin_ctzll(b);
    b &= b - 1;
    return s;
}
