/*
 * Proposes an opening move as from and to square indices. At the standard start position it picks
 * a weighted random first move. After four particular white first moves it picks a random reply.
 * Otherwise it takes the move listed most often under the position's key in book.txt. When none of
 * these applies, the outputs stay as they were.
 */
#include "engine/book.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/output.h"
#include "engine/position.h"
#include "engine/setup.h"

// Two characters become a square index, file plus eight times rank: "e2" gives 4 + 8 * 1 = 12. The
// result is -1 when either character is out of range.
static int square_of(const char* t) {
    if (t[0] < 'a' || t[0] > 'h' || t[1] < '1' || t[1] > '8') return -1;
    return (t[0] - 'a') + 8 * (t[1] - '1');
}

static void take(const char* text, int* from_out, int* to_out) {
    *from_out = square_of(text);
    *to_out = square_of(text + 2);
}

int is_start_position(const search_state* s) {
    return s->pieces[PAWN] == 0x00FF00000000FF00ull && s->pieces[KNIGHT] == 0x4200000000000042ull &&
           s->pieces[BISHOP] == 0x2400000000000024ull && s->pieces[ROOK] == 0x8100000000000081ull &&
           s->pieces[QUEEN] == 0x0800000000000008ull && s->pieces[KING] == 0x1000000000000010ull &&
           s->colours[WHITE] == 0xFFFFull && s->colours[BLACK] == 0xFFFF000000000000ull && s->castling == 15 &&
           s->ep_square == -1 && s->side == WHITE;
}

// The fixed replies apply to the start position followed by one white move.
static int after_first_move(const search_state* s, const char* move) {
    // Exactly one ply must have been played, on the text's two squares; the key check below
    // confirms that ply started from the start position.
    if (s->game_ply != 1) return 0;
    const engine_move& m = s->undo[0].move;
    if (m.from != square_of(move) || m.to != square_of(move + 2)) return 0;
    // The position before the move: the start position's key.
    uint64_t start = 0;
    // Rebuilds the start key from the zobrist tables: each file adds both back-rank pieces and
    // both pawns, then the castling and side terms are added.
    static const int back_rank[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
    for (int f = 0; f < 8; f++) {
        const int t = back_rank[f];
        start ^= zobrist_pieces[WHITE][t][f] ^ zobrist_pieces[BLACK][t][56 + f];
        start ^= zobrist_pieces[WHITE][PAWN][8 + f] ^ zobrist_pieces[BLACK][PAWN][48 + f];
    }
    start ^= zobrist_castling[15] ^ zobrist_side[WHITE];
    return s->undo[0].key == start;
}

void book_move(search_state* state, int* from_out, int* to_out) {
    srand((unsigned)time(nullptr));
    static int count[64][64];
    memset(count, 0, sizeof(count));

    // The first-move layer belongs to the standard start position only, not to
    // every position set up at move 1.
    if (state->game_ply == 0 && is_start_position(state)) {
        // r runs over 0..99: below 39 gives d2d4, 39..69 e2e4, 70..85 c2c4, 86..92 g2g3, and the
        // rest b2b3, so the shares are 39, 31, 16, 7 and 7 in 100.
        const int r = rand() % 100;
        take(r < 39 ? "d2d4" : r < 70 ? "e2e4" : r < 86 ? "c2c4" : r < 93 ? "g2g3" : "b2b3", from_out, to_out);
        return;
    }
    if (after_first_move(state, "c2c4")) {
        // Each of the three replies takes 50 of the 150 values of r.
        const int r = rand() % 150;
        take(r <= 49 ? "g8f6" : r <= 99 ? "e7e5" : "c7c5", from_out, to_out);
        return;
    }
    if (after_first_move(state, "d2d4")) {
        take(rand() % 100 <= 49 ? "g8f6" : "d7d5", from_out, to_out);
        return;
    }
    if (after_first_move(state, "g1f3")) {
        const int r = rand() % 150;
        take(r <= 49 ? "g8f6" : r <= 99 ? "d7d5" : "c7c5", from_out, to_out);
        return;
    }
    if (after_first_move(state, "e2e4")) {
        take(rand() % 100 <= 49 ? "e7e5" : "c7c5", from_out, to_out);
        return;
    }

    FILE* file = fopen("book.txt", "r");
    if (!file) {
        printf("book not found\n");
        return;
    }
    unsigned long long key;
    char move[21];
    int matched = 0;
    // Each entry is a decimal key and a token of up to 20 characters. Entries for other keys, and
    // tokens without two valid squares, are skipped. Characters after the first four are ignored.
    while (fscanf(file, "%llu %20s", &key, move) == 2) {
        if (key != state->key) continue;
        const int from = square_of(move), to = move[2] ? square_of(move + 2) : -1;
        if (from < 0 || to < 0) continue;
        count[from][to]++;
        matched = 1;
    }
    fclose(file);
    if (!matched) return;
    // Any nonzero count beats -100. With strict >, a tie keeps the pair found first in
    // from-then-to order.
    int best = -100;
    for (int from = 0; from < 64; from++) {
        for (int to = 0; to < 64; to++) {
            if (!count[from][to]) continue;
            if (count[from][to] > best) {
                best = count[from][to];
                *from_out = from;
                *to_out = to;
            }
            printf("move : %s   ocurs : %d\n", square_pair_text(from, to), count[from][to]);
        }
    }
}
