// Zobrist keys: fixed random numbers XORed together to identify a position. They come
// from the system's own generator with seed 0, so every run (and every platform)
// produces the same keys.
#pragma once

#include "chess/chess_types.h"

namespace orvane {

// The key generator: four 64-bit words, arithmetic modulo 2^64.
struct key_generator {
    uint64_t x, y, z, w;

    void seed(uint64_t s);
    uint64_t next();
};

extern uint64_t zobrist_side;
extern uint64_t zobrist_ep[8];
// [colour][type][square]; the type-0 rows stay 0.
extern uint64_t zobrist_piece[2][7][64];
// [colour][castling byte]; byte 0 has key 0.
extern uint64_t zobrist_castling[2][137];

void init_zobrist_keys();

}  // namespace orvane
