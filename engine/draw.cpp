/*
 * Draw and tablebase tests for the search: repetitions counted in the undo history, positions with
 * too little material, and a Syzygy probe whose library result is reduced to -1, 0 or 1.
 */
#include "engine/bits.h"
#include "engine/search.h"
#include "engine/tablebase.h"
#include "engine/tt.h"

int repetition_count(const search_state* state) {
    // Only positions since the last capture or pawn move can match, and stepping by two visits
    // only those with the same side to move. Example: game_ply 10 and fifty 4 check undo[8] and
    // undo[6].
    int first = state->game_ply - state->fifty;
    if (first < 0) first = 0;
    int count = 0;
    for (int i = state->game_ply - 2; i >= first; i -= 2)
        if (state->undo[i].key == state->key) count++;
    return count;
}

int insufficient_material(const search_state* state) {
    if (state->pieces[PAWN] | state->pieces[ROOK] | state->pieces[QUEEN]) return 0;
    const uint64_t minors = state->pieces[KNIGHT] | state->pieces[BISHOP];
    if (popcount(minors) <= 1) return 1;
    // One minor piece on each side returns 1; two minors on the same side against a bare king
    // return 0.
    return popcount(minors & state->colours[WHITE]) == 1 && popcount(minors & state->colours[BLACK]) == 1;
}

int32_t tb_probe_search(const search_state* state) {
    // The probe is made only with the fifty counter at zero and no castling rights left.
    if (state->fifty != 0 || state->castling != 0 || !syzygy_enable || !tb_loaded) return NO_VALUE;
    if (popcount(state->occupied) > tb_max_pieces) return NO_VALUE;
    const int r = tb_library_wdl(state->colours[WHITE], state->colours[BLACK], state->pieces[KING], state->pieces[QUEEN],
                                 state->pieces[ROOK], state->pieces[BISHOP], state->pieces[KNIGHT], state->pieces[PAWN],
                                 state->ep_square, state->side == WHITE);
    switch (r) {
    case 1: return -1;
    case 2: return 0;
    case 3: return 1;
    }
    return NO_VALUE;
}
