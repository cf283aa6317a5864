/*
 * Fills the evaluation scratch with one attack bitboard per piece kind and colour, plus their
 * union. Sliders use the occupancy of both colours, so each ray stops at the first piece of either
 * side, and that piece's square is included.
 */
#include "engine/attack_maps.h"

#include "engine/bits.h"
#include "engine/position.h"
#include "engine/tables.h"

void compute_attack_maps(search_state* state) {
    uint64_t (*maps)[2] = state->eval_scratch.attack_maps;
    const uint64_t occupancy = state->colours[WHITE] | state->colours[BLACK];
    for (int colour = 0; colour < 2; colour++) {
        const uint64_t own = state->colours[colour];
        const uint64_t pawns = state->pieces[PAWN] & own;
        // White pawns attack by shifting up 7 and 9 squares, black pawns by shifting down 9 and 7;
        // each shift is masked before being combined.
        maps[MAP_PAWN][colour] = colour == WHITE
            ? ((pawns << 7) & 0x7F7F7F7F7F7F7F00ull) | ((pawns << 9) & 0xFEFEFEFEFEFEFE00ull)
            : ((pawns >> 9) & 0x007F7F7F7F7F7F7Full) | ((pawns >> 7) & 0x00FEFEFEFEFEFEFEull);

        uint64_t map = 0, set = state->pieces[KNIGHT] & own;
        while (set) map |= knight_attacks[pop_lowest(set)];
        maps[MAP_KNIGHT][colour] = map;

        map = 0, set = state->pieces[BISHOP] & own;
        while (set) map |= bishop_attacks(pop_lowest(set), occupancy);
        maps[MAP_BISHOP][colour] = map;

        map = 0, set = state->pieces[ROOK] & own;
        while (set) map |= rook_attacks(pop_lowest(set), occupancy);
        maps[MAP_ROOK][colour] = map;

        map = 0, set = state->pieces[QUEEN] & own;
        while (set) map |= queen_attacks(pop_lowest(set), occupancy);
        maps[MAP_QUEEN][colour] = map;

        const int king = state->king_square[colour];
        // A negative king square means that colour has no king, which gives an empty map.
        maps[MAP_KING][colour] = king >= 0 ? king_attacks[king] : 0;

        maps[MAP_ALL][colour] = 0;
        // The union relies on the kinds from MAP_PAWN to MAP_KING being consecutive enum values.
        for (int kind = MAP_PAWN; kind <= MAP_KING; kind++) maps[MAP_ALL][colour] |= maps[kind][colour];
    }
}
