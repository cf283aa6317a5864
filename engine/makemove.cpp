/*
 * Plays and takes back moves on a search_state. make_move saves castling, en passant, fifty
 * counter and key into undo[game_ply], then updates bitboards, mailbox and the Zobrist key
 * incrementally. If the move leaves the mover's king attacked, it calls unmake_move itself, which
 * reverses the same steps from that record. The network accumulator is a stack indexed by
 * search_ply: make_move fills the next slot from the previous one, and unmake_move only steps
 * search_ply back without touching it.
 */
#include "engine/makemove.h"

#include <cstdio>
#include <cstring>

#include "engine/attack_test.h"
#include "engine/movegen.h"
#include "engine/nn.h"
#include "engine/setup.h"

#define M15 15
// Each move ANDs the castling rights with the entries of its from and to squares; all squares but
// six hold 15 and keep every right. Example: a move from square 4 ANDs with 12, clearing bits 0
// and 1; a move landing on square 63 ANDs with 11, clearing bit 2.
const int32_t castle_rights_mask[64] = {
    13,  M15, M15, M15, 12,  M15, M15, 14,  M15, M15, M15, M15, M15, M15, M15, M15,
    M15, M15, M15, M15, M15, M15, M15, M15, M15, M15, M15, M15, M15, M15, M15, M15,
    M15, M15, M15, M15, M15, M15, M15, M15, M15, M15, M15, M15, M15, M15, M15, M15,
    M15, M15, M15, M15, M15, M15, M15, M15, 7,   M15, M15, M15, 3,   M15, M15, 11,
};
#undef M15

// The rook's squares of a castling, by the king's destination; 0 when it is none
// of c1, g1, c8, g8.
static inline int castle_rook_squares(int to, int* rook_from, int* rook_to) {
    switch (to) {
    case 2: *rook_from = 0; *rook_to = 3; return 1;
    case 6: *rook_from = 7; *rook_to = 5; return 1;
    case 58: *rook_from = 56; *rook_to = 59; return 1;
    case 62: *rook_from = 63; *rook_to = 61; return 1;
    }
    return 0;
}

// Moves the network inputs of a played move into the next ply's accumulator: a
// copy of the previous ply's, then a row out for every piece that leaves a square
// and a row in for every piece that arrives, in both views.
static void update_accumulator(search_state* state, const engine_move* move, int s) {
    // This runs after make_move has raised search_ply, so the previous ply's accumulator sits at
    // search_ply - 1.
    const nn_accumulator* before = &state->accumulator_top[state->search_ply - 1];
    nn_accumulator* after = &state->accumulator_top[state->search_ply];
    memcpy(after, before, sizeof(nn_accumulator));
    const int o = s ^ 1;
    const int from = move->from, to = move->to, kind = move->kind;
    // A promotion adds the promoted piece's row at to, not the pawn's.
    const int placed = (kind >= MOVE_PROMO_KNIGHT && kind <= MOVE_PROMO_QUEEN) ? kind - 3 : move->piece;
    for (int view = WHITE; view <= BLACK; view++) {
        int16_t* half = after->values + view * NN_HIDDEN;
        nn_sub_row(half, nn_feature_index(view, s, move->piece, from));
        nn_add_row(half, nn_feature_index(view, s, placed, to));
        if (move->captured) nn_sub_row(half, nn_feature_index(view, o, move->captured, to));
        // The pawn taken en passant stands one rank behind to as seen by the mover: 8 below for
        // white, 8 above for black.
        if (kind == MOVE_EN_PASSANT) nn_sub_row(half, nn_feature_index(view, o, PAWN, s == WHITE ? to - 8 : to + 8));
        if (kind == MOVE_CASTLE) {
            int rook_from, rook_to;
            if (castle_rook_squares(to, &rook_from, &rook_to)) {
                nn_sub_row(half, nn_feature_index(view, s, ROOK, rook_from));
                nn_add_row(half, nn_feature_index(view, s, ROOK, rook_to));
            }
        }
    }
}

