// Attack tables built once per run: leapers by rule, sliders through magic
// bitboards whose multipliers are searched for at start-up.
#pragma once
#include <cstdint>

enum { RAY_NORTH, RAY_SOUTH, RAY_EAST, RAY_WEST, RAY_NORTH_EAST, RAY_NORTH_WEST, RAY_SOUTH_EAST, RAY_SOUTH_WEST };

extern uint64_t square_bit[64];
extern uint64_t pawn_attacks[2][64];
extern uint64_t knight_attacks[64];
extern uint64_t king_attacks[64];
extern uint64_t rays[8][64];
extern uint64_t bishop_rays[64];
extern uint64_t rook_rays[64];
extern uint64_t blockers[7][64];
extern uint64_t behind[64][64];
extern uint64_t king_zone[64];
extern uint64_t rook_mask[64];
extern uint64_t rook_magic[64];
extern uint64_t rook_table[64][4096];
extern uint64_t bishop_mask[64];
extern uint64_t bishop_magic[64];
extern uint64_t bishop_table[64][512];
extern uint64_t magic_seed;
extern int tables_ready;

void init_tables();

// Slider attacks by removing the squares behind each blocker; the reference the
// magic tables are filled from.
uint64_t slow_slider_attacks(int piece, int square, uint64_t occupancy);

inline uint64_t bishop_attacks(int square, uint64_t occupancy) {
    return bishop_table[square][((occupancy & bishop_mask[square]) * bishop_magic[square]) >> 55];
}
inline uint64_t rook_attacks(int square, uint64_t occupancy) {
    return rook_table[square][((occupancy & rook_mask[square]) * rook_magic[square]) >> 52];
}
inline uint64_t queen_attacks(int square, uint64_t occupancy) {
    return bishop_attacks(square, occupancy) | rook_attacks(square, occupancy);
}
