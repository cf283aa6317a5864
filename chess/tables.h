// Process-wide tables of the chess layer, built once at start-up and read lock-free
// afterwards: single-square sets, leaper attacks, lines between squares and the magic
// bitboard attack tables of rooks and bishops.
#pragma once

#include "chess/chess_types.h"

#include <bit>

namespace orvane {

// Builds the bit tables; must run before init_slider_tables.
void init_bit_tables();
// Builds the slider masks and attack arrays from the bit tables.
void init_slider_tables();
void free_slider_tables();
// The three start-up steps in their required order (bit tables, sliders, keys).
void init_chess_tables();
// init_chess_tables once per process, whichever thread asks first; the others wait for
// it. Everything that may run before the program built its tables (views, game records
// made on a job, command-line drivers) asks here, so the tables are never built twice
// while another thread reads them.
void prepare_chess_tables();

extern bitboard square_bit[64];
extern bitboard king_attacks[64];
extern bitboard knight_attacks[64];
extern bitboard pawn_attacks[2][64];
extern uint8_t king_adjacent[64][64];
// a, the squares between a and b, and b, when they share a line; else empty.
extern bitboard segment[64][64];
// From a (excluded) towards b up to the board edge, when aligned; else empty.
extern bitboard ray_through[64][64];
extern bitboard bishop_rays[64];
extern bitboard rook_rays[64];
extern bitboard queen_rays[64];
// 1 up (-8), 2 down (+8), 3 towards file a, 4 towards file h, 5 up-left (-9),
// 6 up-right (-7), 7 down-left (+7), 8 down-right (+9); 0 when not aligned.
extern uint8_t direction[64][64];
// Bit (1 << type) when that piece type on a attacks b on an empty board.
extern uint8_t attack_relation[64][64];
extern uint8_t bit_count16[65536];

struct slider_entry {
    bitboard mask;
    bitboard multiplier;
    bitboard* attacks;
    uint32_t shift;
};

extern slider_entry rook_table[64];
extern slider_entry bishop_table[64];

// The multipliers of the magic hashing, indexed by square; see magic_multipliers.cpp.
extern const bitboard rook_multipliers[64];
extern const bitboard bishop_multipliers[64];

// Squares a slider on `square` passes on an empty board, without its own square and
// without the edge square of each ray.
bitboard slider_mask(int square, bool is_bishop);
// Attack set by walking the rays: every square up to and including the first
// occupied one. Used to fill the tables and by the multiplier search.
bitboard slider_attacks_slow(int square, bitboard occupancy, bool is_bishop);

inline bitboard rook_attacks(int square, bitboard occupancy)
{
    const slider_entry& e = rook_table[square];
    return e.attacks[((occupancy & e.mask) * e.multiplier) >> e.shift];
}

inline bitboard bishop_attacks(int square, bitboard occupancy)
{
    const slider_entry& e = bishop_table[square];
    return e.attacks[((occupancy & e.mask) * e.multiplier) >> e.shift];
}

inline bitboard queen_attacks(int square, bitboard occupancy)
{
    return rook_attacks(square, occupancy) | bishop_attacks(square, occupancy);
}

inline int bit_count(bitboard b)
{
    return bit_count16[b & 0xFFFF] + bit_count16[(b >> 16) & 0xFFFF] + bit_count16[(b >> 32) & 0xFFFF] +
           bit_count16[b >> 48];
}

inline int lowest_square(bitboard b) { return std::countr_zero(b); }

inline int pop_lowest(bitboard& b)
{
    int s = std::countr_zero(b);
    b &= b - 1;
    return s;
}

}  // namespace orvane
