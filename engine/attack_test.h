// The square attack test, inline for make_move's legality check on every move.
#pragma once
#include "engine/position.h"
#include "engine/tables.h"

inline int attacked_by_pieces(const search_state* state, int square, int by_side) {
    const uint64_t by = state->colours[by_side];
    const uint64_t occupied = state->colours[0] | state->colours[1];
    if (pawn_attacks[by_side ^ 1][square] & state->pieces[PAWN] & by) return 1;
    if (knight_attacks[square] & state->pieces[KNIGHT] & by) return 1;
    // Queens are found by the bishop and rook lookups. Sliders on no empty-board ray
    // of the square cannot attack it, which spares most lookups in the big tables.
    const uint64_t queens = state->pieces[QUEEN];
    const uint64_t diagonal = (state->pieces[BISHOP] | queens) & by & bishop_rays[square];
    if (diagonal && (bishop_attacks(square, occupied) & diagonal)) return 1;
    const uint64_t straight = (state->pieces[ROOK] | queens) & by & rook_rays[square];
    if (straight && (rook_attacks(square, occupied) & straight)) return 1;
    return 0;
}

// Attacked by any piece of by_side, the king included.
inline int square_attacked(const search_state* state, int square, int by_side) {
    if (attacked_by_pieces(state, square, by_side)) return 1;
    const int king = state->king_square[by_side];
    return king >= 0 && ((king_attacks[square] >> king) & 1);
}
