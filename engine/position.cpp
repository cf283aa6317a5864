/*
 * Holds the main search record and answers small queries by masking the piece-type and colour
 * bitboards.
 */
#include "engine/position.h"

#include "engine/bits.h"

search_state main_state;

int colour_on(const search_state* s, int square) {
    uint64_t bit = 1ull << square;
    if (s->colours[WHITE] & bit) return WHITE;
    if (s->colours[BLACK] & bit) return BLACK;
    return 2;
}

uint64_t pieces_of(const search_state* s, int colour, int type) { return s->pieces[type] & s->colours[colour]; }

int count_pieces(const search_state* s, int colour, int type) { return popcount(pieces_of(s, colour, type)); }

int only_king_left(const search_state* s, int colour) { return popcount(s->colours[colour]) == 1; }

// Gives 0 with the starting material (24 - 8 minors - 2·4 rooks - 4·2 queens) and 24 with only
// kings and pawns; promotions can drive it below 0.
int game_phase(const search_state* s) {
    return 24 - popcount(s->pieces[KNIGHT] | s->pieces[BISHOP]) - 2 * popcount(s->pieces[ROOK]) -
           4 * popcount(s->pieces[QUEEN]);
}
