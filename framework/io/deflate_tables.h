// The length and distance symbols of DEFLATE (RFC 1951) as the compressor needs them:
// from a match length or distance to its symbol, and each symbol's base and extra
// bits. Built when the program is compiled.
#pragma once

#include "framework/core/base.h"

namespace tessel::deflate_tables {

inline constexpr uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr uint16_t distance_base[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                               33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr uint8_t distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct symbol_maps {
    uint8_t length[259];         // length 3..258 -> length symbol - 257
    uint8_t distance_low[256];   // distance 1..256 -> distance symbol, at distance - 1
    uint8_t distance_high[256];  // distance 257..32768 -> distance symbol, at (distance - 1) >> 7
};

constexpr symbol_maps make_symbol_maps()
{
    symbol_maps m{};
    for (int s = 0; s < 29; ++s) {
        int last = s == 28 ? 258 : (s == 27 ? 257 : length_base[s + 1] - 1);
        for (int len = length_base[s]; len <= last; ++len)
            m.length[len] = uint8_t(s);
    }
    for (int s = 0; s < 30; ++s) {
        int last = s == 29 ? 32768 : distance_base[s + 1] - 1;
        for (int d = distance_base[s]; d <= last; ++d) {
            if (d <= 256)
                m.distance_low[d - 1] = uint8_t(s);
            else
                m.distance_high[(d - 1) >> 7] = uint8_t(s);
        }
    }
    return m;
}

inline constexpr symbol_maps maps = make_symbol_maps();

// 0 to 28; add 257 for the literal/length alphabet.
inline int32_t length_symbol(int32_t length)
{
    return maps.length[length];
}

inline int32_t distance_symbol(int32_t distance)
{
    return distance <= 256 ? maps.distance_low[distance - 1] : maps.distance_high[(distance - 1) >> 7];
}

}  // namespace tessel::deflate_tables
