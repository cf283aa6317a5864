/*
 * Counts the leaf positions of the move tree to check the generator against make and unmake, and
 * turns coordinate text into a played move. Each routine walks the generated moves and treats a
 * nonzero result from make_move as a refused move, which gets no unmake_move. perft recurses to
 * depth 0, and divide prints each root move's subtotal. play_move_text keeps the move it plays on
 * the board.
 */
#include "engine/perft.h"

#include <cinttypes>
#include <cstdio>

#include "engine/makemove.h"
#include "engine/movegen.h"
#include "engine/output.h"
#include "engine/position.h"

int64_t perft(search_state* state, unsigned int depth) {
    // Depth 0 counts the current position as one leaf, so perft at depth 1 equals the number of
    // accepted moves.
    if (depth == 0) return 1;
    engine_move list[MAX_MOVES];
    const int count = generate_moves(state, state->side, list, ~0ull);
    int64_t nodes = 0;
    for (int i = 0; i < count; i++) {
        if (make_move(state, &list[i])) continue;
        nodes += perft(state, depth - 1);
        unmake_move(state);
    }
    return nodes;
}

int64_t divide(search_state* state, unsigned int depth) {
    if (depth == 0) return 1;
    engine_move list[MAX_MOVES];
    const int count = generate_moves(state, state->side, list, ~0ull);
    int64_t nodes = 0;
    int legal = 0;
    for (int i = 0; i < count; i++) {
        if (make_move(state, &list[i])) continue;
        legal++;
        const int64_t below = perft(state, depth - 1);
        printf("%c%d%c%d %" PRId64 "\n", 'a' + (list[i].from & 7), (list[i].from >> 3) + 1, 'a' + (list[i].to & 7),
               (list[i].to >> 3) + 1, below);
        nodes += below;
        unmake_move(state);
    }
    printf("moves : %d\n", legal);
    return nodes;
}

static int square_of(char file, char rank) {
    if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return -1;
    return (file - 'a') + 8 * (rank - '1');
}

int play_move_text(search_state* state, const char* text) {
    // Testing each of the first four characters for NUL keeps the reads from running past the end
    // of shorter text.
    if (!text[0] || !text[1] || !text[2] || !text[3]) return 0;
    const int from = square_of(text[0], text[1]);
    const int to = square_of(text[2], text[3]);
    if (from < 0 || to < 0) return 0;
    if (state->game_ply >= GAME_PLY_LIMIT) {
        print_flush("game too long (%d plies), move %s refused\n", state->game_ply, text);
        return 0;
    }
    state->search_ply = 0;
    engine_move list[MAX_MOVES];
    // The mask holds only the typed from-square's bit, where the other callers pass ~0, so only
    // moves from that square are listed.
    const int count = generate_moves(state, state->side, list, 1ull << from);
    for (int i = 0; i < count; i++) {
        engine_move move = list[i];
        if (move.from != from || move.to != to) continue;
        // The first promotion matching from and to is rewritten to the typed letter. No letter, or
        // any other letter, gives a queen, so e7e8 and e7e8x both promote to a queen.
        if (move.kind >= MOVE_PROMO_KNIGHT && move.kind <= MOVE_PROMO_QUEEN) {
            switch (text[4]) {
            case 'n': move.kind = MOVE_PROMO_KNIGHT; break;
            case 'b': move.kind = MOVE_PROMO_BISHOP; break;
            case 'r': move.kind = MOVE_PROMO_ROOK; break;
            default: move.kind = MOVE_PROMO_QUEEN; break;
            }
        }
        // A match that make_move refuses returns 0 without trying the rest of the list.
        return make_move(state, &move) == 0 ? 1 : 0;
    }
    return 0;
}