int make_move(search_state* state, const engine_move* move) {
    const int s = state->side, o = s ^ 1;
    const int from = move->from, to = move->to, piece = move->piece, captured = move->captured;
    const int kind = move->kind;
    const uint64_t from_bit = 1ull << from, to_bit = 1ull << to;

    // The record is indexed by game_ply before the increment, so unmake_move finds it at game_ply
    // - 1.
    undo_record& u = state->undo[state->game_ply];
    u.move = *move;
    u.castling = (int16_t)state->castling;
    u.ep_square = (int16_t)state->ep_square;
    u.fifty = (int16_t)state->fifty;
    u.key = state->key;

    uint64_t key = state->key;
    if (piece == KING) state->king_square[s] = to;

    // Castling moves only the rook here; the king moves through the ordinary steps below.
    if (kind == MOVE_CASTLE) {
        int rook_from, rook_to;
        if (castle_rook_squares(to, &rook_from, &rook_to)) {
            const uint64_t flip = (1ull << rook_from) | (1ull << rook_to);
            key ^= zobrist_pieces[s][ROOK][rook_from] ^ zobrist_pieces[s][ROOK][rook_to];
            state->pieces[ROOK] ^= flip;
            state->colours[s] ^= flip;
            state->occupied ^= flip;
            state->squares[rook_from] = 0;
            state->squares[rook_to] = ROOK;
        } else {
            puts("castle problem !!!");
        }
    }

    key ^= zobrist_pieces[s][piece][from];
    state->pieces[piece] ^= from_bit;
    state->squares[from] = 0;
    // Both bits are flipped in colours[s] at once: from is cleared and to is set.
    state->colours[s] ^= from_bit | to_bit;
    state->occupied ^= from_bit;

    // On a capture, to stays occupied, so occupied keeps its bit and only the victim's bitboards
    // lose it; its mailbox entry is overwritten below. Otherwise to becomes occupied.
    if (captured) {
        key ^= zobrist_pieces[o][captured][to];
        state->pieces[captured] ^= to_bit;
        state->colours[o] ^= to_bit;
    } else {
        state->occupied ^= to_bit;
    }

    int placed = piece;
    // Promotion kinds map to the placed piece by kind - 3.
    if (kind >= MOVE_PROMO_KNIGHT) {
        if (kind <= MOVE_PROMO_QUEEN) placed = kind - 3;
        else puts("promotion move problem !!!");
    }
    key ^= zobrist_pieces[s][placed][to];
    state->pieces[placed] ^= to_bit;
    state->squares[to] = placed;

    // En passant moves carry captured 0, so to was already marked occupied above; the taken pawn
    // is removed here as a separate step.
    if (kind == MOVE_EN_PASSANT) {
        const int pawn_square = s == WHITE ? to - 8 : to + 8;
        const uint64_t pawn_bit = 1ull << pawn_square;
        key ^= zobrist_pieces[o][PAWN][pawn_square];
        state->pieces[PAWN] ^= pawn_bit;
        state->colours[o] ^= pawn_bit;
        state->occupied ^= pawn_bit;
        state->squares[pawn_square] = 0;
    }

    state->game_ply++;
    state->search_ply++;

    // The old en passant key is XORed out and the new one XORed in; -1 means no en passant square
    // and contributes nothing.
    if (state->ep_square != -1) key ^= zobrist_ep[state->ep_square];
    state->ep_square = move->new_ep_square;
    if (state->ep_square != -1) key ^= zobrist_ep[state->ep_square];

    // Any capture or pawn move resets the counter, en passant included, since its piece is a pawn.
    state->fifty = (captured || piece == PAWN) ? 0 : state->fifty + 1;

    // The key holds one entry for the whole castling value, so the old value's entry is XORed out
    // and the new one's XORed in.
    key ^= zobrist_castling[state->castling];
    state->castling &= castle_rights_mask[from] & castle_rights_mask[to];
    key ^= zobrist_castling[state->castling];

    // This runs before side flips, so it asks whether the mover's own king is attacked by the
    // opponent after the move.
    const int attacked = square_attacked(state, state->king_square[s], o);

    // Side and key are switched before a possible take-back, because unmake_move flips side first
    // and restores the key from the record.
    key ^= zobrist_side[s] ^ zobrist_side[o];
    state->side = o;
    state->key = key;

    if (attacked) {
        unmake_move(state);
        return 1;
    }
    // Only moves that stay on the board reach the accumulator; with accumulator_top null,
    // nn_evaluate rebuilds the inputs from scratch.
    if (state->accumulator_top) update_accumulator(state, move, s);
    return 0;
}

void unmake_move(search_state* state) {
    // Flipping first makes s the side that made the move being taken back.
    state->side ^= 1;
    const int s = state->side, o = s ^ 1;
    state->game_ply--;
    state->search_ply--;
    const undo_record& u = state->undo[state->game_ply];
    const int from = u.move.from, to = u.move.to, piece = u.move.piece, captured = u.move.captured;
    const int kind = u.move.kind;
    const uint64_t from_bit = 1ull << from, to_bit = 1ull << to;

    if (piece == KING) state->king_square[s] = from;

    // The piece standing on to is the mover, or the promoted piece: taken from the
    // record rather than the mailbox, which saves a dependent load.
    const int placed = (kind >= MOVE_PROMO_KNIGHT && kind <= MOVE_PROMO_QUEEN) ? kind - 3 : piece;
    // Clearing to first lets the capture branch below put the victim back on the same square.
    state->pieces[placed] ^= to_bit;
    state->squares[to] = 0;

    if (kind == MOVE_CASTLE) {
        int rook_from, rook_to;
        if (castle_rook_squares(to, &rook_from, &rook_to)) {
            const uint64_t flip = (1ull << rook_from) | (1ull << rook_to);
            state->pieces[ROOK] ^= flip;
            state->colours[s] ^= flip;
            state->occupied ^= flip;
            state->squares[rook_to] = 0;
            state->squares[rook_from] = ROOK;
        } else {
            puts("castle problem !!!");
        }
    }

    state->pieces[piece] ^= from_bit;
    state->squares[from] = piece;
    state->colours[s] ^= from_bit | to_bit;
    state->occupied ^= from_bit;

    if (captured) {
        state->pieces[captured] ^= to_bit;
        state->colours[o] ^= to_bit;
        state->squares[to] = captured;
    } else {
        state->occupied ^= to_bit;
    }

    if (kind == MOVE_EN_PASSANT) {
        const int pawn_square = s == WHITE ? to - 8 : to + 8;
        const uint64_t pawn_bit = 1ull << pawn_square;
        state->pieces[PAWN] ^= pawn_bit;
        state->colours[o] ^= pawn_bit;
        state->occupied ^= pawn_bit;
        state->squares[pawn_square] = PAWN;
    }

    // Counters and key come straight from the record, not recomputed.
    state->castling = u.castling;
    state->ep_square = u.ep_square;
    state->fifty = u.fifty;
    state->key = u.key;
}
